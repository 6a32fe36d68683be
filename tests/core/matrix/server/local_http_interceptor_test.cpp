#include "core/matrix/server/local_http_interceptor.h"

#include "core/services/app_log_service.h"
#include "platform/http/http_error.h"
#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <cctype>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using zv::AppLogService;
using zv::LocalHttpInterceptor;
using zv::LogEntry;
using zv::LogLevel;
using zv::test::FaultChunk;
using zv::test::FaultReply;
using zv::test::FaultServer;
using zv::test::runTask;
namespace http = zv::platform::http;

// A gtest parameter name made of the letters and digits of a text.
std::string interceptorCaseName(std::size_t index, const std::string& text)
{
    std::string name = std::to_string(index);
    for (char c : text)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

struct TimeoutCase {
    const char* method;
    const char* pathAndQuery;
    int seconds;
};

class RequestTimeoutTable : public ::testing::TestWithParam<TimeoutCase>
{
};

TEST_P(RequestTimeoutTable, ChoosesTheLimitByEndpoint)
{
    const QUrl url(u"https://hs.example"_s + QString::fromLatin1(GetParam().pathAndQuery));
    EXPECT_EQ(LocalHttpInterceptor::resolveRequestTimeout(url, GetParam().method),
        std::chrono::milliseconds(std::chrono::seconds(GetParam().seconds)))
        << GetParam().method << ' ' << GetParam().pathAndQuery;
}

INSTANTIATE_TEST_SUITE_P(Table, RequestTimeoutTable,
    ::testing::Values(
        // The first sync has no "since": long, whatever its server time-out.
        TimeoutCase{"GET", "/_matrix/client/v3/sync?timeout=30000", 180},
        TimeoutCase{"GET", "/_matrix/client/r0/sync", 180},
        // Long polls: the server's time-out plus 15 s, within 20-65 s.
        TimeoutCase{"GET", "/_matrix/client/v3/sync?since=x&timeout=0", 20},
        TimeoutCase{"GET", "/_matrix/client/v3/sync?since=x&timeout=30000", 45},
        TimeoutCase{"GET", "/_matrix/client/v3/sync?since=x&timeout=60000", 65},
        TimeoutCase{"GET", "/_matrix/client/v3/sync?since=x&timeout=120000", 65},
        TimeoutCase{"GET", "/_matrix/client/v3/sync?since=x&timeout=abc", 45},
        TimeoutCase{"GET", "/_matrix/client/v3/sync?since=x", 45},
        TimeoutCase{"GET", "/_matrix/media/v3/download/hs.example/abc", 90},
        TimeoutCase{"GET", "/_matrix/client/v1/media/thumbnail/hs.example/abc?width=64", 90},
        // Key backup: whole backup, one room, one session; only GETs are long.
        TimeoutCase{"GET", "/_matrix/client/v3/room_keys/keys?version=1", 120},
        TimeoutCase{"GET", "/_matrix/client/v3/room_keys/keys/?version=1", 120},
        TimeoutCase{"GET", "/_matrix/client/v3/room_keys/keys/!room:hs?version=1", 45},
        TimeoutCase{"GET", "/_matrix/client/v3/room_keys/keys/!room:hs/session?version=1", 18},
        TimeoutCase{"PUT", "/_matrix/client/v3/room_keys/keys?version=1", 18},
        // Fast paths.
        TimeoutCase{"PUT", "/_matrix/client/v3/rooms/!r:hs/typing/@u:hs", 8},
        TimeoutCase{"POST", "/_matrix/client/v3/rooms/!r:hs/read_markers", 8},
        TimeoutCase{"POST", "/_matrix/client/v3/rooms/!r:hs/receipt/m.read/$e", 8},
        TimeoutCase{"PUT", "/_matrix/client/v3/presence/@u:hs/status", 8},
        TimeoutCase{"GET", "/_matrix/client/v3/profile/@u:hs", 18},
        TimeoutCase{"POST", "/_matrix/client/v3/keys/upload", 18}),
    [](const auto& info) {
        return interceptorCaseName(info.index, std::string(info.param.method) + info.param.pathAndQuery);
    });

TEST(TransientNetworkFailure, RecognisesConnectionFailuresByTextAndKind)
{
    EXPECT_TRUE(LocalHttpInterceptor::isTransientNetworkFailure(u"SocketException: Connection refused"_s));
    EXPECT_TRUE(LocalHttpInterceptor::isTransientNetworkFailure(u"Failed host lookup: 'hs'"_s));
    EXPECT_TRUE(LocalHttpInterceptor::isTransientNetworkFailure(u"The operation TIMED OUT"_s));
    EXPECT_FALSE(LocalHttpInterceptor::isTransientNetworkFailure(u"FormatException: bad JSON"_s));

    // Qt words a failed name lookup "Host x not found": the kind of our error decides.
    const auto lookup = std::make_exception_ptr(http::HttpError(http::HttpErrorKind::Network, "GET",
        QUrl(u"https://nowhere.invalid/"_s), u"HTTP request failed: Host nowhere.invalid not found"_s));
    EXPECT_TRUE(LocalHttpInterceptor::isTransientNetworkFailure(lookup));
    const auto redirect = std::make_exception_ptr(http::HttpError(http::HttpErrorKind::RedirectRefused, "GET",
        QUrl(u"https://hs/"_s), u"Redirect from https to http refused"_s));
    EXPECT_FALSE(LocalHttpInterceptor::isTransientNetworkFailure(redirect));
}

TEST(ExpectedDiscoveryProbe, IsTheWellKnownDocument)
{
    EXPECT_TRUE(LocalHttpInterceptor::isExpectedDiscoveryProbe(QUrl(u"https://hs/.well-known/matrix/client"_s)));
    EXPECT_FALSE(LocalHttpInterceptor::isExpectedDiscoveryProbe(QUrl(u"https://hs/_matrix/client/versions"_s)));
}

// How a request ended: the failure, if any (QCoro cannot carry an exception_ptr as the value).
struct Outcome {
    std::exception_ptr failure;

    explicit operator bool() const { return static_cast<bool>(failure); }
    operator std::exception_ptr() const { return failure; }
};

// A client with the session's request layer, the log cleared before each test.
class RequestLayerTest : public ::testing::Test
{
protected:
    void SetUp() override { AppLogService::clear(); }
    void TearDown() override { AppLogService::clear(); }

    http::HttpRequest request(const QByteArray& method, const QString& pathAndQuery) const
    {
        http::HttpRequest request;
        request.method = method;
        request.url = server_.url(pathAndQuery);
        return request;
    }

    // Sends and reads the whole body; the failure is returned instead of thrown.
    QCoro::Task<Outcome> sendCatching(http::HttpRequest request)
    {
        try {
            co_await client_->send(std::move(request));
        } catch (...) {
            co_return Outcome{std::current_exception()};
        }
        co_return Outcome{};
    }

    static QList<LogEntry> written() { return AppLogService::logs().mid(1); }

    static QList<LogEntry> withMessage(const QString& fragment)
    {
        QList<LogEntry> found;
        for (const LogEntry& entry : written()) {
            if (entry.message.contains(fragment))
                found.append(entry);
        }
        return found;
    }

    FaultServer server_;
    std::shared_ptr<LocalHttpInterceptor> layer_ = std::make_shared<LocalHttpInterceptor>();
    std::shared_ptr<http::HttpClient> client_ = LocalHttpInterceptor::makeClient(layer_);
};

std::string failureText(std::exception_ptr failure)
{
    if (!failure)
        return "(no failure)";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

http::HttpErrorKind kindOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const http::HttpError& error) {
        return error.kind();
    }
    throw std::logic_error("not an HttpError");
}

