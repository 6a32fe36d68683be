// The room, member-loader, direct-peer, presentation, fast room list and contact providers over a scripted
// session and room service (the room and sync subsystems' own services are the tests' doubles).
#include "core/matrix/providers/admin_providers.h"
#include "core/matrix/providers/known_contacts.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/member_providers.h"
#include "core/matrix/providers/room_presentation.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/providers/sliding_room_list_providers.h"
#include "platform/http/http_client.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/social_service/matrix_social_service.h"

#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/state/provider_container.h"

#include "tests/core/matrix/providers/offline_providers_fixture.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zv;
using zv::test::runTask;
using platform::state::AsyncValue;
using platform::state::ProviderContainer;
using platform::state::Ref;

namespace {

StarredMessage starredIn(const QString& roomId, const QString& eventId)
{
    StarredMessage message;
    message.roomId = roomId;
    message.eventId = eventId;
    return message;
}

RoomInfo room(const QString& id, int unread = 0, bool markedUnread = false, int highlights = 0)
{
    RoomInfo info;
    info.roomId = id;
    info.name = id;
    info.unreadCount = unread;
    info.isUnread = unread > 0 || markedUnread;
    info.highlightCount = highlights;
    info.memberCount = 3;
    return info;
}

QStringList idsOf(const RoomInfoList& rooms)
{
    QStringList ids;
    for (const RoomInfo& info : rooms)
        ids.append(info.roomId);
    return ids;
}

class RoomProvidersTest : public zv::test::OfflineProvidersFixture
{
protected:
    RoomProvidersTest() : OfflineProvidersFixture(u"room providers test"_s) {}

