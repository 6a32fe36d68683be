// Read markers and receipts over a real client and store, with the homeserver's answers given by an
// interceptor of the client's HTTP stack: it records every request body the read state sends and answers
// /versions as each case needs (a real server advertises one fixed set). Timers run on a clock the tests move.
#include "core/lifecycle/app_lifecycle.h"
#include "core/matrix/rooms/event_position_index.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_read_state.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/sync/message_read_evidence.h"
#include "core/matrix/sync/read_marker_debouncer.h"
#include "core/preferences/read_receipt_privacy.h"
#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/api/server_versions.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/core/matrix/rooms/room_test_events.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

const std::string kOwner = "@owner:example.org";
const QString kRoom = u"!room:example.org"_s;

// Answers every request; records the read state's requests as "<path> <body>".
class RecordingHomeserver final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        platform::http::HttpResponse response;
        response.status = 200;
        response.headers = platform::http::HttpHeaders{{"Content-Type", "application/json"}};
        response.url = request.url;
        const QString path = QUrl::fromPercentEncoding(request.url.path(QUrl::FullyEncoded).toUtf8());
        if (path.endsWith(u"/sync"_s) && !syncs.empty()) {
            response.body = QByteArray::fromStdString(syncs.front().dump());
            syncs.pop_front();
        } else if (path.endsWith(u"/versions"_s)) {
            response.body = QByteArray::fromStdString(versions.dump());
            if (onAnswer)
                onAnswer(path);
        } else {
            if (onAnswer)
                onAnswer(path);
            if (path.contains(u"/read_markers"_s) || path.contains(u"/receipt/"_s)
                || path.contains(u"/account_data/m.marked_unread"_s)) {
                const QString room = path.section(u"/rooms/"_s, 1);
                const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
                sent.append(room + u' ' + QString::fromStdString(body.dump()));
            }
            response.body = "{}";
            if (refuseMarkers && path.contains(u"/read_markers"_s)) {
                response.status = 403;
                response.body = R"({"errcode":"M_FORBIDDEN","error":"not allowed"})";
            }
        }
        co_return platform::http::HttpDecision::answer(std::move(response));
    }

    std::deque<nlohmann::json> syncs;
    nlohmann::json versions = {{"versions", {"v1.3"}}};
    QStringList sent;
    // Read markers are refused with 403.
    bool refuseMarkers = false;
    // Called with the path of every request but syncs, before it is answered.
    std::function<void(const QString& path)> onAnswer;
};

nlohmann::json stateEvent(const std::string& type, const std::string& key, nlohmann::json content, int n)
{
    return {{"type", type}, {"state_key", key}, {"sender", kOwner}, {"event_id", "$st" + std::to_string(n)},
        {"origin_server_ts", 1000 + n}, {"content", std::move(content)}};
}

nlohmann::json message(const std::string& id, const std::string& sender, qint64 ts, nlohmann::json relation = {})
{
    nlohmann::json content = {{"msgtype", "m.text"}, {"body", "xin chào"}};
    if (!relation.is_null())
        content["m.relates_to"] = std::move(relation);
    return {{"type", "m.room.message"}, {"sender", sender}, {"event_id", id}, {"origin_server_ts", ts},
        {"content", std::move(content)}};
}

nlohmann::json joinedRoom(
    std::vector<nlohmann::json> timeline, int unread = 1, nlohmann::json ephemeral = nlohmann::json::array())
{
    return {{"summary", {{"m.joined_member_count", 2}}},
        {"state", {{"events", {stateEvent("m.room.create", "", {{"room_version", "10"}}, 1),
                                  stateEvent("m.room.name", "", {{"name", "Nhóm"}}, 2),
                                  stateEvent("m.room.member", kOwner, {{"membership", "join"}}, 3),
                                  stateEvent("m.room.member", "@bob:example.org",
                                      {{"membership", "join"}, {"displayname", "@bob:example.org"}}, 4)}}}},
        {"timeline", {{"events", std::move(timeline)}, {"limited", false}}},
        {"unread_notifications", {{"notification_count", unread}, {"highlight_count", 0}}},
        {"ephemeral", {{"events", std::move(ephemeral)}}}};
}

class ReadStateOverClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerSqlite(registry_.registrarFor(platform::names::sqlite));
        registry_.registrarFor(platform::names::preferences).provide(prefs_);
        platform::setRegistry(&registry_);
        ReadReceiptPrivacy::clearCache();
        AppLifecycle::setInstance(lifecycle_);
        auto http = std::make_shared<platform::http::HttpClient>();
        http->addInterceptor(server_);
        matrix::ClientOptions options;
        options.clientName = u"read state test"_s;
        options.databasePath = folder_.filePath(u"store.db"_s);
        options.storeKey = platform::crypto::randomBytes(32);
        options.backgroundSync = false;
        client_ = std::make_unique<matrix::Client>(std::move(options), std::move(http));
        matrix::SessionCredentials credentials;
        credentials.accessToken = u"token"_s;
        credentials.userId = QString::fromStdString(kOwner);
        credentials.deviceId = u"DEVICE"_s;
        credentials.homeserver = QUrl(u"https://example.org"_s);
        test::runTask(client_->init(credentials));
        RoomServiceNeighbours neighbours;
        neighbours.readEvidence = evidence_;
        service_ = std::make_unique<MatrixRoomServiceImpl>(matrix_, neighbours);
        service_->setClock(clock_);
        service_->setClientSource([this] { return client_.get(); });
    }

    void TearDown() override
    {
        service_.reset();
        test::runTask(client_->dispose());
        AppLifecycle::setInstance(nullptr);
        ReadReceiptPrivacy::clearCache();
        platform::setRegistry(nullptr);
    }

    // Syncs the client; with `toService` the service's sync handler takes the update as well.
    void sync(nlohmann::json rooms, bool toService = false)
    {
        const nlohmann::json update = {{"next_batch", "s" + std::to_string(++batch_)}, {"rooms", std::move(rooms)}};
        server_->syncs.push_back(update);
        test::runTask(client_->oneShotSync(30s));
        if (toService)
            service_->handleSyncUpdate(update);
    }

    void setPublicReceipts(bool enabled)
    {
        test::runTask(ReadReceiptPrivacy::setEnabled(enabled, QString::fromStdString(kOwner)));
    }

    RoomReadState& read() { return service_->readState(); }

    QTemporaryDir folder_;
    platform::PlatformRegistry registry_;
    std::shared_ptr<host::SettingsPreferences> prefs_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    std::shared_ptr<ManualAppLifecycle> lifecycle_ = std::make_shared<ManualAppLifecycle>();
    std::shared_ptr<RecordingHomeserver> server_ = std::make_shared<RecordingHomeserver>();
    std::unique_ptr<matrix::Client> client_;
    MatrixService matrix_{MatrixService::Dependencies{}};
    std::shared_ptr<ManualRoomServiceClock> clock_ = std::make_shared<ManualRoomServiceClock>();
    std::shared_ptr<MessageReadEvidence> evidence_ =
        std::make_shared<MessageReadEvidence>([this] { return clock_->now().toMSecsSinceEpoch(); });
    std::unique_ptr<MatrixRoomServiceImpl> service_;
    int batch_ = 0;
};

// -- what goes out: mode x setting x server versions --

enum class Mode { plain, force, visibleMain };

struct MarkerCase
{
    const char* name;
    Mode mode;
    bool publicReceipts;
    nlohmann::json versions;
    QStringList expected; // "<room path> <body>"
};

