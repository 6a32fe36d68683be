// Room over a real store: state read on first use, room account data, push rules, last event, receipts, spaces.
#include "platform/json/qt_json.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/store/raw_event_texts.h"

#include "tests/platform/matrix/model/model_test_helpers.h"
#include "tests/platform/matrix/store/store_test_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

using matrix::Membership;
using matrix::PushRuleState;
using matrix::Receipt;
using matrix::test::memberEvent;
using matrix::test::state;

class RoomOverStore : public matrix::test::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        store().rooms().update({u"!r:x"_s, Membership::Join});
    }

    std::shared_ptr<matrix::Room> loadRoom()
    {
        list_ = std::make_unique<matrix::RoomList>(u"@me:x"_s, &store());
        list_->load();
        return list_->room(u"!r:x"_s);
    }

    std::unique_ptr<matrix::RoomList> list_;
};

TEST_F(RoomOverStore, ReadsStateItDoesNotHoldFromTheStore)
{
    store().rooms().putState(u"!r:x"_s, memberEvent("@alice:x", "join", "Alice"));
    store().rooms().putState(u"!r:x"_s, memberEvent("@bob:x", "invite", "Bob"));
    store().rooms().putState(u"!r:x"_s, state("app.social.profile", "", {{"bio", "hi"}}));
    auto room = loadRoom();
    ASSERT_TRUE(room);

    const auto alice = room->member(u"@alice:x"_s);
    ASSERT_TRUE(alice.has_value());
    EXPECT_EQ(alice->displayName(), u"Alice"_s);
    EXPECT_EQ(alice->membership(), Membership::Join);
    EXPECT_EQ(room->state(u"app.social.profile"_s)->content()["bio"], "hi");
    EXPECT_EQ(room->state(u"app.social.profile"_s)->status(), matrix::Event::Status::RoomState);

    // A member set in memory joins those read from the store.
    room->setState(matrix::Event(memberEvent("@carol:x", "join", "Carol")));
    EXPECT_EQ(room->participants().size(), 3u);
    EXPECT_FALSE(room->member(u"@nobody:x"_s).has_value());

    // State found missing once is found when it comes later.
    EXPECT_FALSE(room->state(u"app.social.page.config"_s, u"k"_s).has_value());
    room->setState(matrix::Event(state("app.social.page.config", "k", {{"v", 1}})));
    ASSERT_TRUE(room->state(u"app.social.page.config"_s, u"k"_s).has_value());
    EXPECT_EQ(room->state(u"app.social.page.config"_s, u"k"_s)->content()["v"], 1);
}

TEST_F(RoomOverStore, StateTypeLoadedFlagLivesInTheStore)
{
    auto room = loadRoom();
    EXPECT_FALSE(room->isStateTypeLoaded(u"m.room.member"_s));
    room->markStateTypeLoaded(u"m.room.member"_s);
    EXPECT_TRUE(loadRoom()->isStateTypeLoaded(u"m.room.member"_s));
}

TEST_F(RoomOverStore, CreateEventGivesTypeVersionAndCreators)
{
    store().rooms().putState(u"!r:x"_s, state("m.room.create", "",
                                              {{"type", "m.space"}, {"room_version", "12"},
                                               {"additional_creators", {"@co:x", 5}}}, "@founder:x"));
    store().rooms().putState(u"!r:x"_s, state("m.room.power_levels", "", {{"users", {{"@me:x", 50}}}, {"kick", 60},
                                                                             {"events", {{"m.room.power_levels", 100}}}}));
    auto room = loadRoom();
    EXPECT_TRUE(room->isSpace());
    EXPECT_EQ(room->roomVersion(), u"12"_s);
    EXPECT_EQ(room->creator(), u"@founder:x"_s);
    EXPECT_EQ(room->creators(), QStringList({u"@founder:x"_s, u"@co:x"_s}));
    EXPECT_EQ(room->userPowerLevel(u"@co:x"_s), matrix::PowerLevels::kUnlimited);
    EXPECT_EQ(room->ownPowerLevel(), 50);
    EXPECT_FALSE(room->canKick());
    EXPECT_TRUE(room->canBan());
    EXPECT_TRUE(room->canSendState(u"m.room.topic"_s));
    EXPECT_FALSE(room->canSendState(u"m.room.power_levels"_s));
}

