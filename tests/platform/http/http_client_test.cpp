#include "platform/http/http_client.h"
#include "platform/http/http_error.h"

#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include <chrono>

using namespace std::chrono_literals;
using namespace zv::platform::http;
using zv::test::FaultChunk;
using zv::test::FaultReply;
using zv::test::FaultServer;
using zv::test::runTask;

namespace {

HttpRequest getRequest(const QUrl& url, HttpTimeouts timeouts = {})
{
    HttpRequest request;
    request.url = url;
    request.timeouts = timeouts;
    return request;
}

HttpTimeouts stallLimit(std::chrono::milliseconds limit)
{
    HttpTimeouts timeouts;
    timeouts.bodyStall = limit;
    return timeouts;
}

// Runs the call and returns the HttpError it ends with; fails the test when it ends otherwise.
template <class T>
HttpError expectHttpError(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const HttpError& error) {
        return error;
    }
    ADD_FAILURE() << "the request did not fail";
    return HttpError(HttpErrorKind::Network, {}, {}, QStringLiteral("no failure"));
}

struct AbortCase {
    const char* name;
    FaultReply reply;
    HttpTimeouts timeouts;
    HttpErrorKind kind;
    std::chrono::milliseconds earliest;  // the abort must not come before its own limit
};

void PrintTo(const AbortCase& c, std::ostream* out)
{
    *out << c.name;
}

FaultReply stalledBody()
{
    FaultReply reply;
    reply.chunks = {{0ms, "first part"}};
    reply.contentLength = 1000;
    reply.keepOpen = true;
    return reply;
}

FaultReply lateHeaders()
{
    FaultReply reply = FaultReply::body(200, "late");
    reply.headerDelay = 5s;
    return reply;
}

FaultReply tricklingBody()
{
    FaultReply reply;
    for (int i = 0; i < 50; ++i)
        reply.chunks.append({100ms, "drop"});
    return reply;
}

class HttpClientAborts : public ::testing::TestWithParam<AbortCase> {};

