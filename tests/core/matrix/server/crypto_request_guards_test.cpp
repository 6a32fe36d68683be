#include "core/matrix/server/backup_request_limiter.h"
#include "core/matrix/server/client_layer_backup_outcome.h"
#include "core/matrix/server/key_upload_cooldown.h"
#include "core/matrix/server/local_http_interceptor.h"
#include "core/services/app_log_service.h"
#include "platform/http/http_error.h"
#include "platform/matrix/e2ee/backup_request_outcome.h"
#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cctype>

#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using zv::AppLogService;
using zv::BackupRequestLimiter;
using zv::KeyUploadBlockKind;
using zv::KeyUploadCooldown;
using zv::KeyUploadCooldownException;
using zv::LogEntry;
using zv::test::FaultReply;
using zv::test::FaultServer;
using zv::test::runTask;
namespace http = zv::platform::http;

const QByteArray kDuplicateKey = R"({"errcode":"M_UNKNOWN","error":"One time key signed_curve25519:AAAAAQ already exists. Old key: {}; new key: {}"})";

http::HttpRequest upload(const QString& url, const QByteArray& method = "POST")
{
    http::HttpRequest request;
    request.method = method;
    request.url = QUrl(url);
    return request;
}

QList<LogEntry> linesWith(const QString& fragment)
{
    QList<LogEntry> found;
    for (const LogEntry& entry : AppLogService::logs()) {
        if (entry.message.contains(fragment))
            found.append(entry);
    }
    return found;
}

