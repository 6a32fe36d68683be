// Rooms, membership, state, account data, tags, push rules, pushers, typing and receipts against the local
// homeserver. Each test registers its own users.
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/api/push_api.h"
#include "platform/matrix/api/receipt_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/api/transaction_id.h"

#include "tests/platform/matrix/api/room_test_session.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::test::ApiSession;
using zv::test::openSession;
using zv::test::runTask;
using zv::test::syncUntil;
using zv::test::text;

namespace {

QString uniqueName(const QString& prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Runs `task` and returns the errcode of the MatrixException it throws ("" when it succeeds).
template <class T>
QString errcodeOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const matrix::MatrixException& error) {
        return error.errcode();
    }
    return {};
}

// Runs `task` and returns the HTTP status of the MatrixException it throws (0 when it succeeds).
template <class T>
int statusOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const matrix::MatrixException& error) {
        return error.status();
    }
    return 0;
}

QString sendRoomText(ApiSession& session, const QString& roomId, const QString& body)
{
    return runTask(matrix::sendEvent(*session, roomId, u"m.room.message"_s, matrix::newTransactionId(),
        matrix::content::plain(body)));
}

TEST(RoomApi, CreateRoomAppliesNameTopicInitialStateCreationContentAndPowerOverride)
{
    ApiSession alice = openSession(u"create"_s);
    matrix::CreateRoomOptions options;
    options.preset = matrix::RoomPreset::PrivateChat;
    options.visibility = matrix::RoomVisibility::Private;
    options.name = u"Nhóm dự án"_s;
    options.topic = u"Kế hoạch"_s;
    options.creationContent = {{"type", "app.social.page"}, {"m.federate", false}};
    options.initialState = {
        {u"m.room.history_visibility"_s, {}, {{"history_visibility", "joined"}}},
        {u"m.room.guest_access"_s, {}, {{"guest_access", "forbidden"}}},
        {u"im.vanu.room_type"_s, {}, {{"type", "team"}}},
    };
    options.powerLevelContentOverride = {{"events_default", 10}, {"state_default", 60}, {"kick", 75}};

    const QString roomId = runTask(matrix::createRoom(*alice, options));
    ASSERT_TRUE(roomId.startsWith(u'!'));

    EXPECT_EQ(runTask(matrix::getStateEvent(*alice, roomId, u"m.room.name"_s))["name"], "Nhóm dự án");
    EXPECT_EQ(runTask(matrix::getStateEvent(*alice, roomId, u"m.room.topic"_s))["topic"], "Kế hoạch");
    EXPECT_EQ(runTask(matrix::getStateEvent(*alice, roomId, u"m.room.history_visibility"_s))["history_visibility"],
        "joined");
    EXPECT_EQ(runTask(matrix::getStateEvent(*alice, roomId, u"im.vanu.room_type"_s))["type"], "team");
    const json create = runTask(matrix::getStateEvent(*alice, roomId, u"m.room.create"_s));
    EXPECT_EQ(create["type"], "app.social.page");
    EXPECT_EQ(create["m.federate"], false);
    const json power = runTask(matrix::getStateEvent(*alice, roomId, u"m.room.power_levels"_s));
    EXPECT_EQ(power["events_default"], 10);
    EXPECT_EQ(power["state_default"], 60);
    EXPECT_EQ(power["kick"], 75);
    EXPECT_EQ(runTask(matrix::getStateEvent(*alice, roomId, u"m.room.join_rules"_s))["join_rule"], "invite");
}

