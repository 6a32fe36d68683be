// Room actions and room creation of a real account against the local homeserver: what each action writes is
// read back from the server, and a second account (raw requests) makes the rooms the account shares with
// another person.
#include "tests/core/matrix/session/session_fixture.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/rooms/room_list_actions.h"
#include "core/matrix/session/matrix_session_hooks.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::test {
namespace {

// One user's raw requests on the homeserver.
class Homeserver
{
public:
    explicit Homeserver(const TestUser& user) : user_(user), api_(nullptr, homeserverUrl(), user.accessToken) {}

    json call(const char* method, const QStringList& path, json body = json::object())
    {
        std::optional<json> sent;
        if (QByteArray(method) != "GET")
            sent = std::move(body);
        return runTask(api_.request(method, matrix::Api::clientPath(path), {}, std::move(sent)));
    }
    // The error code of a request the server refuses; empty when it succeeds.
    QString refusal(const char* method, const QStringList& path)
    {
        try {
            call(method, path);
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }
    QString createRoom(json body)
    {
        return platform::json::readString(call("POST", {u"createRoom"_s}, std::move(body)), "room_id");
    }
    void join(const QString& roomId) { call("POST", {u"join"_s, roomId}); }
    void leave(const QString& roomId) { call("POST", {u"rooms"_s, roomId, u"leave"_s}); }
    QString say(const QString& roomId, const char* text)
    {
        const QString txn = u"t%1"_s.arg(++txn_);
        return platform::json::readString(call("PUT", {u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s, txn},
            {{"msgtype", "m.text"}, {"body", text}}), "event_id");
    }
    json state(const QString& roomId, const QString& type, const QString& key = {})
    {
        return call("GET", {u"rooms"_s, roomId, u"state"_s, type, key});
    }
    void putState(const QString& roomId, const QString& type, const QString& key, json content)
    {
        call("PUT", {u"rooms"_s, roomId, u"state"_s, type, key}, std::move(content));
    }
    json tags(const QString& roomId)
    {
        return call("GET", {u"user"_s, user_.userId, u"rooms"_s, roomId, u"tags"_s})["tags"];
    }
    void setTag(const QString& roomId, const QString& tag, double order)
    {
        call("PUT", {u"user"_s, user_.userId, u"rooms"_s, roomId, u"tags"_s, tag}, {{"order", order}});
    }
    json roomAccountData(const QString& roomId, const QString& type)
    {
        return call("GET", {u"user"_s, user_.userId, u"rooms"_s, roomId, u"account_data"_s, type});
    }
    json pushRules()
    {
        return runTask(api_.request("GET", u"/_matrix/client/v3/pushrules/"_s, {}, std::nullopt))["global"];
    }
    QStringList joinedRooms()
    {
        const json answer = call("GET", {u"joined_rooms"_s});
        QStringList ids;
        for (const auto& id : answer["joined_rooms"])
            ids.append(QString::fromStdString(id.get<std::string>()));
        return ids;
    }
    QString membershipOf(const QString& roomId, const QString& userId)
    {
        return platform::json::readString(state(roomId, u"m.room.member"_s, userId), "membership");
    }

private:
    const TestUser& user_;
    matrix::Api api_;
    int txn_ = 0;
};

// Resets the room service at every sign-in, as the application's session hooks do.
class RoomServiceSessionHooks final : public MatrixSessionHooks
{
public:
    void resetRoomService(bool rebindListeners) override
    {
        if (service)
            service->resetForNewAccount(rebindListeners);
    }
    MatrixRoomServiceImpl* service = nullptr;
};

bool hasRule(const json& rules, const char* kind, const QString& roomId)
{
    const auto& list = rules[kind];
    return std::any_of(list.begin(), list.end(), [&](const json& rule) { return rule["rule_id"] == roomId.toStdString(); });
}

class RoomActionsSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
    }

    void TearDown() override
    {
        rooms_.reset();
        MatrixSessionFixture::TearDown();
    }

    MatrixRoomServiceImpl& signIn(const TestUser& user)
    {
        auto hooks = std::make_shared<RoomServiceSessionHooks>();
        matrix_ = &startService(hooks);
        rooms_ = std::make_unique<MatrixRoomServiceImpl>(*matrix_);
        hooks->service = rooms_.get();
        runTask(matrix_->loginWithPassword(homeserverUrl().toString(), user.password, user.userId), 60s);
        return *rooms_;
    }

