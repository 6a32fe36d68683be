// RoomList: stable room objects, the stored order, and what a restart shows before any sync.
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/matrix_store.h"

#include "tests/platform/matrix/model/model_test_helpers.h"
#include "tests/platform/matrix/store/store_test_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

using matrix::Membership;
using matrix::test::memberEvent;
using matrix::test::state;

QStringList idsOf(const std::vector<std::shared_ptr<matrix::Room>>& rooms)
{
    QStringList ids;
    for (const auto& room : rooms)
        ids.append(room->id());
    return ids;
}

class RoomListOverStore : public matrix::test::StoreTest
{
};

TEST_F(RoomListOverStore, LoadShowsStoredRoomsInTheirOrderWithImportantStateAndAccountData)
{
    auto& rooms = store().rooms();
    rooms.update({u"!b:x"_s, Membership::Join, 3, 1, QStringList{u"@alice:x"_s}, 4, 1, u"prev-b"_s});
    rooms.update({u"!a:x"_s, Membership::Leave});
    rooms.update({u"!c:x"_s, Membership::Invite});
    rooms.putState(u"!b:x"_s, state("m.room.name", "", {{"name", "Bravo"}}));
    rooms.putState(u"!b:x"_s, state("m.room.encryption", "", {{"algorithm", "m.megolm.v1.aes-sha2"}}));
    rooms.putState(u"!b:x"_s, memberEvent("@alice:x", "join", "Alice"));
    rooms.setInviteState(u"!c:x"_s, json::array({memberEvent("@me:x", "invite", "", "@host:x")}));
    store().accountData().putForRoom(u"!b:x"_s, u"m.tag"_s, {{"tags", {{"m.favourite", {{"order", 0.5}}}}}});
    store().accountData().put(u"m.direct"_s, {{"@alice:x", {"!b:x"}}});

    matrix::RoomList list(u"@me:x"_s, &store());
    list.load();
    EXPECT_EQ(idsOf(list.rooms()), QStringList({u"!b:x"_s, u"!a:x"_s, u"!c:x"_s}));
    EXPECT_EQ(idsOf(list.joinedAndInvited()), QStringList({u"!b:x"_s, u"!c:x"_s}));

    const auto bravo = list.room(u"!b:x"_s);
    EXPECT_EQ(bravo->displayName(), u"Bravo"_s);
    EXPECT_TRUE(bravo->isEncrypted());
    EXPECT_EQ(bravo->joinedMemberCount(), 3);
    EXPECT_EQ(bravo->invitedMemberCount(), 1);
    EXPECT_EQ(bravo->heroes(), QStringList({u"@alice:x"_s}));
    EXPECT_EQ(bravo->notificationCount(), 4);
    EXPECT_EQ(bravo->highlightCount(), 1);
    EXPECT_EQ(bravo->prevBatch(), u"prev-b"_s);
    EXPECT_TRUE(bravo->isFavourite());
    EXPECT_EQ(bravo->directUserId(), u"@alice:x"_s);
    EXPECT_EQ(bravo->member(u"@alice:x"_s)->displayName(), u"Alice"_s);
    EXPECT_EQ(list.room(u"!c:x"_s)->inviter(), u"@host:x"_s);
    EXPECT_EQ(list.accountData(u"m.direct"_s)->size(), 1u);
}

// Start-up reads only what a row shows; the other important types come from the store on first use and must
// answer exactly as if they had been loaded, including when a redaction looks state up by event id.
TEST_F(RoomListOverStore, ImportantStateNotShownInTheListIsReadOnFirstUse)
{
    auto& rooms = store().rooms();
    rooms.update({u"!a:x"_s, Membership::Join});
    rooms.putState(u"!a:x"_s, state("m.room.name", "", {{"name", "Alpha"}}));
    rooms.putState(u"!a:x"_s, state("m.room.topic", "", {{"topic", "About alpha"}}));
    rooms.putState(u"!a:x"_s, state("m.room.join_rules", "", {{"join_rule", "public"}}));
    rooms.putState(u"!a:x"_s, state("m.room.power_levels", "", {{"users", {{"@me:x", 75}}}}));

    matrix::RoomList list(u"@me:x"_s, &store());
    list.load();
    const auto alpha = list.room(u"!a:x"_s);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->displayName(), u"Alpha"_s);
    EXPECT_EQ(alpha->topic(), u"About alpha"_s);
    EXPECT_EQ(alpha->powerLevels().userLevel(u"@me:x"_s), 75);
    const auto joinRules = alpha->stateEventById(u"$m.room.join_rules/"_s);
    ASSERT_TRUE(joinRules);
    EXPECT_EQ(joinRules->type(), u"m.room.join_rules"_s);
    EXPECT_EQ(alpha->joinRule(), u"public"_s);

    // A newer event set in memory before the first use is not overwritten by the stored one.
    list.load();
    const auto reloaded = list.room(u"!a:x"_s);
    reloaded->setState(matrix::Event(state("m.room.topic", "", {{"topic", "Newer"}})));
    EXPECT_EQ(reloaded->topic(), u"Newer"_s);
    EXPECT_EQ(reloaded->statesOfType(u"m.room.topic"_s).size(), 1u);
}

