#pragma once

// A Matrix session whose state, client and sign-in outcomes the test sets, for the providers that read the
// session. The client it hands out is a real one (or none); the services of the sync subsystem are the test's
// own repositories.

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/room_service.h"
#include "core/matrix/sync_services.h"
#include "platform/async/shared_task.h"
#include "platform/matrix/client/client.h"

#include <QCoro/QCoroTimer>

#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>

namespace zv::test {

class ScriptedSession final : public MatrixSessionAccess
{
public:
    MatrixServiceState state() const override { return state_; }
    matrix::Client* currentClient() const override { return client; }
    bool isLoggedIn() const override
    {
        return client && (state_ == MatrixServiceState::loggedIn || state_ == MatrixServiceState::syncing);
    }

    qint64 sessionGeneration() const override { return generation; }

    // Replaces the client as an account switch does: a new generation, `initializing`, then the state.
    void switchTo(matrix::Client* next, MatrixServiceState state = MatrixServiceState::loggedIn)
    {
        ++generation;
        assign(MatrixServiceState::initializing);
        client = next;
        assign(state);
    }

    void assign(MatrixServiceState next)
    {
        state_ = next;
        emit stateAssigned(next);
    }

    QCoro::Task<void> initialize() override
    {
        ++initializeCalls;
        if (onInitialize)
            onInitialize(*this);
        co_return;
    }

    QCoro::Task<bool> loginWithPassword(QString, QString, QString) override
    {
        ++passwordLogins;
        if (signInFailure)
            std::rethrow_exception(signInFailure);
        co_return recoveryDecision;
    }

    QCoro::Task<bool> loginWithToken(QString, QString) override
    {
        ++tokenLogins;
        if (signInFailure)
            std::rethrow_exception(signInFailure);
        co_return recoveryDecision;
    }

    QCoro::Task<void> registerAccount(QString, QString, QString) override
    {
        if (signInFailure)
            std::rethrow_exception(signInFailure);
        co_return;
    }

    QCoro::Task<HomeserverInfo> discoverHomeserver(QString address) override
    {
        if (signInFailure)
            std::rethrow_exception(signInFailure);
        co_return HomeserverInfo{address};
    }

    // Answers after `profileDelay` with the profile named after the client's user at the time of the call.
    QCoro::Task<std::optional<matrix::Profile>> getCurrentProfile() override
    {
        QString owner;
        if (client)
            owner = client->userId();
        co_await QCoro::sleepFor(profileDelay);
        matrix::Profile profile;
        profile.displayName = owner;
        co_return profile;
    }

    MatrixPresenceSession* presenceSession() const override { return presence; }
    DirectPeerProfileSession* directPeerProfileSession() const override { return directPeers; }
    RoomMembersSnapshotStore* roomMembersSnapshots() const override { return snapshots; }
    MatrixRoomService* roomService() const override { return rooms; }
    std::unique_ptr<AutoMemberLoader> createAutoMemberLoader(EnsureFullMembers ensure) const override
    {
        return makeLoader ? makeLoader(std::move(ensure)) : nullptr;
    }
    std::unique_ptr<SlidingRoomListController> createSlidingRoomListController(SlidingSyncFetch fetch) const override
    {
        return makeSlidingController ? makeSlidingController(std::move(fetch)) : nullptr;
    }

    matrix::Client* client = nullptr;
    MatrixPresenceSession* presence = nullptr;
    DirectPeerProfileSession* directPeers = nullptr;
    RoomMembersSnapshotStore* snapshots = nullptr;
    MatrixRoomService* rooms = nullptr;
    AutoMemberLoaderFactory makeLoader;
    SlidingRoomListControllerFactory makeSlidingController;
    qint64 generation = 0;
    std::function<void(ScriptedSession&)> onInitialize;
    std::exception_ptr signInFailure;
    bool recoveryDecision = false;
    std::chrono::milliseconds profileDelay{0};
    int initializeCalls = 0;
    int passwordLogins = 0;
    int tokenLogins = 0;

private:
    MatrixServiceState state_ = MatrixServiceState::uninitialized;
};

} // namespace zv::test
