#include "core/services/app_log_service.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using zv::AppLogService;
using zv::LogEntry;
using zv::LogLevel;
using zv::MicroDateTime;

MicroDateTime localTime(int h, int m, int s, int ms, int us = 0)
{
    const QDateTime time(QDate(2024, 3, 5), QTime(h, m, s, ms));
    return MicroDateTime::fromMicrosecondsSinceEpoch(time.toMSecsSinceEpoch() * 1000 + us);
}

// Every test starts from a cleared log (one "Logs cleared by user" entry, no open outage) on a fake clock.
class AppLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppLogService::setClockForTesting([this] { return now_; });
        AppLogService::clear();
    }
    void TearDown() override
    {
        AppLogService::clear();
        AppLogService::setClockForTesting(nullptr);
    }

    void advance(std::chrono::microseconds step) { now_ = now_ + step; }

    // The entries written since the clear of SetUp.
    static QList<LogEntry> written() { return AppLogService::logs().mid(1); }

    MicroDateTime now_ = localTime(9, 7, 3, 123);
};

TEST_F(AppLogTest, KeepsOnlyTheNewest800Entries)
{
    for (int i = 0; i < 805; ++i)
        AppLogService::debug(u"entry %1"_s.arg(i), u"TEST"_s);
    const QList<LogEntry> entries = AppLogService::logs();
    ASSERT_EQ(entries.size(), AppLogService::kMaxEntries);
    EXPECT_EQ(entries.front().message, u"entry 5"_s);
    EXPECT_EQ(entries.back().message, u"entry 804"_s);
}

TEST_F(AppLogTest, WritersUseTheirLevelAndTag)
{
    AppLogService::debug(u"d"_s, u"SESSION"_s);
    AppLogService::info(u"i"_s, u"E2EE"_s);
    AppLogService::warn(u"w"_s);
    AppLogService::warn(u"w2"_s, {.details = u"more"_s, .tag = u"SYNC"_s});
    AppLogService::error(u"e"_s);
    AppLogService::matrix(u"m"_s);
    AppLogService::http(u"h"_s);

    struct Expected {
        LogLevel level;
        QString tag;
        QString message;
        std::optional<QString> details;
    };
    const std::vector<Expected> expected = {{LogLevel::debug, u"SESSION"_s, u"d"_s, std::nullopt},
        {LogLevel::info, u"E2EE"_s, u"i"_s, std::nullopt}, {LogLevel::warn, u"APP"_s, u"w"_s, std::nullopt},
        {LogLevel::warn, u"SYNC"_s, u"w2"_s, u"more"_s}, {LogLevel::error, u"APP"_s, u"e"_s, std::nullopt},
        {LogLevel::matrix, u"MATRIX"_s, u"m"_s, std::nullopt}, {LogLevel::http, u"HTTP"_s, u"h"_s, std::nullopt}};
    const QList<LogEntry> entries = written();
    ASSERT_EQ(entries.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].message.toStdString());
        EXPECT_EQ(entries[i].level, expected[i].level);
        EXPECT_EQ(entries[i].tag, expected[i].tag);
        EXPECT_EQ(entries[i].message, expected[i].message);
        EXPECT_EQ(entries[i].details, expected[i].details);
        EXPECT_EQ(entries[i].timestamp, now_);
    }
}

struct ErrorDetailsCase {
    const char* name;
    std::optional<const char*> error;
    std::optional<const char*> stackTrace;
    std::optional<const char*> details;
};

class AppLogErrorDetails : public AppLogTest, public ::testing::WithParamInterface<ErrorDetailsCase> {};

TEST_P(AppLogErrorDetails, JoinsErrorAndStackTrace)
{
    const auto& c = GetParam();
    auto text = [](std::optional<const char*> v) {
        return v ? std::optional(QString::fromUtf8(*v)) : std::nullopt;
    };
    AppLogService::error(u"failed"_s, {.error = text(c.error), .stackTrace = text(c.stackTrace)});
    ASSERT_EQ(written().size(), 1);
    EXPECT_EQ(written().front().details, text(c.details));
}