TEST_F(RoomOverStore, SpaceChildrenNeedAServerToJoinThrough)
{
    store().rooms().putState(u"!r:x"_s, state("m.room.create", "", {{"type", "m.space"}}));
    store().rooms().putState(u"!r:x"_s, state("m.space.child", "!a:x", {{"via", {"x"}}, {"order", "b"}, {"suggested", true}}));
    store().rooms().putState(u"!r:x"_s, state("m.space.child", "!gone:x", json::object()));
    store().rooms().putState(u"!r:x"_s, state("m.space.child", "!empty:x", {{"via", json::array({""})}}));
    auto room = loadRoom();
    const auto children = room->spaceChildren();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].roomId, u"!a:x"_s);
    EXPECT_EQ(children[0].via, QStringList({u"x"_s}));
    EXPECT_EQ(children[0].order, u"b"_s);
    EXPECT_TRUE(children[0].suggested);
}

TEST_F(RoomOverStore, PlainRoomRefusesTheChildrenQuery)
{
    auto room = loadRoom();
    try {
        (void)room->spaceChildren();
        FAIL() << "a plain room has no children";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Room is not a space!");
    }
}

TEST_F(RoomOverStore, LastEventIsTheNewestListableStoredEvent)
{
    store().events().appendEvents(u"!r:x"_s, json::array({matrix::test::message("$m1", 1, "first"),
                                                         matrix::test::message("$m2", 2, "second"),
                                                         state("m.room.topic", "", {{"topic", "t"}}),
                                                         json{{"event_id", "$react"}, {"type", "m.reaction"}}}));
    auto room = loadRoom();
    ASSERT_TRUE(room->lastEvent().has_value());
    EXPECT_EQ(room->lastEvent()->id(), u"$m2"_s);

    room->markLastEventRefreshing(1234);
    EXPECT_TRUE(room->isLastEventRefreshing());
    EXPECT_EQ(room->lastEvent()->type(), QString::fromLatin1(matrix::Event::kRefreshingLastEventType));
    EXPECT_EQ(room->lastEvent()->originServerTs(), 1234);
    room->setLastEvent(matrix::Event(matrix::test::message("$m3", 3)));
    EXPECT_FALSE(room->isLastEventRefreshing());
}

// Rooms keep what they read from the store as its text and parse it when asked, keeping only the last parses: more
// rooms than that are read in turn, then again, and each still answers with its own state and last event.
TEST_F(RoomOverStore, ManyRoomsReadTheirOwnStoredStateAndLastEventAgainAndAgain)
{
    constexpr int kRooms = int(matrix::RecentlyKept<quint64, matrix::Event>::kCapacity) + 44;
    auto roomId = [](int r) { return u"!many%1:x"_s.arg(r); };
    for (int r = 0; r < kRooms; ++r) {
        const std::string n = std::to_string(r);
        store().rooms().update({roomId(r), Membership::Join});
        store().rooms().putState(roomId(r), state("m.room.name", "", {{"name", "Room " + n}}));
        store().rooms().putState(roomId(r), state("m.room.topic", "", {{"topic", "About " + n}}));
        store().rooms().putState(roomId(r), state("m.room.power_levels", "", {{"users", {{"@me:x", r}}}}));
        store().rooms().putState(roomId(r), memberEvent("@peer" + n + ":x", "join", "Peer " + n));
        store().events().appendEvents(roomId(r), json::array({matrix::test::message("$m" + n, 1000 + r, "Body " + n)}));
    }
    auto room = loadRoom(); // the list of every room
    auto check = [&](int r) {
        SCOPED_TRACE(r);
        const auto one = list_->room(roomId(r));
        ASSERT_TRUE(one);
        const QString n = QString::number(r);
        EXPECT_EQ(one->name(), u"Room "_s + n);
        EXPECT_EQ(one->topic(), u"About "_s + n);
        EXPECT_EQ(one->ownPowerLevel(), r);
        EXPECT_EQ(one->memberOrBare(u"@peer%1:x"_s.arg(r)).displayName(), u"Peer "_s + n);
        const matrix::Event* last = one->lastEventIfAny();
        ASSERT_TRUE(last);
        EXPECT_EQ(last->id(), u"$m"_s + n);
        EXPECT_EQ(last->body(), u"Body "_s + n);
        EXPECT_EQ(last->roomId(), roomId(r));
        EXPECT_EQ(one->lastEventTime(), 1000 + r);
        EXPECT_EQ(one->state(u"m.room.name"_s)->status(), matrix::Event::Status::RoomState);
        const auto topic = one->stateEventById(u"$m.room.topic/"_s);
        ASSERT_TRUE(topic);
        EXPECT_EQ(topic->content().value("topic", std::string()), "About " + n.toStdString());
        const auto peer = one->stateEventById(u"$m.room.member/@peer%1:x"_s.arg(r));
        ASSERT_TRUE(peer);
        EXPECT_EQ(peer->stateKey(), u"@peer%1:x"_s.arg(r));
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < kRooms; ++r)
            check(r);
    }
}