    void SetUp() override
    {
        OfflineProvidersFixture::SetUp();
        session_.rooms = &rooms_;
    }
};

// -- room list --

TEST_F(RoomProvidersTest, TheListFollowsTheServiceInTheUsersOrder)
{
    rooms_.rooms = {room(u"!a:x"_s), room(u"!b:x"_s)};
    int notified = 0;
    auto subscription = container_.listen(roomListProvider, [&] { ++notified; });
    EXPECT_EQ(idsOf(container_.read(roomListProvider)), (QStringList{u"!b:x"_s, u"!a:x"_s})) << "sorted by the service";
    EXPECT_EQ(rooms_.listening, 1) << "listening sets up the service's sync listeners";

    rooms_.emitRooms({room(u"!a:x"_s), room(u"!c:x"_s)});
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(idsOf(container_.read(roomListProvider)), (QStringList{u"!c:x"_s, u"!a:x"_s}));

    container_.read(chatRoomSortOptionsProvider).set(ChatRoomSortOptions{ChatRoomSortMode::unreadFirst, true, false});
    container_.read(roomListProvider);
    EXPECT_EQ(rooms_.lastSortMode, ChatRoomSortMode::unreadFirst);
}

TEST_F(RoomProvidersTest, WithoutARoomServiceTheListIsEmptyAndTheStreamLoads)
{
    session_.rooms = nullptr;
    EXPECT_TRUE(container_.read(roomListStreamProvider).value().isLoading());
    EXPECT_TRUE(container_.read(roomListProvider).empty());
    EXPECT_EQ(container_.read(totalUnreadCountProvider), 0);
    EXPECT_EQ(container_.read(roomInfoByIdProvider(u"!a:x"_s)), std::nullopt);
}

struct UnreadCase {
    std::vector<RoomInfo> rooms;
    int total;
};

class UnreadTotal : public RoomProvidersTest, public ::testing::WithParamInterface<UnreadCase>
{
};

TEST_P(UnreadTotal, CountsUnreadRoomsAndMarkedRoomsButNotHighlights)
{
    rooms_.rooms = GetParam().rooms;
    EXPECT_EQ(container_.read(totalUnreadCountProvider), GetParam().total);
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadTotal, ::testing::Values(
    UnreadCase{{room(u"!a:x"_s, 0, true)}, 1},
    UnreadCase{{room(u"!a:x"_s, 5)}, 5},
    UnreadCase{{room(u"!a:x"_s, 0, false, 3)}, 0},
    UnreadCase{{room(u"!a:x"_s, 5), room(u"!b:x"_s, 0, true), room(u"!c:x"_s)}, 6},
    UnreadCase{{}, 0}));

TEST_F(RoomProvidersTest, EachRoomIdHasItsOwnRecord)
{
    rooms_.rooms = {room(u"!a:x"_s, 2), room(u"!b:x"_s, 7)};
    EXPECT_EQ(container_.read(roomInfoByIdProvider(u"!a:x"_s))->unreadCount, 2);
    EXPECT_EQ(container_.read(roomInfoByIdProvider(u"!b:x"_s))->unreadCount, 7);
    EXPECT_EQ(container_.read(roomInfoByIdProvider(u"!unknown:x"_s)), std::nullopt);

    auto subscription = container_.listen(roomInfoByIdProvider(u"!a:x"_s), [] {});
    rooms_.emitRooms({room(u"!a:x"_s, 4)});
    EXPECT_EQ(container_.read(roomInfoByIdProvider(u"!a:x"_s))->unreadCount, 4);
    EXPECT_EQ(container_.read(roomInfoByIdProvider(u"!b:x"_s)), std::nullopt);
}

// -- chat header snapshot --

TEST_F(RoomProvidersTest, TheHeaderSnapshotChangesOnlyWithWhatItShows)
{
    const QString id = u"!a:x"_s;
    RoomInfo info = room(id);
    info.heroes = QStringList{u"An"_s, u"Bình"_s};
    rooms_.rooms = {info};
    matrix::RoomList library(u"@me:x"_s);
    rooms_.roomObjects.insert(id, library.getOrCreate(id));

    int rebuilt = 0;
    auto subscription = container_.listen(chatRoomInfoSnapshotProvider(id), [&] { ++rebuilt; });
    const ChatRoomInfoSnapshot first = container_.read(chatRoomInfoSnapshotProvider(id));
    ASSERT_EQ(first.entries().size(), ChatRoomInfoSnapshot::kEntryCount);
    EXPECT_EQ(first.entries()[30].toString(), u"join"_s) << "the room object's membership";

    RoomInfo newerEvent = info;
    newerEvent.lastEventId = u"$new"_s;
    newerEvent.lastEventTime = QDateTime::currentDateTime();
    newerEvent.heroes = QStringList{u"An"_s, u"Bình"_s};
    rooms_.emitRooms({newerEvent});
    EXPECT_EQ(rebuilt, 0) << "the last event's id and time are not shown";

    RoomInfo renamed = newerEvent;
    renamed.name = u"Phòng mới"_s;
    rooms_.emitRooms({renamed});
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(container_.read(chatRoomInfoSnapshotProvider(id)).entries()[1].toString(), u"Phòng mới"_s);
}

TEST_F(RoomProvidersTest, AMissingRecordOrRoomObjectGivesAbsentEntries)
{
    rooms_.throwOnRoom = true;
    const ChatRoomInfoSnapshot snapshot = container_.read(chatRoomInfoSnapshotProvider(u"!gone:x"_s));
    ASSERT_EQ(snapshot.entries().size(), ChatRoomInfoSnapshot::kEntryCount);
    for (int i = 0; i < ChatRoomInfoSnapshot::kEntryCount; ++i) {
        if (i == ChatRoomInfoSnapshot::kHeroesEntry)
            EXPECT_EQ(snapshot.entries()[i].toStringList(), QStringList());
        else
            EXPECT_FALSE(snapshot.entries()[i].isValid()) << i;
    }
}

// -- pins, stars, jump target --

TEST_F(RoomProvidersTest, PinsAndStarsFollowTheirRoomOnly)
{
    rooms_.pinned.insert(u"!a:x"_s, {u"$1"_s});
    rooms_.starred = {starredIn(u"!a:x"_s, u"$s1"_s), starredIn(u"!b:x"_s, u"$s2"_s)};
    int pinsOfA = 0;
    const int listeningBefore = rooms_.listening;
    auto pins = container_.listen(pinnedEventIdsStreamProvider(u"!a:x"_s), [&] { ++pinsOfA; });
    auto stars = container_.listen(starredMessagesInRoomProvider(u"!b:x"_s), [] {});
    EXPECT_EQ(rooms_.listening, listeningBefore + 2) << "both streams set up the service's sync listeners";
    EXPECT_EQ(container_.read(pinnedEventIdsStreamProvider(u"!a:x"_s)).value().value(), QStringList{u"$1"_s});
    EXPECT_EQ(container_.read(starredMessagesInRoomProvider(u"!b:x"_s)), (std::vector<StarredMessage>{starredIn(u"!b:x"_s, u"$s2"_s)}));

    rooms_.pin(u"!b:x"_s, {u"$9"_s});
    EXPECT_EQ(pinsOfA, 0);
    rooms_.pin(u"!a:x"_s, {u"$1"_s, u"$2"_s});
    EXPECT_EQ(pinsOfA, 1);
    EXPECT_EQ(container_.read(pinnedEventIdsStreamProvider(u"!a:x"_s)).value().value(), (QStringList{u"$1"_s, u"$2"_s}));

    rooms_.star({starredIn(u"!b:x"_s, u"$s3"_s)});
    EXPECT_EQ(container_.read(starredMessagesInRoomProvider(u"!b:x"_s)), (std::vector<StarredMessage>{starredIn(u"!b:x"_s, u"$s3"_s)}));

    auto& jump = container_.read(chatJumpToEventProvider);
    EXPECT_EQ(jump.value(), std::nullopt);
    jump.set(JumpToEventTarget{u"!a:x"_s, u"$2"_s, std::nullopt, u"tìm"_s});
    EXPECT_EQ(container_.read(chatJumpToEventProvider).value()->searchQuery, u"tìm"_s);
}

// -- account switch --

TEST_F(RoomProvidersTest, ANewUserGetsNewTimelinesLoadersAndFastListControllers)
{
    zv::test::TestSnapshotStore store;
    session_.snapshots = &store;
    session_.makeLoader = [](EnsureFullMembers ensure) { return std::make_unique<zv::test::TestMemberLoader>(ensure); };
    session_.makeSlidingController = [](SlidingSyncFetch fetch) {
        return std::make_unique<zv::test::TestSlidingController>(fetch);
    };
    session_.switchTo(offlineClient(u"@an:x"_s));
    const QString id = u"!a:x"_s;
    auto timeline = container_.listen(timelineNotifierProvider(id), [] {});
    auto loader = container_.listen(autoMemberLoadStateProvider(id), [] {});
    auto sliding = container_.listen(slidingRoomListControllerProvider, [] {});

    QPointer<TimelineNotifier> firstTimeline(&container_.read(timelineNotifierProvider(id)));
    auto* firstLoader = static_cast<zv::test::TestMemberLoader*>(container_.read(autoMemberLoaderProvider).loader());
    QPointer<SlidingRoomListController> firstSliding(container_.read(slidingRoomListControllerProvider).controller());
    ASSERT_TRUE(firstLoader && firstSliding);
    firstLoader->mark(id, AutoMemberLoadState::loading);
    EXPECT_EQ(container_.read(autoMemberLoadStateProvider(id)), AutoMemberLoadState::loading);
    QPointer<AutoMemberLoader> loaderAlive(firstLoader);

    session_.switchTo(offlineClient(u"@binh:x"_s));
    EXPECT_TRUE(firstTimeline.isNull()) << "the previous user's timeline is disposed";
    EXPECT_TRUE(loaderAlive.isNull()) << "queued loads of the previous user are dropped";
    EXPECT_TRUE(firstSliding.isNull());
    EXPECT_EQ(container_.read(autoMemberLoadStateProvider(id)), std::nullopt);
    EXPECT_NE(container_.read(slidingRoomListControllerProvider).controller(), nullptr);
    EXPECT_EQ(container_.read(timelineNotifierProvider(id)).roomId(), id);
}

TEST_F(RoomProvidersTest, ATimelineWithoutAClientFailsInsteadOfLoading)
{
    const TimelineState& state = container_.read(timelineNotifierProvider(u"!a:x"_s)).value();
    EXPECT_FALSE(state.isLoading);
    EXPECT_EQ(state.error, u"Matrix client not initialized"_s);
}

// -- fast room list --

TEST_F(RoomProvidersTest, TheFastListStartsItsFirstWindowAndStepsAsideWhenItFails)
{
    rooms_.rooms = {room(u"!a:x"_s)};
    zv::test::TestSlidingController* controller = nullptr;
    session_.makeSlidingController = [&controller](SlidingSyncFetch fetch) {
        auto made = std::make_unique<zv::test::TestSlidingController>(fetch);
        controller = made.get();
        return made;
    };
    auto subscription = container_.listen(slidingRoomListProvider, [] {});
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(container_.read(slidingRoomListProvider).size(), 2u) << "the placeholder merged in";
    EXPECT_EQ(controller->lastUnreadFirst, false);
    QTest::qWait(20);
    EXPECT_EQ(controller->initialLoads, 1) << "the first window is loaded after the build";

    container_.read(chatRoomSortOptionsProvider).set(ChatRoomSortOptions{ChatRoomSortMode::unreadFirst, true, false});
    container_.read(slidingRoomListProvider);
    EXPECT_EQ(controller->lastUnreadFirst, true);

    controller->fail();
    const auto rows = container_.read(slidingRoomListProvider);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().roomId, u"!a:x"_s);
    EXPECT_FALSE(rows.front().isPlaceholder());
}

