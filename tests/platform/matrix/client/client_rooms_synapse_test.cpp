// The own membership of rooms through the client against the local homeserver: joins recorded before their
// sync, leaving, forgetting (gone from the server's lists, the store and the room list, also after a restart
// whose first sync still carries the leave), kicks and bans arriving by sync; the presence each sync announces
// reaching another user; and members and events that syncs leave out, asked through the client.
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/timeline/event_sender.h"

#include "tests/platform/matrix/client/client_test_fixture.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using matrix::Api;
using matrix::Client;
using matrix::Membership;
using matrix::test::ClientSynapse;
using matrix::test::waitUntil;
using zv::test::runTask;

namespace {

struct MembershipChange
{
    QString roomId;
    Membership membership;
    std::optional<Membership> previous;
};

// A membership call of a room moderator (kick, ban, unban, invite) on `userId`.
void moderate(Client& moderator, const QString& roomId, const QString& action, const QString& userId)
{
    const nlohmann::json body = {{"user_id", userId.toStdString()}, {"reason", "test"}};
    runTask(moderator.request("POST", Api::clientPath({u"rooms"_s, roomId, action}), {}, body));
}

// Alice's room with Bob invited; Bob's client has seen the invitation.
class ClientRoomsSynapse : public ClientSynapse
{
protected:
    void invitedPair(const QString& name)
    {
        alice_ = &loggedInClient(name + u"-alice"_s, &aliceUser_);
        bob_ = &loggedInClient(name + u"-bob"_s, &bobUser_);
        roomId_ = createRoom(*alice_, {{"name", "Invitation"}, {"preset", "private_chat"},
            {"invite", nlohmann::json::array({bobUser_.userId.toStdString()})}});
        ASSERT_TRUE(waitUntil([&] {
            const auto room = bob_->room(roomId_);
            return room && room->membership() == Membership::Invite;
        }, 20s));
    }

    // Bob's membership as his client's sync shows it, once it is `membership`.
    bool bobSees(Membership membership)
    {
        return waitUntil([&] {
            const auto room = bob_->room(roomId_);
            return room && room->membership() == membership;
        }, 20s);
    }

    Client* alice_ = nullptr;
    Client* bob_ = nullptr;
    zv::test::TestUser aliceUser_;
    zv::test::TestUser bobUser_;
    QString roomId_;
};

TEST_F(ClientRoomsSynapse, JoinIsRecordedAtOnceAndItsSyncDropsTheInvitation)
{
    invitedPair(u"join"_s);
    QObject scope;
    std::vector<MembershipChange> changes;
    QObject::connect(bob_, &Client::membershipChanged, &scope,
        [&](const QString& roomId, Membership membership, std::optional<Membership> previous) {
            changes.push_back({roomId, membership, previous});
        });
    // No sync may bring the join before the call has recorded it.
    runTask(bob_->stopSync());

    EXPECT_EQ(runTask(bob_->joinRoom(roomId_)), roomId_);

    EXPECT_EQ(bob_->room(roomId_)->membership(), Membership::Join);
    EXPECT_EQ(bob_->room(roomId_)->displayName(), u"Invitation"_s);  // still from the invitation
    EXPECT_EQ(bob_->store().rooms().room(roomId_)->membership, Membership::Join);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].roomId, roomId_);
    EXPECT_EQ(changes[0].membership, Membership::Join);
    EXPECT_EQ(changes[0].previous, Membership::Invite);

    bob_->startSync();
    ASSERT_TRUE(waitUntil([&] { return bob_->store().rooms().inviteState(roomId_).empty()
                                       && bob_->room(roomId_)->inviteState().empty(); }, 20s));
    EXPECT_EQ(bob_->room(roomId_)->displayName(), u"Invitation"_s);  // now from the room's state
    EXPECT_TRUE(bob_->store().rooms().state(roomId_, u"m.room.name"_s, QString()).has_value());
    EXPECT_EQ(changes.size(), 1u) << "the sync announced the join a second time";
}

