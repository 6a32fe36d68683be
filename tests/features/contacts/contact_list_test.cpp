#include "features/contacts/logic/contact_list.h"
#include "tests/features/contacts/clock_scheduler.h"

#include "core/matrix/presence/matrix_presence_repository.h"
#include "core/matrix/rooms/room_service_clock.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

RoomInfo room(const QString& id, const QString& name)
{
    RoomInfo info;
    info.roomId = id;
    info.name = name;
    return info;
}

RoomInfo unreadRoom(const QString& id, int count, bool marked)
{
    RoomInfo info = room(id, id);
    info.unreadCount = count;
    info.isUnread = marked;
    return info;
}

RoomInfo directRoom(const QString& id, const QString& name, std::optional<QString> peer,
    std::optional<QDateTime> lastMessage = std::nullopt)
{
    RoomInfo info = room(id, name);
    info.isDirect = true;
    info.directPeerUserId = std::move(peer);
    info.lastMessageTime = std::move(lastMessage);
    return info;
}

RoomInfo group(const QString& id, const QString& name, std::optional<int> members, int power = 0)
{
    RoomInfo info = room(id, name);
    info.memberCount = members;
    info.ownPowerLevel = power;
    return info;
}

ContactEntry contact(const QString& id, const QString& name)
{
    MatrixProfile profile;
    profile.userId = id;
    profile.displayName = name;
    return ContactEntry::fromProfile(profile);
}

QStringList idsOf(const RoomInfoList& rooms)
{
    QStringList ids;
    for (const RoomInfo& info : rooms)
        ids.append(info.roomId);
    return ids;
}

QStringList idsOf(const QList<ContactEntry>& contacts)
{
    QStringList ids;
    for (const ContactEntry& entry : contacts)
        ids.append(entry.userId);
    return ids;
}

QDateTime at(int minute)
{
    return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + qint64(minute) * 60'000);
}

// -- the vocabulary --

TEST(ContactSortModes, EachTabOffersItsModesInMenuOrderWithItsDefault)
{
    EXPECT_EQ(allowedSortModes(ContactsTab::direct), (QList<ContactSortMode>{ContactSortMode::recent,
        ContactSortMode::unreadFirst, ContactSortMode::nameAscending, ContactSortMode::onlineFirst}));
    EXPECT_EQ(allowedSortModes(ContactsTab::contacts), (QList<ContactSortMode>{ContactSortMode::nameAscending,
        ContactSortMode::onlineFirst, ContactSortMode::recentContact}));
    EXPECT_EQ(allowedSortModes(ContactsTab::groups), (QList<ContactSortMode>{ContactSortMode::recent,
        ContactSortMode::unreadFirst, ContactSortMode::nameAscending, ContactSortMode::memberCountDescending,
        ContactSortMode::managedFirst}));
    EXPECT_EQ(defaultSortMode(ContactsTab::direct), ContactSortMode::recent);
    EXPECT_EQ(defaultSortMode(ContactsTab::contacts), ContactSortMode::nameAscending);
    EXPECT_EQ(defaultSortMode(ContactsTab::groups), ContactSortMode::recent);
    EXPECT_EQ(contactSortModeFromString(u"memberCountDescending"_s), ContactSortMode::memberCountDescending);
    EXPECT_EQ(contactSortModeFromString(u"OnlineFirst"_s), std::nullopt);
    EXPECT_EQ(contactSortModeLabel(ContactSortMode::nameAscending), u"Tên A→Z"_s);
    EXPECT_EQ(contactSortModeLabel(ContactSortMode::managedFirst), u"Nhóm tôi quản trị"_s);
}

// -- room sorters --

struct RoomSortCase
{
    const char* name;
    bool groups;
    ContactSortMode mode;
    std::vector<RoomInfo> rooms;
    QStringList expected;
};

class RoomSorting : public ::testing::TestWithParam<RoomSortCase> {};

TEST_P(RoomSorting, OrdersTheRoomsAsTheModeSays)
{
    const RoomSortCase& c = GetParam();
    const RoomInfoList input(c.rooms);
    const QStringList before = idsOf(input);
    const RoomInfoList sorted = c.groups ? sortGroupRooms(input, c.mode) : sortDirectRooms(input, c.mode);
    EXPECT_EQ(idsOf(sorted), c.expected);
    EXPECT_EQ(idsOf(input), before) << "the input list changed";
}