// The partition of the social network's rooms decides whether a room is listed at all: start-up reads it with
// the rows' state for every room, so telling rooms apart reads nothing more from the store.
TEST_F(RoomListOverStore, ThePartitionIsReadAtStartUpWithTheRowsState)
{
    auto& rooms = store().rooms();
    rooms.update({u"!wall:x"_s, Membership::Join});
    rooms.update({u"!plain:x"_s, Membership::Join});
    rooms.putState(u"!wall:x"_s, state("app.social.partition", "", {{"partition", "public"}}));

    matrix::RoomList list(u"@me:x"_s, &store());
    QStringList important = matrix::RoomList::defaultImportantStateTypes();
    important.append(u"app.social.partition"_s);
    list.load(important);
    // Written to the store after start-up: a room that read its partition then does not read it again.
    rooms.putState(u"!wall:x"_s, state("app.social.partition", "", {{"partition", "friends"}}));
    rooms.putState(u"!plain:x"_s, state("app.social.partition", "", {{"partition", "story"}}));
    EXPECT_EQ(list.room(u"!wall:x"_s)->contentString(u"app.social.partition"_s, "partition"), u"public"_s);
    EXPECT_FALSE(list.room(u"!plain:x"_s)->hasState(u"app.social.partition"_s));
}

// A reader that looks at one type in every room has the list hold the type whole for all of them from one read
// of the store: afterwards the rooms answer from memory (a later write to the store is not read), what memory held
// that was newer stays, and the rooms' state revisions stay where they were.
TEST_F(RoomListOverStore, HeldTypesAreReadForEveryRoomAtOnceAndKeepNewerStateFromMemory)
{
    auto& rooms = store().rooms();
    for (const auto id : {u"!wall:x"_s, u"!plain:x"_s, u"!newer:x"_s})
        rooms.update({id, Membership::Join});
    rooms.putState(u"!wall:x"_s, state("app.social.profile", "", {{"bio", "Stored"}}));
    rooms.putState(u"!wall:x"_s, state("app.social.profile", "@alice:x", {{"bio", "Keyed"}}));
    rooms.putState(u"!newer:x"_s, state("app.social.profile", "", {{"bio", "Older"}}));

    matrix::RoomList list(u"@me:x"_s, &store());
    list.load();
    const auto wall = list.room(u"!wall:x"_s);
    const auto plain = list.room(u"!plain:x"_s);
    const auto newer = list.room(u"!newer:x"_s);
    newer->setState(matrix::Event(state("app.social.profile", "", {{"bio", "Newer"}})));
    const quint64 wallRevision = wall->stateRevision();

    list.holdStateTypes({u"app.social.profile"_s});
    EXPECT_TRUE(wall->holdsStateTypeWhole(u"app.social.profile"_s));
    EXPECT_EQ(wall->stateRevision(), wallRevision);
    rooms.putState(u"!wall:x"_s, state("app.social.profile", "", {{"bio", "Written later"}}));
    rooms.putState(u"!plain:x"_s, state("app.social.profile", "", {{"bio", "Written later"}}));

    EXPECT_EQ(wall->state(u"app.social.profile"_s)->content().value("bio", ""), "Stored");
    EXPECT_EQ(wall->state(u"app.social.profile"_s, u"@alice:x"_s)->content().value("bio", ""), "Keyed");
    EXPECT_EQ(wall->statesOfType(u"app.social.profile"_s).size(), 2u);
    EXPECT_FALSE(plain->hasState(u"app.social.profile"_s));
    EXPECT_EQ(newer->state(u"app.social.profile"_s)->content().value("bio", ""), "Newer");
    // A second call finds every room holding the type and reads nothing.
    list.holdStateTypes({u"app.social.profile"_s});
    EXPECT_FALSE(plain->hasState(u"app.social.profile"_s));
}

