#include "platform/http/http_client.h"
#include "platform/http/http_error.h"

#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <QHash>

#include <gtest/gtest.h>

#include <ostream>

using namespace zv::platform::http;
using zv::test::FaultReply;
using zv::test::FaultServer;
using zv::test::runTask;

namespace {

HttpRequest redirectGetRequest(const QUrl& url)
{
    HttpRequest request;
    request.url = url;
    return request;
}

HttpErrorKind failureKind(HttpClient& client, HttpRequest request)
{
    try {
        runTask(client.send(std::move(request)));
    } catch (const HttpError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "the request did not fail";
    return HttpErrorKind::Network;
}

// A chain /r1 -> /r2 -> ... -> /rN -> /final on one server.
void addChain(FaultServer& server, int redirects)
{
    for (int i = 1; i <= redirects; ++i) {
        const QByteArray next = i == redirects ? "/final" : "/r" + QByteArray::number(i + 1);
        server.on("/r" + QByteArray::number(i), FaultReply::redirect(302, next));
    }
    server.on("/final", FaultReply::body(200, "arrived"));
}

struct ChainCase {
    int redirects;
    int limit;
    bool arrives;
};

void PrintTo(const ChainCase& c, std::ostream* out)
{
    *out << c.redirects << " redirects, limit " << c.limit;
}

class RedirectLimit : public ::testing::TestWithParam<ChainCase> {};

TEST_P(RedirectLimit, FollowsUpToTheLimitAndNoFurther)
{
    FaultServer server;
    addChain(server, GetParam().redirects);
    HttpClient client;
    HttpRequest request = redirectGetRequest(server.url(QStringLiteral("/r1")));
    request.redirectLimit = GetParam().limit;

    if (GetParam().arrives) {
        const HttpResponse response = runTask(client.send(std::move(request)));
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, QByteArray("arrived"));
        EXPECT_EQ(response.url, server.url(QStringLiteral("/final")));
    } else {
        EXPECT_EQ(failureKind(client, std::move(request)), HttpErrorKind::TooManyRedirects);
        EXPECT_EQ(server.requests().size(), GetParam().limit + 1) << "requests went out past the limit";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RedirectLimit,
                         ::testing::Values(ChainCase{5, kDefaultRedirectLimit, true},
                                           ChainCase{6, kDefaultRedirectLimit, false},
                                           ChainCase{2, 2, true}, ChainCase{3, 2, false},
                                           ChainCase{1, 0, false}));

TEST(Redirects, LoopEndsAtTheLimit)
{
    FaultServer server;
    server.on("/a", FaultReply::redirect(302, "/b"));
    server.on("/b", FaultReply::redirect(307, "/a"));
    HttpClient client;

    EXPECT_EQ(failureKind(client, redirectGetRequest(server.url(QStringLiteral("/a")))), HttpErrorKind::TooManyRedirects);
    EXPECT_EQ(server.requests().size(), kDefaultRedirectLimit + 1);
}

struct MethodCase {
    int status;
    const char* method;
    const char* methodAfter;
    bool keepsBody;
};

void PrintTo(const MethodCase& c, std::ostream* out)
{
    *out << c.method << " then " << c.status;
}

class RedirectMethod : public ::testing::TestWithParam<MethodCase> {};

TEST_P(RedirectMethod, KeepsOrDropsMethodAndBodyByStatus)
{
    FaultServer server;
    server.on("/from", FaultReply::redirect(GetParam().status, "/to"));
    server.on("/to", FaultReply::body(200, "done"));
    HttpClient client;
    HttpRequest request = redirectGetRequest(server.url(QStringLiteral("/from")));
    request.method = GetParam().method;
    request.headers.set("Content-Type", "application/json");
    request.body = R"({"k":"v"})";

    runTask(client.send(std::move(request)));

    ASSERT_EQ(server.requests().size(), 2);
    const auto& second = server.requests().at(1);
    EXPECT_EQ(second.method, QByteArray(GetParam().methodAfter));
    if (GetParam().keepsBody) {
        EXPECT_EQ(second.body, QByteArray(R"({"k":"v"})"));
        EXPECT_EQ(second.header("Content-Type"), QByteArray("application/json"));
    } else {
        EXPECT_TRUE(second.body.isEmpty());
        EXPECT_FALSE(second.hasHeader("Content-Type"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RedirectMethod,
                         ::testing::Values(MethodCase{303, "POST", "GET", false}, MethodCase{303, "PUT", "GET", false},
                                           MethodCase{302, "POST", "GET", false}, MethodCase{301, "POST", "GET", false},
                                           MethodCase{302, "PUT", "PUT", true}, MethodCase{307, "POST", "POST", true},
                                           MethodCase{308, "PUT", "PUT", true}));

TEST(Redirects, DropsAuthorizationWhenTheOriginChanges)
{
    FaultServer first;
    FaultServer second;  // another port on the same host is another origin
    first.on("/start", FaultReply::redirect(302, second.url(QStringLiteral("/elsewhere")).toEncoded()));
    second.on("/elsewhere", FaultReply::body(200, "here"));
    HttpClient client;
    HttpRequest request = redirectGetRequest(first.url(QStringLiteral("/start")));
    request.headers.set("Authorization", "Bearer secret-token");
    request.headers.set("X-Trace", "kept");

    const HttpResponse response = runTask(client.send(std::move(request)));

    EXPECT_EQ(response.body, QByteArray("here"));
    ASSERT_EQ(second.requests().size(), 1);
    EXPECT_FALSE(second.requests().first().hasHeader("Authorization"));
    EXPECT_EQ(second.requests().first().header("X-Trace"), QByteArray("kept"));
}

TEST(Redirects, KeepsAuthorizationWithinTheOrigin)
{
    FaultServer server;
    server.on("/start", FaultReply::redirect(302, "/same"));
    server.on("/same", FaultReply::body(200, "here"));
    HttpClient client;
    HttpRequest request = redirectGetRequest(server.url(QStringLiteral("/start")));
    request.headers.set("Authorization", "Bearer secret-token");

    runTask(client.send(std::move(request)));

    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().at(1).header("Authorization"), QByteArray("Bearer secret-token"));
}

// A transport that answers from a table, for redirects between schemes the fault server cannot serve (https).
class TableTransport final : public HttpTransport
{
public:
    void on(const QString& url, HttpResponse response) { answers_.insert(url, std::move(response)); }
    const QList<HttpRequest>& sent() const { return sent_; }

    std::unique_ptr<HttpExchange> start(const HttpRequest& request) override
    {
        sent_.append(request);
        HttpResponse answer = answers_.value(request.url.toString());
        if (answer.status == 0)
            answer.status = 404;
        return std::make_unique<Exchange>(std::move(answer));
    }

private:
    class Exchange final : public HttpExchange
    {
    public:
        explicit Exchange(HttpResponse response)
            : response_(std::move(response))
            , body_(makeMemoryBody(response_.body))
        {
        }
        QCoro::Task<HttpResponseHead> head() override { co_return response_; }
        QCoro::Task<std::optional<QByteArray>> next() override { return body_->next(); }
        void cancel() override { body_->cancel(); }

    private:
        HttpResponse response_;
        std::unique_ptr<HttpBody> body_;
    };

    QHash<QString, HttpResponse> answers_;
    QList<HttpRequest> sent_;
};

HttpResponse redirectTo(const char* location)
{
    HttpResponse response;
    response.status = 302;
    response.headers.set("Location", location);
    return response;
}

HttpResponse okBody(const char* body)
{
    HttpResponse response;
    response.status = 200;
    response.body = body;
    return response;
}

struct SchemeCase {
    const char* location;
    bool followed;
};

void PrintTo(const SchemeCase& c, std::ostream* out)
{
    *out << "to " << c.location;
}

class RedirectScheme : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(RedirectScheme, NeverDowngradesOrLeavesHttp)
{
    auto transport = std::make_shared<TableTransport>();
    transport->on(QStringLiteral("https://hs.example/start"), redirectTo(GetParam().location));
    transport->on(QString::fromLatin1(GetParam().location), okBody("target"));
    HttpClient client(transport);
    HttpRequest request = redirectGetRequest(QUrl(QStringLiteral("https://hs.example/start")));

    if (GetParam().followed) {
        EXPECT_EQ(runTask(client.send(std::move(request))).body, QByteArray("target"));
        EXPECT_EQ(transport->sent().size(), 2);
    } else {
        EXPECT_EQ(failureKind(client, std::move(request)), HttpErrorKind::RedirectRefused);
        EXPECT_EQ(transport->sent().size(), 1) << "the refused target was requested";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RedirectScheme,
                         ::testing::Values(SchemeCase{"https://other.example/next", true},
                                           SchemeCase{"http://hs.example/next", false},
                                           SchemeCase{"HTTP://hs.example/next", false},
                                           SchemeCase{"file:///etc/passwd", false},
                                           SchemeCase{"ftp://hs.example/next", false}));

TEST(Redirects, UpgradeFromHttpToHttpsIsFollowed)
{
    auto transport = std::make_shared<TableTransport>();
    transport->on(QStringLiteral("http://hs.example/start"), redirectTo("https://hs.example/start"));
    transport->on(QStringLiteral("https://hs.example/start"), okBody("secure"));
    HttpClient client(transport);

    const HttpResponse response = runTask(client.send(redirectGetRequest(QUrl(QStringLiteral("http://hs.example/start")))));

    EXPECT_EQ(response.body, QByteArray("secure"));
    EXPECT_EQ(response.url, QUrl(QStringLiteral("https://hs.example/start")));
}

TEST(Redirects, EveryHopCarriesTheCallContext)
{
    auto transport = std::make_shared<TableTransport>();
    transport->on(QStringLiteral("https://hs.example/a"), redirectTo("/b"));
    transport->on(QStringLiteral("https://hs.example/b"), okBody("b"));
    HttpClient client(transport);
    HttpRequest request = redirectGetRequest(QUrl(QStringLiteral("https://hs.example/a")));
    request.context = QStringLiteral("call-7");

    runTask(client.send(std::move(request)));

    ASSERT_EQ(transport->sent().size(), 2);
    for (const HttpRequest& hop : transport->sent())
        EXPECT_EQ(hop.context.toString(), QStringLiteral("call-7")) << hop.url.toString().toStdString();
}

} // namespace