INSTANTIATE_TEST_SUITE_P(Table, RoomSorting, ::testing::Values(
    RoomSortCase{"EmptyStaysEmpty", false, ContactSortMode::nameAscending, {}, {}},
    RoomSortCase{"RecentKeepsTheListOrder", false, ContactSortMode::recent,
        {room(u"!b"_s, u"Bình"_s), room(u"!a"_s, u"An"_s)}, {u"!b"_s, u"!a"_s}},
    RoomSortCase{"ModesTheTabDoesNotUseKeepTheOrder", false, ContactSortMode::managedFirst,
        {group(u"!b"_s, u"B"_s, 3, 100), room(u"!a"_s, u"A"_s)}, {u"!b"_s, u"!a"_s}},
    RoomSortCase{"UnreadFirstKeepsTheOrderInsideBothParts", false, ContactSortMode::unreadFirst,
        {unreadRoom(u"!A"_s, 0, false), unreadRoom(u"!B"_s, 2, false), unreadRoom(u"!C"_s, 0, false),
            unreadRoom(u"!D"_s, 0, true)},
        {u"!B"_s, u"!D"_s, u"!A"_s, u"!C"_s}},
    RoomSortCase{"NamesThatDifferOnlyByAccentsFallBackToTheRoomId", false, ContactSortMode::nameAscending,
        {room(u"!z"_s, u"Đức"_s), room(u"!y"_s, u"duc"_s), room(u"!x"_s, u"An"_s)},
        {u"!x"_s, u"!y"_s, u"!z"_s}},
    RoomSortCase{"KnownMemberCountsFirstLargerFirst", true, ContactSortMode::memberCountDescending,
        {group(u"!u"_s, u"Unknown"_s, std::nullopt), group(u"!b"_s, u"Beta"_s, 12), group(u"!a"_s, u"Alpha"_s, 12),
            group(u"!c"_s, u"Gamma"_s, 40)},
        {u"!c"_s, u"!a"_s, u"!b"_s, u"!u"_s}},
    RoomSortCase{"ManagedFirstFromPowerLevelFifty", true, ContactSortMode::managedFirst,
        {group(u"!49"_s, u"A"_s, 3, 49), group(u"!50"_s, u"B"_s, 3, 50), group(u"!0"_s, u"C"_s, 3, 0),
            group(u"!100"_s, u"D"_s, 3, 100)},
        {u"!50"_s, u"!100"_s, u"!49"_s, u"!0"_s}},
    RoomSortCase{"GroupsIgnoreOnlineFirst", true, ContactSortMode::onlineFirst,
        {group(u"!b"_s, u"B"_s, 1), group(u"!a"_s, u"A"_s, 1)}, {u"!b"_s, u"!a"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoomSorting, OnlineFirstRanksTheDirectPeerAndARoomWithoutPeerLast)
{
    const RoomInfoList rooms{directRoom(u"!none"_s, u"Aaa"_s, std::nullopt),
        directRoom(u"!off"_s, u"Bbb"_s, u"@off:x"_s), directRoom(u"!away"_s, u"Ccc"_s, u"@away:x"_s),
        directRoom(u"!on"_s, u"Ddd"_s, u"@on:x"_s), directRoom(u"!unknown"_s, u"Eee"_s, u"@nobody:x"_s)};
    const PresenceByUserId presence{{u"@off:x"_s, PresencePresentation::offline()},
        {u"@away:x"_s, PresencePresentation::away()}, {u"@on:x"_s, PresencePresentation::online()}};
    EXPECT_EQ(idsOf(sortDirectRooms(rooms, ContactSortMode::onlineFirst, presence)),
        (QStringList{u"!on"_s, u"!away"_s, u"!off"_s, u"!none"_s, u"!unknown"_s}));
}

// -- contacts --

TEST(ContactSorting, NameOrderFoldsAccentsAndBreaksTiesByUserId)
{
    const QList<ContactEntry> contacts{contact(u"@z:x"_s, u"Đức"_s), contact(u"@b:x"_s, u"Bình"_s),
        contact(u"@a:x"_s, u"duc"_s)};
    for (const ContactSortMode mode : {ContactSortMode::nameAscending, ContactSortMode::recent,
             ContactSortMode::managedFirst}) {
        EXPECT_EQ(idsOf(sortContacts(contacts, mode)), (QStringList{u"@b:x"_s, u"@a:x"_s, u"@z:x"_s}));
    }
    EXPECT_TRUE(sortContacts({}, ContactSortMode::onlineFirst).isEmpty());
}

TEST(ContactSorting, OnlineFirstThenByName)
{
    const QList<ContactEntry> contacts{contact(u"@c:x"_s, u"Chi"_s), contact(u"@a:x"_s, u"An"_s),
        contact(u"@b:x"_s, u"Bảo"_s), contact(u"@d:x"_s, u"Dũng"_s)};
    const PresenceByUserId presence{{u"@c:x"_s, PresencePresentation::online()},
        {u"@d:x"_s, PresencePresentation::online()}, {u"@a:x"_s, PresencePresentation::unknown(
                                                           PresenceUnknownReason::loading)}};
    EXPECT_EQ(idsOf(sortContacts(contacts, ContactSortMode::onlineFirst, presence)),
        (QStringList{u"@c:x"_s, u"@d:x"_s, u"@a:x"_s, u"@b:x"_s}));
}

TEST(ContactSorting, RecentContactPutsRoomsWithTimesFirstThenRoomsWithoutThenNoRoom)
{
    const QList<ContactEntry> contacts{contact(u"@none:x"_s, u"Aaa"_s), contact(u"@notime:x"_s, u"Bbb"_s),
        contact(u"@old:x"_s, u"Ccc"_s), contact(u"@new:x"_s, u"Ddd"_s), contact(u"@none2:x"_s, u"Aab"_s)};
    const RoomInfoList direct{directRoom(u"!replaced"_s, u"x"_s, u"@notime:x"_s, at(100)),
        directRoom(u"!notime"_s, u"x"_s, u"@notime:x"_s), directRoom(u"!old"_s, u"x"_s, u"@old:x"_s, at(1)),
        directRoom(u"!new"_s, u"x"_s, u"@new:x"_s, at(5)), directRoom(u"!nopeer"_s, u"x"_s, std::nullopt, at(9))};
    EXPECT_EQ(idsOf(sortContacts(contacts, ContactSortMode::recentContact, {}, direct)),
        (QStringList{u"@new:x"_s, u"@old:x"_s, u"@notime:x"_s, u"@none:x"_s, u"@none2:x"_s}));
}

TEST(ContactSorting, KeptKeysOrderEveryModeAsAFreshSortAndKnowWhatTheyWereReadFrom)
{
    const QList<ContactEntry> contacts{contact(u"@none:x"_s, u"Aaa"_s), contact(u"@b:x"_s, u"Aab"_s),
        contact(u"@old:x"_s, u"Ccc"_s), contact(u"@a:x"_s, u"Aab"_s), contact(u"@new:x"_s, u"Ddd"_s)};
    const RoomInfoList direct{directRoom(u"!old"_s, u"x"_s, u"@old:x"_s, at(1)),
        directRoom(u"!new"_s, u"x"_s, u"@new:x"_s, at(5)), directRoom(u"!b"_s, u"x"_s, u"@b:x"_s),
        directRoom(u"!a"_s, u"x"_s, u"@a:x"_s)};
    const PresenceByUserId presence{{u"@old:x"_s, PresencePresentation::online()}};
    const ContactSortKeys keys(contacts, direct);
    // Modes in turn over the same keys, each mode twice, the recent-contact ties read from the kept name order.
    for (const ContactSortMode mode : {ContactSortMode::recentContact, ContactSortMode::nameAscending,
             ContactSortMode::onlineFirst, ContactSortMode::recentContact, ContactSortMode::nameAscending}) {
        EXPECT_EQ(idsOf(keys.sorted(mode, presence)), idsOf(sortContacts(contacts, mode, presence, direct)))
            << toString(mode).toStdString();
    }
    EXPECT_EQ(idsOf(keys.sorted(ContactSortMode::recentContact)),
        (QStringList{u"@new:x"_s, u"@old:x"_s, u"@a:x"_s, u"@b:x"_s, u"@none:x"_s}));

    EXPECT_TRUE(keys.readFrom(contacts, direct));
    // The same rooms in a new list share their records.
    EXPECT_TRUE(keys.readFrom(contacts, RoomInfoList(std::vector<RoomInfoList::Record>(direct.records()))));
    QList<ContactEntry> copied(contacts.cbegin(), contacts.cend());
    EXPECT_FALSE(keys.readFrom(copied, direct));
    const RoomInfoList renewed{directRoom(u"!old"_s, u"x"_s, u"@old:x"_s, at(9)),
        directRoom(u"!new"_s, u"x"_s, u"@new:x"_s, at(5)), directRoom(u"!b"_s, u"x"_s, u"@b:x"_s),
        directRoom(u"!a"_s, u"x"_s, u"@a:x"_s)};
    EXPECT_FALSE(keys.readFrom(contacts, renewed));
    EXPECT_FALSE(keys.readFrom(contacts, RoomInfoList{}));
}

TEST(ContactFilter, KeepsTheContactsWhoseFoldedNameHoldsTheFoldedQuery)
{
    const QList<ContactEntry> contacts{contact(u"@1:x"_s, u"duc"_s), contact(u"@2:x"_s, u"ĐỨC"_s),
        contact(u"@3:x"_s, u"An"_s)};
    EXPECT_EQ(idsOf(filterContacts(contacts, u"   "_s)), (QStringList{u"@1:x"_s, u"@2:x"_s, u"@3:x"_s}));
    EXPECT_EQ(idsOf(filterContacts(contacts, u" Đức "_s)), (QStringList{u"@1:x"_s, u"@2:x"_s}));
    EXPECT_TRUE(filterContacts(contacts, u"zz"_s).isEmpty());
}

// -- online-first lists over the presence repository --

class OnlineFirstLists : public ::testing::Test
{
protected:
    OnlineFirstLists()
        : clock(std::make_shared<ManualRoomServiceClock>())
        , scheduler(std::make_shared<ClockScheduler>(*clock))
        , repository(u"@me:x|http://x"_s,
              [](QString) -> QCoro::Task<PresencePresentation> { co_return PresencePresentation::offline(); },
              [] { return true; }, clock)
    {
    }

    std::shared_ptr<ManualRoomServiceClock> clock;
    std::shared_ptr<ClockScheduler> scheduler;
    MatrixPresenceRepositoryImpl repository;
};

TEST_F(OnlineFirstLists, ABurstOfChangesGivesOneResortFiveHundredMillisecondsAfterTheLast)
{
    repository.ingest(u"@b:x"_s, PresencePresentation::online());
    OnlineFirstContactsStream stream(&repository, {contact(u"@a:x"_s, u"An"_s), contact(u"@b:x"_s, u"Bình"_s)},
        scheduler);
    EXPECT_EQ(idsOf(stream.value()), (QStringList{u"@b:x"_s, u"@a:x"_s}));
    int emissions = 0;
    QObject::connect(&stream, &platform::state::StateHolderBase::changed, [&] { ++emissions; });

    for (int i = 0; i < 5; ++i) {
        repository.ingest(u"@a:x"_s, i % 2 == 0 ? PresencePresentation::online() : PresencePresentation::away());
        clock->advance(std::chrono::milliseconds(100));
    }
    // The fifth change came at 400 ms; its re-sort is due at 900 ms.
    clock->advance(std::chrono::milliseconds(399));
    EXPECT_EQ(emissions, 0);
    EXPECT_EQ(stream.sortCount(), 1);
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(emissions, 1);
    EXPECT_EQ(stream.sortCount(), 2);
    EXPECT_EQ(idsOf(stream.value()), (QStringList{u"@a:x"_s, u"@b:x"_s}));

    repository.ingest(u"@stranger:x"_s, PresencePresentation::online());
    clock->advance(std::chrono::seconds(2));
    EXPECT_EQ(stream.sortCount(), 2);
}

TEST_F(OnlineFirstLists, CancellingWhileAResortIsPendingEmitsNothingMore)
{
    OnlineFirstDirectRoomsStream stream(&repository,
        {directRoom(u"!a"_s, u"An"_s, u"@a:x"_s), directRoom(u"!b"_s, u"Bình"_s, u"@b:x"_s)}, scheduler);
    EXPECT_EQ(idsOf(stream.value()), (QStringList{u"!a"_s, u"!b"_s}));
    repository.ingest(u"@b:x"_s, PresencePresentation::online());
    stream.cancel();
    repository.ingest(u"@b:x"_s, PresencePresentation::away());
    clock->advance(std::chrono::seconds(2));
    EXPECT_EQ(stream.sortCount(), 1);
    EXPECT_EQ(idsOf(stream.value()), (QStringList{u"!a"_s, u"!b"_s}));
}

TEST_F(OnlineFirstLists, WithoutARepositoryTheListIsInNameOrder)
{
    OnlineFirstContactsStream stream(nullptr, {contact(u"@b:x"_s, u"Bình"_s), contact(u"@a:x"_s, u"An"_s)},
        scheduler);
    EXPECT_EQ(idsOf(stream.value()), (QStringList{u"@a:x"_s, u"@b:x"_s}));
}

} // namespace
} // namespace zv