// A state held as the text the store keeps answers a string of its content as the parsed event does, before and
// after the text was parsed: escapes, a member written twice (the last counts), content that is no object,
// values that are no string, texts that are no JSON object or break off.
TEST(RoomStateTexts, OneStringOfTheContentReadsAsTheParsedEvent)
{
    struct Case
    {
        const char* text;
        QString topic;
    };
    const std::vector<Case> cases{
        {R"({"type":"m.room.topic","state_key":"","content":{"topic":"Plain"}})", u"Plain"_s},
        {R"({"content":{"topic":"Esc\"aped \u00e9 \ud83d\ude00"},"type":"m.room.topic"})", u"Esc\"aped é 😀"_s},
        {R"({"content":{"topic":"first","topic":"last"}})", u"last"_s},
        {R"({"content":{"t\u006fpic":"escaped key"}})", u"escaped key"_s},
        {R"({"content":{"topic":"old"},"content":{"other":"x"}})", QString()},
        {R"({"content":{"topic":"old"},"content":"text"})", QString()},
        {R"({"content":["topic"]})", QString()},
        {R"({"content":{"topic":42}})", QString()},
        {R"({"content":{"topic":null}})", QString()},
        {R"({"content":{"nested":{"topic":"deeper"}}})", QString()},
        {R"([{"content":{"topic":"in an array"}}])", QString()},
        {R"(not json)", QString()},
        {R"({"content":{"topic":"cut)", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = zv::platform::json::parseJson(QByteArrayView(c.text)).value_or(json::object());
        ASSERT_EQ(zv::platform::json::readString(matrix::Event(parsed).content(), "topic"), c.topic);
        matrix::Room room(u"!r:x"_s, std::make_shared<matrix::RoomContext>());
        room.preloadStateTexts(u"m.room.topic"_s, {{QString(), std::string(c.text)}});
        EXPECT_TRUE(room.hasState(u"m.room.topic"_s));
        EXPECT_EQ(room.topic(), c.topic);
        ASSERT_TRUE(room.state(u"m.room.topic"_s)); // now parsed and kept
        EXPECT_EQ(room.topic(), c.topic);
    }
}