TEST(RoomApi, DirectRoomInviteReachesThePeerMarkedDirect)
{
    ApiSession alice = openSession(u"dmhost"_s);
    ApiSession bob = openSession(u"dmpeer"_s);
    matrix::CreateRoomOptions options;
    options.preset = matrix::RoomPreset::TrustedPrivateChat;
    options.isDirect = true;
    options.invite = {bob.id()};
    const QString roomId = runTask(matrix::createRoom(*alice, options));

    const json sync = syncUntil(*bob, [&](const json& answer) {
        return answer.contains("rooms") && answer["rooms"].contains("invite")
            && answer["rooms"]["invite"].contains(roomId.toStdString());
    });
    bool markedDirect = false;
    for (const json& event : sync["rooms"]["invite"][roomId.toStdString()]["invite_state"]["events"]) {
        if (event.value("type", "") == "m.room.member" && event.value("state_key", "") == bob.id().toStdString()) {
            EXPECT_EQ(event["sender"], alice.id().toStdString());
            markedDirect = event["content"].value("is_direct", false);
        }
    }
    EXPECT_TRUE(markedDirect);
    // trusted_private_chat gives the invitee the creator's power; from room version 12 on by making the
    // invitee a creator too.
    const json create = runTask(matrix::getStateEvent(*alice, roomId, u"m.room.create"_s));
    EXPECT_EQ(create.value("additional_creators", json::array()), json::array({bob.id().toStdString()}));
}

TEST(RoomApi, TakenAliasSurfacesAsRoomInUse)
{
    ApiSession alice = openSession(u"alias"_s);
    matrix::CreateRoomOptions options;
    options.roomAliasName = uniqueName(u"team"_s);
    runTask(matrix::createRoom(*alice, options));

    try {
        runTask(matrix::createRoom(*alice, options));
        FAIL() << "a second room with the same alias was created";
    } catch (const matrix::MatrixException& error) {
        EXPECT_TRUE(error.is("M_ROOM_IN_USE")) << error.what();
        EXPECT_EQ(error.status(), 400);
    }
}

TEST(RoomApi, JoinByAliasGivesTheRoomIdAndMemberListsFollowMembership)
{
    ApiSession alice = openSession(u"joinhost"_s);
    ApiSession bob = openSession(u"joiner"_s);
    matrix::CreateRoomOptions options;
    options.preset = matrix::RoomPreset::PublicChat;
    options.roomAliasName = uniqueName(u"lobby"_s);
    const QString roomId = runTask(matrix::createRoom(*alice, options));

    // A point in the room's history from before Bob came.
    const QString beforeBob = runTask(matrix::getMessages(*alice, roomId, {std::nullopt, std::nullopt,
        matrix::Direction::Backward, 1, nullptr})).start;
    const QString alias = u'#' + *options.roomAliasName + u":localhost"_s;
    EXPECT_EQ(runTask(matrix::joinRoom(*bob, alias)), roomId);

    const auto joined = runTask(matrix::getJoinedMembers(*alice, roomId));
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_TRUE(joined[0].userId == bob.id() || joined[1].userId == bob.id());

    runTask(matrix::leaveRoom(*bob, roomId, u"bye"_s));
    const auto everyone = runTask(matrix::getMembers(*alice, roomId));
    ASSERT_EQ(everyone.size(), 2u);
    matrix::MembersQuery onlyJoined;
    onlyJoined.membership = matrix::Membership::Join;
    const auto present = runTask(matrix::getMembers(*alice, roomId, onlyJoined));
    ASSERT_EQ(present.size(), 1u);
    EXPECT_EQ(present[0].userId, alice.id());
    matrix::MembersQuery notLeft;
    notLeft.notMembership = matrix::Membership::Leave;
    EXPECT_EQ(runTask(matrix::getMembers(*alice, roomId, notLeft)).size(), 1u);
    matrix::MembersQuery earlier;
    earlier.at = beforeBob;
    const auto then = runTask(matrix::getMembers(*alice, roomId, earlier));
    ASSERT_EQ(then.size(), 1u);
    EXPECT_EQ(then[0].userId, alice.id());
    const auto left = runTask(matrix::getStateEvent(*alice, roomId, u"m.room.member"_s, bob.id()));
    EXPECT_EQ(left["membership"], "leave");
    EXPECT_EQ(left["reason"], "bye");

    // Joining by id works as well, and forgetting needs leaving first.
    EXPECT_EQ(runTask(matrix::joinRoom(*bob, roomId)), roomId);
    EXPECT_FALSE(errcodeOf(matrix::forgetRoom(*bob, roomId)).isEmpty());
}