// One run of about 9 s: an 8 s endpoint whose headers are late, an 8 s endpoint whose body stalls, and an
// 18 s endpoint as slow as the first, which still succeeds.
TEST_F(RequestLayerTest, AbortsLateHeadersAndStalledBodiesAtTheEndpointLimit)
{
    FaultReply lateHeaders = FaultReply::body(200, "{}", "application/json");
    lateHeaders.headerDelay = 9s;
    server_.on("/_matrix/client/v3/rooms/r1/typing/u1", lateHeaders);
    server_.on("/_matrix/client/v3/profile/u1", lateHeaders);
    FaultReply stalled;
    stalled.contentLength = 4;
    stalled.chunks = {FaultChunk{0ms, "{}"}, FaultChunk{9s, "  "}};
    server_.on("/_matrix/client/v3/rooms/r1/read_markers", stalled);

    QElapsedTimer clock;
    clock.start();
    auto typing = sendCatching(request("PUT", u"/_matrix/client/v3/rooms/r1/typing/u1"_s));
    auto markers = sendCatching(request("POST", u"/_matrix/client/v3/rooms/r1/read_markers"_s));
    auto profile = sendCatching(request("GET", u"/_matrix/client/v3/profile/u1"_s));

    const std::exception_ptr typingFailure = runTask(std::move(typing), 15s);
    const qint64 typingElapsed = clock.elapsed();
    const std::exception_ptr markersFailure = runTask(std::move(markers), 15s);
    const std::exception_ptr profileFailure = runTask(std::move(profile), 15s);

    ASSERT_TRUE(typingFailure);
    EXPECT_EQ(kindOf(typingFailure), http::HttpErrorKind::HeaderTimeout);
    EXPECT_GE(typingElapsed, 7900);
    EXPECT_LT(typingElapsed, 9000);
    ASSERT_TRUE(markersFailure);
    EXPECT_EQ(kindOf(markersFailure), http::HttpErrorKind::BodyStall);
    EXPECT_FALSE(profileFailure);

    // A time-out is an outage of the server: logged once with its cause, not as a plain error per request.
    EXPECT_EQ(withMessage(u"Mất kết nối máy chủ: Máy chủ không phản hồi kịp"_s).size(), 1);
}