// A gtest parameter name made of the letters and digits of a text.
std::string caseName(std::size_t index, const std::string& text)
{
    std::string name = std::to_string(index);
    for (char c : text)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

struct MatchCase {
    const char* method;
    const char* url;
    bool matches;
};

class KeyUploadMatch : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(KeyUploadMatch, WatchesOnlyKeyUploadsToTheTrustedHomeserver)
{
    const KeyUploadCooldown cooldown({}, [] { return std::optional<QUrl>(QUrl(u"https://hs.example"_s)); });
    EXPECT_EQ(cooldown.matches(upload(QString::fromLatin1(GetParam().url), GetParam().method)), GetParam().matches)
        << GetParam().method << ' ' << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Table, KeyUploadMatch,
    ::testing::Values(MatchCase{"POST", "https://hs.example/_matrix/client/v3/keys/upload", true},
        MatchCase{"POST", "https://hs.example:443/_matrix/client/v3/keys/upload", true},
        MatchCase{"POST", "https://other.example/_matrix/client/v3/keys/upload", false},
        MatchCase{"POST", "https://hs.example:8448/_matrix/client/v3/keys/upload", false},
        MatchCase{"POST", "http://hs.example/_matrix/client/v3/keys/upload", false},
        MatchCase{"POST", "https://hs.example/_matrix/client/r0/keys/upload", false},
        MatchCase{"PUT", "https://hs.example/_matrix/client/v3/keys/upload", false},
        MatchCase{"POST", "https://hs.example/_matrix/client/v3/keys/query", false}),
    [](const auto& info) { return caseName(info.index, std::string(info.param.method) + info.param.url); });

TEST(KeyUploadMatchWithoutHomeserver, MatchesNothing)
{
    const KeyUploadCooldown cooldown({}, {});
    EXPECT_FALSE(cooldown.matches(upload(u"https://hs.example/_matrix/client/v3/keys/upload"_s)));
}

// A cooldown on a stopwatch the test moves.
class KeyUploadCooldownTest : public ::testing::Test
{
protected:
    void SetUp() override { AppLogService::clear(); }

    // Feeds a response of a key upload through observe and reads its body to the end.
    QByteArray answer(int status, QByteArray body)
    {
        http::HttpResponse response;
        response.status = status;
        response.body = std::move(body);
        return runTask(http::readAll(cooldown_.observe(http::toStreamed(std::move(response))))).body;
    }

    // The exception check() throws, or none.
    std::optional<KeyUploadCooldownException> refusal()
    {
        try {
            cooldown_.check();
        } catch (const KeyUploadCooldownException& error) {
            return error;
        }
        return std::nullopt;
    }

    std::chrono::microseconds elapsed_{0};
    bool current_ = true;
    KeyUploadCooldown cooldown_{[this] { return current_; },
        [] { return std::optional<QUrl>(QUrl(u"https://hs.example"_s)); }, [this] { return elapsed_; }};
};

TEST_F(KeyUploadCooldownTest, ADuplicateOneTimeKeyRefusesUploadsForAMinute)
{
    EXPECT_FALSE(refusal());
    EXPECT_EQ(answer(400, kDuplicateKey), kDuplicateKey) << "the body reaches the library unchanged";
    ASSERT_EQ(linesWith(u"[KEY-UPLOAD-COOLDOWN] active"_s).size(), 1);
    EXPECT_EQ(linesWith(u"[KEY-UPLOAD-COOLDOWN] active"_s)[0].message,
        u"[KEY-UPLOAD-COOLDOWN] active retry_after_ms=60000 status=400 classification=duplicateOtk root=unresolved"_s);

    elapsed_ = 12'345'678us;
    const auto first = refusal();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind(), KeyUploadBlockKind::duplicateOtk);
    EXPECT_EQ(first->status(), 429);
    EXPECT_TRUE(first->isRateLimited());
    EXPECT_EQ(first->errcode(), u"M_LIMIT_EXCEEDED"_s);
    EXPECT_EQ(first->error(), u"Local key-upload cooldown: duplicateOtk; root unresolved"_s);
    EXPECT_EQ(first->retryAfterMs(), 47654);
    EXPECT_EQ(first->body()["retry_after_ms"], 47654);
    EXPECT_TRUE(refusal());

    // A second duplicate while the cooldown runs neither extends it nor logs again.
    elapsed_ = 30s;
    answer(400, kDuplicateKey);
    EXPECT_EQ(linesWith(u"[KEY-UPLOAD-COOLDOWN] active"_s).size(), 1);

    elapsed_ = 60s;
    EXPECT_FALSE(refusal());
    const QList<LogEntry> expired = linesWith(u"[KEY-UPLOAD-COOLDOWN] expired"_s);
    ASSERT_EQ(expired.size(), 1);
    EXPECT_EQ(expired[0].message,
        u"[KEY-UPLOAD-COOLDOWN] expired classification=duplicateOtk suppressed_count=2 root=unresolved"_s);
    EXPECT_EQ(expired[0].tag, u"E2EE"_s);
    EXPECT_FALSE(refusal());
}

TEST_F(KeyUploadCooldownTest, OtherAnswersStartNoCooldown)
{
    answer(400, R"({"errcode":"M_BAD_JSON","error":"One time key x already exists"})");
    answer(400, R"({"errcode":"M_UNKNOWN","error":"Key x already exists"})");
    answer(400, "One time key x already exists");
    answer(500, kDuplicateKey);
    QByteArray large = kDuplicateKey;
    large.chop(2);
    large += R"(", "padding": ")" + QByteArray(70000, 'x') + R"("})";
    answer(400, large);
    EXPECT_FALSE(cooldown_.isCoolingDown());
    EXPECT_FALSE(refusal());
}

TEST_F(KeyUploadCooldownTest, AnEndedSessionRefusesEveryUpload)
{
    current_ = false;
    const auto inactive = refusal();
    ASSERT_TRUE(inactive);
    EXPECT_EQ(inactive->kind(), KeyUploadBlockKind::inactiveSession);
    EXPECT_EQ(inactive->retryAfterMs(), 0);

    current_ = true;
    cooldown_.close();
    answer(400, kDuplicateKey);
    EXPECT_FALSE(cooldown_.isCoolingDown());
    ASSERT_TRUE(refusal());
    EXPECT_EQ(refusal()->error(), u"Local key-upload cooldown: inactiveSession; root unresolved"_s);
}

