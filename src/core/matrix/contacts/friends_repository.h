#pragma once

#include "core/time/micro_date_time.h"
#include "core/vanu/social_records.h"
#include "platform/state/async_value.h"
#include "platform/state/future_provider.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/state_holder.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace matrix {
class Client;
class Member;
class Room;
}

namespace zv {

class MatrixRoomServiceImpl;
class MatrixSocialService;

// Where the friends model reads and acts: the room service (null until it exists), the social service that
// keeps the accepted friends ("im.vanu.social.friends") and the local clock that stamps entries without an
// event time.
struct FriendsSources
{
    std::function<MatrixRoomServiceImpl*()> rooms;
    std::function<MatrixSocialService*()> social;
    std::function<MicroDateTime()> clock;
};

// Friends, received and sent friend requests, derived on every read from the rooms the client holds and the
// social service's accepted friends; nothing is kept between calls and nothing is asked of the server.
//
// A friend is the other member of a joined one-to-one room (one that passes the room service's direct-chat test,
// or that has at most two participants) who is not merely invited, or an accepted friend of the account data. A received
// request is a room the user is invited to, from the sender of the own invite member event; a sent request is a
// joined one-to-one room whose other member is still only invited (that member is not a friend yet).
//
// Without a room service every list is empty and every action does nothing; with a room service whose session
// holds no client the lists fail with MatrixServiceError "Matrix client not initialized". Main thread only.
class FriendsRepository
{
public:
    explicit FriendsRepository(FriendsSources sources);

    // The sources of the application: the attached room service, MatrixSocialService::instance() and the
    // local wall clock.
    static FriendsSources applicationSources();

    // Sorted by the lower-cased display name, code unit by code unit.
    QCoro::Task<QList<FriendDto>> getFriends();
    // Newest first.
    QCoro::Task<QList<FriendRequestDto>> getPendingRequests();
    QCoro::Task<QList<FriendRequestDto>> getSentRequests();

    // Joins an invited room (a failure propagates). Only a one-to-one invitation whose other member after the
    // join is the inviter makes that inviter a friend who reads the shared diary; a group is only joined. An
    // unknown room does nothing. A room already joined only records its one-to-one peer.
    QCoro::Task<void> acceptRequest(QString roomId);
    // Leaves an invited room (a failure propagates). The accepted-friends entry goes only for the inviter of a
    // one-to-one invitation; rejecting a group invitation leaves its inviter's friendship as it was.
    QCoro::Task<void> rejectRequest(QString roomId);
    // Drops the accepted-friends entry; a shared joined one-to-one room keeps the user a friend.
    QCoro::Task<void> unfriend(QString userId);

    // The readable name of a member: its computed display name unless empty, starting with "@" or holding "=",
    // else the user id's localpart without "@" ("unknown" for a member without an id).
    static QString readableName(const matrix::Member& member);
    // The part of a user id before the first ":" with every "@" removed.
    static QString localpartOf(const QString& userId);

private:
    MatrixRoomServiceImpl* roomService() const;
    MatrixSocialService* socialService() const;
    QStringList acceptedFriendIds() const;
    static QString otherUserOf(const MatrixRoomServiceImpl& rooms, const matrix::Room& room, const QString& myId);
    // The client, or null without a room service; throws MatrixServiceError without a client.
    matrix::Client* client() const;
    QString myId() const;
    bool isOneToOne(const matrix::Room& room) const;
    // The inviter of an invited room: the sender of the own member event of the invitation.
    static QString inviterOf(const matrix::Room& room);
    MicroDateTime lastActivity(const matrix::Room& room) const;

    FriendsSources sources_;
};

// The outcome of the last friends action: data (done, or nothing run yet), loading or the error it threw.
using FriendsActionState = platform::state::AsyncValue<std::monostate>;

// Runs the friends actions for the screens and records their outcome; never throws to the caller.
class FriendsActionsNotifier final : public platform::state::StateHolder<FriendsActionState>
{
public:
    explicit FriendsActionsNotifier(std::shared_ptr<FriendsRepository> repository);

    QCoro::Task<void> unfriend(QString userId);
    QCoro::Task<void> acceptRequest(QString roomId);
    QCoro::Task<void> rejectRequest(QString roomId);

private:
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);

    std::shared_ptr<FriendsRepository> repository_;
};

extern const platform::state::Provider<std::shared_ptr<FriendsRepository>> friendsRepositoryProvider;
// Recomputed when a screen first listens after disposal and whenever invalidated (after every action).
extern const platform::state::FutureProvider<QList<FriendDto>> friendsListProvider;
extern const platform::state::FutureProvider<QList<FriendRequestDto>> pendingRequestsProvider;
extern const platform::state::FutureProvider<QList<FriendRequestDto>> sentRequestsProvider;
extern const platform::state::NotifierProvider<FriendsActionsNotifier> friendsActionsProvider;

} // namespace zv