TEST_F(ClientRoomsSynapse, LeaveThenForgetRemovesTheRoomEverywhere)
{
    invitedPair(u"forget"_s);
    runTask(bob_->joinRoom(roomId_));
    runTask(bob_->sender().sendWithoutEcho(roomId_, u"m.room.message"_s, matrix::content::plain(u"bye"_s)));
    ASSERT_TRUE(waitUntil([&] { return !bob_->store().events().page(roomId_, 0, 50).empty(); }, 20s));
    QObject scope;
    QStringList forgotten;
    QObject::connect(bob_, &Client::roomForgotten, &scope, [&](const QString& roomId) { forgotten.append(roomId); });

    // Forgetting needs the room left first.
    EXPECT_THROW(runTask(bob_->forgetRoom(roomId_)), matrix::MatrixException);
    EXPECT_TRUE(bob_->room(roomId_));

    runTask(bob_->leaveRoom(roomId_));
    EXPECT_EQ(bob_->room(roomId_)->membership(), Membership::Leave);
    EXPECT_EQ(bob_->store().rooms().room(roomId_)->membership, Membership::Leave);

    runTask(bob_->forgetRoom(roomId_));
    EXPECT_EQ(forgotten, QStringList{roomId_});
    EXPECT_FALSE(bob_->room(roomId_));
    EXPECT_FALSE(bob_->store().rooms().room(roomId_).has_value());
    EXPECT_TRUE(bob_->store().events().page(roomId_, 0, 50).empty());

    // Later syncs and a restart from the store do not bring it back. The background sync may be waiting on the
    // server with nothing new to come, so the later sync is a pass of its own, answered at once.
    runTask(bob_->stopSync());
    runTask(bob_->oneShotSync(20s), 30s);
    EXPECT_FALSE(bob_->room(roomId_));
    runTask(bob_->dispose());
    Client& restarted = makeClient(u"forget-bob"_s, {}, /*backgroundSync*/ false);
    ASSERT_TRUE(runTask(restarted.restore()));
    EXPECT_FALSE(restarted.room(roomId_));
}

TEST_F(ClientRoomsSynapse, KickAndBanArriveBySync)
{
    invitedPair(u"kick"_s);
    runTask(bob_->joinRoom(roomId_));
    ASSERT_TRUE(runTask(alice_->waitForRoomJoined(roomId_, 20s), 30s));

    moderate(*alice_, roomId_, u"kick"_s, bobUser_.userId);
    ASSERT_TRUE(bobSees(Membership::Leave));
    EXPECT_EQ(bob_->store().rooms().room(roomId_)->membership, Membership::Leave);

    moderate(*alice_, roomId_, u"ban"_s, bobUser_.userId);
    ASSERT_TRUE(bobSees(Membership::Ban));
    EXPECT_EQ(bob_->store().rooms().room(roomId_)->membership, Membership::Ban);
    EXPECT_THROW(runTask(bob_->joinRoom(roomId_)), matrix::MatrixException);
    EXPECT_EQ(bob_->room(roomId_)->membership(), Membership::Ban);  // a refused join records nothing

    moderate(*alice_, roomId_, u"unban"_s, bobUser_.userId);
    moderate(*alice_, roomId_, u"invite"_s, bobUser_.userId);
    ASSERT_TRUE(bobSees(Membership::Invite));
    EXPECT_EQ(bob_->room(roomId_)->inviter(), aliceUser_.userId);
}

TEST_F(ClientRoomsSynapse, ChosenPresenceTravelsWithEverySync)
{
    invitedPair(u"presence"_s);
    runTask(bob_->joinRoom(roomId_));
    QObject scope;
    QString seen;
    QObject::connect(alice_, &Client::presenceChanged, &scope, [&](const matrix::PresenceUpdate& presence) {
        if (presence.userId == bobUser_.userId)
            seen = presence.presence;
    });

    // One pass at a time, each with the presence chosen before it; the server would otherwise mark a syncing
    // user online again.
    runTask(bob_->stopSync());
    bob_->setSyncPresence(u"unavailable"_s);
    runTask(bob_->oneShotSync(20s), 30s);
    ASSERT_TRUE(waitUntil([&] { return seen == u"unavailable"_s; }, 20s)) << seen.toStdString();

    bob_->setSyncPresence(u"online"_s);
    runTask(bob_->oneShotSync(20s), 30s);
    ASSERT_TRUE(waitUntil([&] { return seen == u"online"_s; }, 20s)) << seen.toStdString();
}

