// The automatic recovery of undecryptable messages on a manual clock: one request, one backup load and one
// warning per room however often the room is rebuilt; back-off after failed requests (5, 10, 20, 40, 60 s) and
// 600 s after the backup confirmed a key missing, both cleared by a new backup version; integrity failures
// never requested but repaired; work held back while the user's own message is sent; results of a previous
// session dropped. The key manager stands in for the online key backup and answers as the server would.
#include "core/matrix/rooms/manual_key_request_throttle.h"
#include "core/matrix/rooms/timeline_key_recovery.h"

#include "core/services/app_log_service.h"
#include "platform/http/http_request.h"
#include "platform/matrix/e2ee/backup_request_outcome.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

// The online key backup of one account, as the recovery sees it.
class BackupStandIn final : public TimelineKeyManager
{
public:
    enum class Answer { found, notFound, serverError, throws };

    QCoro::Task<void> requestSessionFromBackup(QString roomId, QString sessionId, QString, QVariant context) override
    {
        requests.append(sessionId);
        platform::http::HttpRequest request;
        request.url = QUrl(u"https://hs.example/_matrix/client/v3/room_keys/keys/"_s + roomId + u'/' + sessionId
            + u"?version="_s + version.value_or(QString()));
        request.context = context;
        switch (answer) {
        case Answer::found:
            matrix::e2ee::BackupRequestOutcome::recordStatus(request, 200);
            firstIndex = 0;
            break;
        case Answer::notFound:
            matrix::e2ee::BackupRequestOutcome::recordStatus(request, 404);
            break;
        case Answer::serverError:
            matrix::e2ee::BackupRequestOutcome::recordStatus(request, 503);
            break;
        case Answer::throws:
            throw std::runtime_error("backup unreachable");
        }
        co_return;
    }

    QCoro::Task<std::optional<QString>> currentBackupVersion() override
    {
        ++versionLookups;
        if (versionDelay > 0ms) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(versionDelay);
            co_await timer;
        }
        std::optional<QString> answerVersion = version;
        co_return answerVersion;
    }

    std::optional<qint64> firstKnownIndex(const QString&, const QString&) const override { return firstIndex; }

    QCoro::Task<void> loadRoomKeys(QString roomId) override
    {
        roomLoads.append(roomId);
        co_return;
    }

    bool isBackupKeyCached() const override { return keyCached; }

    Answer answer = Answer::notFound;
    std::optional<QString> version = u"1"_s;
    std::optional<qint64> firstIndex;
    std::chrono::milliseconds versionDelay{0};
    bool keyCached = true;
    QStringList requests;
    QStringList roomLoads;
    int versionLookups = 0;
};

class KeyRecovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppLogService::clear();
        TimelineKeyRecovery::Host host;
        host.sessionGeneration = [this] { return generation_; };
        host.currentClient = [] { return nullptr; };
        host.isPriorityRoom = [](const QString&) { return true; };
        host.hasOpenTimeline = [](const QString&) { return true; };
        host.requestPass = [this](const QString& roomId) { passRequests_.append(roomId); };
        host.hasForegroundSends = [this] { return sending_; };
        host.keyManager = [this](const QString&) { return keys_; };
        host.hasActiveVerification = [](matrix::Client*) { return false; };
        host.repairSessions = [this](QString roomId) -> QCoro::Task<int> {
            repairs_.append(roomId);
            co_return 1;
        };
        recovery_ = std::make_unique<TimelineKeyRecovery>(std::move(host), clock_);
    }

    static TimelineKeyRecovery::Event undecryptable(const QString& id, const QString& session,
        const char* error = "UNKNOWN_INBOUND_SESSION_ID")
    {
        nlohmann::json content{{"algorithm", "m.megolm.v1.aes-sha2"}, {"sender_key", "curve"},
            {"session_id", session.toStdString()}, {"ciphertext", "..."}, {"error", error}};
        return {id, u"m.room.encrypted"_s, content, true};
    }
    static TimelineKeyRecovery::Event readable(const QString& id)
    {
        return {id, u"m.room.message"_s, nlohmann::json{{"msgtype", "m.text"}, {"body", "hi"}}, false};
    }

    // One rebuild of the room, then whatever the event loop has to finish.
    void pass(const std::vector<TimelineKeyRecovery::Event>& events)
    {
        recovery_->autoRequestKeysForUndecryptedMessages(u"!room"_s, events);
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    static int e2eeWarnings()
    {
        int count = 0;
        for (const auto& entry : AppLogService::logs())
            count += entry.tag == u"E2EE"_s && entry.level == LogLevel::warn;
        return count;
    }
    qint64 secondsUntil(const QString& key) const
    {
        const auto record = recovery_->failureRecord(key);
        return record ? clock_->now().secsTo(record->until) : -1;
    }

    std::shared_ptr<ManualRoomServiceClock> clock_ = std::make_shared<ManualRoomServiceClock>();
    std::shared_ptr<BackupStandIn> keys_ = std::make_shared<BackupStandIn>();
    std::unique_ptr<TimelineKeyRecovery> recovery_;
    qint64 generation_ = 1;
    bool sending_ = false;
    QStringList passRequests_;
    QStringList repairs_;
    const QString key_ = TimelineKeyRecovery::automaticBackupSessionKey(u"!room"_s, u"S1"_s);
};