// A member's name read from the text of its event answers what the parsed member does, before and after the text
// was parsed: names to trim, missing or no string, escapes, a name written twice, members that left or were
// banned (named by their previous content), an event of another user, a key the reader is unsure of.
TEST(RoomStateTexts, MemberNameReadsAsTheParsedMember)
{
    struct Case
    {
        const char* text;
        QString name;
    };
    const std::vector<Case> cases{
        {R"({"type":"m.room.member","state_key":"@u_ser:x","content":{"membership":"join","displayname":"  An  "}})",
         u"An"_s},
        {R"({"state_key":"@u_ser:x","content":{"membership":"join"}})", u"U Ser"_s},
        {R"({"state_key":"@u_ser:x","content":{"membership":"join","displayname":null}})", u"U Ser"_s},
        {R"({"state_key":"@u_ser:x","content":{"membership":"join","displayname":42}})", u"U Ser"_s},
        {R"({"state_key":"@u_ser:x","content":{"membership":"join","displayname":"   "}})", u"U Ser"_s},
        {R"({"state_key":"@u_ser:x","content":{"membership":"invite","displayname":"B\u00e9 \"b\""}})",
         u"Bé \"b\""_s},
        {R"({"state_key":"@u_ser:x","content":{"membership":"knock","displayname":"Khách"}})", u"Khách"_s},
        {R"({"state_key":"@u_ser:x","content":{"membership":"join","displayname":"first","displayname":"last"}})",
         u"last"_s},
        {R"({"state_key":"@u_ser:x","content":{"membership":"join","displ\u0061yname":"Escaped key"}})",
         u"Escaped key"_s},
        {R"({"state_key":"@u_ser:x","content":{"membership":"leave"},"prev_content":{"displayname":"Old"}})",
         u"Old"_s},
        {R"({"state_key":"@u_ser:x","content":{"membership":"ban"},"unsigned":{"prev_content":{"displayname":"Older"}}})",
         u"Older"_s},
        {R"({"state_key":"@u_ser:x","content":{"membership":"leave","displayname":"Still"}})", u"Still"_s},
        {R"({"state_key":"@u_ser:x","content":{"displayname":"No membership"},"prev_content":{"displayname":"P"}})",
         u"No membership"_s},
        {R"({"state_key":"@u_ser:x","content":{"membership":"join","displayname":"A"},"content":"text"})",
         u"U Ser"_s},
        {R"({"state_key":"@other_one:x","content":{"membership":"join"}})", u"Other One"_s},
        {R"({"content":{"membership":"join","displayname":"No key"}})", u"No key"_s},
    };
    const QString user = u"@u_ser:x"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = zv::platform::json::parseJson(QByteArrayView(c.text)).value_or(json::object());
        ASSERT_EQ(matrix::Member::fromEvent(matrix::Event(parsed)).displayName(), c.name);
        matrix::Room room(u"!r:x"_s, std::make_shared<matrix::RoomContext>());
        room.preloadStateTexts(u"m.room.member"_s, {{user, std::string(c.text)}});
        EXPECT_EQ(room.memberDisplayName(user), c.name);
        EXPECT_EQ(room.memberOrBare(user).displayName(), c.name); // now parsed and kept
        EXPECT_EQ(room.memberDisplayName(user), c.name);
    }
    // No member event: the bare member's name.
    matrix::Room room(u"!r:x"_s, std::make_shared<matrix::RoomContext>());
    EXPECT_EQ(room.memberDisplayName(user), u"U Ser"_s);
}