TEST_F(RoomProvidersTest, WithoutAControllerTheRowsAreTheSortedRooms)
{
    rooms_.rooms = {room(u"!a:x"_s), room(u"!b:x"_s)};
    const auto rows = container_.read(slidingRoomListProvider);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].roomId, u"!b:x"_s);
    EXPECT_EQ(rows[1].roomId, u"!a:x"_s);
}

TEST_F(RoomProvidersTest, TheWindowFetchWithoutAClientSendsNothing)
{
    auto service = std::make_shared<SlidingSyncService>(std::make_shared<platform::http::HttpClient>());
    const SlidingSyncResult result = runTask(fetchSlidingRoomWindow(&session_, service, {0, 49}));
    EXPECT_EQ(result.status, SlidingSyncResult::Status::unsupported);
    EXPECT_EQ(result.reason, u"client unavailable"_s);
}

// -- direct peers --

TEST_F(RoomProvidersTest, DirectPeerProvidersFollowTheSessionsRevision)
{
    EXPECT_EQ(container_.read(directPeerProfileRevisionProvider), 0);
    EXPECT_EQ(container_.read(directPeerProfileRepositoryProvider), nullptr);

    zv::test::TestPeerSession peers;
    session_.directPeers = &peers;
    container_.invalidate(matrixServiceProvider);
    std::vector<DirectPeerProfileRepository*> seen;
    auto subscription = container_.listen(directPeerProfileRepositoryProvider,
        [&] { seen.push_back(container_.read(directPeerProfileRepositoryProvider)); });
    zv::test::TestPeerRepository repository;
    peers.replace(&repository);
    EXPECT_EQ(container_.read(directPeerProfileRevisionProvider), 1);
    peers.reset();
    EXPECT_EQ(container_.read(directPeerProfileRevisionProvider), 2);
    EXPECT_EQ(seen, (std::vector<DirectPeerProfileRepository*>{&repository, nullptr}));
}