TEST_F(KeyRecovery, RebuildsEveryRetryAddNoSecondRequestWithin12sAndNoSecondLoadWithin30s)
{
    keys_->answer = BackupStandIn::Answer::serverError;
    const std::vector<TimelineKeyRecovery::Event> events{readable(u"$new"_s), undecryptable(u"$locked"_s, u"S1"_s)};
    pass(events);
    EXPECT_EQ(keys_->requests, QStringList{u"S1"_s});
    EXPECT_EQ(keys_->roomLoads, QStringList{u"!room"_s});
    EXPECT_EQ(e2eeWarnings(), 1);
    EXPECT_TRUE(recovery_->hasRetryTimer(u"!room"_s));

    // The retry timer asks for a rebuild every 1.2 s; each rebuild runs the recovery again.
    for (int i = 0; i < 9; ++i) {
        clock_->advance(1260ms);
        pass(events);
    }
    EXPECT_GE(passRequests_.size(), 8);
    EXPECT_EQ(keys_->requests.size(), 1) << "11.3 s after the first attempt";
    clock_->advance(1000ms);
    pass(events);
    EXPECT_EQ(keys_->requests.size(), 2) << "12.3 s after the first attempt (its 5 s back-off long over)";
    EXPECT_EQ(keys_->roomLoads.size(), 1);
    clock_->advance(18s);
    pass(events);
    EXPECT_EQ(keys_->roomLoads.size(), 2);
    EXPECT_EQ(e2eeWarnings(), 1) << "one warning per room";
}

TEST_F(KeyRecovery, AnUndecryptableEventOlderThanTheNewest30TriggersNothing)
{
    std::vector<TimelineKeyRecovery::Event> events;
    for (int i = 0; i < 30; ++i)
        events.push_back(readable(u"$r%1"_s.arg(i)));
    events.push_back(undecryptable(u"$old"_s, u"S1"_s));
    pass(events);
    EXPECT_TRUE(keys_->requests.isEmpty());
    EXPECT_TRUE(keys_->roomLoads.isEmpty());
    EXPECT_EQ(e2eeWarnings(), 0);
    EXPECT_FALSE(recovery_->hasRetryTimer(u"!room"_s));
}

TEST_F(KeyRecovery, AMismatchedSessionConfigIsRepairedNeverRequested)
{
    auto event = undecryptable(u"$bad"_s, u"S1"_s, "");
    event.content["msgtype"] = "m.bad.encrypted";
    event.content["body"] = "Decryption error: Invalid MAC LENGTH";
    pass({event});
    EXPECT_TRUE(keys_->requests.isEmpty());
    EXPECT_EQ(repairs_, QStringList{u"!room"_s});
    ASSERT_EQ(e2eeWarnings(), 1);
    bool mismatchWarning = false;
    for (const auto& entry : AppLogService::logs())
        mismatchWarning = mismatchWarning || entry.message.contains(u"session crypto không tương thích"_s);
    EXPECT_TRUE(mismatchWarning);
}

struct BackoffCase {
    bool confirmedMissing;
    std::vector<int> secondsAfterEachFailure;
};
class FailureBackoff : public KeyRecovery, public ::testing::WithParamInterface<BackoffCase> {};