TEST_P(HttpClientAborts, StopsAtTheLimitThatRanOut)
{
    FaultServer server;
    server.on("/slow", GetParam().reply);
    HttpClient client;

    QElapsedTimer clock;
    clock.start();
    const HttpError error = expectHttpError(client.send(getRequest(server.url(QStringLiteral("/slow")), GetParam().timeouts)));

    EXPECT_EQ(error.kind(), GetParam().kind) << error.what();
    EXPECT_GE(clock.elapsed(), GetParam().earliest.count() - 20);
    EXPECT_LT(clock.elapsed(), 2500) << "waited far past the limit";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpClientAborts,
    ::testing::Values(
        // The total limit is far away: only the stall limit can end this one.
        AbortCase{"StalledBody", stalledBody(), {.total = 10s, .headerWait = 10s, .bodyStall = 300ms},
                  HttpErrorKind::BodyStall, 300ms},
        AbortCase{"LateHeaders", lateHeaders(), {.total = 10s, .headerWait = 300ms, .bodyStall = 10s},
                  HttpErrorKind::HeaderTimeout, 300ms},
        // Chunks keep coming every 100 ms, so the stall limit never runs out; the total does.
        AbortCase{"TricklingBody", tricklingBody(), {.total = 700ms, .headerWait = 10s, .bodyStall = 400ms},
                  HttpErrorKind::TotalTimeout, 700ms}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpClient, StallMessageNamesTheLimitButNotTheQueryValues)
{
    FaultServer server;
    server.on("/media", stalledBody());
    HttpClient client;

    const HttpError error = expectHttpError(client.send(
        getRequest(server.url(QStringLiteral("/media?access_token=s3cr3t")), stallLimit(200ms))));

    EXPECT_EQ(error.code(), QStringLiteral("body-stall"));
    EXPECT_TRUE(error.message().startsWith(QStringLiteral("HTTP response stream stalled for 200ms"))) << error.what();
    EXPECT_FALSE(QByteArray(error.what()).contains("s3cr3t")) << error.what();
}

TEST(HttpClient, StreamedChunksArriveInOrderAsTheyAreSent)
{
    FaultServer server;
    FaultReply reply;
    reply.chunks = {{0ms, "one,"}, {400ms, "two,"}, {400ms, "three"}};
    server.on("/stream", reply);
    HttpClient client;

    auto read = [&]() -> QCoro::Task<QList<QByteArray>> {
        auto response = co_await client.sendStreamed(getRequest(server.url(QStringLiteral("/stream"))));
        QList<QByteArray> chunks;
        auto first = co_await response.body->next();
        chunks.append(first.value_or(QByteArray()));
        EXPECT_EQ(server.chunksWritten(), 1) << "the first chunk was held back until later ones were sent";
        while (auto chunk = co_await response.body->next())
            chunks.append(*chunk);
        co_return chunks;
    };
    const QList<QByteArray> chunks = runTask(read());

    EXPECT_EQ(chunks.join(), QByteArray("one,two,three"));
    EXPECT_EQ(chunks.first(), QByteArray("one,"));
}

TEST(HttpClient, LargeStreamedBodyArrivesWholeAndInOrder)
{
    QByteArray expected;
    FaultReply reply;
    for (int i = 0; i < 48; ++i) {
        const QByteArray piece(64 * 1024, char('a' + i % 26));
        expected += piece;
        reply.chunks.append({0ms, piece});
    }
    FaultServer server;
    server.on("/big", reply);
    HttpClient client;

    auto read = [&]() -> QCoro::Task<QByteArray> {
        auto response = co_await client.sendStreamed(getRequest(server.url(QStringLiteral("/big"))));
        QByteArray received;
        while (auto chunk = co_await response.body->next())
            received += *chunk;
        co_return received;
    };
    const QByteArray received = runTask(read());

    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
}

TEST(HttpClient, ReaderThatPausesIsNotTakenForAStall)
{
    FaultServer server;
    FaultReply reply;
    reply.chunks = {{0ms, "a"}, {50ms, "b"}};
    server.on("/pause", reply);
    HttpClient client;

    auto read = [&]() -> QCoro::Task<QByteArray> {
        auto response = co_await client.sendStreamed(getRequest(server.url(QStringLiteral("/pause")), stallLimit(200ms)));
        QByteArray received = (co_await response.body->next()).value_or(QByteArray());
        co_await QCoro::sleepFor(600ms);  // longer than the stall limit, but nobody is waiting for the server
        while (auto chunk = co_await response.body->next())
            received += *chunk;
        co_return received;
    };

    EXPECT_EQ(runTask(read()), QByteArray("ab"));
}

TEST(HttpClient, CancelledBodyFailsTheWaitingRead)
{
    FaultServer server;
    server.on("/endless", stalledBody());
    HttpClient client;

    auto read = [&]() -> QCoro::Task<void> {
        auto response = co_await client.sendStreamed(getRequest(server.url(QStringLiteral("/endless"))));
        co_await response.body->next();
        response.body->cancel();
        co_await response.body->next();
    };
    const HttpError error = expectHttpError(read());

    EXPECT_EQ(error.kind(), HttpErrorKind::Cancelled);
}

// The caller withdraws the request through its handle before any answer came: at once, or while the headers are
// late; either way the call ends then with a cancellation, not at its header limit.
class HttpClientCancellation : public ::testing::TestWithParam<std::chrono::milliseconds> {};

TEST_P(HttpClientCancellation, WithdrawsTheRequestWhileItWaitsForItsHeaders)
{
    FaultServer server;
    server.on("/late", lateHeaders());
    HttpClient client;
    HttpRequest request = getRequest(server.url(QStringLiteral("/late")), {.headerWait = 4s});
    request.cancellation = std::make_shared<HttpCancellation>();
    const std::shared_ptr<HttpCancellation> cancellation = request.cancellation;
    if (GetParam() == 0ms)
        cancellation->cancel();
    else
        QTimer::singleShot(GetParam(), [cancellation] { cancellation->cancel(); });

    QElapsedTimer clock;
    clock.start();
    const HttpError error = expectHttpError(client.sendStreamed(std::move(request)));

    EXPECT_EQ(error.kind(), HttpErrorKind::Cancelled) << error.what();
    EXPECT_LT(clock.elapsed(), 3000) << "ran on to the header limit";
}

INSTANTIATE_TEST_SUITE_P(BeforeAndWhileWaiting, HttpClientCancellation, ::testing::Values(0ms, 100ms));

TEST(HttpClient, CallOutlivesTheClientThatStartedIt)
{
    FaultServer server;
    FaultReply reply;
    for (int i = 0; i < 5; ++i)
        reply.chunks.append({60ms, "part"});
    server.on("/slow", reply);
    auto client = std::make_unique<HttpClient>();
    auto call = client->send(getRequest(server.url(QStringLiteral("/slow"))));
    QTest::qWait(150);  // the body is arriving
    client.reset();

    const HttpResponse response = runTask(std::move(call));

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, QByteArray("partpartpartpartpart"));
}

// Qt turns each of these statuses into a different reply error; every one is still the server's answer.
class HttpClientErrorStatus : public ::testing::TestWithParam<int> {};

