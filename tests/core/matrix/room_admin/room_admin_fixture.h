#pragma once

// An account signed in on the local homeserver through the Matrix service, with the room service and the room
// administration over it, its secrets in the real keyring.
#include "tests/core/matrix/session/session_fixture.h"

#include "core/matrix/room_admin/matrix_room_administration.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"

#include <functional>
#include <memory>

namespace zv::test {

class RoomAdministrationFixture : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
    }

    void TearDown() override
    {
        administration_.reset();
        rooms_.reset();
        MatrixSessionFixture::TearDown();
    }

    MatrixRoomAdministration& signIn(const TestUser& user)
    {
        using namespace std::chrono_literals;
        matrix_ = &startService();
        runTask(matrix_->initialize());
        runTask(matrix_->loginWithPassword(homeserverUrl().toString(), user.password, user.userId), 60s);
        rooms_ = std::make_unique<MatrixRoomServiceImpl>(*matrix_);
        rooms_->ensureRoomListListening();
        administration_ = std::make_unique<MatrixRoomAdministration>(*rooms_);
        return *administration_;
    }

    // Waits until the signed-in client holds the room joined and `check` holds for it.
    bool waitForRoom(const QString& roomId, const std::function<bool(const matrix::Room&)>& check = {})
    {
        using namespace std::chrono_literals;
        return waitUntil([&] {
            const auto room = matrix_->client().room(roomId);
            return room && room->membership() == matrix::Membership::Join && (!check || check(*room));
        }, 30s);
    }

    MatrixService* matrix_ = nullptr;
    std::unique_ptr<MatrixRoomServiceImpl> rooms_;
    std::unique_ptr<MatrixRoomAdministration> administration_;
};

} // namespace zv::test