TEST(RoomApi, ForgottenRoomIsNoLongerVisible)
{
    ApiSession alice = openSession(u"forgethost"_s);
    ApiSession bob = openSession(u"forgetter"_s);
    matrix::CreateRoomOptions options;
    options.invite = {bob.id()};
    const QString roomId = runTask(matrix::createRoom(*alice, options));
    runTask(matrix::joinRoom(*bob, roomId));
    sendRoomText(alice, roomId, u"before leaving"_s);
    runTask(matrix::leaveRoom(*bob, roomId));
    // A left room still shows its history up to the leave.
    EXPECT_FALSE(runTask(matrix::getMessages(*bob, roomId)).chunk.empty());

    runTask(matrix::forgetRoom(*bob, roomId));

    EXPECT_EQ(errcodeOf(matrix::getMessages(*bob, roomId)), u"M_FORBIDDEN"_s);
}

TEST(RoomApi, InviteKickBanAndUnbanChangeMembership)
{
    ApiSession alice = openSession(u"modhost"_s);
    ApiSession bob = openSession(u"member"_s);
    matrix::CreateRoomOptions options;
    options.preset = matrix::RoomPreset::PublicChat;
    const QString roomId = runTask(matrix::createRoom(*alice, options));
    auto membershipOf = [&](const ApiSession& user) {
        return runTask(matrix::getStateEvent(*alice, roomId, u"m.room.member"_s, user.id()));
    };

    runTask(matrix::inviteUser(*alice, roomId, bob.id(), u"welcome"_s));
    EXPECT_EQ(membershipOf(bob)["membership"], "invite");
    runTask(matrix::joinRoom(*bob, roomId));
    EXPECT_EQ(membershipOf(bob)["membership"], "join");

    runTask(matrix::kickUser(*alice, roomId, bob.id(), u"noise"_s));
    EXPECT_EQ(membershipOf(bob)["membership"], "leave");
    EXPECT_EQ(membershipOf(bob)["reason"], "noise");

    runTask(matrix::banUser(*alice, roomId, bob.id(), u"spam"_s));
    EXPECT_EQ(membershipOf(bob)["membership"], "ban");
    EXPECT_EQ(statusOf(matrix::joinRoom(*bob, roomId)), 403);
    // Members may not moderate without the power to.
    EXPECT_EQ(errcodeOf(matrix::kickUser(*bob, roomId, alice.id())), u"M_FORBIDDEN"_s);

    runTask(matrix::unbanUser(*alice, roomId, bob.id()));
    EXPECT_EQ(membershipOf(bob)["membership"], "leave");
    EXPECT_EQ(runTask(matrix::joinRoom(*bob, roomId)), roomId);
}

TEST(RoomApi, StateEventsAreWrittenAndReadByTypeAndKey)
{
    ApiSession alice = openSession(u"state"_s);
    ApiSession bob = openSession(u"statepeer"_s);
    matrix::CreateRoomOptions options;
    options.invite = {bob.id()};
    const QString roomId = runTask(matrix::createRoom(*alice, options));
    runTask(matrix::joinRoom(*bob, roomId));

    const QString nameEvent = runTask(matrix::putStateEvent(*alice, roomId, u"m.room.name"_s, {},
        nlohmann::ordered_json{{"name", "Phòng họp"}}));
    EXPECT_TRUE(nameEvent.startsWith(u'$'));
    runTask(matrix::putStateEvent(*alice, roomId, u"m.room.topic"_s, {}, nlohmann::ordered_json{{"topic", ""}}));
    runTask(matrix::putStateEvent(*alice, roomId, u"app.social.config"_s, u"page/1 ?#"_s,
        nlohmann::ordered_json{{"b", 1}, {"a", 2}}));

    EXPECT_EQ(runTask(matrix::getStateEvent(*alice, roomId, u"m.room.topic"_s))["topic"], "");
    EXPECT_EQ(runTask(matrix::getStateEvent(*alice, roomId, u"app.social.config"_s, u"page/1 ?#"_s)),
        json({{"a", 2}, {"b", 1}}));
    EXPECT_EQ(errcodeOf(matrix::getStateEvent(*alice, roomId, u"m.room.pinned_events"_s)), u"M_NOT_FOUND"_s);

    const auto state = runTask(matrix::getState(*alice, roomId));
    bool sawName = false;
    bool sawCustom = false;
    for (const json& event : state) {
        sawName |= event.value("event_id", "") == nameEvent.toStdString();
        sawCustom |= event.value("type", "") == "app.social.config" && event.value("state_key", "") == "page/1 ?#";
    }
    EXPECT_TRUE(sawName);
    EXPECT_TRUE(sawCustom);

    // Power levels are state too: a member may change the name once given the power to.
    const nlohmann::ordered_json rename = {{"name", "Bob's room"}};
    EXPECT_EQ(errcodeOf(matrix::putStateEvent(*bob, roomId, u"m.room.name"_s, {}, rename)), u"M_FORBIDDEN"_s);
    json power = runTask(matrix::getStateEvent(*alice, roomId, u"m.room.power_levels"_s));
    power["users"][bob.id().toStdString()] = power.value("state_default", 50);
    runTask(matrix::putStateEvent(*alice, roomId, u"m.room.power_levels"_s, {}, power));
    runTask(matrix::putStateEvent(*bob, roomId, u"m.room.name"_s, {}, rename));
    EXPECT_EQ(runTask(matrix::getStateEvent(*alice, roomId, u"m.room.name"_s))["name"], "Bob's room");
}