// -- room presentation --

class RoomPresentationProviders : public RoomProvidersTest
{
protected:
    void SetUp() override
    {
        RoomProvidersTest::SetUp();
        session_.snapshots = &store_;
        session_.presence = &presence_;
        presence_.replace(&repository_);
        RoomInfo info = room(roomId_);
        info.explicitRoomName = u"Nhóm dự án"_s;
        info.memberCount = 2;
        rooms_.rooms = {info};
        store_.snapshots.insert(roomId_, RoomMembersSnapshot{{u"@a:x"_s, u"@b:x"_s}, 2, true});
    }

    const QString roomId_ = u"!p:x"_s;
    zv::test::TestSnapshotStore store_;
    zv::test::TestPresenceSession presence_;
    zv::test::TestPresenceRepository repository_;
};

TEST_F(RoomPresentationProviders, PresenceOfJoinedMembersOnlyRebuildsTheRoom)
{
    repository_.published.insert(u"@a:x"_s, PresencePresentation::offline());
    repository_.published.insert(u"@b:x"_s, PresencePresentation::away());
    int rebuilt = 0;
    auto subscription = container_.listen(roomPresentationProvider(roomId_), [&] { ++rebuilt; });
    RoomPresentation presentation = container_.read(roomPresentationProvider(roomId_));
    EXPECT_EQ(presentation.title, u"Nhóm dự án"_s);
    EXPECT_EQ(presentation.onlineCount, std::nullopt);
    EXPECT_TRUE(presentation.onlineExact);

    repository_.publish(u"@stranger:x"_s, PresencePresentation::online());
    EXPECT_EQ(rebuilt, 0);

    repository_.publish(u"@a:x"_s, PresencePresentation::online());
    EXPECT_EQ(rebuilt, 1);
    presentation = container_.read(roomPresentationProvider(roomId_));
    EXPECT_EQ(presentation.onlineCount, 1);
    EXPECT_TRUE(presentation.membersComplete);
    EXPECT_EQ(presentation.loadedMemberCount, 2);
}