// A pass that reads one type of every room reads it for all rooms in one query: the rooms answer as the store
// does (none for a room without it), newer state held in memory wins, and nothing of the query stays held once
// the pass ends. A pass begun inside it reads nothing more and ending it leaves the outer one in place.
TEST_F(RoomListOverStore, APrefetchedTypeReadsAsTheStoreForEveryRoomAndIsHeldOnlyDuringThePass)
{
    auto& rooms = store().rooms();
    for (const auto id : {u"!a:x"_s, u"!b:x"_s, u"!c:x"_s})
        rooms.update({id, Membership::Join});
    rooms.putState(u"!a:x"_s, state("m.room.topic", "", {{"topic", "Stored"}}));
    rooms.putState(u"!c:x"_s, state("m.room.topic", "", {{"topic", "Older"}}));

    matrix::RoomList list(u"@me:x"_s, &store());
    list.load(matrix::RoomList::defaultImportantStateTypes().filter(u"m.room.name"_s));
    const auto a = list.room(u"!a:x"_s);
    const auto b = list.room(u"!b:x"_s);
    const auto c = list.room(u"!c:x"_s);
    c->setState(matrix::Event(state("m.room.topic", "", {{"topic", "Newer"}})));
    {
        const auto pass = list.prefetchStateTexts({u"m.room.topic"_s});
        list.prefetchStateTexts({u"m.room.topic"_s}).reset();
        // Written after the query: the pass answers as the store stood when it began.
        rooms.putState(u"!b:x"_s, state("m.room.topic", "", {{"topic", "Written later"}}));
        EXPECT_EQ(a->topic(), u"Stored"_s);
        EXPECT_EQ(c->topic(), u"Newer"_s);
        EXPECT_TRUE(b->topic().isEmpty());
    }
    EXPECT_TRUE(list.context()->prefetchedTypes.isEmpty());
    EXPECT_TRUE(list.context()->prefetchedStateTexts.isEmpty());
    // Out of the pass a room reads the store again.
    const auto d = list.getOrCreate(u"!d:x"_s);
    rooms.update({u"!d:x"_s, Membership::Join});
    rooms.putState(u"!d:x"_s, state("m.room.topic", "", {{"topic", "After"}}));
    EXPECT_EQ(d->topic(), u"After"_s);
}

// State a room read from the store is not kept with it; a forgotten room's reads do not answer for a room of the
// same id made later.
TEST_F(RoomListOverStore, ARoomMadeAgainAfterItWasForgottenReadsItsOwnState)
{
    auto& rooms = store().rooms();
    rooms.update({u"!a:x"_s, Membership::Join});
    rooms.putState(u"!a:x"_s, memberEvent("@alice:x", "join", "Alice"));

    matrix::RoomList list(u"@me:x"_s, &store());
    list.load();
    EXPECT_EQ(list.room(u"!a:x"_s)->member(u"@alice:x"_s)->displayName(), u"Alice"_s);

    store().forgetRoom(u"!a:x"_s);
    list.remove(u"!a:x"_s);
    const auto again = list.getOrCreate(u"!a:x"_s);
    EXPECT_FALSE(again->member(u"@alice:x"_s).has_value());
}

TEST(RoomList, RoomsAreStableObjectsById)
{
    matrix::RoomList list(u"@me:x"_s);
    const auto first = list.getOrCreate(u"!a:x"_s);
    EXPECT_EQ(list.getOrCreate(u"!a:x"_s), first);
    EXPECT_EQ(list.room(u"!a:x"_s), first);
    EXPECT_EQ(list.room(u"!none:x"_s), nullptr);
    list.getOrCreate(u"!b:x"_s);
    list.remove(u"!a:x"_s);
    EXPECT_EQ(list.room(u"!a:x"_s), nullptr);
    EXPECT_EQ(first->id(), u"!a:x"_s); // a holder keeps a detached room
    EXPECT_EQ(idsOf(list.rooms()), QStringList({u"!b:x"_s}));
}