TEST_F(RequestLayerTest, LogsAServerErrorWithStatusTimeAndAddress)
{
    server_.on("/_matrix/client/v3/joined_rooms", FaultReply::body(502, "bad gateway"));
    const auto response = runTask(client_->send(request("GET", u"/_matrix/client/v3/joined_rooms?x=1"_s)));
    EXPECT_EQ(response.status, 502);

    const QList<LogEntry> lines = withMessage(u"HTTP 502 ("_s);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].level, LogLevel::error);
    EXPECT_EQ(lines[0].tag, u"HTTP"_s);
    EXPECT_TRUE(lines[0].message.endsWith(u"ms): GET 127.0.0.1/_matrix/client/v3/joined_rooms"_s))
        << lines[0].message.toStdString();
}

// The outage log: the first failure opens an episode with one line, repeats are only counted, and the next
// answer of the server (any status) closes it with the number of attempts.
TEST_F(RequestLayerTest, LogsOneLinePerOutageEpisode)
{
    QTcpServer closedPort;
    ASSERT_TRUE(closedPort.listen(QHostAddress::LocalHost));
    const quint16 port = closedPort.serverPort();
    closedPort.close();
    http::HttpRequest refused;
    refused.url = QUrl(u"http://127.0.0.1:%1/_matrix/client/v3/joined_rooms"_s.arg(port));

    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_TRUE(runTask(sendCatching(refused)));
    server_.on("/_matrix/client/v3/joined_rooms", FaultReply::body(503, "down"));
    runTask(client_->send(request("GET", u"/_matrix/client/v3/joined_rooms"_s)));

    const QList<LogEntry> opened = withMessage(u"Mất kết nối máy chủ"_s);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].message, u"Mất kết nối máy chủ: Máy chủ từ chối kết nối"_s);
    EXPECT_TRUE(opened[0].details.value_or(QString()).contains(u"GET 127.0.0.1/_matrix/client/v3/joined_rooms"_s));
    const QList<LogEntry> closed = withMessage(u"Đã kết nối lại máy chủ"_s);
    ASSERT_EQ(closed.size(), 1);
    EXPECT_TRUE(closed[0].message.endsWith(u"(3 lần thử)"_s)) << closed[0].message.toStdString();
    EXPECT_TRUE(withMessage(u"Lỗi gửi HTTP"_s).isEmpty());
}