// The forgotten room stays away after a restart whose first sync still carries its leave, until Bob is invited
// again.
TEST_F(ClientRoomsSynapse, ForgottenRoomStaysForgottenAfterARestartUntilInvitedAgain)
{
    invitedPair(u"forget-restart"_s);
    runTask(bob_->joinRoom(roomId_));
    // A sync brings the join, so that the stored token is past it; no sync of this run sees the leave.
    ASSERT_TRUE(waitUntil([&] { return bob_->store().rooms().inviteState(roomId_).empty()
                                       && bob_->store().rooms().state(roomId_, u"m.room.name"_s, QString()); }, 20s));
    runTask(bob_->stopSync());
    runTask(bob_->leaveRoom(roomId_));
    runTask(bob_->forgetRoom(roomId_));
    runTask(bob_->dispose());

    Client& restarted = makeClient(u"forget-restart-bob"_s, {}, /*backgroundSync*/ false);
    ASSERT_TRUE(runTask(restarted.restore()));
    EXPECT_FALSE(restarted.room(roomId_));
    QObject scope;
    bool leaveCarried = false;
    QObject::connect(&restarted, &Client::syncUpdate, &scope, [&](const nlohmann::json& response) {
        const auto* left = zv::platform::json::findMember(response, "rooms");
        left = left ? zv::platform::json::findMember(*left, "leave") : nullptr;
        leaveCarried = leaveCarried || (left && left->contains(roomId_.toStdString()));
    });
    runTask(restarted.oneShotSync(20s), 30s);
    EXPECT_TRUE(leaveCarried) << "the first sync after the restart did not carry the leave";
    EXPECT_FALSE(restarted.room(roomId_));
    EXPECT_FALSE(restarted.store().rooms().room(roomId_).has_value());

    moderate(*alice_, roomId_, u"invite"_s, bobUser_.userId);
    restarted.startSync();
    ASSERT_TRUE(waitUntil([&] {
        const auto room = restarted.room(roomId_);
        return room && room->membership() == Membership::Invite;
    }, 20s));
    EXPECT_EQ(restarted.room(roomId_)->inviter(), aliceUser_.userId);
    EXPECT_TRUE(restarted.store().forgottenRooms().isEmpty());
}

// What syncs leave out, asked through the client: the whole member list of a lazily loaded room, and an event
// older than the first sync's timeline.
TEST_F(ClientRoomsSynapse, MembersAndEventsOutsideTheSyncComeThroughTheClient)
{
    invitedPair(u"wiring"_s);
    runTask(bob_->joinRoom(roomId_));
    const QString early = runTask(alice_->sender().sendWithoutEcho(roomId_, u"m.room.message"_s,
        matrix::content::plain(u"early"_s)));
    for (int i = 0; i < 12; ++i) {
        runTask(alice_->sender().sendWithoutEcho(roomId_, u"m.room.message"_s,
            matrix::content::plain(u"filler "_s + QString::number(i))));
    }

    Client& reader = makeClient(u"wiring-reader"_s);
    runTask(reader.loginWithPassword(zv::test::homeserverUrl(), bobUser_.localpart, bobUser_.password));
    ASSERT_TRUE(runTask(reader.waitForRoomJoined(roomId_, 20s), 30s));
    const auto room = reader.room(roomId_);
    ASSERT_TRUE(room);
    EXPECT_FALSE(room->isStateTypeLoaded(u"m.room.member"_s));

    const auto participants = runTask(reader.requestParticipants(roomId_));
    QStringList ids;
    for (const auto& member : participants)
        ids.append(member.userId());
    ids.sort();
    QStringList expected{aliceUser_.userId, bobUser_.userId};
    expected.sort();
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(room->isStateTypeLoaded(u"m.room.member"_s));
    EXPECT_NO_THROW(runTask(reader.loadMembers(roomId_)));
    EXPECT_THROW(runTask(reader.loadMembers(u"!unknown:localhost"_s)), std::invalid_argument);

    ASSERT_FALSE(reader.store().events().event(roomId_, early).has_value());
    const auto found = runTask(reader.getEventById(roomId_, early));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->body(), u"early"_s);
    EXPECT_FALSE(runTask(reader.getEventById(roomId_, u"$missing"_s)).has_value());
}

} // namespace
