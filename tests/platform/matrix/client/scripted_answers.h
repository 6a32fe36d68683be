#pragma once

// An interceptor that answers requests itself, from a script, so that the sync loop's phases, failures and
// back-off can be driven without a server.

#include "platform/http/http_interceptor.h"
#include "platform/async/event_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QUrlQuery>

#include <QCoro/QCoroTimer>

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

namespace matrix::test {

// One scripted answer: a status and body after a delay.
struct ScriptedAnswer {
    int status = 200;
    QByteArray body;
    std::chrono::milliseconds delay{0};

    static ScriptedAnswer sync(const char* nextBatch, std::chrono::milliseconds delay = {})
    {
        const nlohmann::json body = {{"next_batch", nextBatch}};
        return {200, QByteArray::fromStdString(body.dump()), delay};
    }
    static ScriptedAnswer error(int status, nlohmann::json body, std::chrono::milliseconds delay = {})
    {
        return {status, QByteArray::fromStdString(body.dump()), delay};
    }
};

// A request as the interceptor saw it, with when it came (ms since the interceptor was made).
struct SeenRequest {
    QByteArray method;
    QUrl url;
    qint64 atMs = 0;

    QString query(const QString& name) const { return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded); }
    bool hasQuery(const QString& name) const { return QUrlQuery(url).hasQueryItem(name); }
};

// Answers every request from the script, in order; once the script is spent each request waits `idle` and
// gets an empty sync answer.
class ScriptedAnswers : public zv::platform::http::HttpInterceptor
{
public:
    explicit ScriptedAnswers(std::vector<ScriptedAnswer> script = {})
        : script_(script.begin(), script.end())
    {
        clock_.start();
    }

    void push(ScriptedAnswer answer) { script_.push_back(std::move(answer)); }
    const std::vector<SeenRequest>& requests() const { return requests_; }
    std::chrono::milliseconds idle{30000};

    QCoro::Task<zv::platform::http::HttpDecision> beforeSend(zv::platform::http::HttpRequest& request) override
    {
        requests_.push_back({request.method, request.url, clock_.elapsed()});
        ScriptedAnswer answer = ScriptedAnswer::sync("idle", idle);
        if (!script_.empty()) {
            answer = script_.front();
            script_.pop_front();
        }
        if (answer.delay.count() > 0)
            co_await QCoro::sleepFor(answer.delay);
        zv::platform::http::HttpResponse response;
        response.status = answer.status;
        response.headers.set("Content-Type", "application/json");
        response.body = answer.body;
        co_return zv::platform::http::HttpDecision::answer(std::move(response));
    }

private:
    std::deque<ScriptedAnswer> script_;
    std::vector<SeenRequest> requests_;
    QElapsedTimer clock_;
};

// Runs the event loop until `done` holds or the limit passes; the result of `done` at the end.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    QDeadlineTimer deadline(limit);
    while (!done() && !deadline.hasExpired())
        zv::platform::async::processEventsFor(std::chrono::milliseconds(10));
    return done();
}

} // namespace matrix::test