TEST_F(RequestLayerTest, NotesAMissingWellKnownDocumentAsInformationAndStillFails)
{
    FaultReply broken;
    broken.raw = "not http at all";
    server_.on("/.well-known/matrix/client", broken);
    EXPECT_TRUE(runTask(sendCatching(request("GET", u"/.well-known/matrix/client"_s))));

    const QList<LogEntry> lines = withMessage(u"Không có .well-known trên 127.0.0.1"_s);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].level, LogLevel::info);
    EXPECT_EQ(lines[0].tag, u"HTTP"_s);
}

TEST_F(RequestLayerTest, LogsOtherSendFailuresWithTheRedactedAddress)
{
    http::HttpRequest login = request("GET", u"/_matrix/client/v3/login?access_token=s3cr3t-token"_s);
    // A redirect loop is no network outage: it is logged as a failed request.
    server_.on("/_matrix/client/v3/login", FaultReply::redirect(302, "/_matrix/client/v3/login?access_token=s3cr3t-token"));
    const std::exception_ptr failure = runTask(sendCatching(login));
    ASSERT_TRUE(failure);
    EXPECT_EQ(kindOf(failure), http::HttpErrorKind::TooManyRedirects);

    const QList<LogEntry> lines = withMessage(u"Lỗi gửi HTTP: GET http://127.0.0.1"_s);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].level, LogLevel::error);
    for (const LogEntry& entry : AppLogService::logs())
        EXPECT_FALSE(entry.toString().contains(u"s3cr3t-token"_s)) << entry.toString().toStdString();
}

TEST_F(RequestLayerTest, NeverChangesTheSchemeOfTheRequest)
{
    // https to a local development host stays https: the request fails (nothing speaks TLS there) instead
    // of going out in the clear.
    server_.on("/_matrix/client/versions", FaultReply::body(503, "plain http"));
    http::HttpRequest secure;
    secure.url = QUrl(u"https://127.0.0.1:%1/_matrix/client/versions"_s.arg(server_.url().port()));
    secure.timeouts.headerWait = 2s;  // the caller's shorter limit wins over the endpoint's
    EXPECT_TRUE(runTask(sendCatching(secure)));
    for (const auto& received : server_.requests())
        EXPECT_NE(received.target, "/_matrix/client/versions") << "the request was rewritten to plain http";
    EXPECT_TRUE(withMessage(u"Hạ cấp giao thức"_s).isEmpty());
}

TEST_F(RequestLayerTest, RefusesRoomAndSessionBackupDownloadsOnceTheOwnerIsGone)
{
    bool current = true;
    zv::LocalHttpInterceptorOptions options;
    options.isCurrentSession = [&current] { return current; };
    layer_ = std::make_shared<LocalHttpInterceptor>(options);
    client_ = LocalHttpInterceptor::makeClient(layer_);

    current = false;
    const std::exception_ptr room = runTask(sendCatching(request("GET", u"/_matrix/client/v3/room_keys/keys/r1?version=1"_s)));
    EXPECT_EQ(failureText(room), "Backup request owner is no longer active");
    EXPECT_EQ(withMessage(u"Backup GET kind=room send_failed"_s).size(), 1);

    // After close, even a current session's downloads are refused; other requests still go out.
    current = true;
    layer_->close();
    EXPECT_TRUE(runTask(sendCatching(request("GET", u"/_matrix/client/v3/room_keys/keys/r1/s1?version=1"_s))));
    server_.on("/_matrix/client/v3/room_keys/version", FaultReply::body(500, "x"));
    EXPECT_FALSE(runTask(sendCatching(request("GET", u"/_matrix/client/v3/room_keys/version"_s))));
    EXPECT_EQ(server_.requests().size(), 1);
}

} // namespace
