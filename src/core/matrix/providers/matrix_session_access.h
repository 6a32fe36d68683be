#pragma once

#include "core/matrix/accounts/matrix_service_state.h"
#include "core/matrix/room_members.h"
#include "core/matrix/sliding_room_list.h"
#include "core/matrix/session/homeserver_info.h"
#include "platform/matrix/api/profile_api.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace matrix {
class Client;
}

namespace zv {

class DirectPeerProfileSession;
class MatrixPresenceSession;
class MatrixRoomService;

// What screens read of the Matrix session through providers: its state, its client, its sign-in operations
// and the services that live inside it. MatrixServiceSessionAccess serves it from the one MatrixService.
class MatrixSessionAccess : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual MatrixServiceState state() const = 0;
    virtual matrix::Client* currentClient() const = 0;
    virtual bool isLoggedIn() const = 0;
    // Changes whenever the client is replaced or dropped; work started under another value is dropped.
    virtual qint64 sessionGeneration() const = 0;

    // Shares one pending initialisation with every other caller.
    virtual QCoro::Task<void> initialize() = 0;
    // True when an existing key backup awaits the user's decision.
    virtual QCoro::Task<bool> loginWithPassword(QString homeserverUrl, QString password, QString username) = 0;
    virtual QCoro::Task<bool> loginWithToken(QString homeserverUrl, QString loginToken) = 0;
    virtual QCoro::Task<void> registerAccount(QString homeserverUrl, QString password, QString username) = 0;
    virtual QCoro::Task<HomeserverInfo> discoverHomeserver(QString address) = 0;
    // The server's own profile of the signed-in user; none when not signed in.
    virtual QCoro::Task<std::optional<matrix::Profile>> getCurrentProfile() = 0;
    // Whether the signed-in account signed in through single sign-on (and so has no password to give).
    virtual QCoro::Task<bool> isSsoSession() { co_return false; }

    // Services owned by the session; null while the subsystem that provides them is not attached.
    virtual MatrixPresenceSession* presenceSession() const = 0;
    virtual DirectPeerProfileSession* directPeerProfileSession() const = 0;
    virtual RoomMembersSnapshotStore* roomMembersSnapshots() const = 0;
    // The one room service; null while none is attached.
    virtual MatrixRoomService* roomService() const = 0;
    // New holders of the sync services for a provider to own; null while none can be made.
    virtual std::unique_ptr<AutoMemberLoader> createAutoMemberLoader(EnsureFullMembers ensure) const = 0;
    virtual std::unique_ptr<SlidingRoomListController> createSlidingRoomListController(SlidingSyncFetch fetch) const = 0;

signals:
    // Every state assignment, repeats included.
    void stateAssigned(zv::MatrixServiceState state);
};

} // namespace zv