TEST(RoomList, NewDirectDataReplacesTheOldMarks)
{
    matrix::RoomList list(u"@me:x"_s);
    list.getOrCreate(u"!a:x"_s);
    list.getOrCreate(u"!b:x"_s);
    list.setAccountData(u"m.direct"_s, {{"@alice:x", {"!a:x"}}});
    EXPECT_TRUE(list.room(u"!a:x"_s)->isDirectChat());
    list.setAccountData(u"m.direct"_s, {{"@bob:x", {"!b:x", 7}}, {"@eve:x", "!a:x"}});
    EXPECT_FALSE(list.room(u"!a:x"_s)->isDirectChat());
    EXPECT_EQ(list.room(u"!b:x"_s)->directUserId(), u"@bob:x"_s);
    // A room first seen after the m.direct data still learns its peer.
    list.setAccountData(u"m.direct"_s, {{"@carol:x", {"!c:x"}}});
    EXPECT_EQ(list.getOrCreate(u"!c:x"_s)->directUserId(), u"@carol:x"_s);
    list.setAccountData(u"m.direct"_s, "garbage");
    EXPECT_FALSE(list.room(u"!c:x"_s)->isDirectChat());
}

// The change log tells a reader which rooms changed since its place: each kind of change in memory, rooms made
// and forgotten; global account data moves everything(); a place that fell out of the bounded log is refused.
TEST(RoomList, TheChangeLogNamesTheRoomsThatChangedSinceAPlace)
{
    matrix::RoomList list(u"@me:x"_s);
    auto room = list.getOrCreate(u"!a:x"_s);
    list.getOrCreate(u"!b:x"_s);
    const auto& changes = list.context()->changes;
    auto since = [&](quint64 place) {
        QStringList ids;
        const bool held = changes.since(place, [&](const QString& id) { ids.append(id); });
        return held ? std::optional<QStringList>(ids) : std::nullopt;
    };
    const matrix::Event message(json{{"type", "m.room.message"}, {"event_id", "$1"}, {"sender", "@you:x"},
                                    {"origin_server_ts", 5}, {"content", {{"body", "hi"}}}},
        matrix::Event::Status::Synced, u"!a:x"_s);
    const struct
    {
        const char* what;
        std::function<void()> change;
        QStringList named;
    } cases[] = {
        {"notification count", [&] { room->setNotificationCount(2); }, {u"!a:x"_s}},
        {"highlight count", [&] { room->setHighlightCount(1); }, {u"!a:x"_s}},
        {"membership", [&] { room->setMembership(Membership::Leave); }, {u"!a:x"_s}},
        {"last event set", [&] { room->setLastEvent(message); }, {u"!a:x"_s}},
        {"last event cleared", [&] { room->clearLastEvent(); }, {u"!a:x"_s}},
        {"last event refreshing", [&] { room->markLastEventRefreshing(7); }, {u"!a:x"_s}},
        {"state", [&] { room->setState(matrix::Event(state("m.room.name", "", {{"name", "A"}}), matrix::Event::Status::RoomState, u"!a:x"_s)); }, {u"!a:x"_s}},
        {"room account data", [&] { room->setAccountData(u"m.tag"_s, json::object()); }, {u"!a:x"_s}},
        {"a room made, another forgotten",
            [&] {
                list.getOrCreate(u"!c:x"_s);
                list.remove(u"!b:x"_s);
            },
            {u"!c:x"_s, u"!b:x"_s}},
        {"nothing", [] {}, {}},
    };
    for (const auto& change : cases) {
        SCOPED_TRACE(change.what);
        const quint64 place = changes.end();
        const quint64 everything = changes.everything();
        change.change();
        EXPECT_EQ(since(place), std::optional<QStringList>(change.named));
        EXPECT_EQ(changes.everything(), everything);
    }

    const quint64 everything = changes.everything();
    list.setAccountData(u"m.push_rules"_s, json::object());
    EXPECT_EQ(changes.everything(), everything + 1);

    // A reader that fell behind the log's bound learns that it cannot tell.
    const quint64 old = changes.end();
    for (int i = 0; i < 5000; ++i)
        room->setNotificationCount(i);
    EXPECT_EQ(since(old), std::nullopt);
    EXPECT_EQ(since(changes.end()), std::optional<QStringList>(QStringList()));
}

} // namespace