TEST_P(HttpClientErrorStatus, IsAResponseNotAFailure)
{
    FaultServer server;
    server.on("/broken", FaultReply::body(GetParam(), R"({"errcode":"M_UNKNOWN"})", "application/json"));
    HttpClient client;

    const HttpResponse response = runTask(client.send(getRequest(server.url(QStringLiteral("/broken")))));

    EXPECT_EQ(response.status, GetParam());
    EXPECT_EQ(response.body, QByteArray(R"({"errcode":"M_UNKNOWN"})"));
    EXPECT_EQ(response.headers.value("content-type"), QByteArray("application/json"));
}

INSTANTIATE_TEST_SUITE_P(Table, HttpClientErrorStatus, ::testing::Values(400, 401, 403, 404, 405, 409, 410, 413, 429, 500, 502, 503));

struct BrokenReplyCase {
    const char* name;
    FaultReply reply;
};

FaultReply truncatedBody()
{
    FaultReply reply = FaultReply::body(200, "only part of it");
    reply.contentLength = 500;
    return reply;
}

FaultReply notHttp()
{
    FaultReply reply;
    reply.raw = "this is not an HTTP response\r\n\r\n";
    return reply;
}

void PrintTo(const BrokenReplyCase& c, std::ostream* out)
{
    *out << c.name;
}

class HttpClientBrokenReplies : public ::testing::TestWithParam<BrokenReplyCase> {};

TEST_P(HttpClientBrokenReplies, FailWithANetworkError)
{
    FaultServer server;
    server.on("/x", GetParam().reply);
    HttpClient client;

    const HttpError error = expectHttpError(client.send(getRequest(server.url(QStringLiteral("/x")))));

    EXPECT_EQ(error.kind(), HttpErrorKind::Network) << error.what();
}

INSTANTIATE_TEST_SUITE_P(Table, HttpClientBrokenReplies,
                         ::testing::Values(BrokenReplyCase{"TruncatedBody", truncatedBody()},
                                           BrokenReplyCase{"NotHttp", notHttp()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpClient, RefusedConnectionIsANetworkErrorWithoutTheToken)
{
    QTcpServer placeholder;
    ASSERT_TRUE(placeholder.listen(QHostAddress::LocalHost, 0));
    const quint16 port = placeholder.serverPort();
    placeholder.close();  // nothing listens on the port any more
    HttpClient client;

    const QUrl url(QStringLiteral("http://127.0.0.1:%1/_matrix/client/v3/sync?access_token=s3cr3t").arg(port));
    const HttpError error = expectHttpError(client.send(getRequest(url)));

    EXPECT_EQ(error.kind(), HttpErrorKind::Network);
    EXPECT_FALSE(error.message().contains(QStringLiteral("s3cr3t"))) << error.what();
    EXPECT_TRUE(error.message().contains(QStringLiteral("/_matrix/client/v3/sync"))) << error.what();
}

TEST(HttpClient, SendsMultipartFormData)
{
    FaultServer server;
    server.on("/upload", FaultReply::body(200, "stored"));
    HttpClient client;
    HttpRequest request = getRequest(server.url(QStringLiteral("/upload")));
    request.method = "POST";
    request.multipart = {{.name = "kind", .data = "avatar", .fileName = {}, .contentType = {}},
                         {.name = "file", .data = "PNGDATA", .fileName = QStringLiteral("a.png"), .contentType = "image/png"}};

    const HttpResponse response = runTask(client.send(std::move(request)));

    ASSERT_EQ(response.status, 200);
    ASSERT_EQ(server.requests().size(), 1);
    const auto& received = server.requests().first();
    EXPECT_TRUE(received.header("Content-Type").startsWith("multipart/form-data; boundary=")) << received.header("Content-Type").constData();
    EXPECT_TRUE(received.body.contains("name=\"kind\"\r\n\r\navatar\r\n"));
    EXPECT_TRUE(received.body.contains("name=\"file\"; filename=\"a.png\""));
    EXPECT_TRUE(received.body.contains("Content-Type: image/png"));
    EXPECT_TRUE(received.body.contains("\r\n\r\nPNGDATA\r\n"));
}

TEST(HttpClient, SendsMethodHeadersAndBody)
{
    FaultServer server;
    server.on("/echo", FaultReply::body(200, "ok"));
    HttpClient client;
    HttpRequest request = getRequest(server.url(QStringLiteral("/echo?x=1")));
    request.method = "PUT";
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Authorization", "Bearer token");
    request.body = R"({"a":1})";

    runTask(client.send(std::move(request)));

    ASSERT_EQ(server.requests().size(), 1);
    const auto& received = server.requests().first();
    EXPECT_EQ(received.method, QByteArray("PUT"));
    EXPECT_EQ(received.target, QByteArray("/echo?x=1"));
    EXPECT_EQ(received.header("Authorization"), QByteArray("Bearer token"));
    EXPECT_EQ(received.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(received.body, QByteArray(R"({"a":1})"));
}

} // namespace