INSTANTIATE_TEST_SUITE_P(Table, AppLogErrorDetails,
    ::testing::Values(ErrorDetailsCase{"Neither", std::nullopt, std::nullopt, std::nullopt},
        ErrorDetailsCase{"ErrorOnly", "boom", std::nullopt, "Error: boom"},
        ErrorDetailsCase{"StackTraceOnly", std::nullopt, "#0 main\n", "StackTrace:\n#0 main"},
        ErrorDetailsCase{"Both", "boom", "#0 main", "Error: boom\nStackTrace:\n#0 main"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogEntry, FormatsTimeAndDetails)
{
    LogEntry entry{localTime(7, 5, 9, 42, 999), LogLevel::warn, u"HTTP"_s, u"slow"_s, std::nullopt};
    EXPECT_EQ(entry.formattedTime(), u"07:05:09.042"_s);
    EXPECT_EQ(entry.toString(), u"[07:05:09.042] [WARN] [HTTP] slow"_s);
    entry.details = u""_s;
    EXPECT_EQ(entry.toString(), u"[07:05:09.042] [WARN] [HTTP] slow"_s);
    entry.details = u"GET /sync"_s;
    EXPECT_EQ(entry.toString(), u"[07:05:09.042] [WARN] [HTTP] slow\nDetails: GET /sync"_s);
}

// One step of an outage script: a failure with its error text and tag, a reconnection, or time passing.
struct OutageStep {
    enum Kind { failure, recovered, wait } kind;
    const char* error = "";
    const char* tag = "HTTP";
    std::chrono::milliseconds waited = 0ms;
};

OutageStep fail(const char* error, const char* tag = "HTTP")
{
    return {OutageStep::failure, error, tag};
}
OutageStep reconnect()
{
    return {OutageStep::recovered};
}
OutageStep after(std::chrono::milliseconds waited)
{
    return {OutageStep::wait, "", "", waited};
}

struct LoggedLine {
    LogLevel level;
    const char* tag;
    const char* message;
};

struct OutageScript {
    const char* name;
    std::vector<OutageStep> steps;
    const char* failureResults; // "T" when reportNetworkFailure opened an episode, "F" when it only counted
    std::vector<LoggedLine> lines;
};

std::vector<OutageStep> repeated(int times, const OutageStep& step)
{
    return std::vector<OutageStep>(times, step);
}

std::vector<OutageStep> concat(std::initializer_list<std::vector<OutageStep>> parts)
{
    std::vector<OutageStep> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class AppLogOutage : public AppLogTest, public ::testing::WithParamInterface<OutageScript> {};

TEST_P(AppLogOutage, LogsOneEntryPerCauseAndOneClosingLine)
{
    const auto& script = GetParam();
    std::string results;
    for (const OutageStep& step : script.steps) {
        switch (step.kind) {
        case OutageStep::failure:
            results += AppLogService::reportNetworkFailure(QString::fromUtf8(step.error), QString::fromUtf8(step.tag))
                ? 'T'
                : 'F';
            break;
        case OutageStep::recovered:
            AppLogService::reportNetworkRecovered();
            break;
        case OutageStep::wait:
            advance(step.waited);
            break;
        }
    }
    EXPECT_EQ(results, script.failureResults);
    const QList<LogEntry> entries = written();
    ASSERT_EQ(entries.size(), qsizetype(script.lines.size()));
    for (std::size_t i = 0; i < script.lines.size(); ++i) {
        EXPECT_EQ(entries[i].level, script.lines[i].level) << i;
        EXPECT_EQ(entries[i].tag, QString::fromUtf8(script.lines[i].tag)) << i;
        EXPECT_EQ(entries[i].message, QString::fromUtf8(script.lines[i].message)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AppLogOutage,
    ::testing::Values(
        OutageScript{"TenRefusalsThenReconnect",
            concat({repeated(10, fail("SocketException: Connection refused (OS Error: errno = 111)")), {after(125s)},
                {reconnect()}}),
            "TFFFFFFFFF",
            {{LogLevel::warn, "HTTP", "Mất kết nối máy chủ: Máy chủ từ chối kết nối"},
                {LogLevel::info, "HTTP", "Đã kết nối lại máy chủ sau 2 phút 5 giây (10 lần thử)"}}},
        OutageScript{"CauseChangesMidOutage",
            concat({repeated(3, fail("Connection refused", "MATRIX")), {after(59900ms)},
                {fail("Operation timed out", "MATRIX"), after(1s), reconnect()}}),
            "TFFT",
            {{LogLevel::warn, "MATRIX", "Mất kết nối máy chủ: Máy chủ từ chối kết nối"},
                {LogLevel::warn, "HTTP",
                    "Sự cố đổi nguyên nhân — \"Máy chủ từ chối kết nối\" kết thúc sau 59 giây (3 lần thử)"},
                {LogLevel::warn, "MATRIX", "Mất kết nối máy chủ: Máy chủ không phản hồi kịp"},
                {LogLevel::info, "HTTP", "Đã kết nối lại máy chủ sau 1 giây (1 lần thử)"}}},
        OutageScript{"ReconnectWithoutOutageLogsNothing", {reconnect(), reconnect()}, "", {}},
        OutageScript{"SameCauseAfterReconnectOpensANewEpisode",
            {fail("Failed host lookup: 'hs.example'"), reconnect(), fail("Failed host lookup: 'hs.example'")}, "TT",
            {{LogLevel::warn, "HTTP", "Mất kết nối máy chủ: DNS không phân giải được tên miền"},
                {LogLevel::info, "HTTP", "Đã kết nối lại máy chủ sau 0 giây (1 lần thử)"},
                {LogLevel::warn, "HTTP", "Mất kết nối máy chủ: DNS không phân giải được tên miền"}}},
        OutageScript{"UnknownErrorsShareOneCause", {fail("weird failure"), fail("another weird failure")}, "TF",
            {{LogLevel::warn, "HTTP", "Mất kết nối máy chủ: Lỗi mạng không xác định"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppLogTest, OutageDetailsCarryTheErrorAndTheRedactedRequest)
{
    AppLogService::reportNetworkFailure(u"Connection reset by peer"_s, u"HTTP"_s,
        u"GET hs.example/_matrix/client/v3/sync"_s);
    AppLogService::reportNetworkRecovered();
    AppLogService::reportNetworkFailure(u"Connection refused"_s, u"HTTP"_s,
        u"POST hs.example/_matrix/client/v3/login?access_token=syt_secret"_s);
    AppLogService::reportNetworkRecovered();
    AppLogService::reportNetworkFailure(u"Broken pipe"_s, u"MATRIX"_s);

    const QList<LogEntry> entries = written();
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0].details, u"Connection reset by peer | Request: GET hs.example/_matrix/client/v3/sync"_s);
    EXPECT_EQ(entries[2].details,
        u"Connection refused | Request: POST hs.example/_matrix/client/v3/login?access_token="
        "%3Credacted%3A10+k%C3%BD+t%E1%BB%B1%3E"_s);
    EXPECT_EQ(entries[4].details, u"Broken pipe"_s);
}

TEST_F(AppLogTest, RedactsEveryUrlThatReachesTheLog)
{
    const QString fragmentUrl = u"https://hs.example/_matrix/client/v3/login/sso/redirect#access_token=xyz"_s;
    AppLogService::warn(u"SSO callback zidirera://login?loginToken=abcdef"_s, {.details = u"redirect "_s + fragmentUrl});
    AppLogService::reportNetworkFailure(u"Connection closed while fetching https://hs.example/x?token=abc"_s,
        u"HTTP"_s);

    const QList<LogEntry> entries = written();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].message, u"SSO callback zidirera://login?loginToken=%3Credacted%3A6+k%C3%BD+t%E1%BB%B1%3E"_s);
    EXPECT_EQ(entries[0].details, u"redirect <redacted-url:%1 ký tự>"_s.arg(fragmentUrl.size()));
    EXPECT_FALSE(entries[1].details->contains(u"abc"_s));
    EXPECT_FALSE(AppLogService::exportLogsAsString().contains(u"abcdef"_s));
}

struct SignatureCase {
    const char* error;
    const char* cause;
};

class OutageSignature : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(OutageSignature, NamesTheFirstMatchingCause)
{
    EXPECT_EQ(AppLogService::networkOutageSignature(QString::fromUtf8(GetParam().error)),
        QString::fromUtf8(GetParam().cause));
}

INSTANTIATE_TEST_SUITE_P(Table, OutageSignature,
    ::testing::Values(SignatureCase{"SocketException: Failed host lookup: 'hs'", "DNS không phân giải được tên miền"},
        SignatureCase{"Network is unreachable", "Không có đường ra mạng"},
        SignatureCase{"Connection refused; connection timed out", "Máy chủ từ chối kết nối"},
        SignatureCase{"Connection reset by peer", "Kết nối bị đặt lại"},
        SignatureCase{"Software caused connection abort", "Kết nối bị huỷ giữa chừng"},
        SignatureCase{"Connection closed before full header was received", "Kết nối bị đóng"},
        SignatureCase{"HandshakeException: Connection terminated during handshake", "TLS bị ngắt giữa chừng"},
        SignatureCase{"Broken pipe", "Kết nối bị đứt khi đang gửi"},
        SignatureCase{"TimeoutException after 0:00:30", "Máy chủ không phản hồi kịp"},
        SignatureCase{"Operation cancelled", "Yêu cầu bị huỷ"},
        SignatureCase{"RequestAbortedException", "Yêu cầu bị huỷ do quá hạn phản hồi"},
        SignatureCase{"The device is offline", "Thiết bị đang ngoại tuyến"},
        SignatureCase{"TypeError: Failed to fetch", "Trình duyệt không kết nối được máy chủ"},
        SignatureCase{"XMLHttpRequest error.", "Trình duyệt không kết nối được máy chủ"},
        SignatureCase{"HTTP 502", "Lỗi mạng không xác định"}));

struct DurationCase {
    std::chrono::milliseconds duration;
    const char* text;
};

class OutageDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(OutageDuration, FormatsWholeMinutesAndSeconds)
{
    EXPECT_EQ(zv::formatOutageDuration(GetParam().duration), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, OutageDuration,
    ::testing::Values(DurationCase{59900ms, "59 giây"}, DurationCase{60s, "1 phút"},
        DurationCase{125s, "2 phút 5 giây"}, DurationCase{3600s, "60 phút"}, DurationCase{0ms, "0 giây"}));

TEST_F(AppLogTest, ClearLeavesOneEntryAndDropsTheOutageSilently)
{
    AppLogService::info(u"before"_s, u"APP"_s);
    ASSERT_TRUE(AppLogService::reportNetworkFailure(u"Connection refused"_s, u"HTTP"_s));
    AppLogService::clear();

    QList<LogEntry> entries = AppLogService::logs();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front().level, LogLevel::info);
    EXPECT_EQ(entries.front().tag, u"SYSTEM"_s);
    EXPECT_EQ(entries.front().message, u"Logs cleared by user"_s);

    AppLogService::reportNetworkRecovered();
    EXPECT_EQ(AppLogService::logs().size(), 1);
    EXPECT_TRUE(AppLogService::reportNetworkFailure(u"Connection refused"_s, u"HTTP"_s));
}

TEST_F(AppLogTest, ExportStartsWithTheDiagnosticHeader)
{
    AppLogService::warn(u"slow sync"_s, {.details = u"GET /sync"_s});
    const QString expectedEntries = u"[09:07:03.123] [INFO] [SYSTEM] Logs cleared by user\n"
                                    "[09:07:03.123] [WARN] [APP] slow sync\nDetails: GET /sync\n"_s;
    EXPECT_EQ(AppLogService::exportLogsAsString(),
        u"=== VANU CHAT DIAGNOSTIC LOGS ===\n"
        "Generated at: 2024-03-05T09:07:03.123\n"
        "Total entries: 2\n"
        "=================================\n\n"_s
            + expectedEntries);

    now_ = localTime(9, 7, 3, 123, 456);
    EXPECT_TRUE(AppLogService::exportLogsAsString().contains(u"\nGenerated at: 2024-03-05T09:07:03.123456\n"_s));
}

TEST_F(AppLogTest, ExportDropsControlCharactersButKeepsLineBreaksAndTabs)
{
    AppLogService::info(u"a\u0007b\u001Bc\td\r\ne\u007F\u0000f"_s, u"APP"_s);
    const QString exported = AppLogService::exportLogsAsString();
    EXPECT_TRUE(exported.endsWith(u"[INFO] [APP] abc\td\r\nef\n"_s)) << exported.toStdString();
    // The entry itself keeps its text; only the export is cleaned.
    EXPECT_TRUE(written().front().message.contains(u'\u0007'));
}

} // namespace