// The participants read from the members' texts are those the parsed members give, field for field and in the
// same order: joins, invites and knocks with names to trim, escapes, odd values and avatars; leaves, bans and
// texts without a membership or a user left out; texts the reader is unsure of (an escaped key, a member written
// twice) parsed; a member set later as an event (a rename, a leave) over its text; an invite's stripped state.
TEST(RoomStateTexts, ParticipantsReadAsTheParsedMembers)
{
    const std::vector<std::pair<QString, std::string>> texts{
        {u"@an:x"_s, R"({"state_key":"@an:x","content":{"membership":"join","displayname":"  An  ","avatar_url":"mxc://x/an"}})"},
        {u"@binh:x"_s, R"({"state_key":"@binh:x","content":{"membership":"invite","displayname":"B\u00ecnh \"b\""}})"},
        {u"@cuong:x"_s, R"({"state_key":"@cuong:x","content":{"membership":"knock","displayname":42,"avatar_url":null}})"},
        {u"@dung:x"_s, R"({"state_key":"@dung:x","content":{"membership":"leave"},"prev_content":{"displayname":"Dũng"}})"},
        {u"@em:x"_s, R"({"state_key":"@em:x","content":{"membership":"ban","displayname":"Em"}})"},
        {u"@giang:x"_s, R"({"state_key":"@giang:x","content":{"displayname":"No membership"}})"},
        {u"@hoa:x"_s, R"({"state_key":"@hoa:x","content":{"membership":"join","displ\u0061yname":"Hoa"}})"},
        {u"@khoa:x"_s, R"({"state_key":"@khoa:x","content":{"membership":"join","displayname":"first","displayname":"Khoa"}})"},
        {u"@lan:x"_s, R"({"state_key":"@lan:x","content":{"membership":"join","displayname":"Lan"}})"},
        {u"@minh:x"_s, R"({"state_key":"@minh:x","content":{"membership":"join","displayname":"Minh"}})"},
        {u"@nobody:x"_s, R"({"content":{"membership":"join","displayname":"No key"}})"},
        {u"@x:x"_s, R"({"state_key":"@x:x","content":{"membership":"join","avatar_url":"mxc://x/\u0078"}})"},
    };
    using Read = std::tuple<QString, QString, QString>;
    const auto fromTexts = [](const matrix::Room& room) {
        std::vector<Read> read;
        room.forEachParticipant([&read](const matrix::Member::ParticipantText& member) {
            read.emplace_back(member.userId, member.rawDisplayName, member.avatarUrl);
        });
        return read;
    };
    const auto parsed = [](const matrix::Room& room) {
        std::vector<Read> read;
        for (const matrix::Member& member : room.participants())
            read.emplace_back(member.userId(), member.rawDisplayName(), member.avatarUrl());
        return read;
    };

    matrix::Room room(u"!r:x"_s, std::make_shared<matrix::RoomContext>());
    room.preloadStateTexts(u"m.room.member"_s, texts);
    const std::vector<Read> expected{
        {u"@an:x"_s, u"  An  "_s, u"mxc://x/an"_s},
        {u"@binh:x"_s, u"Bình \"b\""_s, QString()},
        {u"@cuong:x"_s, QString(), QString()},
        {u"@hoa:x"_s, u"Hoa"_s, QString()},
        {u"@khoa:x"_s, u"Khoa"_s, QString()},
        {u"@lan:x"_s, u"Lan"_s, QString()},
        {u"@minh:x"_s, u"Minh"_s, QString()},
        {u"@x:x"_s, QString(), u"mxc://x/x"_s},
    };
    EXPECT_EQ(fromTexts(room), expected);
    EXPECT_EQ(fromTexts(room), parsed(room)); // and again now that every text was parsed

    // Changes a sync brings arrive as events and answer over the texts.
    room.setState(matrix::Event(memberEvent("@lan:x", "join", "Lan Mới")));
    room.setState(matrix::Event(memberEvent("@minh:x", "leave")));
    room.setState(matrix::Event(memberEvent("@dung:x", "join", "Dũng")));
    const std::vector<Read> changed = fromTexts(room);
    EXPECT_EQ(changed, parsed(room));
    EXPECT_TRUE(std::find(changed.begin(), changed.end(), Read{u"@lan:x"_s, u"Lan Mới"_s, QString()}) != changed.end());
    EXPECT_TRUE(std::none_of(changed.begin(), changed.end(), [](const Read& r) { return std::get<0>(r) == u"@minh:x"_s; }));

    // An invitation's stripped state answers over what the room held.
    room.setMembership(Membership::Invite);
    room.setInviteState({matrix::Event(memberEvent("@me:x", "invite", "", "@an:x")),
                         matrix::Event(memberEvent("@an:x", "join", "An (stripped)"))});
    const std::vector<Read> invited = fromTexts(room);
    EXPECT_EQ(invited, parsed(room));
    EXPECT_TRUE(std::find(invited.begin(), invited.end(), Read{u"@an:x"_s, u"An (stripped)"_s, QString()}) != invited.end());
}

// A state read from the store is read there once while the rooms keep its text, whether a string of it or the
// whole event is asked for; a state the store does not have is none either way.
TEST_F(RoomOverStore, StateReadFromTheStoreAnswersOneStringAndTheWholeEventAlike)
{
    store().rooms().putState(u"!r:x"_s, state("m.room.join_rules", "", {{"join_rule", "public"}}));
    store().rooms().putState(u"!r:x"_s, state("m.room.topic", "", {{"topic", "Chủ đề"}}));
    auto room = loadRoom();
    EXPECT_EQ(room->joinRule(), u"public"_s);
    EXPECT_TRUE(room->hasState(u"m.room.join_rules"_s));
    EXPECT_EQ(room->state(u"m.room.join_rules"_s)->content()["join_rule"], "public");
    EXPECT_TRUE(room->hasState(u"m.room.topic"_s));
    EXPECT_EQ(room->topic(), u"Chủ đề"_s);
    EXPECT_FALSE(room->hasState(u"m.room.history_visibility"_s));
    EXPECT_FALSE(room->state(u"m.room.history_visibility"_s));
    EXPECT_TRUE(room->contentString(u"m.room.history_visibility"_s, "history_visibility").isEmpty());
    // Held in memory from now on: the store's copy no longer counts.
    room->setState(matrix::Event(state("m.room.topic", "", {{"topic", "Mới"}})));
    EXPECT_EQ(room->topic(), u"Mới"_s);
}

