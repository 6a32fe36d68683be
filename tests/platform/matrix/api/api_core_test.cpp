// The request core: path encoding, URLs, error parsing of whatever a server sends, network failures, the
// bounded 429 retry and the token's handling.
#include "platform/http/http_interceptor.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"

#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <QDateTime>
#include <QLocale>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using matrix::Api;
using matrix::MatrixException;
using matrix::NetworkError;
using matrix::RequestOptions;
using zv::test::FaultReply;
using zv::test::FaultServer;
using zv::test::runTask;

namespace {

namespace http = zv::platform::http;

struct SegmentCase {
    const char* segment;
    const char* encoded;
};

void PrintTo(const SegmentCase& c, std::ostream* os)
{
    *os << '"' << c.segment << '"';
}

class PathEncoding : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(PathEncoding, EncodesEachSegmentSoItStaysOneSegment)
{
    const QString segment = QString::fromUtf8(GetParam().segment);
    EXPECT_EQ(Api::path({u"rooms"_s, segment, u"state"_s}),
        u"/rooms/"_s + QString::fromLatin1(GetParam().encoded) + u"/state"_s);
}

INSTANTIATE_TEST_SUITE_P(Table, PathEncoding, ::testing::Values(
    SegmentCase{"!room:example.org", "%21room%3Aexample.org"},
    SegmentCase{"@alice:example.org", "%40alice%3Aexample.org"},
    SegmentCase{"#alias:example.org", "%23alias%3Aexample.org"},
    SegmentCase{"$event/with/slashes", "%24event%2Fwith%2Fslashes"},
    SegmentCase{"a?b=c&d", "a%3Fb%3Dc%26d"},
    SegmentCase{"50% off", "50%25%20off"},
    SegmentCase{"plus+sign", "plus%2Bsign"},
    SegmentCase{"tiếng Việt", "ti%E1%BA%BFng%20Vi%E1%BB%87t"},
    SegmentCase{"...", "..."},
    SegmentCase{"m.room.name", "m.room.name"},
    SegmentCase{"", ""}));

TEST(ApiPath, RefusesDotSegmentsThatUrlHandlingWouldResolve)
{
    EXPECT_THROW(Api::path({u"rooms"_s, u".."_s}), std::invalid_argument);
    EXPECT_THROW(Api::path({u"."_s}), std::invalid_argument);
}

TEST(ApiPath, ClientPathCarriesTheVersion)
{
    EXPECT_EQ(Api::clientPath({u"rooms"_s, u"!r:hs"_s, u"joined_members"_s}),
        u"/_matrix/client/v3/rooms/%21r%3Ahs/joined_members"_s);
    EXPECT_EQ(Api::clientPath({u"media"_s, u"config"_s}, u"v1"_s), u"/_matrix/client/v1/media/config"_s);
}

TEST(ApiUrl, KeepsEncodedPathAndEncodesTheQuery)
{
    Api api(nullptr, QUrl(u"https://hs.example:8448/base/"_s));
    const QUrl url = api.url(Api::clientPath({u"rooms"_s, u"!a/b:hs"_s, u"messages"_s}),
        {{u"from"_s, u"t1+2&x=y"_s}, {u"filter"_s, u"{\"types\":[\"m.room.message\"]}"_s}});

    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
        u"https://hs.example:8448/base/_matrix/client/v3/rooms/%21a%2Fb%3Ahs/messages"
        u"?from=t1%2B2%26x%3Dy&filter=%7B%22types%22%3A%5B%22m.room.message%22%5D%7D"_s);
}

// A server whose every path answers with `reply`.
struct FaultFixture : ::testing::Test {
    FaultServer server;
    Api api{std::make_shared<http::HttpClient>(), server.url(u"/"_s), u"secret-token"_s};

    template <class T>
    MatrixException expectMatrixError(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const MatrixException& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "the call failed otherwise: " << other.what();
            return MatrixException(0, {}, {});
        }
        ADD_FAILURE() << "the call did not throw MatrixException";
        return MatrixException(0, {}, {});
    }
};

struct ErrorBodyCase {
    const char* name;
    int status;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    const char* errcode;
    const char* error;
    std::optional<qint64> retryAfterMs;
};