TEST(AccountDataApi, GlobalAndRoomDataRoundTripAndReachSync)
{
    ApiSession alice = openSession(u"accdata"_s);
    const QString roomId = runTask(matrix::createRoom(*alice, {}));

    EXPECT_EQ(errcodeOf(matrix::getAccountData(*alice, alice.id(), u"im.vanu.starred_messages"_s)),
        u"M_NOT_FOUND"_s);
    nlohmann::ordered_json starred = {{"z", {"$1"}}, {"a", 1}};
    runTask(matrix::setAccountData(*alice, alice.id(), u"im.vanu.starred_messages"_s, starred));
    EXPECT_EQ(runTask(matrix::getAccountData(*alice, alice.id(), u"im.vanu.starred_messages"_s)),
        json({{"a", 1}, {"z", {"$1"}}}));

    runTask(matrix::setRoomAccountData(*alice, alice.id(), roomId, u"im.vanu.room_note"_s,
        nlohmann::ordered_json{{"note", "ghi chú"}}));
    runTask(matrix::setMarkedUnread(*alice, alice.id(), roomId, true));
    EXPECT_EQ(runTask(matrix::getRoomAccountData(*alice, alice.id(), roomId, u"im.vanu.room_note"_s))["note"],
        "ghi chú");
    EXPECT_EQ(runTask(matrix::getRoomAccountData(*alice, alice.id(), roomId, u"m.marked_unread"_s)),
        json({{"unread", true}}));

    // Another user's account data is not for us to write.
    ApiSession bob = openSession(u"accother"_s);
    EXPECT_EQ(errcodeOf(matrix::setAccountData(*bob, alice.id(), u"x.y"_s, nlohmann::ordered_json::object())),
        u"M_FORBIDDEN"_s);

    const json sync = syncUntil(*alice, [](const json&) { return true; });
    bool globalSeen = false;
    for (const json& event : sync["account_data"]["events"])
        globalSeen |= event.value("type", "") == "im.vanu.starred_messages";
    EXPECT_TRUE(globalSeen);
    bool unreadSeen = false;
    for (const json& event : zv::test::roomEvents(sync, roomId, "account_data"))
        unreadSeen |= event.value("type", "") == "m.marked_unread" && event["content"].value("unread", false);
    EXPECT_TRUE(unreadSeen);
}

TEST(AccountDataApi, TagsAreSetListedAndDeleted)
{
    ApiSession alice = openSession(u"tags"_s);
    const QString roomId = runTask(matrix::createRoom(*alice, {}));

    runTask(matrix::setRoomTag(*alice, alice.id(), roomId, u"m.favourite"_s, 0.25));
    runTask(matrix::setRoomTag(*alice, alice.id(), roomId, u"app.social.space"_s));
    auto tags = runTask(matrix::getRoomTags(*alice, alice.id(), roomId));
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].name, u"app.social.space"_s);
    EXPECT_FALSE(tags[0].order.has_value());
    EXPECT_EQ(tags[1].name, u"m.favourite"_s);
    EXPECT_EQ(tags[1].order, 0.25);

    runTask(matrix::deleteRoomTag(*alice, alice.id(), roomId, u"m.favourite"_s));
    tags = runTask(matrix::getRoomTags(*alice, alice.id(), roomId));
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].name, u"app.social.space"_s);
}