void PrintTo(const MarkerCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadMarkersBody : public ReadStateOverClient, public ::testing::WithParamInterface<MarkerCase>
{
};

const QString kMarkers = kRoom + u"/read_markers"_s;
const QString kAll = kMarkers + uR"( {"m.fully_read":"$m2","m.read":"$m2","m.read.private":"$m2"})"_s;
const QString kPrivate = kMarkers + uR"( {"m.fully_read":"$m2","m.read.private":"$m2"})"_s;
const QString kMainPublic = kRoom + uR"(/receipt/m.read/$m2 {"thread_id":"main"})"_s;
const QString kMainPrivate = kRoom + uR"(/receipt/m.read.private/$m2 {"thread_id":"main"})"_s;
const QString kFullyOnly = kMarkers + uR"( {"m.fully_read":"$m2"})"_s;

TEST_P(ReadMarkersBody, CarriesThePrivateReceiptAlwaysThePublicOneOnlyWithTheSettingOn)
{
    const MarkerCase& c = GetParam();
    setPublicReceipts(c.publicReceipts);
    server_->versions = c.versions;
    sync({{"join", {{kRoom.toStdString(), joinedRoom({message("$m1", "@bob:example.org", 10'000),
                                              message("$m2", "@bob:example.org", 11'000)})}}}});
    MarkAsReadOptions options;
    if (c.mode == Mode::force) {
        options.force = true;
        options.includeAllEvents = true;
    } else if (c.mode == Mode::visibleMain) {
        options.mainTimelineOnly = true;
        options.visibleEventId = u"$m2"_s;
    }
    test::runTask(read().markAsRead(kRoom, options));
    QStringList sent = server_->sent;
    sent.removeIf([](const QString& line) { return line.contains(u"m.marked_unread"_s); });
    EXPECT_EQ(sent, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadMarkersBody,
    ::testing::Values(
        MarkerCase{"plain, setting on", Mode::plain, true, {{"versions", {"v1.4"}}}, {kAll}},
        MarkerCase{"plain, setting off", Mode::plain, false, {{"versions", {"v1.4"}}}, {kPrivate}},
        MarkerCase{"force, setting on, v1.4", Mode::force, true, {{"versions", {"v1.4"}}},
            {kAll, kMainPublic, kMainPrivate}},
        MarkerCase{"force, setting off, v1.4", Mode::force, false, {{"versions", {"v1.4"}}},
            {kPrivate, kMainPrivate}},
        MarkerCase{"force, setting on, v1.3", Mode::force, true, {{"versions", {"v1.3"}}}, {kAll}},
        MarkerCase{"force, setting on, msc3771", Mode::force, true,
            {{"versions", {"r0.6.1"}}, {"unstable_features", {{"org.matrix.msc3771", true}}}},
            {kAll, kMainPublic, kMainPrivate}},
        MarkerCase{"visible main, setting on, v1.4", Mode::visibleMain, true, {{"versions", {"v1.4"}}},
            {kMainPublic, kMainPrivate, kFullyOnly}},
        MarkerCase{"visible main, setting off, v1.4", Mode::visibleMain, false, {{"versions", {"v1.4"}}},
            {kMainPrivate, kFullyOnly}},
        MarkerCase{"visible main, v1.3: nothing", Mode::visibleMain, true, {{"versions", {"v1.3"}}}, {}}));

// -- threaded receipt support --

struct VersionsCase
{
    QStringList versions;
    QStringList unstable;
    bool scoped;
};

class ScopedReceipts : public ::testing::TestWithParam<VersionsCase>
{
};

TEST_P(ScopedReceipts, NeedVersionOnePointFourOrTheUnstableFeature)
{
    const VersionsCase& c = GetParam();
    matrix::ServerVersions versions;
    versions.versions = c.versions;
    versions.enabledUnstableFeatures = c.unstable;
    EXPECT_EQ(RoomReadState::supportsScopedReceipts(versions), c.scoped) << c.versions.join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ScopedReceipts,
    ::testing::Values(VersionsCase{{u"v1.4"_s}, {}, true}, VersionsCase{{u"v1.10"_s}, {}, true},
        VersionsCase{{u"v2.0"_s}, {}, true}, VersionsCase{{u"v2"_s}, {}, true},
        VersionsCase{{u"v1.3"_s}, {}, false}, VersionsCase{{u"r0.6.1"_s}, {}, false},
        VersionsCase{{u"r0.6.1"_s, u"v1.1"_s}, {}, false},
        VersionsCase{{u"r0.6.1"_s}, {u"org.matrix.msc3771"_s}, true}, VersionsCase{{}, {}, false}));

// -- the gate, the flush and the background --

TEST_F(ReadStateOverClient, ANewerEventWithinASecondGoesOutOnceWhenTheFlushFires)
{
    setPublicReceipts(false);
    sync({{"join", {{kRoom.toStdString(), joinedRoom({message("$m1", "@bob:example.org", 10'000)})}}}});
    test::runTask(read().markAsRead(kRoom));
    ASSERT_EQ(server_->sent.size(), 1);

    // The same event again: nothing.
    test::runTask(read().markAsRead(kRoom));
    EXPECT_EQ(server_->sent.size(), 1);

    sync({{"join", {{kRoom.toStdString(), joinedRoom({message("$m2", "@bob:example.org", 11'000)})}}}});
    clock_->advance(300ms);
    test::runTask(read().markAsRead(kRoom));
    test::runTask(read().markAsRead(kRoom));
    EXPECT_EQ(server_->sent.size(), 1);
    EXPECT_TRUE(read().hasPendingFlush(kRoom));

    clock_->advance(1000ms);
    ASSERT_TRUE(test::waitUntil([&] { return server_->sent.size() == 2; }));
    EXPECT_EQ(server_->sent.last(), kMarkers + uR"( {"m.fully_read":"$m2","m.read.private":"$m2"})"_s);
    EXPECT_EQ(read().lastMarkedEventId(kRoom), u"$m2"_s);
    EXPECT_EQ(client_->room(kRoom)->notificationCount(), 0);
}

// Each mark of a room keeps the id it sent, in the record of the last mark and in the debouncer alike, and
// the next mark of the room builds on both: every request's task frame must leave them untouched.
TEST_F(ReadStateOverClient, SuccessiveMarksOfARoomKeepEachSentIdWhateverTheMode)
{
    setPublicReceipts(true);
    server_->versions = {{"versions", {"v1.4"}}};
    const std::vector<Mode> modes = {Mode::plain, Mode::force, Mode::visibleMain, Mode::plain, Mode::force,
        Mode::plain, Mode::visibleMain, Mode::plain};
    for (size_t round = 0; round < modes.size(); ++round) {
        const QString eventId = u"$r"_s + QString::number(round);
        SCOPED_TRACE(eventId.toStdString());
        sync({{"join", {{kRoom.toStdString(), joinedRoom({message(eventId.toStdString(), "@bob:example.org",
                                                  20'000 + qint64(round) * 1000)})}}}});
        clock_->advance(1100ms);
        MarkAsReadOptions options;
        options.force = modes[round] == Mode::force;
        options.includeAllEvents = options.force;
        options.mainTimelineOnly = modes[round] == Mode::visibleMain;
        if (options.mainTimelineOnly)
            options.visibleEventId = eventId;
        server_->sent.clear();
        EXPECT_TRUE(test::runTask(read().markAsReadWithOutcome(kRoom, options)));
        ASSERT_FALSE(server_->sent.isEmpty());
        for (const QString& line : server_->sent) {
            if (!line.contains(u"m.marked_unread"_s))
                EXPECT_TRUE(line.contains(eventId)) << line.toStdString();
        }
        const QString key = options.mainTimelineOnly ? kRoom + u":main"_s : kRoom;
        EXPECT_EQ(read().lastMarkedEventId(key), eventId);
        if (!options.mainTimelineOnly)
            EXPECT_EQ(read().debouncer().pendingEventId(kRoom), std::nullopt);
        EXPECT_FALSE(read().hasPendingFlush(kRoom));
    }
}

TEST_F(ReadStateOverClient, NothingLeavesWhileTheApplicationIsInTheBackground)
{
    setPublicReceipts(true);
    server_->versions = {{"versions", {"v1.4"}}};
    sync({{"join", {{kRoom.toStdString(), joinedRoom({message("$m1", "@bob:example.org", 10'000)})}}}});
    lifecycle_->setInFront(false);
    EXPECT_FALSE(read().isReadSurfaceActive());
    EXPECT_FALSE(test::runTask(read().markAsReadWithOutcome(kRoom, {.force = true, .includeAllEvents = true,
        .mainTimelineOnly = false, .visibleEventId = std::nullopt})));
    test::runTask(read().sendReadReceipt(kRoom, u"$m1"_s));
    test::runTask(read().sendThreadReadReceipt(u"$m1"_s, kRoom, u"$root"_s));
    EXPECT_TRUE(server_->sent.isEmpty());
    EXPECT_EQ(client_->room(kRoom)->notificationCount(), 1);

    // Not reported at all counts as in front.
    lifecycle_->clear();
    EXPECT_TRUE(read().isReadSurfaceActive());
}

TEST_F(ReadStateOverClient, GoingToTheBackgroundDuringAWaitStopsWhatFollows)
{
    setPublicReceipts(true);
    server_->versions = {{"versions", {"v1.4"}}};
    sync({{"join", {{kRoom.toStdString(), joinedRoom({message("$m1", "@bob:example.org", 10'000),
                                              message("$m2", "@bob:example.org", 11'000)})}}}});

    // The visible-main mode asks for the versions first: nothing at all leaves after that wait.
    server_->onAnswer = [this](const QString& path) {
        if (path.endsWith(u"/versions"_s))
            lifecycle_->setInFront(false);
    };
    test::runTask(read().markAsRead(kRoom, {.mainTimelineOnly = true, .visibleEventId = u"$m2"_s}));
    EXPECT_TRUE(server_->sent.isEmpty());
    EXPECT_FALSE(read().lastMarkedEventId(kRoom + u":main"_s));

    // The read marker went out, then the application left the front: no scoped receipt, nothing recorded as
    // marked and the room still unread here.
    lifecycle_->setInFront(true);
    server_->onAnswer = [this](const QString& path) {
        if (path.endsWith(u"/read_markers"_s))
            lifecycle_->setInFront(false);
    };
    EXPECT_FALSE(test::runTask(read().markAsReadWithOutcome(kRoom, {.force = true, .includeAllEvents = true,
        .mainTimelineOnly = false, .visibleEventId = std::nullopt})));
    EXPECT_EQ(server_->sent, QStringList{kAll});
    EXPECT_FALSE(read().lastMarkedEventId(kRoom));
    EXPECT_EQ(client_->room(kRoom)->notificationCount(), 1);

    // Back in front, the next call sends again.
    lifecycle_->setInFront(true);
    server_->onAnswer = {};
    EXPECT_TRUE(test::runTask(read().markAsReadWithOutcome(kRoom)));
    EXPECT_EQ(read().lastMarkedEventId(kRoom), u"$m2"_s);
}

TEST_F(ReadStateOverClient, ARefusedReadMarkerIsReportedAsNotMarked)
{
    setPublicReceipts(true);
    sync({{"join", {{kRoom.toStdString(), joinedRoom({message("$m1", "@bob:example.org", 10'000)})}}}});
    server_->refuseMarkers = true;
    const MarkAsReadOptions forced{.force = true, .includeAllEvents = true, .mainTimelineOnly = false,
        .visibleEventId = std::nullopt};
    EXPECT_FALSE(test::runTask(read().markAsReadWithOutcome(kRoom, forced)));
    EXPECT_FALSE(read().lastMarkedEventId(kRoom));
    EXPECT_EQ(client_->room(kRoom)->notificationCount(), 1);

    server_->refuseMarkers = false;
    EXPECT_TRUE(test::runTask(read().markAsReadWithOutcome(kRoom, forced)));
    EXPECT_EQ(read().lastMarkedEventId(kRoom), u"$m1"_s);
    EXPECT_FALSE(test::runTask(read().markAsReadWithOutcome(u"!unknown:example.org"_s, forced)));
}

TEST_F(ReadStateOverClient, ThePlainModeSkipsAThreadReplyUnlessNothingElseQualifies)
{
    setPublicReceipts(false);
    const nlohmann::json thread = {{"rel_type", "m.thread"}, {"event_id", "$m1"}};
    sync({{"join", {{kRoom.toStdString(), joinedRoom({message("$m1", "@bob:example.org", 10'000),
                                              message("$t1", "@bob:example.org", 11'000, thread)})}}}});
    test::runTask(read().markAsRead(kRoom));
    ASSERT_EQ(server_->sent.size(), 1);
    // Without an open timeline the room's last event is all there is: the thread reply is taken.
    EXPECT_TRUE(server_->sent[0].contains(u"$t1"_s)) << server_->sent[0].toStdString();

    server_->sent.clear();
    test::runTask(read().markAsRead(kRoom, {.force = true, .includeAllEvents = true, .mainTimelineOnly = false, .visibleEventId = std::nullopt}));
    ASSERT_FALSE(server_->sent.isEmpty());
    EXPECT_TRUE(server_->sent[0].contains(u"$t1"_s));
}

TEST_F(ReadStateOverClient, ThreadReceiptsGoOutOncePerEventUntilTheGateIsReset)
{
    setPublicReceipts(true);
    sync({{"join", {{kRoom.toStdString(), joinedRoom({message("$m1", "@bob:example.org", 10'000)})}}}});
    test::runTask(read().sendThreadReadReceipt(u"$t1"_s, kRoom, u"$root"_s));
    test::runTask(read().sendThreadReadReceipt(u"$t1"_s, kRoom, u"$root"_s));
    test::runTask(read().sendThreadReadReceipt(u"~local"_s, kRoom, u"$root"_s));
    EXPECT_EQ(server_->sent, (QStringList{kRoom + uR"(/receipt/m.read/$t1 {"thread_id":"$root"})"_s,
                                 kRoom + uR"(/receipt/m.read.private/$t1 {"thread_id":"$root"})"_s}));
    read().resetThreadReceiptGate();
    test::runTask(read().sendThreadReadReceipt(u"$t1"_s, kRoom, u"$root"_s));
    EXPECT_EQ(server_->sent.size(), 4);
}

TEST_F(ReadStateOverClient, MarkAllRoomsAsReadCountsUnreadJoinedRoomsAndSkipsInvitations)
{
    setPublicReceipts(false);
    EXPECT_EQ(test::runTask(read().markAllRoomsAsRead()), 0);
    EXPECT_TRUE(server_->sent.isEmpty());

    const std::string quiet = "!quiet:example.org";
    nlohmann::json invite = {{"invite_state", {{"events", {{{"type", "m.room.member"}, {"state_key", kOwner},
                                                             {"sender", "@bob:example.org"},
                                                             {"content", {{"membership", "invite"}}}}}}}}};
    sync({{"join", {{kRoom.toStdString(), joinedRoom({message("$m2", "@bob:example.org", 11'000)}, 3)},
                       {quiet, joinedRoom({message("$q1", "@bob:example.org", 9'000)}, 0)}}},
        {"invite", {{"!invited:example.org", invite}}}});
    EXPECT_EQ(test::runTask(read().markAllRoomsAsRead()), 1);
    EXPECT_EQ(client_->room(kRoom)->notificationCount(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !server_->sent.isEmpty(); }));
    EXPECT_EQ(server_->sent, QStringList{kPrivate});
}

// -- receipts of sync and who read what --

TEST_F(ReadStateOverClient, ReceiptsOfSyncNameTheReaderOnlyWithTheSettingOn)
{
    const auto receiptOf = [](const std::string& event, qint64 ts) {
        return nlohmann::json::array({{{"type", "m.receipt"},
            {"content", {{event, {{"m.read", {{"@bob:example.org", {{"ts", ts}}}}}}}}}}});
    };
    const qint64 now = clock_->now().toMSecsSinceEpoch();
    TimelineMessage mine;
    mine.eventId = u"$m1"_s;
    mine.senderId = QString::fromStdString(kOwner);
    mine.status = MessageStatus::synced;

    setPublicReceipts(false);
    sync({{"join", {{kRoom.toStdString(), joinedRoom({message("$m1", kOwner, now - 5000)}, 0,
                                              receiptOf("$m1", now - 4000))}}}},
        true);
    EXPECT_TRUE(read().getMessageReaders(kRoom, mine).isEmpty());

    setPublicReceipts(true);
    sync({{"join", {{kRoom.toStdString(), joinedRoom({}, 0, receiptOf("$m1", now - 3000))}}}}, true);
    EXPECT_EQ(read().getMessageReaders(kRoom, mine), QStringList{u"@bob:example.org"_s});

    // A message still sending has no readers.
    mine.status = MessageStatus::sending;
    EXPECT_TRUE(read().getMessageReaders(kRoom, mine).isEmpty());
}

TEST(EventPositionIndex, SkipsEmptyIdsAndKeepsTheFirstIndexOfARepeatedOne)
{
    const QHash<QString, int> index =
        RoomReadState::buildEventPositionIndex({u"$a"_s, QString(), u"$b"_s, u"$a"_s, u"$c"_s});
    EXPECT_EQ(index, (QHash<QString, int>{{u"$a"_s, 0}, {u"$b"_s, 2}, {u"$c"_s, 4}}));
}

// The index followed step by step through the changes a room's timeline goes through: after every step it is
// the index of the whole list, and the steps at the newest end are followed without reading the list again.
TEST(EventPositionIndex, FollowsEveryChangeOfTheListAsAWholeIndexWould)
{
    qint64 sent = 1000;
    const auto event = [&sent](const std::string& id) { return test::message(id, "@a:hs.test", "text", ++sent); };
    const matrix::Event a = event("$a"), b = event("$b"), c = event("$c"), d = event("$d");
    const matrix::Event echo = event("txn1"), answered = event("$e"), again = event("$c"), unnamed = event("");
    const auto events = [&event](const std::string& prefix, size_t count) {
        std::vector<matrix::Event> list;
        for (size_t i = 0; i < count; ++i)
            list.push_back(event(prefix + std::to_string(i)));
        return list;
    };
    const std::vector<matrix::Event> history = events("$old", 80);
    const std::vector<matrix::Event> burst = events("$new", EventPositionIndex::kMaxFrontChanges + 1);
    std::vector<matrix::Event> oldestButOneRemoved = history;
    oldestButOneRemoved.erase(oldestButOneRemoved.end() - 2);
    const auto joined = [](std::vector<matrix::Event> newer, const std::vector<matrix::Event>& older) {
        newer.insert(newer.end(), older.begin(), older.end());
        return newer;
    };
    struct Step
    {
        const char* what;
        std::vector<matrix::Event> events; // newest first
        bool inPlace;
    };
    const std::vector<Step> steps = {
        {"the first list", {c, b, a}, false},
        {"a new message", {d, c, b, a}, true},
        {"the echo of a send", {echo, d, c, b, a}, true},
        {"the server's answer replaces the echo", {answered, d, c, b, a}, true},
        {"the same list again", {answered, d, c, b, a}, false},
        {"an event without an id", {unnamed, answered, d, c, b, a}, true},
        {"the newest events removed", {d, c, b, a}, true},
        {"older history at the oldest end", joined({d, c, b, a}, history), false},
        {"one of the newest messages removed", joined({d, c, a}, history), true},
        {"an old message removed", joined({d, c, a}, oldestButOneRemoved), false},
        {"the old message back", joined({d, c, a}, history), false},
        {"an id listed again at the newest end", joined({again, d, c, a}, history), true},
        {"the newest event removed while an id is listed twice", joined({d, c, a}, history), false},
        {"more new events than are followed in place", joined(burst, joined({d, c, a}, history)), false},
        {"the list emptied", {}, false},
        {"a list after the empty one", {b, a}, false},
    };
    EventPositionIndex index;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        index.update(step.events);
        QList<QString> ids;
        for (const matrix::Event& e : step.events)
            ids.append(e.id());
        EXPECT_EQ(index.positions(), RoomReadState::buildEventPositionIndex(ids));
        EXPECT_EQ(index.lastUpdateInPlace(), step.inPlace);
        for (size_t i = 0; i < step.events.size(); ++i)
            EXPECT_EQ(index.timestampAt(i), step.events[i].originServerTs()) << i;
    }
}

} // namespace
} // namespace zv