TEST_F(RoomPresentationProviders, AFullLoadThroughTheLoaderRecomputesSnapshotsAndPresentations)
{
    store_.snapshots.insert(roomId_, RoomMembersSnapshot{{u"@a:x"_s}, 1, false});
    store_.fullLists.insert(roomId_, RoomMembersSnapshot{{u"@a:x"_s, u"@b:x"_s}, 2, false});
    session_.makeLoader = [](EnsureFullMembers ensure) { return std::make_unique<zv::test::TestMemberLoader>(ensure); };
    auto presentation = container_.listen(roomPresentationProvider(roomId_), [] {});
    auto snapshot = container_.listen(roomMembersSnapshotProvider(roomId_), [] {});
    EXPECT_FALSE(container_.read(roomPresentationProvider(roomId_)).membersComplete);

    auto* loader = static_cast<zv::test::TestMemberLoader*>(container_.read(autoMemberLoaderProvider).loader());
    ASSERT_NE(loader, nullptr);
    runTask(loader->ensure(roomId_));
    EXPECT_TRUE(container_.read(roomMembersSnapshotProvider(roomId_))->complete);
    const RoomPresentation full = container_.read(roomPresentationProvider(roomId_));
    EXPECT_TRUE(full.membersComplete);
    EXPECT_EQ(full.loadedMemberCount, 2);
}

TEST_F(RoomPresentationProviders, WithoutPresenceOrRecordThePresentationIsStillMade)
{
    presence_.reset();
    RoomPresentation presentation = container_.read(roomPresentationProvider(roomId_));
    EXPECT_EQ(presentation.onlineCount, std::nullopt);
    EXPECT_FALSE(presentation.onlineExact);
    EXPECT_EQ(presentation.title, u"Nhóm dự án"_s);

    presentation = container_.read(roomPresentationProvider(u"!unknown:x"_s));
    EXPECT_EQ(presentation, RoomPresentation::group(0));
    EXPECT_EQ(presentation.title, u"Nhóm trò chuyện"_s);
    EXPECT_EQ(presentation.joinedMemberCount, std::nullopt);
}

// -- titles and online counts --

struct TitleCase {
    bool direct;
    std::optional<QString> explicitName;
    std::optional<QString> peerName;
    std::optional<QString> alias;
    QStringList heroes;
    const char* title;
    RoomTitleSource source;
};

class RoomTitles : public ::testing::TestWithParam<TitleCase>
{
};