TEST(PushApi, RulesAreReadWrittenToggledAndDeleted)
{
    ApiSession alice = openSession(u"push"_s);
    const QString roomId = runTask(matrix::createRoom(*alice, {}));

    const auto defaults = runTask(matrix::getPushRules(*alice));
    ASSERT_NE(defaults.find(matrix::PushRuleKind::Override, u".m.rule.master"_s), nullptr);
    const matrix::PushRule* mention = defaults.find(matrix::PushRuleKind::Override, u".m.rule.is_user_mention"_s);
    ASSERT_NE(mention, nullptr);
    EXPECT_TRUE(mention->isDefault);
    EXPECT_TRUE(mention->enabled);

    matrix::PushRuleDefinition mentions;
    mentions.actions = json::array({"notify", {{"set_tweak", "highlight"}}});
    mentions.conditions = json::array({
        matrix::push::eventPropertyContains(u"content.m\\.mentions.user_ids"_s, alice.id().toStdString()),
        matrix::push::eventMatch(u"type"_s, u"m.room.message"_s),
        matrix::push::eventPropertyIs(u"content.urgent"_s, true),
    });
    runTask(matrix::setPushRule(*alice, matrix::PushRuleKind::Override, u"im.vanu.mentions"_s, mentions));
    matrix::PushRuleDefinition silence;
    runTask(matrix::setPushRule(*alice, matrix::PushRuleKind::Room, roomId, silence));
    runTask(matrix::setPushRuleEnabled(*alice, matrix::PushRuleKind::Override, u".m.rule.is_user_mention"_s, false));
    runTask(matrix::setPushRuleActions(*alice, matrix::PushRuleKind::Override, u"im.vanu.mentions"_s,
        json::array({"notify"})));

    auto rules = runTask(matrix::getPushRules(*alice));
    const matrix::PushRule* mine = rules.find(matrix::PushRuleKind::Override, u"im.vanu.mentions"_s);
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(mine->isDefault);
    EXPECT_EQ(mine->conditions, mentions.conditions);
    EXPECT_EQ(mine->actions, json::array({"notify"}));
    const matrix::PushRule* room = rules.find(matrix::PushRuleKind::Room, roomId);
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->actions.empty());
    EXPECT_FALSE(rules.find(matrix::PushRuleKind::Override, u".m.rule.is_user_mention"_s)->enabled);

    runTask(matrix::deletePushRule(*alice, matrix::PushRuleKind::Room, roomId));
    rules = runTask(matrix::getPushRules(*alice));
    EXPECT_EQ(rules.find(matrix::PushRuleKind::Room, roomId), nullptr);
    EXPECT_EQ(errcodeOf(matrix::deletePushRule(*alice, matrix::PushRuleKind::Room, roomId)), u"M_NOT_FOUND"_s);
}

TEST(PushApi, PushersAreSetListedAndRemoved)
{
    ApiSession alice = openSession(u"pusher"_s);
    matrix::Pusher pusher;
    pusher.appId = u"com.zentrivo.app"_s;
    pusher.pushkey = u"token-"_s + QUuid::createUuid().toString(QUuid::Id128);
    pusher.appDisplayName = u"Zentrivo"_s;
    pusher.deviceDisplayName = u"Desktop"_s;
    pusher.lang = u"vi"_s;
    pusher.data = {{"url", "http://127.0.0.1:9/_matrix/push/v1/notify"}, {"format", "event_id_only"}};
    runTask(matrix::setPusher(*alice, pusher));

    auto pushers = runTask(matrix::getPushers(*alice));
    ASSERT_EQ(pushers.size(), 1u);
    EXPECT_EQ(pushers[0].appId, pusher.appId);
    EXPECT_EQ(pushers[0].pushkey, pusher.pushkey);
    EXPECT_EQ(pushers[0].kind, u"http"_s);
    EXPECT_EQ(pushers[0].lang, u"vi"_s);
    EXPECT_EQ(pushers[0].deviceDisplayName, u"Desktop"_s);
    EXPECT_EQ(pushers[0].data.value("format", ""), "event_id_only");

    runTask(matrix::removePusher(*alice, pusher.appId, pusher.pushkey));
    EXPECT_TRUE(runTask(matrix::getPushers(*alice)).empty());
}

