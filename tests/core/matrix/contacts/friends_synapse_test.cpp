// Friends and friend requests of three accounts (A, B, C) on the local homeserver, each signed in through its
// own Matrix service with its room service; A's friends are kept by A's own social service.
#include "core/matrix/contacts/friends_repository.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"
#include "tests/support/wait_until.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;
using test::waitUntil;

// A social service for the rest of the process, as the application's own is: accepting a friend starts a follow
// that the service finishes in the background, after the test that started it may have ended. Once the
// account's session is gone it reads no client.
MatrixSocialService* lastingSocialService(MatrixService* matrix)
{
    static std::vector<std::unique_ptr<MatrixSocialService>> kept;
    QPointer<MatrixService> session(matrix);
    kept.push_back(std::make_unique<MatrixSocialService>([session]() -> matrix::Client* {
        if (!session)
            return nullptr;
        return session->currentClient();
    }));
    return kept.back().get();
}

// One account: its session, room service, social service and friends model.
struct Account
{
    MatrixService* matrix = nullptr;
    MatrixRoomServiceImpl* rooms = nullptr;
    MatrixSocialService* social = nullptr;
    std::unique_ptr<FriendsRepository> friends;

    QString id() const { return matrix->client().userId(); }
    matrix::Client& client() const { return matrix->client(); }
    QStringList friendIds() const
    {
        QStringList ids;
        for (const FriendDto& entry : runTask(friends->getFriends()))
            ids.append(entry.friendId);
        return ids;
    }
};

class FriendsSynapse : public test::RoomServiceSynapseFixture
{
protected:
    void SetUp() override
    {
        RoomServiceSynapseFixture::SetUp();
        for (const char* prefix : {"fr-a", "fr-b", "fr-c"}) {
            const test::TestUser user = runTask(test::registerUser(QString::fromLatin1(prefix)));
            accounts_.push_back(std::make_unique<Account>());
            Account& account = *accounts_.back();
            account.matrix = &startSignedIn(user);
            account.rooms = &roomServiceOf(*account.matrix);
            account.social = lastingSocialService(account.matrix);
            FriendsSources sources;
            MatrixRoomServiceImpl* rooms = account.rooms;
            MatrixSocialService* social = account.social;
            sources.rooms = [rooms] { return rooms; };
            sources.social = [social] { return social; };
            account.friends = std::make_unique<FriendsRepository>(sources);
        }
    }

    void TearDown() override
    {
        accounts_.clear();
        RoomServiceSynapseFixture::TearDown();
    }

    Account& a() { return *accounts_[0]; }
    Account& b() { return *accounts_[1]; }
    Account& c() { return *accounts_[2]; }

    // A room the owner makes, inviting the others; each invitee's client holds the invitation when it returns.
    QString invite(Account& owner, std::vector<Account*> invitees, bool direct, const char* name = nullptr)
    {
        matrix::CreateRoomOptions options;
        options.preset = direct ? matrix::RoomPreset::TrustedPrivateChat : matrix::RoomPreset::PrivateChat;
        options.isDirect = direct;
        if (name)
            options.name = QString::fromUtf8(name);
        for (Account* invitee : invitees)
            options.invite.append(invitee->id());
        const QString roomId = runTask(matrix::createRoom(owner.client().api(), options));
        for (Account* invitee : invitees) {
            EXPECT_TRUE(waitUntil([&] {
                const auto room = invitee->client().room(roomId);
                return room && room->membership() == matrix::Membership::Invite && !room->inviter().isEmpty();
            }, 30s));
        }
        EXPECT_TRUE(runTask(owner.client().waitForRoomJoined(roomId, 20s), 30s));
        return roomId;
    }

    // Waits until the account's client sees the member with that membership in the room.
    void seeMembership(Account& viewer, const QString& roomId, const QString& userId, matrix::Membership membership)
    {
        EXPECT_TRUE(waitUntil([&] {
            const auto room = viewer.client().room(roomId);
            const auto member = room ? room->member(userId) : std::nullopt;
            return member && member->membership() == membership;
        }, 30s)) << userId.toStdString();
    }

    std::vector<std::unique_ptr<Account>> accounts_;
};