    matrix::Client& client() { return matrix_->client(); }

    // Waits until the client holds the room with that own membership.
    bool waitForRoom(const QString& roomId, matrix::Membership membership = matrix::Membership::Join)
    {
        return waitUntil([&] {
            const auto room = client().room(roomId);
            return room && room->membership() == membership;
        }, 30s);
    }

    static json groupBody(const char* name, QStringList invite = {})
    {
        json body{{"name", name}, {"preset", "private_chat"}};
        json invites = json::array();
        for (const QString& userId : invite)
            invites.push_back(userId.toStdString());
        if (!invites.empty())
            body["invite"] = invites;
        return body;
    }

    static json directBody(const QString& peer)
    {
        return {{"is_direct", true}, {"preset", "trusted_private_chat"}, {"invite", {peer.toStdString()}}};
    }

    MatrixService* matrix_ = nullptr;
    std::unique_ptr<MatrixRoomServiceImpl> rooms_;
};

TEST_F(RoomActionsSynapse, NotificationLevelsWriteThePushRulesTheServerThenHolds)
{
    const auto alice = runTask(registerUser(u"ra-alice"_s));
    Homeserver a(alice);
    const QString roomId = a.createRoom(groupBody("Thông báo"));
    auto& service = signIn(alice);
    ASSERT_TRUE(waitForRoom(roomId));

    using Level = matrix::PushRuleState;
    struct Step
    {
        const char* name;
        Level level;
        bool overrideRule;
        bool roomRule;
    };
    const std::vector<Step> steps{
        {"all to muted", Level::DontNotify, true, false},
        {"muted to mentions", Level::MentionsOnly, false, true},
        {"mentions to muted", Level::DontNotify, true, false},
        {"muted again sends nothing", Level::DontNotify, true, false},
        {"muted to all", Level::Notify, false, false},
        {"all to mentions", Level::MentionsOnly, false, true},
        {"mentions to all", Level::Notify, false, false},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(runTask(service.actions().setNotificationLevel(roomId, step.level))) << step.name;
        const json rules = a.pushRules();
        EXPECT_EQ(hasRule(rules, "override", roomId), step.overrideRule) << step.name;
        EXPECT_EQ(hasRule(rules, "room", roomId), step.roomRule) << step.name;
        for (const json& rule : rules["override"]) {
            if (rule["rule_id"] != roomId.toStdString())
                continue;
            EXPECT_EQ(rule["actions"], json::array()) << step.name;
            EXPECT_EQ(rule["conditions"], json::array({json{{"kind", "event_match"}, {"key", "room_id"},
                {"pattern", roomId.toStdString()}}})) << step.name;
        }
        // The next step starts from the level the account's rules give, once the sync brought them.
        ASSERT_TRUE(waitUntil([&] { return client().room(roomId)->pushRuleState() == step.level; }, 30s))
            << step.name;
        EXPECT_TRUE(waitUntil([&] { return service.getRoomPushRuleState(roomId) == step.level; }, 30s)) << step.name;
    }
    EXPECT_FALSE(runTask(service.actions().setNotificationLevel(u"!unknown:localhost"_s, Level::DontNotify)));
}

// Levels asked for in the background (the social rooms' upkeep silences its rooms so) whose window closed,
// taking the room service and the session with it, while the rules were being written: once the answers come,
// the calls end without touching either.
TEST_F(RoomActionsSynapse, LevelsWhoseServiceWentWhileTheirRulesWereWrittenEndWithoutTouchingIt)
{
    const auto alice = runTask(registerUser(u"rg-alice"_s));
    Homeserver a(alice);
    const QStringList roomIds{a.createRoom(groupBody("Tường")), a.createRoom(groupBody("Bạn bè")),
        a.createRoom(groupBody("Tin"))};
    auto& service = signIn(alice);
    for (const QString& id : roomIds)
        ASSERT_TRUE(waitForRoom(id));

    struct Outcome
    {
        bool ended = false;
        std::optional<bool> applied;
    };
    std::vector<std::shared_ptr<Outcome>> outcomes;
    // Freed memory is overwritten, so that a use of the gone services reads garbage and crashes here (unless
    // something else took the memory first).
    mallopt(M_PERTURB, 0xa5);
    for (const QString& id : roomIds) {
        outcomes.push_back(std::make_shared<Outcome>());
        [](QCoro::Task<bool> setting, std::shared_ptr<Outcome> outcome) -> QCoro::Task<void> {
            try {
                outcome->applied = co_await std::move(setting);
            } catch (...) {
            }
            outcome->ended = true;
        }(service.actions().setNotificationLevel(id, matrix::PushRuleState::DontNotify), outcomes.back());
    }
    for (const auto& outcome : outcomes)
        ASSERT_FALSE(outcome->ended) << "each rule's request is out";
    rooms_.reset();
    stopService(*std::exchange(matrix_, nullptr));
    const bool ended = waitUntil([&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& outcome) { return outcome->ended; });
    }, 20s);
    mallopt(M_PERTURB, 0);
    EXPECT_TRUE(ended);
    for (const auto& outcome : outcomes)
        EXPECT_EQ(outcome->applied, std::optional<bool>(false)) << "no session is left to hold the level";
}

