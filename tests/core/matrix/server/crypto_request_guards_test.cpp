#include "core/matrix/server/backup_request_limiter.h"
#include "core/matrix/server/key_upload_cooldown.h"
#include "core/matrix/server/local_http_interceptor.h"
#include "core/services/app_log_service.h"
#include "platform/http/http_error.h"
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

} // namespace
