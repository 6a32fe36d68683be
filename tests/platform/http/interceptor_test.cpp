#include "platform/http/http_client.h"
#include "platform/http/http_error.h"
#include "platform/http/http_interceptor.h"

#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <QStringList>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace zv::platform::http;
using zv::test::FaultReply;
using zv::test::FaultServer;
using zv::test::runTask;

namespace {

HttpRequest plainGetRequest(const QUrl& url)
{
    HttpRequest request;
    request.url = url;
    return request;
}

// An interceptor that writes what it hears into a shared log and does what the test tells it.
class ScriptedInterceptor final : public HttpInterceptor
{
public:
    ScriptedInterceptor(QString name, QStringList& log)
        : name_(std::move(name))
        , log_(log)
    {
    }

    std::function<HttpDecision(HttpRequest&)> decide = [](HttpRequest&) { return HttpDecision::proceed(); };
    std::function<QCoro::Task<void>(HttpStreamedResponse&)> onHeaders;
    QList<QVariant> contextsSeen;

    QCoro::Task<HttpDecision> beforeSend(HttpRequest& request) override
    {
        log_.append(name_ + QStringLiteral(".before"));
        contextsSeen.append(request.context);
        co_return decide(request);
    }

    QCoro::Task<void> afterHeaders(const HttpRequest& request, HttpStreamedResponse& response) override
    {
        log_.append(name_ + QStringLiteral(".after ") + QString::number(response.status));
        contextsSeen.append(request.context);
        if (onHeaders)
            co_await onHeaders(response);
    }

    void onFailure(const HttpRequest& request, std::exception_ptr failure) override
    {
        QString what = QStringLiteral("other");
        try {
            std::rethrow_exception(failure);
        } catch (const HttpError& error) {
            what = error.code();
        } catch (const std::exception& error) {
            what = QString::fromUtf8(error.what());
        }
        log_.append(name_ + QStringLiteral(".failure ") + what);
        contextsSeen.append(request.context);
    }

private:
    QString name_;
    QStringList& log_;
};

class Interceptors : public ::testing::Test
{
protected:
    Interceptors()
    {
        client.addInterceptor(outer);
        client.addInterceptor(inner);
        server.on("/hello", FaultReply::body(200, "hello from the server"));
    }

    QStringList log;
    std::shared_ptr<ScriptedInterceptor> outer = std::make_shared<ScriptedInterceptor>(QStringLiteral("outer"), log);
    std::shared_ptr<ScriptedInterceptor> inner = std::make_shared<ScriptedInterceptor>(QStringLiteral("inner"), log);
    FaultServer server;
    HttpClient client;
};

TEST_F(Interceptors, RunBeforeSendInOrderAndAfterHeadersInReverse)
{
    const HttpResponse response = runTask(client.send(plainGetRequest(server.url(QStringLiteral("/hello")))));

    EXPECT_EQ(response.body, QByteArray("hello from the server"));
    EXPECT_EQ(log, QStringList({"outer.before", "inner.before", "inner.after 200", "outer.after 200"}));
}

TEST_F(Interceptors, RefusalNeverReachesTheNetwork)
{
    inner->decide = [](HttpRequest&) { return HttpDecision::refuse(QStringLiteral("cooling down")); };

    try {
        runTask(client.send(plainGetRequest(server.url(QStringLiteral("/hello")))));
        FAIL() << "the refused request succeeded";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpErrorKind::RefusedByInterceptor);
        EXPECT_TRUE(error.message().contains(QStringLiteral("cooling down"))) << error.what();
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(log, QStringList({"outer.before", "inner.before", "outer.failure refused-by-interceptor"}));
}

TEST_F(Interceptors, OwnExceptionOfAHookReachesTheCallerUnchanged)
{
    inner->decide = [](HttpRequest&) -> HttpDecision { throw std::domain_error("guard says no"); };

    EXPECT_THROW(runTask(client.send(plainGetRequest(server.url(QStringLiteral("/hello"))))), std::domain_error);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(log, QStringList({"outer.before", "inner.before", "outer.failure guard says no"}));
}

TEST_F(Interceptors, AnswerStandsInForTheServer)
{
    outer->decide = [](HttpRequest&) {
        HttpResponse answer;
        answer.status = 200;
        answer.headers.set("Content-Type", "application/json");
        answer.body = R"({"from":"cache"})";
        return HttpDecision::answer(answer);
    };

    const HttpResponse response = runTask(client.send(plainGetRequest(server.url(QStringLiteral("/hello")))));

    EXPECT_EQ(response.body, QByteArray(R"({"from":"cache"})"));
    EXPECT_EQ(response.url, server.url(QStringLiteral("/hello")));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(log, QStringList({"outer.before"})) << "hooks ran for an answered request";
}

TEST_F(Interceptors, AnswerFurtherInPassesThroughOuterAfterHeaders)
{
    inner->decide = [](HttpRequest&) {
        HttpResponse answer;
        answer.status = 204;
        return HttpDecision::answer(answer);
    };

    const HttpResponse response = runTask(client.send(plainGetRequest(server.url(QStringLiteral("/hello")))));

    EXPECT_EQ(response.status, 204);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(log, QStringList({"outer.before", "inner.before", "outer.after 204"}));
}

TEST_F(Interceptors, AfterHeadersCanReplaceTheResponse)
{
    inner->onHeaders = [](HttpStreamedResponse& response) -> QCoro::Task<void> {
        const HttpResponse original = co_await readAll(std::move(response));
        HttpResponse replacement;
        replacement.status = 299;
        replacement.url = original.url;
        replacement.body = "seen: " + original.body;
        response = toStreamed(std::move(replacement));
    };

    const HttpResponse response = runTask(client.send(plainGetRequest(server.url(QStringLiteral("/hello")))));

    EXPECT_EQ(response.status, 299);
    EXPECT_EQ(response.body, QByteArray("seen: hello from the server"));
    EXPECT_EQ(log, QStringList({"outer.before", "inner.before", "inner.after 200", "outer.after 299"}));
}

// Fails the body once more than a given number of bytes came through.
class SizeLimitBody final : public HttpBody
{
public:
    SizeLimitBody(std::unique_ptr<HttpBody> inner, qsizetype limit)
        : inner_(std::move(inner))
        , limit_(limit)
    {
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        auto chunk = co_await inner_->next();
        if (chunk && (seen_ += chunk->size()) > limit_) {
            inner_->cancel();
            throw std::length_error("body larger than allowed");
        }
        co_return chunk;
    }