TEST_F(RoomActionsSynapse, PinningHalvesTheTopOrderThenRenumbersAndUnpinningDropsTheTag)
{
    const auto alice = runTask(registerUser(u"rp-alice"_s));
    Homeserver a(alice);
    const QString r1 = a.createRoom(groupBody("Một"));
    const QString r2 = a.createRoom(groupBody("Hai"));
    const QString r3 = a.createRoom(groupBody("Ba"));
    auto& service = signIn(alice);
    for (const QString& id : {r1, r2, r3})
        ASSERT_TRUE(waitForRoom(id));
    const auto serverOrder = [&](const QString& roomId) -> std::optional<double> {
        const json tags = a.tags(roomId);
        if (!tags.contains("m.favourite"))
            return std::nullopt;
        return tags["m.favourite"]["order"].get<double>();
    };
    const auto echoed = [&](const QString& roomId, double order) {
        return waitUntil([&] {
            const auto held = client().room(roomId)->favouriteOrder();
            return held && std::abs(*held - order) < 1e-9;
        }, 30s);
    };

    runTask(service.actions().toggleFavorite(r1));
    EXPECT_EQ(serverOrder(r1), 0.5);
    ASSERT_TRUE(echoed(r1, 0.5));
    runTask(service.actions().movePinnedRoomToTop(r2));
    EXPECT_EQ(serverOrder(r2), 0.25);
    ASSERT_TRUE(echoed(r2, 0.25));

    // Another device moved a favourite close to zero: the next pin renumbers every favourite.
    a.setTag(r1, u"m.favourite"_s, 0.003);
    ASSERT_TRUE(echoed(r1, 0.003));
    runTask(service.actions().movePinnedRoomToTop(r3));
    EXPECT_EQ(serverOrder(r3), 0.1);
    EXPECT_EQ(serverOrder(r1), 0.366667);
    EXPECT_EQ(serverOrder(r2), 0.633333);
    // The list shows the new orders before the server's echo.
    const auto record = service.getRoomInfoById(r3);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->favouriteOrder && std::abs(*record->favouriteOrder - 0.1) < 1e-9);

    ASSERT_TRUE(echoed(r3, 0.1));
    runTask(service.actions().toggleFavorite(r3));
    EXPECT_EQ(serverOrder(r3), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !client().room(r3)->isFavourite(); }, 30s));
}

TEST_F(RoomActionsSynapse, TwoClientsPinningAtOnceKeepBothFavourites)
{
    const auto alice = runTask(registerUser(u"rq-alice"_s));
    Homeserver a(alice);
    const QString r1 = a.createRoom(groupBody("Một"));
    const QString r2 = a.createRoom(groupBody("Hai"));
    auto& service = signIn(alice);
    ASSERT_TRUE(waitForRoom(r1));
    ASSERT_TRUE(waitForRoom(r2));
    // The other client pins r2 while this one pins r1: each writes only its own room's tag.
    a.setTag(r2, u"m.favourite"_s, 0.5);
    runTask(service.actions().toggleFavorite(r1));
    EXPECT_TRUE(a.tags(r1).contains("m.favourite"));
    EXPECT_TRUE(a.tags(r2).contains("m.favourite"));
}