// The user's level read from the stored power-levels text without parsing it answers what the parsed event does,
// and where the text is one the reader is unsure of, the parse answers.
TEST_F(RoomOverStore, OwnPowerLevelReadFromTheStoredTextAnswersAsTheParsedEvent)
{
    const std::vector<std::pair<const char*, std::string>> contents{
        {"own integer", R"({"users":{"@me:x":50},"users_default":10})"},
        {"own string", R"({"users":{"@me:x":" 75 "}})"},
        {"default string", R"({"users":{"@other:x":100},"users_default":"20"})"},
        {"nothing", R"({"users":{}})"},
        {"negative", R"({"users":{"@me:x":-5},"users_default":3})"},
        {"fraction", R"({"users":{"@me:x":50.5},"users_default":10})"},
        {"exponent", R"({"users":{"@me:x":5e1},"users_default":10})"},
        {"too large", R"({"users":{"@me:x":99999999999999999999},"users_default":7})"},
        {"own twice", R"({"users":{"@me:x":1,"@me:x":99}})"},
        {"escaped key", R"({"users":{"@me:x":40},"users_default":5})"},
        {"users not an object", R"({"users":"none","users_default":30})"},
        {"own not a level", R"({"users":{"@me:x":true},"users_default":30})"},
        {"content not an object", R"([1,2])"},
    };
    for (const auto& [name, content] : contents) {
        const std::string event = R"({"type":"m.room.power_levels","state_key":"","sender":"@admin:x",)"
                                  R"("event_id":"$pl","origin_server_ts":1,"content":)" + content + "}";
        const std::string body = R"({"rooms":{"join":{"!r:x":{"state":{"events":[)" + event + "]}}}}}";
        const json response = json::parse(body);
        const matrix::RawEventTexts texts(body, response);
        store().rooms().putStates(u"!r:x"_s, response["rooms"]["join"]["!r:x"]["state"]["events"], &texts);
        const matrix::PowerLevels parsed(matrix::Event(json::parse(event)), QString(), QStringList());

        auto room = loadRoom();
        ASSERT_TRUE(room) << name;
        EXPECT_EQ(room->ownPowerLevel(), parsed.userLevel(u"@me:x"_s)) << name;
        EXPECT_EQ(room->userPowerLevel(u"@nobody:x"_s), parsed.userLevel(u"@nobody:x"_s)) << name;
    }
}