void PrintTo(const ErrorBodyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ErrorParsing : public FaultFixture, public ::testing::WithParamInterface<ErrorBodyCase> {};

TEST_P(ErrorParsing, ReadsWhatItCanAndNeverCrashes)
{
    const auto& param = GetParam();
    FaultReply reply = FaultReply::body(param.status, param.body, "application/json");
    reply.headers.append(param.headers);
    server.on("/_matrix/client/v3/thing", reply);

    const MatrixException error = expectMatrixError(api.request("GET", Api::clientPath({u"thing"_s})));

    EXPECT_EQ(error.status(), param.status);
    EXPECT_EQ(error.errcode(), QString::fromUtf8(param.errcode));
    EXPECT_EQ(error.error(), QString::fromUtf8(param.error));
    EXPECT_EQ(error.retryAfterMs(), param.retryAfterMs);
    EXPECT_FALSE(QByteArray(error.what()).contains("secret-token"));
}

INSTANTIATE_TEST_SUITE_P(Table, ErrorParsing, ::testing::Values(
    ErrorBodyCase{"standard", 403, R"({"errcode":"M_FORBIDDEN","error":"No"})", {}, "M_FORBIDDEN", "No", {}},
    ErrorBodyCase{"html_gateway_page", 502, "<html><body>Bad gateway</body></html>", {}, "", "", {}},
    ErrorBodyCase{"truncated", 500, R"({"errcode":"M_UNKNOWN","err)", {}, "", "", {}},
    ErrorBodyCase{"empty", 503, "", {}, "", "", {}},
    ErrorBodyCase{"wrong_types", 422, R"({"errcode":42,"error":["x"],"retry_after_ms":"soon"})", {}, "", "", {}},
    ErrorBodyCase{"array_body", 409, R"(["M_FORBIDDEN"])", {}, "", "", {}},
    ErrorBodyCase{"huge_retry", 429, R"({"errcode":"M_LIMIT_EXCEEDED","retry_after_ms":99999999999999999999999})",
        {}, "M_LIMIT_EXCEEDED", "", {}},
    ErrorBodyCase{"negative_retry", 429, R"({"errcode":"M_LIMIT_EXCEEDED","retry_after_ms":-5})", {},
        "M_LIMIT_EXCEEDED", "", {}},
    ErrorBodyCase{"retry_in_body", 429, R"({"errcode":"M_LIMIT_EXCEEDED","retry_after_ms":2500})", {},
        "M_LIMIT_EXCEEDED", "", 2500},
    ErrorBodyCase{"retry_in_header", 429, R"({"errcode":"M_LIMIT_EXCEEDED"})", {{"Retry-After", "7"}},
        "M_LIMIT_EXCEEDED", "", 7000},
    ErrorBodyCase{"body_wins_over_header", 429, R"({"errcode":"M_LIMIT_EXCEEDED","retry_after_ms":300})",
        {{"Retry-After", "7"}}, "M_LIMIT_EXCEEDED", "", 300},
    ErrorBodyCase{"bad_header", 429, "", {{"Retry-After", "later"}}, "", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MatrixExceptionKinds, TypedChecksFollowStatusAndErrcode)
{
    EXPECT_TRUE(MatrixException(413, u"M_TOO_LARGE"_s, {}).isTooLarge());
    EXPECT_TRUE(MatrixException(400, u"M_TOO_LARGE"_s, {}).isTooLarge());
    EXPECT_TRUE(MatrixException(415, {}, {}).isUnsupportedType());
    EXPECT_FALSE(MatrixException(400, u"M_BAD_JSON"_s, {}).isUnsupportedType());
    EXPECT_TRUE(MatrixException(429, {}, {}).isRateLimited());
    EXPECT_TRUE(MatrixException(400, u"M_LIMIT_EXCEEDED"_s, {}).isRateLimited());
    EXPECT_FALSE(MatrixException(401, u"M_UNKNOWN_TOKEN"_s, {}, {}, {{"soft_logout", true}}).isUiaRequired());
    EXPECT_TRUE(MatrixException(401, {}, {}, {}, {{"flows", nlohmann::json::array()}, {"session", "s"}}).isUiaRequired());
}

// Matrix answers many refusals with 400 (M_BAD_JSON, M_USER_IN_USE, M_ROOM_IN_USE ...): the server answered,
// so this is a MatrixException, never a network failure.
TEST_F(FaultFixture, BadRequestIsAServerAnswer)
{
    server.on("/_matrix/client/v3/createRoom",
        FaultReply::body(400, R"({"errcode":"M_ROOM_IN_USE","error":"Room alias already taken"})", "application/json"));

    const MatrixException error = expectMatrixError(
        api.request("POST", Api::clientPath({u"createRoom"_s}), {}, nlohmann::json::object()));

    EXPECT_EQ(error.status(), 400);
    EXPECT_TRUE(error.is("M_ROOM_IN_USE"));
}

TEST_F(FaultFixture, UiaBodyOfA401IsKeptWhole)
{
    server.on("/_matrix/client/v3/delete_devices",
        FaultReply::body(401, R"({"session":"abc","flows":[{"stages":["m.login.password"]}],"params":{}})",
            "application/json"));

    const MatrixException error = expectMatrixError(
        api.request("POST", Api::clientPath({u"delete_devices"_s}), {}, nlohmann::json::object()));

    EXPECT_TRUE(error.isUiaRequired());
    EXPECT_EQ(error.body().value("session", ""), "abc");
}

TEST_F(FaultFixture, SuccessWithABodyThatIsNotJsonIsAMalformedResponse)
{
    server.on("/_matrix/client/v3/account/whoami", FaultReply::body(200, R"({"user_id":"@a:b)", "application/json"));

    const MatrixException error = expectMatrixError(api.request("GET", Api::clientPath({u"account"_s, u"whoami"_s})));

    EXPECT_TRUE(error.isMalformedResponse());
    EXPECT_EQ(error.status(), 200);
}

TEST_F(FaultFixture, EmptySuccessBodyIsAnEmptyObject)
{
    server.on("/_matrix/client/v3/logout", FaultReply::body(200, ""));

    const nlohmann::json answer = runTask(api.request("POST", Api::clientPath({u"logout"_s}), {}, nlohmann::json::object()));

    EXPECT_EQ(answer, nlohmann::json::object());
}

TEST_F(FaultFixture, TokenGoesOnlyWithAuthenticatedCalls)
{
    server.on("/_matrix/client/v3/a", FaultReply::body(200, "{}"));
    server.on("/_matrix/client/v3/b", FaultReply::body(200, "{}"));
    RequestOptions anonymous;
    anonymous.authenticated = false;

    runTask(api.request("GET", Api::clientPath({u"a"_s})));
    runTask(api.request("GET", Api::clientPath({u"b"_s}), {}, std::nullopt, anonymous));

    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer secret-token");
    EXPECT_FALSE(server.requests()[1].hasHeader("Authorization"));
}

TEST_F(FaultFixture, SendsJsonBodyAndQuery)
{
    server.on("/_matrix/client/v3/search", FaultReply::body(200, "{}"));

    runTask(api.request("POST", Api::clientPath({u"search"_s}), {{u"next_batch"_s, u"a&b"_s}},
        nlohmann::json{{"term", "xin chào"}}));

    ASSERT_EQ(server.requests().size(), 1);
    const auto& sent = server.requests()[0];
    EXPECT_EQ(sent.target, "/_matrix/client/v3/search?next_batch=a%26b");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(nlohmann::json::parse(sent.body.toStdString()), (nlohmann::json{{"term", "xin chào"}}));
}

TEST_F(FaultFixture, RawSendHandsBackErrorsWithoutThrowing)
{
    server.on("/_matrix/client/v3/x", FaultReply::body(404, R"({"errcode":"M_NOT_FOUND"})"));
    matrix::ApiRequest request;
    request.path = Api::clientPath({u"x"_s});

    const matrix::RawResponse response = runTask(api.send(request));

    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.json()->value("errcode", ""), "M_NOT_FOUND");
}

TEST_F(FaultFixture, RateLimitIsRetriedAfterTheServersDelayUpToTheBound)
{
    server.on("/_matrix/client/v3/busy",
        FaultReply::body(429, R"({"errcode":"M_LIMIT_EXCEEDED","retry_after_ms":20})", "application/json"));
    RequestOptions options;
    options.rateLimitRetries = 2;

    const MatrixException error =
        expectMatrixError(api.request("GET", Api::clientPath({u"busy"_s}), {}, std::nullopt, options));

    EXPECT_TRUE(error.isRateLimited());
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(FaultFixture, RateLimitIsNotRetriedUnlessAskedOrWhenTheDelayIsTooLong)
{
    server.on("/_matrix/client/v3/busy",
        FaultReply::body(429, R"({"errcode":"M_LIMIT_EXCEEDED","retry_after_ms":60000})", "application/json"));
    RequestOptions patient;
    patient.rateLimitRetries = 3;
    patient.maxRetryDelay = 1s;

    expectMatrixError(api.request("GET", Api::clientPath({u"busy"_s})));
    const MatrixException error =
        expectMatrixError(api.request("GET", Api::clientPath({u"busy"_s}), {}, std::nullopt, patient));

    EXPECT_EQ(error.retryAfterMs(), 60000);
    EXPECT_EQ(server.requests().size(), 2);
}

// Answers the first request with a made-up rate limit, as a guard in front of the network may, then lets
// requests through; records the context each request carried.
class SyntheticLimit : public http::HttpInterceptor
{
public:
    QCoro::Task<http::HttpDecision> beforeSend(http::HttpRequest& request) override
    {
        contexts.append(request.context);
        if (answered++ > 0)
            co_return http::HttpDecision::proceed();
        http::HttpResponse limited;
        limited.status = 429;
        limited.body = R"({"errcode":"M_LIMIT_EXCEEDED","retry_after_ms":10})";
        co_return http::HttpDecision::answer(limited);
    }

    int answered = 0;
    QVariantList contexts;
};

TEST_F(FaultFixture, SyntheticRateLimitCountsAsTheServersAndEveryRetryCarriesTheContext)
{
    server.on("/_matrix/client/v3/ok", FaultReply::body(200, R"({"fine":true})"));
    auto guard = std::make_shared<SyntheticLimit>();
    api.http()->addInterceptor(guard);
    RequestOptions once;
    once.context = u"call-7"_s;

    const MatrixException error =
        expectMatrixError(api.request("GET", Api::clientPath({u"ok"_s}), {}, std::nullopt, once));
    guard->answered = 0;
    once.rateLimitRetries = 1;
    const nlohmann::json answer = runTask(api.request("GET", Api::clientPath({u"ok"_s}), {}, std::nullopt, once));

    EXPECT_TRUE(error.isRateLimited());
    EXPECT_EQ(error.retryAfterMs(), 10);
    EXPECT_EQ(answer.value("fine", false), true);
    EXPECT_EQ(guard->contexts, (QVariantList{u"call-7"_s, u"call-7"_s, u"call-7"_s}));
}

TEST_F(FaultFixture, LateHeadersAreANetworkTimeoutNotAServerError)
{
    FaultReply late = FaultReply::body(200, "{}");
    late.headerDelay = 2s;
    server.on("/_matrix/client/v3/slow", late);
    RequestOptions options;
    options.headerTimeout = 100ms;

    try {
        runTask(api.request("GET", Api::clientPath({u"slow"_s}), {}, std::nullopt, options));
        ADD_FAILURE() << "the call did not time out";
    } catch (const NetworkError& error) {
        EXPECT_TRUE(error.isTimeout());
        EXPECT_EQ(error.kind(), http::HttpErrorKind::HeaderTimeout);
    }
}

TEST_F(FaultFixture, BodyCutShortIsANetworkError)
{
    FaultReply cut = FaultReply::body(200, R"({"a":)");
    cut.contentLength = 100;
    server.on("/_matrix/client/v3/cut", cut);

    EXPECT_THROW(runTask(api.request("GET", Api::clientPath({u"cut"_s}))), NetworkError);
}

TEST(ApiNetwork, RefusedConnectionIsANetworkError)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    Api api(nullptr, QUrl(u"http://127.0.0.1:"_s + QString::number(port)), u"secret-token"_s);

    try {
        runTask(api.request("GET", Api::clientPath({u"versions"_s})));
        ADD_FAILURE() << "the call did not fail";
    } catch (const NetworkError& error) {
        EXPECT_EQ(error.kind(), http::HttpErrorKind::Network);
        EXPECT_FALSE(error.message().contains(u"secret-token"_s));
    }
}

TEST(RetryAfter, ReadsSecondsAndHttpDates)
{
    EXPECT_EQ(matrix::parseRetryAfter("120"), 120000);
    EXPECT_EQ(matrix::parseRetryAfter(" 0 "), 0);
    EXPECT_EQ(matrix::parseRetryAfter("-3"), std::nullopt);
    EXPECT_EQ(matrix::parseRetryAfter("Wed, 21 Oct 2015 07:28:00 GMT"), std::nullopt);  // in the past
    const QDateTime soon = QDateTime::currentDateTimeUtc().addSecs(60);
    const QByteArray date = QLocale::c().toString(soon, u"ddd, dd MMM yyyy HH:mm:ss"_s).toLatin1() + " GMT";
    const auto delay = matrix::parseRetryAfter(date);
    ASSERT_TRUE(delay.has_value());
    EXPECT_GT(*delay, 50000);
    EXPECT_LE(*delay, 60000);
}

} // namespace