TEST(TypingApi, PeerSeesTypingStartAndStop)
{
    ApiSession alice = openSession(u"typist"_s);
    ApiSession bob = openSession(u"watcher"_s);
    matrix::CreateRoomOptions options;
    options.invite = {bob.id()};
    const QString roomId = runTask(matrix::createRoom(*alice, options));
    runTask(matrix::joinRoom(*bob, roomId));

    auto typingUsers = [&](const json& sync) {
        for (const json& event : zv::test::roomEvents(sync, roomId, "ephemeral")) {
            if (event.value("type", "") == "m.typing")
                return event["content"].value("user_ids", json::array());
        }
        return json();
    };
    runTask(matrix::setTyping(*alice, roomId, alice.id(), true));
    syncUntil(*bob, [&](const json& sync) { return typingUsers(sync) == json::array({alice.id().toStdString()}); });

    runTask(matrix::setTyping(*alice, roomId, alice.id(), false));
    syncUntil(*bob, [&](const json& sync) { return typingUsers(sync) == json::array(); });

    // Nobody types in another user's name.
    EXPECT_EQ(errcodeOf(matrix::setTyping(*bob, roomId, alice.id(), true)), u"M_FORBIDDEN"_s);
}

TEST(ReceiptApi, PublicPrivateAndThreadedReceiptsAndTheReadMarker)
{
    ApiSession alice = openSession(u"reader"_s);
    ApiSession bob = openSession(u"author"_s);
    matrix::CreateRoomOptions options;
    options.invite = {alice.id()};
    const QString roomId = runTask(matrix::createRoom(*bob, options));
    runTask(matrix::joinRoom(*alice, roomId));
    const QString first = sendRoomText(bob, roomId, u"one"_s);
    const QString root = sendRoomText(bob, roomId, u"thread root"_s);
    nlohmann::ordered_json inThread = matrix::content::plain(u"in thread"_s);
    inThread["m.relates_to"] = matrix::content::threadRelation(root);
    const QString threadReply = runTask(
        matrix::sendEvent(*bob, roomId, u"m.room.message"_s, matrix::newTransactionId(), inThread));

    runTask(matrix::sendReceipt(*alice, roomId, matrix::ReceiptType::ReadPrivate, first));
    runTask(matrix::sendReceipt(*alice, roomId, matrix::ReceiptType::Read, threadReply, root));
    runTask(matrix::setReadMarkers(*alice, roomId, {root, std::nullopt, root}));

    // receipts[eventId][type][userId] in the room's m.receipt events of a sync.
    auto receipt = [&](const json& sync, const QString& eventId, const char* type, const ApiSession& reader) {
        for (const json& event : zv::test::roomEvents(sync, roomId, "ephemeral")) {
            if (event.value("type", "") != "m.receipt")
                continue;
            const json content = event["content"];
            const std::string id = eventId.toStdString();
            const std::string user = reader.id().toStdString();
            if (content.contains(id) && content[id].contains(type) && content[id][type].contains(user))
                return content[id][type][user];
        }
        return json();
    };
    // Bob sees the public threaded receipt; the private ones stay with Alice.
    const json bobSync = syncUntil(*bob, [&](const json& sync) {
        return receipt(sync, threadReply, "m.read", alice).is_object();
    });
    EXPECT_EQ(receipt(bobSync, threadReply, "m.read", alice).value("thread_id", ""), root.toStdString());
    EXPECT_TRUE(receipt(bobSync, first, "m.read.private", alice).is_null());
    EXPECT_TRUE(receipt(bobSync, root, "m.read.private", alice).is_null());

    const json aliceSync = syncUntil(*alice, [&](const json& sync) {
        return receipt(sync, root, "m.read.private", alice).is_object();
    });
    EXPECT_TRUE(receipt(aliceSync, root, "m.read.private", alice).contains("ts"));
    EXPECT_EQ(runTask(matrix::getRoomAccountData(*alice, alice.id(), roomId, u"m.fully_read"_s))["event_id"],
        root.toStdString());
}

} // namespace