TEST_P(RoomTitles, FollowTheFixedOrderOfSources)
{
    RoomInfo info;
    info.isDirect = GetParam().direct;
    info.explicitRoomName = GetParam().explicitName.value_or(QString());
    info.directPeerDisplayName = GetParam().peerName;
    info.canonicalAlias = GetParam().alias.value_or(QString());
    info.heroes = GetParam().heroes;
    const RoomTitle title = resolveRoomTitle(info);
    EXPECT_EQ(title.text, QString::fromUtf8(GetParam().title));
    EXPECT_EQ(title.source, GetParam().source);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomTitles, ::testing::Values(
    TitleCase{true, u"cuộc trò chuyện"_s, u"  An  "_s, std::nullopt, {}, "An", RoomTitleSource::directPeer},
    TitleCase{false, std::nullopt, u"An"_s, u"#team:x"_s, {}, "#team:x", RoomTitleSource::canonicalAlias},
    TitleCase{false, std::nullopt, std::nullopt, u"!abc:x"_s, {u"@raw:x"_s, u"Bình"_s}, "Bình", RoomTitleSource::heroes},
    TitleCase{false, std::nullopt, std::nullopt, std::nullopt, {u"A"_s, u"B"_s}, "A, B", RoomTitleSource::heroes},
    TitleCase{false, u"Dự án"_s, std::nullopt, u"#team:x"_s, {}, "Dự án", RoomTitleSource::explicitName},
    TitleCase{true, std::nullopt, std::nullopt, std::nullopt, {}, "Cuộc trò chuyện", RoomTitleSource::fallback},
    TitleCase{false, std::nullopt, std::nullopt, std::nullopt, {}, "Nhóm trò chuyện", RoomTitleSource::fallback}));

TEST(HeroDisplayNames, KeepTheUsableNamesInOrder)
{
    const QHash<QString, QString> names{{u"@an:x"_s, u"  An "_s}, {u"@raw:x"_s, u"@raw:x"_s}, {u"@binh:x"_s, u"Bình"_s}};
    const QStringList heroes = resolveHeroDisplayNames({u"@an:x"_s, u"@raw:x"_s, u"@nameless:x"_s, u"@binh:x"_s},
        [&](const QString& id) -> std::optional<QString> {
            if (!names.contains(id))
                return std::nullopt;
            return names.value(id);
        });
    EXPECT_EQ(heroes, (QStringList{u"An"_s, u"Bình"_s}));
}

struct SubtitleCase {
    const char* name;
    std::optional<int> joined;
    std::optional<int> online;
    bool exact;
    const char* memberLabel;
    const char* subtitle;
};

class Subtitles : public ::testing::TestWithParam<SubtitleCase>
{
};

TEST_P(Subtitles, ShowMembersAndWhoIsOnline)
{
    RoomPresentation presentation = RoomPresentation::group(0);
    presentation.joinedMemberCount = GetParam().joined;
    presentation.onlineCount = GetParam().online;
    presentation.onlineExact = GetParam().exact;
    EXPECT_EQ(presentation.memberLabel(), QString::fromUtf8(GetParam().memberLabel));
    EXPECT_EQ(presentation.mobileSubtitle(), QString::fromUtf8(GetParam().subtitle));
}

INSTANTIATE_TEST_SUITE_P(Table, Subtitles, ::testing::Values(
    SubtitleCase{"exactOnline", 12, 3, true, "12 thành viên", "3 trực tuyến · 12 thành viên"},
    SubtitleCase{"atLeastOnline", 12, 3, false, "12 thành viên", "Ít nhất 3 trực tuyến · 12 thành viên"},
    SubtitleCase{"nobodyOnline", 12, std::nullopt, true, "12 thành viên", "12 thành viên"},
    SubtitleCase{"countUnknown", std::nullopt, 3, true, "Đang tải thông tin thành viên",
        "Đang tải thông tin thành viên"}),
    [](const auto& info) { return std::string(info.param.name); });

struct OnlineCase {
    std::optional<int> expected;
    bool dropThird;
    std::optional<int> online;
    bool exact;
    bool complete = true;
};

class OnlineAggregate : public ::testing::TestWithParam<OnlineCase>
{
};