    void cancel() override { inner_->cancel(); }

private:
    std::unique_ptr<HttpBody> inner_;
    qsizetype limit_;
    qsizetype seen_ = 0;
};

TEST_F(Interceptors, BodyWrapperCanFailTheStream)
{
    inner->onHeaders = [](HttpStreamedResponse& response) -> QCoro::Task<void> {
        response.body = std::make_unique<SizeLimitBody>(std::move(response.body), 8);
        co_return;
    };

    EXPECT_THROW(runTask(client.send(plainGetRequest(server.url(QStringLiteral("/hello"))))), std::length_error);
}

TEST_F(Interceptors, BeforeSendCanSetTheTimeLimits)
{
    FaultReply late = FaultReply::body(200, "late");
    late.headerDelay = 5s;
    server.on("/late", late);
    inner->decide = [](HttpRequest& request) {
        request.timeouts.headerWait = 200ms;
        return HttpDecision::proceed();
    };

    try {
        runTask(client.send(plainGetRequest(server.url(QStringLiteral("/late")))));
        FAIL() << "the request did not time out";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpErrorKind::HeaderTimeout);
    }
    EXPECT_EQ(log, QStringList({"outer.before", "inner.before", "inner.failure header-timeout",
                                "outer.failure header-timeout"}));
}

TEST_F(Interceptors, EveryHookSeesTheCallContext)
{
    QTcpServer placeholder;
    ASSERT_TRUE(placeholder.listen(QHostAddress::LocalHost, 0));
    const QUrl unreachable(QStringLiteral("http://127.0.0.1:%1/").arg(placeholder.serverPort()));
    placeholder.close();

    for (const QUrl& url : {server.url(QStringLiteral("/hello")), unreachable}) {
        HttpRequest request = plainGetRequest(url);
        request.context = QStringLiteral("login#3");
        try {
            runTask(client.send(std::move(request)));
        } catch (const HttpError&) {
            // the unreachable one fails; its failure hooks still see the context
        }
    }

    EXPECT_EQ(log, QStringList({"outer.before", "inner.before", "inner.after 200", "outer.after 200", "outer.before",
                                "inner.before", "inner.failure network", "outer.failure network"}));
    for (const auto* interceptor : {outer.get(), inner.get()}) {
        ASSERT_EQ(interceptor->contextsSeen.size(), 4);
        for (const QVariant& context : interceptor->contextsSeen)
            EXPECT_EQ(context.toString(), QStringLiteral("login#3"));
    }
}

} // namespace