// Holds slots of the limiter until the test drops them.
class BackupLimiterTest : public ::testing::Test
{
protected:
    QCoro::Task<void> takeSlot(int id)
    {
        try {
            auto slot = co_await limiter_.acquire();
            admitted_.push_back(id);
            slots_.push_back(std::move(slot));
        } catch (const http::HttpError& error) {
            failures_.push_back(error.message());
        }
    }

    void settle(int ms = 50) { QTest::qWait(ms); }

    BackupRequestLimiter limiter_{300ms};
    std::vector<std::unique_ptr<BackupRequestLimiter::Slot>> slots_;
    std::vector<int> admitted_;
    QStringList failures_;
};

TEST_F(BackupLimiterTest, AdmitsFourAndQueuesTheRestInArrivalOrder)
{
    std::vector<QCoro::Task<void>> running;
    for (int id = 1; id <= 7; ++id)
        running.push_back(takeSlot(id));
    settle();
    EXPECT_EQ(admitted_, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(limiter_.inFlight(), 4);
    EXPECT_EQ(limiter_.waiting(), 3);

    slots_.erase(slots_.begin());
    settle();
    EXPECT_EQ(admitted_, (std::vector<int>{1, 2, 3, 4, 5}));
    slots_.erase(slots_.begin(), slots_.begin() + 2);
    settle();
    EXPECT_EQ(admitted_, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(limiter_.inFlight(), 4);

    slots_.clear();
    EXPECT_EQ(limiter_.inFlight(), 0);
}

TEST_F(BackupLimiterTest, AWaiterPastTheDeadlineFailsWithoutASlot)
{
    std::vector<QCoro::Task<void>> running;
    for (int id = 1; id <= 5; ++id)
        running.push_back(takeSlot(id));
    settle(450);
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_EQ(failures_[0], u"Backup request queue deadline"_s);
    EXPECT_EQ(limiter_.waiting(), 0);
    slots_.clear();
    EXPECT_EQ(limiter_.inFlight(), 0);
}

// Records what the request layer tells the encryption engine about key-backup fetches.
class RecordingOutcome final : public zv::BackupRequestOutcomeSink
{
public:
    void status(const http::HttpRequest& request, int statusCode) override
    {
        statuses.append(request.url.path() + u' ' + QString::number(statusCode));
    }
    void failed(const http::HttpRequest& request) override { failures.append(request.url.path()); }

    QStringList statuses;
    QStringList failures;
};

TEST(BackupRequestsThroughTheLayer, RunFourAtOnceAndReleaseTheirSlotsWithTheirBodies)
{
    FaultServer server;
    FaultReply slow = FaultReply::body(500, "busy");
    slow.headerDelay = 700ms;
    for (int i = 1; i <= 5; ++i)
        server.on("/_matrix/client/v3/room_keys/keys/r1/s" + QByteArray::number(i), slow);
    auto outcome = std::make_shared<RecordingOutcome>();
    zv::LocalHttpInterceptorOptions options;
    options.backupOutcome = outcome;
    auto layer = std::make_shared<zv::LocalHttpInterceptor>(options);
    auto client = zv::LocalHttpInterceptor::makeClient(layer);

    const auto fetch = [&](int i) -> QCoro::Task<int> {
        http::HttpRequest request;
        request.url = server.url(u"/_matrix/client/v3/room_keys/keys/r1/s%1?version=1"_s.arg(i));
        co_return (co_await client->send(std::move(request))).status;
    };
    QElapsedTimer clock;
    clock.start();
    std::vector<QCoro::Task<int>> fetches;
    for (int i = 1; i <= 5; ++i)
        fetches.push_back(fetch(i));
    QTest::qWait(300);
    EXPECT_EQ(server.requests().size(), 4);
    for (auto& running : fetches)
        EXPECT_EQ(runTask(std::move(running), 10s), 500);
    EXPECT_GE(clock.elapsed(), 1400) << "the fifth waited for a slot";
    EXPECT_EQ(server.requests().size(), 5);
    EXPECT_EQ(layer->backupLimiter().inFlight(), 0);
    EXPECT_EQ(outcome->statuses.size(), 5);
    EXPECT_TRUE(outcome->statuses.contains(u"/_matrix/client/v3/room_keys/keys/r1/s5 500"_s));
}

// Passes the gate and keeps what it gives; notes the failure otherwise.
struct GatePass {
    std::shared_ptr<void> slot;
    std::optional<QString> failure;
    bool done = false;
};

QCoro::Task<void> passGate(zv::LocalHttpInterceptor::BackupUploadGate gate, std::shared_ptr<GatePass> pass)
{
    try {
        auto admitting = gate();
        pass->slot = co_await admitting;
    } catch (const http::HttpError& error) {
        pass->failure = error.message();
    } catch (const std::exception& error) {
        pass->failure = QString::fromUtf8(error.what());
    }
    pass->done = true;
}

QCoro::Task<int> fetchStatus(std::shared_ptr<http::HttpClient> client, QUrl url)
{
    http::HttpRequest request;
    request.url = url;
    auto sending = client->send(std::move(request));
    const auto response = co_await sending;
    co_return response.status;
}

TEST(BackupUploadGate, WaitsForASlotThatKeyBackupDownloadsHold)
{
    FaultServer server;
    FaultReply slow = FaultReply::body(200, "{}", "application/json");
    slow.headerDelay = 600ms;
    for (int i = 1; i <= 4; ++i)
        server.on("/_matrix/client/v3/room_keys/keys/r1/s" + QByteArray::number(i), slow);
    auto layer = std::make_shared<zv::LocalHttpInterceptor>();
    auto client = zv::LocalHttpInterceptor::makeClient(layer);
    std::vector<QCoro::Task<int>> fetches;
    for (int i = 1; i <= 4; ++i)
        fetches.push_back(fetchStatus(client, server.url(u"/_matrix/client/v3/room_keys/keys/r1/s%1?version=1"_s.arg(i))));
    QTest::qWait(200);
    ASSERT_EQ(layer->backupLimiter().inFlight(), 4);

    auto pass = std::make_shared<GatePass>();
    auto passing = passGate(zv::LocalHttpInterceptor::backupUploadGate(layer), pass);
    QTest::qWait(200);
    EXPECT_FALSE(pass->done) << "the upload waits while four downloads run";
    for (auto& running : fetches)
        EXPECT_EQ(runTask(std::move(running), 10s), 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pass->done; }, 2000));
    EXPECT_FALSE(pass->failure);
    EXPECT_EQ(layer->backupLimiter().inFlight(), 1);
    pass->slot.reset();  // the server answered the upload
    EXPECT_EQ(layer->backupLimiter().inFlight(), 0);
}