// The revision of a room's last event moves with every other event it would answer, and only then.
TEST_F(RoomOverStore, LastEventRevisionMovesOnlyWhenTheLastEventChanges)
{
    store().events().appendEvents(u"!r:x"_s, json::array({matrix::test::message("$m1", 1, "first")}));
    auto room = loadRoom();
    const quint64 read = room->lastEventRevision();
    EXPECT_EQ(room->lastEventIfAny()->id(), u"$m1"_s);
    EXPECT_EQ(room->lastEventRevision(), read);

    std::vector<quint64> seen{read};
    room->setLastEvent(matrix::Event(matrix::test::message("$m2", 2)));
    seen.push_back(room->lastEventRevision());
    room->setLastEvent(matrix::Event(matrix::test::message("$m2", 2))); // the same id, another object
    seen.push_back(room->lastEventRevision());
    room->clearLastEvent();
    EXPECT_EQ(room->lastEventIfAny(), nullptr);
    seen.push_back(room->lastEventRevision());
    room->markLastEventRefreshing(5);
    seen.push_back(room->lastEventRevision());
    // Another room of a reloaded list never takes a number a room had.
    seen.push_back(loadRoom()->lastEventRevision());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST_F(RoomOverStore, ReceiptsSplitIntoGlobalMainAndThreads)
{
    const std::vector<Receipt> receipts{
        {u"!r:x"_s, u"@me:x"_s, u"m.read"_s, {}, u"$g1"_s, 10},
        {u"!r:x"_s, u"@me:x"_s, u"m.read.private"_s, {}, u"$g2"_s, 20},
        {u"!r:x"_s, u"@me:x"_s, u"m.read"_s, u"main"_s, u"$main"_s, 30},
        {u"!r:x"_s, u"@me:x"_s, u"m.read.private"_s, u"$root"_s, u"$t1"_s, 40},
        {u"!r:x"_s, u"@alice:x"_s, u"m.read"_s, u"$root"_s, u"$t2"_s, 50},
        {u"!r:x"_s, u"@alice:x"_s, u"m.read"_s, {}, u"$a"_s, 5},
        {u"!r:x"_s, u"@alice:x"_s, u"m.fully_read"_s, {}, u"$ignored"_s, 99},
    };
    for (const auto& receipt : receipts)
        store().receipts().put(receipt);
    const auto split = loadRoom()->receipts();

    EXPECT_EQ(split.global.ownPublic->eventId, u"$g1"_s);
    EXPECT_EQ(split.global.latestOwn()->eventId, u"$g2"_s);
    EXPECT_EQ(split.global.others.at(u"@alice:x"_s).eventId, u"$a"_s);
    EXPECT_EQ(split.mainThread.latestOwn()->eventId, u"$main"_s);
    ASSERT_EQ(split.threads.count(u"$root"_s), 1u);
    EXPECT_EQ(split.threads.at(u"$root"_s).ownPrivate->eventId, u"$t1"_s);
    EXPECT_EQ(split.threads.at(u"$root"_s).others.at(u"@alice:x"_s).eventId, u"$t2"_s);

    const auto own = split.ownLatestByThread();
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(own.at(QString()).eventId, u"$g2"_s);
    EXPECT_EQ(own.at(u"main"_s).ts, 30);
    EXPECT_EQ(own.at(u"$root"_s).eventId, u"$t1"_s);
}

struct AccountDataCase
{
    const char* name;
    json roomData;  // type -> content
    json pushRules; // m.push_rules content; null: none
    bool favourite;
    std::optional<double> favouriteOrder;
    bool lowPriority;
    bool markedUnread;
    PushRuleState pushRuleState;
};

void PrintTo(const AccountDataCase& c, std::ostream* os)
{
    *os << c.name;
}


class RoomAccountData : public ::testing::TestWithParam<AccountDataCase> {};

TEST_P(RoomAccountData, GivesTagsUnreadFlagAndNotificationSetting)
{
    const auto& c = GetParam();
    matrix::RoomList list(u"@me:x"_s);
    auto room = list.getOrCreate(u"!r:x"_s);
    for (const auto& [type, content] : c.roomData.items())
        room->setAccountData(QString::fromStdString(type), content);
    if (!c.pushRules.is_null())
        list.setAccountData(u"m.push_rules"_s, c.pushRules);
    EXPECT_EQ(room->isFavourite(), c.favourite);
    EXPECT_EQ(room->favouriteOrder(), c.favouriteOrder);
    EXPECT_EQ(room->isLowPriority(), c.lowPriority);
    EXPECT_EQ(room->isMarkedUnread(), c.markedUnread);
    EXPECT_EQ(room->pushRuleState(), c.pushRuleState);
}

json rules(const char* kind, json actions, bool enabled = true, const char* ruleId = "!r:x")
{
    return {{"global", {{kind, json::array({{{"rule_id", ruleId}, {"actions", std::move(actions)}, {"enabled", enabled}}})}}}};
}

INSTANTIATE_TEST_SUITE_P(Table, RoomAccountData, ::testing::Values(
    AccountDataCase{"Nothing", json::object(), nullptr, false, std::nullopt, false, false, PushRuleState::Notify},
    AccountDataCase{"FavouriteWithOrder", {{"m.tag", {{"tags", {{"m.favourite", {{"order", 0.25}}}}}}}}, nullptr, true, 0.25,
                    false, false, PushRuleState::Notify},
    AccountDataCase{"FavouriteWithoutUsableOrder",
                    {{"m.tag", {{"tags", {{"m.favourite", {{"order", "first"}}}, {"m.lowpriority", json::object()}}}}}},
                    nullptr, true, std::nullopt, true, false, PushRuleState::Notify},
    AccountDataCase{"MarkedUnread", {{"m.marked_unread", {{"unread", true}}}}, nullptr, false, std::nullopt, false, true,
                    PushRuleState::Notify},
    AccountDataCase{"OlderMarkedUnreadType", {{"com.famedly.marked_unread", {{"unread", true}}}}, nullptr, false,
                    std::nullopt, false, true, PushRuleState::Notify},
    AccountDataCase{"MarkedReadAgain",
                    {{"m.marked_unread", {{"unread", false}}}, {"com.famedly.marked_unread", {{"unread", true}}}},
                    nullptr, false, std::nullopt, false, false, PushRuleState::Notify},
    AccountDataCase{"OverrideWithoutActionsMutes", json::object(), rules("override", json::array()), false, std::nullopt,
                    false, false, PushRuleState::DontNotify},
    AccountDataCase{"OverrideWithDontNotifyMutes", json::object(), rules("override", {"dont_notify"}), false, std::nullopt,
                    false, false, PushRuleState::DontNotify},
    AccountDataCase{"DisabledOverrideDoesNotMute", json::object(), rules("override", json::array(), false), false,
                    std::nullopt, false, false, PushRuleState::Notify},
    AccountDataCase{"RoomRuleWithoutActionsIsMentionsOnly", json::object(), rules("room", json::array()), false,
                    std::nullopt, false, false, PushRuleState::MentionsOnly},
    AccountDataCase{"RoomRuleThatNotifies", json::object(), rules("room", {"notify"}), false, std::nullopt, false, false,
                    PushRuleState::Notify},
    AccountDataCase{"RuleOfAnotherRoom", json::object(), rules("override", json::array(), true, "!other:x"), false,
                    std::nullopt, false, false, PushRuleState::Notify},
    AccountDataCase{"MalformedPushRules", json::object(), {{"global", {{"override", "x"}, {"room", {1, nullptr}}}}}, false,
                    std::nullopt, false, false, PushRuleState::Notify}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoomPushRules, EveryRoomReadsTheAccountsCurrentRules)
{
    matrix::RoomList list(u"@me:x"_s);
    auto muted = list.getOrCreate(u"!r:x"_s);
    auto other = list.getOrCreate(u"!other:x"_s);
    // The first rule of an id decides, even when a later rule of the same id would mute.
    json pushRules = rules("override", json::array());
    pushRules["global"]["override"].push_back({{"rule_id", "!other:x"}, {"actions", {"notify"}}});
    pushRules["global"]["override"].push_back({{"rule_id", "!other:x"}, {"actions", json::array()}});
    list.setAccountData(u"m.push_rules"_s, pushRules);
    EXPECT_EQ(muted->pushRuleState(), PushRuleState::DontNotify);
    EXPECT_EQ(other->pushRuleState(), PushRuleState::Notify);

    list.setAccountData(u"m.push_rules"_s, rules("room", json::array(), true, "!other:x"));
    EXPECT_EQ(muted->pushRuleState(), PushRuleState::Notify);
    EXPECT_EQ(other->pushRuleState(), PushRuleState::MentionsOnly);
}

TEST(RoomInvite, InviterIsTheSenderOfOwnStrippedMember)
{
    matrix::RoomList list(u"@me:x"_s);
    auto room = list.getOrCreate(u"!r:x"_s);
    room->setMembership(Membership::Invite);
    room->setInviteState({matrix::Event(memberEvent("@me:x", "invite", "", "@host:x")),
                          matrix::Event(state("m.room.avatar", "", {{"url", "mxc://x/a"}}))});
    EXPECT_EQ(room->inviter(), u"@host:x"_s);
    EXPECT_EQ(room->avatarUrl(), u"mxc://x/a"_s);
    EXPECT_EQ(room->member(u"@me:x"_s)->membership(), Membership::Invite);
}

TEST(RoomInvite, DirectInviteIsToldByIsDirectOfOwnMember)
{
    matrix::RoomList list(u"@me:x"_s);
    auto room = list.getOrCreate(u"!r:x"_s);
    room->setMembership(Membership::Invite);
    json own = memberEvent("@me:x", "invite", "", "@host:x");
    room->setInviteState({matrix::Event(own)});
    EXPECT_FALSE(room->isDirectInvite());

    own["content"]["is_direct"] = "true"; // not a boolean: not direct
    room->setInviteState({matrix::Event(own)});
    EXPECT_FALSE(room->isDirectInvite());

    own["content"]["is_direct"] = true;
    room->setInviteState({matrix::Event(memberEvent("@host:x", "join", "Host")), matrix::Event(own)});
    EXPECT_TRUE(room->isDirectInvite());
    EXPECT_FALSE(room->isDirectChat()); // m.direct is not written before the invite is accepted

    room->setMembership(Membership::Join);
    EXPECT_FALSE(room->isDirectInvite());
}

} // namespace