TEST_F(RoomActionsSynapse, MarkUnreadWritesTheFlagAndLeavingForgetsTheRoom)
{
    const auto alice = runTask(registerUser(u"rm-alice"_s));
    Homeserver a(alice);
    const QString roomId = a.createRoom(groupBody("Đọc sau"));
    auto& service = signIn(alice);
    ASSERT_TRUE(waitForRoom(roomId));

    runTask(service.actions().markRoomUnread(roomId));
    EXPECT_TRUE(client().room(roomId)->isMarkedUnread());
    EXPECT_EQ(a.roomAccountData(roomId, u"m.marked_unread"_s), json({{"unread", true}}));

    EXPECT_FALSE(runTask(service.actions().leaveRoom(u"!unknown:localhost"_s)));
    EXPECT_TRUE(runTask(service.actions().leaveRoom(roomId)));
    EXPECT_FALSE(client().room(roomId));
    EXPECT_FALSE(a.joinedRooms().contains(roomId));
    EXPECT_FALSE(service.getRoomInfoById(roomId));
}

TEST_F(RoomActionsSynapse, OnlyNonDirectRoomsWhereTheUserMaySetStateAllowRoomInfoChanges)
{
    const auto alice = runTask(registerUser(u"rc-alice"_s));
    const auto bob = runTask(registerUser(u"rc-bob"_s));
    Homeserver a(alice), b(bob);
    const QString own = a.createRoom(groupBody("Của tôi"));
    const QString dm = a.createRoom(directBody(bob.userId));
    b.join(dm);
    const QString bobs = b.createRoom(groupBody("Của Bob", {alice.userId}));
    a.join(bobs);
    auto& service = signIn(alice);
    for (const QString& id : {own, dm, bobs})
        ASSERT_TRUE(waitForRoom(id));
    ASSERT_TRUE(waitUntil([&] { return client().room(dm)->participants().size() == 2; }, 30s));

    struct Case
    {
        const char* name;
        QString roomId;
        bool allowed;
    };
    const std::vector<Case> cases{
        {"own group", own, true},
        {"direct room, though the user is its admin", dm, false},
        {"another's group at the default level", bobs, false},
        {"unknown room", u"!unknown:localhost"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(service.actions().canChangeRoomInfo(c.roomId), c.allowed) << c.name;
}

TEST_F(RoomActionsSynapse, CreatedGroupsCarryTheMarkerAndInviteEachPersonOnce)
{
    const auto alice = runTask(registerUser(u"rg-alice"_s));
    const auto bob = runTask(registerUser(u"rg-bob"_s));
    Homeserver a(alice), b(bob);
    auto& service = signIn(alice);

    const QString roomId = runTask(service.creation().createGroup(std::nullopt, std::nullopt, false,
        {u" "_s + bob.userId + u" "_s, bob.userId, alice.userId, u"bob"_s}, false, u" Nhóm mới "_s, std::nullopt), 60s);
    // The room was waited for: the client holds it when the creation returns.
    const auto held = client().room(roomId);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->membership(), matrix::Membership::Join);
    EXPECT_EQ(a.state(roomId, u"im.vanu.room_type"_s), json({{"type", "group"}}));
    EXPECT_EQ(a.state(roomId, u"m.room.history_visibility"_s), json({{"history_visibility", "shared"}}));
    EXPECT_EQ(a.state(roomId, u"m.room.name"_s), json({{"name", "Nhóm mới"}}));
    EXPECT_EQ(a.membershipOf(roomId, bob.userId), u"invite"_s);
    b.join(roomId);
    const auto record = service.getRoomInfoById(roomId);
    ASSERT_TRUE(record);
}

TEST_F(RoomActionsSynapse, CreateDMPrefersTheJoinedThenTheNewestRoomWithThePerson)
{
    const auto alice = runTask(registerUser(u"rd-alice"_s));
    const auto bob = runTask(registerUser(u"rd-bob"_s));
    Homeserver a(alice), b(bob);
    const QString invitedOnly = b.createRoom(directBody(alice.userId));
    b.say(invitedOnly, "newest, but only an invitation");
    const QString older = a.createRoom(directBody(bob.userId));
    b.join(older);
    a.say(older, "older");
    auto& service = signIn(alice);
    ASSERT_TRUE(waitForRoom(older));
    ASSERT_TRUE(waitForRoom(invitedOnly, matrix::Membership::Invite));

    EXPECT_EQ(runTask(service.creation().createDM(bob.userId), 60s), older);

    const QString newer = a.createRoom(directBody(bob.userId));
    b.join(newer);
    ASSERT_TRUE(waitForRoom(newer));
    a.say(newer, "newer");
    ASSERT_TRUE(waitUntil([&] { return client().room(newer)->lastEventTime() > client().room(older)->lastEventTime(); },
        30s));
    EXPECT_EQ(runTask(service.creation().createDM(bob.userId), 60s), newer);
}

TEST_F(RoomActionsSynapse, TwoOverlappingCreateDMCallsMakeOneRoom)
{
    const auto alice = runTask(registerUser(u"ro-alice"_s));
    const auto carol = runTask(registerUser(u"ro-carol"_s));
    Homeserver a(alice);
    auto& service = signIn(alice);
    const QStringList before = a.joinedRooms();

    auto both = [&]() -> QCoro::Task<QStringList> {
        auto first = service.creation().createDM(carol.userId);
        auto second = service.creation().createDM(carol.userId);
        const QString one = co_await std::move(first);
        const QString two = co_await std::move(second);
        co_return QStringList{one, two};
    };
    const QStringList ids = runTask(both(), 60s);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(a.joinedRooms().size(), before.size() + 1);
    EXPECT_EQ(a.membershipOf(ids[0], carol.userId), u"invite"_s);
    // A later call finds the room it made, once a sync told who its other member is.
    ASSERT_TRUE(waitUntil([&] {
        const auto room = client().room(ids[0]);
        return room && service.isDirectChatRoom(*room)
            && service.getOtherUserIdInRoom(*room, alice.userId) == std::optional<QString>(carol.userId);
    }, 30s));
    EXPECT_EQ(runTask(service.creation().createDM(carol.userId), 60s), ids[0]);
}

TEST_F(RoomActionsSynapse, CreateDMRightAfterCreatingOneReusesItUntilTheAccountDataListsIt)
{
    const auto alice = runTask(registerUser(u"rq-alice"_s));
    const auto carol = runTask(registerUser(u"rq-carol"_s));
    const auto dave = runTask(registerUser(u"rq-dave"_s));
    Homeserver a(alice);
    auto& service = signIn(alice);
    const QStringList before = a.joinedRooms();

    // One call right after the other, before a sync told who the new room's other member is.
    const QString first = runTask(service.creation().createDM(carol.userId), 60s);
    EXPECT_EQ(runTask(service.creation().createDM(carol.userId), 60s), first);
    EXPECT_EQ(a.joinedRooms().size(), before.size() + 1);
    EXPECT_EQ(a.membershipOf(first, carol.userId), u"invite"_s);

    // The account data decides once it names the room: listed under someone else, it is no room with Carol.
    a.call("PUT", {u"user"_s, alice.userId, u"account_data"_s, u"m.direct"_s},
        {{dave.userId.toStdString(), {first.toStdString()}}});
    ASSERT_TRUE(waitUntil([&] {
        const auto room = client().room(first);
        return room && room->directUserId() == dave.userId;
    }, 30s));
    const QString fresh = runTask(service.creation().createDM(carol.userId), 60s);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(a.joinedRooms().size(), before.size() + 2);
}

TEST_F(RoomActionsSynapse, CreateDMRejoinsALeftRoomAndInvitesThePersonAgain)
{
    const auto alice = runTask(registerUser(u"rr-alice"_s));
    const auto bob = runTask(registerUser(u"rr-bob"_s));
    Homeserver a(alice), b(bob);
    const QString dm = a.createRoom(directBody(bob.userId));
    b.join(dm);
    a.say(dm, "xin chào");
    auto& service = signIn(alice);
    ASSERT_TRUE(waitForRoom(dm));
    ASSERT_TRUE(waitUntil([&] { return client().room(dm)->participants().size() == 2; }, 30s));
    b.leave(dm);
    ASSERT_TRUE(waitUntil([&] { return client().room(dm)->participants().size() == 1; }, 30s));

    EXPECT_EQ(runTask(service.creation().createDM(bob.userId), 60s), dm);
    EXPECT_EQ(a.membershipOf(dm, bob.userId), u"invite"_s);
    EXPECT_EQ(a.membershipOf(dm, alice.userId), u"join"_s);
}

TEST_F(RoomActionsSynapse, SpacesListTheirJoinedChildRooms)
{
    const auto alice = runTask(registerUser(u"rs-alice"_s));
    const auto bob = runTask(registerUser(u"rs-bob"_s));
    Homeserver a(alice), b(bob);
    auto& service = signIn(alice);
    const QString server = alice.userId.section(u':', 1);

    const QString space = runTask(service.creation().createSpace(false, u"Không gian"_s, std::nullopt), 60s);
    EXPECT_EQ(a.state(space, u"m.room.create"_s)["type"], "m.space");
    const QString joinedChild = a.createRoom(groupBody("Con"));
    const QString innerSpace = a.createRoom({{"name", "Không gian con"}, {"creation_content", {{"type", "m.space"}}}});
    const QString notJoined = b.createRoom({{"name", "Của Bob"}, {"preset", "public_chat"}});
    const QString noVia = a.createRoom(groupBody("Không via"));
    for (const QString& child : {joinedChild, innerSpace, notJoined})
        a.putState(space, u"m.space.child"_s, child, {{"via", {server.toStdString()}}});
    a.putState(space, u"m.space.child"_s, noVia, {{"via", json::array()}});
    const QString invitedSpace = b.createRoom({{"name", "Mời"}, {"creation_content", {{"type", "m.space"}}},
        {"invite", {alice.userId.toStdString()}}});
    ASSERT_TRUE(waitForRoom(invitedSpace, matrix::Membership::Invite));
    ASSERT_TRUE(waitUntil([&] { return client().room(space) && client().room(space)->spaceChildren().size() == 3; },
        30s));
    ASSERT_TRUE(waitForRoom(noVia));

    QStringList spaces;
    for (const RoomInfo& info : service.creation().getSpaces())
        spaces.append(info.roomId);
    EXPECT_TRUE(spaces.contains(space));
    EXPECT_TRUE(spaces.contains(innerSpace));
    EXPECT_FALSE(spaces.contains(invitedSpace));
    EXPECT_FALSE(spaces.contains(joinedChild));

    const auto children = service.creation().getRoomsInSpace(space);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children.front().roomId, joinedChild);
    EXPECT_TRUE(service.creation().getRoomsInSpace(u"!unknown:localhost"_s).empty());
    EXPECT_THROW(service.creation().getRoomsInSpace(joinedChild), std::logic_error);
}