TEST(BackupUploadGate, RefusesWhenTheSessionEndedOrTheQueueWaitedTooLong)
{
    enum class Change { none, closeLayer, dropLayer, endSession };
    struct Case {
        const char* what;
        Change change;
        int slotsHeld;
        QString failure;
    };
    const QString ownerGone = u"Backup request owner is no longer active"_s;
    const std::vector<Case> cases{
        {"closed layer", Change::closeLayer, 0, ownerGone},
        {"layer gone", Change::dropLayer, 0, ownerGone},
        {"session no longer current", Change::endSession, 0, ownerGone},
        {"queue deadline", Change::none, 4, u"Backup request queue deadline"_s},
    };
    for (const Case& which : cases) {
        SCOPED_TRACE(which.what);
        auto current = std::make_shared<bool>(true);
        zv::LocalHttpInterceptorOptions options;
        options.isCurrentSession = [current] { return *current; };
        options.backupQueueDeadline = 300ms;
        auto layer = std::make_shared<zv::LocalHttpInterceptor>(options);
        std::vector<std::shared_ptr<GatePass>> held;
        for (int i = 0; i < which.slotsHeld; ++i) {
            held.push_back(std::make_shared<GatePass>());
            auto taking = passGate(zv::LocalHttpInterceptor::backupUploadGate(layer), held.back());
        }
        if (which.change == Change::closeLayer)
            layer->close();
        if (which.change == Change::endSession)
            *current = false;
        auto gate = zv::LocalHttpInterceptor::backupUploadGate(layer);
        if (which.change == Change::dropLayer)
            layer.reset();
        auto pass = std::make_shared<GatePass>();
        auto passing = passGate(gate, pass);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pass->done; }, 2000));
        EXPECT_EQ(pass->failure, which.failure);
        EXPECT_FALSE(pass->slot);
    }
}