TEST_P(OnlineAggregate, IsExactOnlyWithEveryPresenceAndTheExpectedCount)
{
    const RoomMembersSnapshot snapshot{{u"@a:x"_s, u"@b:x"_s, u"@c:x"_s}, 3, GetParam().complete};
    QHash<QString, PresencePresentation> presences{{u"@a:x"_s, PresencePresentation::online()},
        {u"@b:x"_s, PresencePresentation::offline()}, {u"@c:x"_s, PresencePresentation::away()}};
    if (GetParam().dropThird)
        presences.remove(u"@c:x"_s);
    const RoomOnlineAggregate aggregate = aggregateRoomOnline(snapshot, GetParam().expected,
        [&](const QString& id) -> std::optional<PresencePresentation> {
            if (!presences.contains(id))
                return std::nullopt;
            return presences.value(id);
        });
    EXPECT_EQ(aggregate.onlineCount, GetParam().online);
    EXPECT_EQ(aggregate.exact, GetParam().exact);
}

INSTANTIATE_TEST_SUITE_P(Table, OnlineAggregate, ::testing::Values(
    OnlineCase{3, false, 1, true},
    OnlineCase{4, false, 1, false},
    OnlineCase{3, true, 1, false},
    OnlineCase{std::nullopt, false, 1, true},
    // A partial snapshot that holds as many joined members as the room counts knows the number.
    OnlineCase{3, false, 1, true, false},
    OnlineCase{4, false, 1, false, false},
    OnlineCase{3, true, 1, false, false},
    OnlineCase{std::nullopt, false, 1, false, false}));

TEST(OnlineAggregateWithoutSnapshot, HasNoCountAndIsNotExact)
{
    const RoomOnlineAggregate aggregate = aggregateRoomOnline(std::nullopt, 3, {});
    EXPECT_EQ(aggregate.onlineCount, std::nullopt);
    EXPECT_FALSE(aggregate.exact);
}

// -- known contacts --

TEST(KnownContacts, SanitiseNamesMarkUnavailablePeopleAndFoldTheSearchKey)
{
    const QList<ContactEntry> contacts = buildKnownContacts({
        MatrixProfile{u"@lan:x"_s, u" Lan Nguyễn "_s, u"mxc://x/a"_s, PeerAvailabilityStatus::active},
        MatrixProfile{u"@gone:x"_s, std::nullopt, std::nullopt, PeerAvailabilityStatus::unavailable},
    });
    ASSERT_EQ(contacts.size(), 2);
    EXPECT_EQ(contacts[0].displayName, u"Lan Nguyễn"_s);
    EXPECT_EQ(contacts[0].searchKey, u"lan nguyen"_s);
    EXPECT_FALSE(contacts[0].unavailable);
    EXPECT_EQ(contacts[0].avatarUrl, u"mxc://x/a"_s);
    EXPECT_EQ(contacts[1].displayName, u"Thành viên"_s);
    EXPECT_TRUE(contacts[1].unavailable);
}

TEST_F(RoomProvidersTest, KnownContactsPassTheDirectorysErrorOn)
{
    const auto contacts = container_.read(knownContactsProvider);
    ASSERT_TRUE(contacts.hasError());
    EXPECT_THROW(contacts.value(), MatrixServiceError);
}

// -- administration --

TEST(SharedAdministrationService, EveryContainerReadsTheOneInstance)
{
    ProviderContainer first;
    ProviderContainer second;
    MatrixAdminService* one = first.read(matrixAdminServiceProvider);
    EXPECT_EQ(one, second.read(matrixAdminServiceProvider));
    EXPECT_EQ(one, &sharedMatrixAdminService());
}

TEST(SharedAdministrationService, ReachesTheSocialServiceWhichStillTakesTheSettingsGivenAfterIt)
{
    // Without the social service attached this threw std::logic_error.
    EXPECT_NO_THROW(runTask(sharedMatrixAdminService().loadAllUserMetadata()));

    MatrixSocialService::configure({{}, {u"@social-admin:example.org"_s}});
    EXPECT_TRUE(MatrixSocialService::instance().isAuthorizedSocialAdmin(u"@social-admin:example.org"_s));
    MatrixSocialService::configure({});
    EXPECT_FALSE(MatrixSocialService::instance().isAuthorizedSocialAdmin(u"@social-admin:example.org"_s));
}

} // namespace