TEST_F(RoomActionsSynapse, ThePersonalRoomIsTheUsersRoomAloneElseOneIsCreatedOnce)
{
    const auto alice = runTask(registerUser(u"rh-alice"_s));
    const auto bob = runTask(registerUser(u"rh-bob"_s));
    Homeserver a(alice);
    // Named like the personal room, but another person is invited: not the user's alone.
    const QString shared = a.createRoom(groupBody("  Saved MESSAGES ", {bob.userId}));
    auto& service = signIn(alice);
    ASSERT_TRUE(waitForRoom(shared));
    ASSERT_TRUE(waitUntil([&] { return client().room(shared)->participants().size() == 2; }, 30s));

    auto twice = [&]() -> QCoro::Task<QStringList> {
        auto first = service.getOrCreateSelfChatRoom();
        auto second = service.getOrCreateSelfChatRoom();
        const QString one = co_await std::move(first);
        const QString two = co_await std::move(second);
        co_return QStringList{one, two};
    };
    const QStringList ids = runTask(twice(), 60s);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_NE(ids[0], shared);
    const QString personal = ids[0];
    EXPECT_EQ(a.state(personal, u"m.room.name"_s), json({{"name", "Cloud của tôi"}}));
    EXPECT_EQ(a.state(personal, u"m.room.encryption"_s)["algorithm"], "m.megolm.v1.aes-sha2");
    EXPECT_EQ(a.state(personal, u"m.room.history_visibility"_s), json({{"history_visibility", "shared"}}));
    EXPECT_EQ(runTask(service.getOrCreateSelfChatRoom(), 60s), personal);

    // Renamed and after an account reset, the room is still found by its only participant.
    a.putState(personal, u"m.room.name"_s, {}, {{"name", "Ghi chép"}});
    ASSERT_TRUE(waitUntil([&] { return client().room(personal)->name() == u"Ghi chép"_s; }, 30s));
    service.resetForNewAccount(true);
    const QStringList before = a.joinedRooms();
    EXPECT_EQ(runTask(service.getOrCreateSelfChatRoom(), 60s), personal);
    EXPECT_EQ(a.joinedRooms().size(), before.size());
}

TEST_F(RoomActionsSynapse, ThePersonalRoomNeedsASignedInAccount)
{
    MatrixService& matrix = startService();
    MatrixRoomServiceImpl service(matrix);
    try {
        runTask(service.getOrCreateSelfChatRoom());
        ADD_FAILURE() << "no error without an account";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Matrix client not initialized");
    }
}

} // namespace
} // namespace zv::test