// A key-backup fetch made inside a run whose answer the real server does not give on demand.
struct FailedFetchCase {
    const char* what;
    FaultReply reply;
};

class BackupOutcomeFaults : public ::testing::TestWithParam<FailedFetchCase> {};

QCoro::Task<void> fetchInRun(std::shared_ptr<http::HttpClient> client, QUrl url, QVariant context)
{
    http::HttpRequest request;
    request.url = url;
    request.context = context;
    try {
        auto sending = client->send(std::move(request));
        co_await sending;
    } catch (const std::exception&) {
    }
}

TEST_P(BackupOutcomeFaults, MarkTheRunFailed)
{
    FaultServer server;
    server.on("/_matrix/client/v3/room_keys/keys/!r/s1", GetParam().reply);
    zv::LocalHttpInterceptorOptions options;
    options.backupOutcome = std::make_shared<zv::ClientLayerBackupOutcome>();
    auto client = zv::LocalHttpInterceptor::makeClient(std::make_shared<zv::LocalHttpInterceptor>(options));
    const QUrl url = server.url(u"/_matrix/client/v3/room_keys/keys/!r/s1?version=1"_s);
    auto action = [client, url](QVariant context) { return fetchInRun(client, url, context); };
    const auto outcome = runTask(matrix::e2ee::BackupRequestOutcome::run(action, u"!r"_s, u"s1"_s, u"1"_s));
    EXPECT_TRUE(outcome.failed);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.notFound);
    EXPECT_FALSE(outcome.isDefinitiveMiss());
}

// About half of all session ids hold a "/", sent escaped: such a fetch is still one session's fetch, limited and
// reported to its run.
TEST(BackupRequestsThroughTheLayer, ASessionIdHoldingASlashIsOneSessionsFetch)
{
    FaultServer server;  // answers 404 for every path
    zv::LocalHttpInterceptorOptions options;
    options.backupOutcome = std::make_shared<zv::ClientLayerBackupOutcome>();
    auto layer = std::make_shared<zv::LocalHttpInterceptor>(options);
    auto client = zv::LocalHttpInterceptor::makeClient(layer);
    QUrl url = server.url();
    url.setPath(u"/_matrix/client/v3/room_keys/keys/!r:hs/8Q%2FB%2Fx"_s, QUrl::StrictMode);
    url.setQuery(u"version=1"_s);
    auto action = [client, url](QVariant context) { return fetchInRun(client, url, context); };
    const auto outcome = runTask(matrix::e2ee::BackupRequestOutcome::run(action, u"!r:hs"_s, u"8Q/B/x"_s, u"1"_s));
    EXPECT_TRUE(outcome.notFound);
    EXPECT_FALSE(outcome.failed);
    EXPECT_TRUE(outcome.isDefinitiveMiss());
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(layer->backupLimiter().inFlight(), 0);
}

FaultReply brokenConnection()
{
    FaultReply reply;
    reply.raw = "not HTTP at all";
    return reply;
}

INSTANTIATE_TEST_SUITE_P(Table, BackupOutcomeFaults, ::testing::Values(
    FailedFetchCase{"server error", FaultReply::body(500, "busy")},
    FailedFetchCase{"broken connection", brokenConnection()}));

} // namespace