TEST_F(FriendsSynapse, ADirectInviteIsARequestOnBothSidesAndAcceptingMakesFriendsOfBoth)
{
    const QString roomId = invite(b(), {&a()}, true);
    seeMembership(b(), roomId, a().id(), matrix::Membership::Invite);

    const QList<FriendRequestDto> received = runTask(a().friends->getPendingRequests());
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].id, roomId);
    EXPECT_EQ(received[0].senderId, b().id());
    EXPECT_EQ(received[0].receiverId, a().id());
    EXPECT_EQ(received[0].status, u"PENDING"_s);
    EXPECT_EQ(received[0].message, u"Lời mời kết nối trò chuyện"_s);

    const QList<FriendRequestDto> sent = runTask(b().friends->getSentRequests());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].senderId, b().id());
    EXPECT_EQ(sent[0].receiverId, a().id());
    EXPECT_EQ(sent[0].message, u"Đang chờ phản hồi kết nối"_s);
    // Still only invited: a request B sent, not a friend of B's yet.
    EXPECT_FALSE(b().friendIds().contains(a().id()));

    runTask(a().friends->acceptRequest(roomId), 60s);
    EXPECT_TRUE(runTask(a().friends->getPendingRequests()).isEmpty());
    EXPECT_TRUE(a().friendIds().contains(b().id()));
    EXPECT_TRUE(a().social->getConnectedFriendIds().contains(b().id()));
    seeMembership(b(), roomId, a().id(), matrix::Membership::Join);
    EXPECT_TRUE(b().friendIds().contains(a().id()));
    EXPECT_TRUE(runTask(b().friends->getSentRequests()).isEmpty());

    // Unfriending drops the accepted entry; the joined one-to-one room keeps B listed.
    runTask(a().friends->unfriend(b().id()), 60s);
    EXPECT_FALSE(a().social->getConnectedFriendIds().contains(b().id()));
    EXPECT_TRUE(a().friendIds().contains(b().id()));
}

TEST_F(FriendsSynapse, AGroupInviteIsOnlyJoinedOrLeftAndNeverTouchesTheInvitersFriendship)
{
    // B is a friend of A's already.
    runTask(a().social->acceptFriendSharing(b().id()), 60s);
    const QString accepted = invite(c(), {&a(), &b()}, false, "Nhóm dự án");
    const QString rejected = invite(b(), {&a(), &c()}, false, "Nhóm bị từ chối");

    const QList<FriendRequestDto> received = runTask(a().friends->getPendingRequests());
    QStringList messages;
    for (const FriendRequestDto& request : received)
        messages.append(request.message);
    EXPECT_TRUE(messages.contains(u"Lời mời tham gia nhóm \"Nhóm dự án\""_s));
    EXPECT_TRUE(messages.contains(u"Lời mời tham gia nhóm \"Nhóm bị từ chối\""_s));

    runTask(a().friends->acceptRequest(accepted), 60s);
    EXPECT_EQ(a().client().room(accepted)->membership(), matrix::Membership::Join);
    EXPECT_FALSE(a().social->getConnectedFriendIds().contains(c().id()));

    runTask(a().friends->rejectRequest(rejected), 60s);
    seeMembership(b(), rejected, a().id(), matrix::Membership::Leave);
    EXPECT_TRUE(a().social->getConnectedFriendIds().contains(b().id()));
    EXPECT_TRUE(runTask(a().friends->getPendingRequests()).isEmpty());
}

TEST_F(FriendsSynapse, RejectingADirectInviteForgetsItsSender)
{
    runTask(a().social->acceptFriendSharing(c().id()), 60s);
    const QString roomId = invite(c(), {&a()}, true);
    runTask(a().friends->rejectRequest(roomId), 60s);
    seeMembership(c(), roomId, a().id(), matrix::Membership::Leave);
    EXPECT_FALSE(a().social->getConnectedFriendIds().contains(c().id()));
    EXPECT_TRUE(runTask(a().friends->getPendingRequests()).isEmpty());
}

TEST_F(FriendsSynapse, TheSenderIsTheInviterWhateverTheRoomsHintsName)
{
    // B invites A into a room that A's own direct-chat list says is C's.
    const QString roomId = invite(b(), {&a()}, false);
    runTask(matrix::setAccountData(a().client().api(), a().id(), u"m.direct"_s,
        nlohmann::ordered_json{{c().id().toStdString(), {roomId.toStdString()}}}));
    ASSERT_TRUE(waitUntil([&] { return a().client().room(roomId)->directUserId() == c().id(); }, 30s));
    ASSERT_EQ(a().rooms->getOtherUserIdInRoom(*a().client().room(roomId), a().id()), c().id());

    const QList<FriendRequestDto> received = runTask(a().friends->getPendingRequests());
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].senderId, b().id());

    // Joining it shares the diary with neither: the room's one-to-one peer is not who invited.
    runTask(a().friends->acceptRequest(roomId), 60s);
    EXPECT_FALSE(a().social->getConnectedFriendIds().contains(b().id()));
    EXPECT_FALSE(a().social->getConnectedFriendIds().contains(c().id()));
}

TEST(FriendsWithoutRoomService, EveryListIsEmptyAndActionsDoNothing)
{
    FriendsRepository nothing(FriendsSources{[] { return static_cast<MatrixRoomServiceImpl*>(nullptr); },
        [] { return static_cast<MatrixSocialService*>(nullptr); }, {}});
    EXPECT_TRUE(runTask(nothing.getFriends()).isEmpty());
    EXPECT_TRUE(runTask(nothing.getPendingRequests()).isEmpty());
    EXPECT_TRUE(runTask(nothing.getSentRequests()).isEmpty());
    runTask(nothing.acceptRequest(u"!x:y"_s));
}

} // namespace
} // namespace zv