TEST_P(FailureBackoff, WaitsAsLongAsTheFailuresSay)
{
    recovery_->refreshAutomaticKeyFailureContext(u"1"_s);
    for (int seconds : GetParam().secondsAfterEachFailure) {
        recovery_->recordAutomaticKeyFailure(key_, GetParam().confirmedMissing);
        EXPECT_EQ(secondsUntil(key_), seconds);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FailureBackoff, ::testing::Values(
    BackoffCase{false, {5, 10, 20, 40, 60, 60, 60}}, BackoffCase{true, {600, 600}}));

TEST_F(KeyRecovery, AKeyTheBackupLacksWaits600sUnlessTheVersionChanges)
{
    keys_->answer = BackupStandIn::Answer::notFound;
    const std::vector<TimelineKeyRecovery::Event> events{undecryptable(u"$locked"_s, u"S1"_s)};
    pass(events);
    ASSERT_EQ(keys_->requests.size(), 1);
    ASSERT_TRUE(recovery_->failureRecord(key_));
    EXPECT_EQ(recovery_->failureRecord(key_)->failures, 0);
    EXPECT_EQ(secondsUntil(key_), 600);

    clock_->advance(13s);
    pass(events);
    EXPECT_EQ(keys_->requests.size(), 1) << "confirmed missing: not asked again";

    keys_->version = u"2"_s;
    clock_->advance(13s);
    pass(events);
    EXPECT_EQ(keys_->requests.size(), 2) << "a new backup version clears the back-off";
}

TEST_F(KeyRecovery, AFoundKeyClearsItsRecord)
{
    recovery_->refreshAutomaticKeyFailureContext(u"1"_s);
    recovery_->recordAutomaticKeyFailure(key_, false);
    clock_->advance(6s);
    keys_->answer = BackupStandIn::Answer::found;
    pass({undecryptable(u"$locked"_s, u"S1"_s)});
    EXPECT_EQ(keys_->requests.size(), 1);
    EXPECT_FALSE(recovery_->failureRecord(key_));
}

TEST_F(KeyRecovery, AFailedRequestBacksOffAndIsTriedAgainAfterwards)
{
    keys_->answer = BackupStandIn::Answer::throws;
    const std::vector<TimelineKeyRecovery::Event> events{undecryptable(u"$locked"_s, u"S1"_s)};
    pass(events);
    ASSERT_TRUE(recovery_->failureRecord(key_));
    EXPECT_EQ(recovery_->failureRecord(key_)->failures, 1);
    clock_->advance(13s);
    pass(events);
    EXPECT_EQ(recovery_->failureRecord(key_)->failures, 2);
    EXPECT_EQ(secondsUntil(key_), 10);
    EXPECT_EQ(keys_->requests.size(), 2);
}

TEST_F(KeyRecovery, NothingStartsWhileTheUsersMessageIsSent)
{
    sending_ = true;
    pass({undecryptable(u"$locked"_s, u"S1"_s)});
    EXPECT_TRUE(keys_->requests.isEmpty());
    EXPECT_TRUE(keys_->roomLoads.isEmpty());
    sending_ = false;
    recovery_->drainQueue();
    ASSERT_TRUE(test::waitUntil([&] { return keys_->requests.size() == 1 && keys_->roomLoads.size() == 1; }, 5s));
}

TEST_F(KeyRecovery, ASessionChangeWhileTheVersionIsFetchedDropsTheResult)
{
    keys_->answer = BackupStandIn::Answer::notFound;
    keys_->versionDelay = 200ms;
    recovery_->autoRequestKeysForUndecryptedMessages(u"!room"_s, {undecryptable(u"$locked"_s, u"S1"_s)});
    ASSERT_TRUE(test::waitUntil([&] { return keys_->versionLookups == 1; }, 5s));
    generation_ = 2; // another account signed in meanwhile
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(400ms);
    test::waitUntil([&] { return !wait.isActive(); }, 5s);
    EXPECT_TRUE(keys_->requests.isEmpty());
    EXPECT_FALSE(recovery_->failureRecord(key_));
}

TEST_F(KeyRecovery, AManualRestoreSuspendsTheRecoveryUntilItEnds)
{
    test::runTask(recovery_->beginAutomaticKeyRestore());
    pass({undecryptable(u"$locked"_s, u"S1"_s)});
    EXPECT_TRUE(keys_->requests.isEmpty());
    EXPECT_TRUE(keys_->roomLoads.isEmpty());
    recovery_->finishAutomaticKeyRestore();
    clock_->advance(31s);
    pass({undecryptable(u"$locked"_s, u"S1"_s)});
    EXPECT_EQ(keys_->requests.size(), 1);
    EXPECT_EQ(keys_->roomLoads.size(), 1);
}

TEST_F(KeyRecovery, ARestoreWaitsAtMost4sForARequestThatNeverSettles)
{
    keys_->versionDelay = 1h; // the backup never answers within the test
    recovery_->autoRequestKeysForUndecryptedMessages(u"!room"_s, {undecryptable(u"$locked"_s, u"S1"_s)});
    ASSERT_TRUE(test::waitUntil([&] { return keys_->versionLookups == 1; }, 5s));
    auto begun = recovery_->beginAutomaticKeyRestore();
    clock_->advance(3900ms);
    EXPECT_FALSE(begun.isReady()) << "a running request is waited for";
    clock_->advance(200ms);
    EXPECT_TRUE(begun.isReady()) << "but never more than 4 s";
    recovery_->finishAutomaticKeyRestore();
}

TEST(DecryptionFailureKinds, CodeAndMessageDecide)
{
    struct Case {
        nlohmann::json content;
        DecryptionFailureKind kind;
    };
    const std::vector<Case> cases{
        {{{"error", " invalid_mac "}}, DecryptionFailureKind::integrityFailure},
        {{{"msgtype", "m.bad.encrypted"}, {"body", "Bad Signature found"}}, DecryptionFailureKind::integrityFailure},
        {{{"error_message", "The secure channel with the sender was corrupted."}},
            DecryptionFailureKind::integrityFailure},
        {{{"error", "UNKNOWN_MESSAGE_INDEX"}}, DecryptionFailureKind::earlierIndex},
        {{{"error_message", "unknownMessageIndex 4"}}, DecryptionFailureKind::earlierIndex},
        {{{"error", "UNKNOWN_INBOUND_SESSION_ID"}}, DecryptionFailureKind::missingKey},
        {{{"error_message", " The sender has not sent us the session key. "}}, DecryptionFailureKind::missingKey},
        {{{"body", "invalid mac"}}, DecryptionFailureKind::unknown},
        {{{"error", 7}}, DecryptionFailureKind::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimelineKeyRecovery::decryptionFailureKindFromContent(c.content), c.kind) << c.content.dump();
}

} // namespace
} // namespace zv

namespace zv {
namespace {

// Work of one key that finishes when the test says so.
struct GatedWork {
    int starts = 0;
    bool release = false;
    bool fail = false;

    QCoro::Task<void> run()
    {
        ++starts;
        while (!release) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(5ms);
            co_await timer;
        }
        if (fail)
            throw std::runtime_error("backup unreachable");
    }
};

QCoro::Task<bool> runAndReport(KeyBackupSingleFlight& flight, QString key, std::function<QCoro::Task<void>()> task)
{
    try {
        co_await flight.run(key, std::move(task));
    } catch (const std::exception&) {
        co_return false;
    }
    co_return true;
}

TEST(KeyBackupSingleFlight, CallersOfOneKeyShareOneRunAndItsFailure)
{
    KeyBackupSingleFlight flight;
    GatedWork work;
    work.fail = true;
    std::function<QCoro::Task<void>()> task = [&work] { return work.run(); };
    auto first = runAndReport(flight, u"session:!r|S"_s, task);
    auto second = runAndReport(flight, u"session:!r|S"_s, task);
    EXPECT_EQ(work.starts, 1);
    EXPECT_TRUE(flight.isPending(u"session:!r|S"_s));
    work.release = true;
    EXPECT_FALSE(test::runTask(std::move(first)));
    EXPECT_FALSE(test::runTask(std::move(second)));
    EXPECT_FALSE(flight.isPending(u"session:!r|S"_s)) << "the entry goes when the run completes";

    work.fail = false;
    EXPECT_TRUE(test::runTask(runAndReport(flight, u"session:!r|S"_s, task)));
    EXPECT_EQ(work.starts, 2);
}

TEST(KeyBackupSingleFlight, ResetForgetsRunningEntries)
{
    KeyBackupSingleFlight flight;
    GatedWork work;
    std::function<QCoro::Task<void>()> task = [&work] { return work.run(); };
    auto first = runAndReport(flight, u"backup-room:!r"_s, task);
    flight.reset();
    EXPECT_FALSE(flight.isPending(u"backup-room:!r"_s));
    auto second = runAndReport(flight, u"backup-room:!r"_s, task);
    EXPECT_EQ(work.starts, 2);
    work.release = true;
    EXPECT_TRUE(test::runTask(std::move(first)));
    EXPECT_TRUE(test::runTask(std::move(second)));
}

// A user's manual key request (by session) or room backup retry (by room) goes out once a minute per key.
TEST(ManualKeyRequestThrottle, GrantsOneClaimPerKeyAMinute)
{
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    ManualKeyRequestThrottle throttle(std::chrono::seconds(60), [&now] { return now; });
    EXPECT_TRUE(throttle.tryClaim(u"!r|S"_s));
    EXPECT_FALSE(throttle.tryClaim(u"!r|S"_s));
    EXPECT_TRUE(throttle.tryClaim(u"event:!r|$e"_s)) << "another key is independent";
    now = now.addMSecs(59'999);
    EXPECT_FALSE(throttle.tryClaim(u"!r|S"_s)) << "a refused claim keeps the first time";
    now = now.addMSecs(1);
    EXPECT_TRUE(throttle.tryClaim(u"!r|S"_s));
    EXPECT_FALSE(throttle.tryClaim(u"!r|S"_s));
    throttle.clear();
    EXPECT_TRUE(throttle.tryClaim(u"!r|S"_s));
}

} // namespace
} // namespace zv
