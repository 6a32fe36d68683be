#include "core/matrix/server/session_removal_uia.h"

#include "core/matrix/server/uia_session_runner.h"
#include "platform/matrix/api/device_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/uia.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Clears the busy flag on every way out of a run.
class BusyGuard
{
public:
    explicit BusyGuard(std::shared_ptr<bool> busy)
        : busy_(std::move(busy))
    {
        *busy_ = true;
    }
    ~BusyGuard() { *busy_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    std::shared_ptr<bool> busy_;
};

QStringList distinct(const QStringList& ids)
{
    QStringList unique;
    for (const QString& id : ids) {
        if (!unique.contains(id))
            unique.append(id);
    }
    return unique;
}

// A coroutine of its own (not a capturing lambda), so that it holds the Api while it runs.
QCoro::Task<int> deleteThrough(std::shared_ptr<matrix::Api> api, QStringList deviceIds,
    std::optional<nlohmann::json> auth)
{
    const int count = static_cast<int>(deviceIds.size());
    auto deleting = matrix::deleteDevices(*api, std::move(deviceIds), std::move(auth));
    co_await deleting;
    co_return count;
}

QString chooseStage(const QStringList& next, bool preferSso)
{
    if (preferSso && next.contains(u"m.login.sso"_s))
        return u"m.login.sso"_s;
    if (next.contains(u"m.login.password"_s))
        return u"m.login.password"_s;
    return next.front();
}

} // namespace

SessionRemovalUia::SessionRemovalUia()
    : busy_(std::make_shared<bool>(false))
{
}

QStringList SessionRemovalUia::nextStages(const std::vector<QStringList>& flows, const QStringList& completed)
{
    QStringList next;
    for (const QStringList& flow : flows) {
        if (flow.size() < completed.size())
            continue;
        const QStringList done = flow.mid(0, completed.size());
        const bool fits = std::all_of(
            completed.begin(), completed.end(), [&](const QString& stage) { return done.contains(stage); });
        if (!fits || flow.size() == completed.size())
            continue;
        const QString following = flow.at(completed.size());
        if (!next.contains(following))
            next.append(following);
    }
    return next;
}

QCoro::Task<std::optional<int>> SessionRemovalUia::run(Request request)
{
    // Nothing of this object is touched after the first wait: the screen may close while the run waits.
    const std::shared_ptr<bool> busy = busy_;
    const auto current = [&request] { return !request.isCurrent || request.isCurrent(); };
    if (*busy || !current())
        co_return std::nullopt;
    const BusyGuard guard(busy);
    const QStringList ids = distinct(request.deviceIds);

    if (request.confirm) {
        auto confirmTask = request.confirm();
        const bool confirmed = co_await confirmTask;
        if (!confirmed || !current())
            co_return std::nullopt;
    }

    std::optional<nlohmann::json> auth;
    std::optional<QString> knownSession;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        if (!current())
            co_return std::nullopt;

        std::optional<matrix::MatrixException> challenge;
        try {
            auto attemptTask = request.deleteDevices(ids, auth);
            const int result = co_await attemptTask;
            if (!current())
                co_return std::nullopt;
            co_return result;
        } catch (const matrix::MatrixException& error) {
            challenge = error;
        }
        if (!current())
            co_return std::nullopt;

        const matrix::UiaState uia = matrix::UiaState::fromJson(challenge->body());
        const bool asksForAuth = challenge->status() == 401 || (challenge->status() == 0 && !uia.flows.empty());
        if (!asksForAuth || uia.flows.empty() || uia.session.isEmpty()
            || (knownSession && *knownSession != uia.session))
            throw *challenge;
        if (!knownSession)
            knownSession = uia.session;

        const QStringList next = nextStages(uia.flows, uia.completed);
        if (next.isEmpty())
            throw *challenge;
        const QString stage = chooseStage(next, request.preferSso);

        if (stage == u"m.login.password"_s) {
            auto passwordTask = request.askPassword();
            const std::optional<QString> password = co_await passwordTask;
            if (!current() || !password || password->isEmpty())
                co_return std::nullopt;
            auth = matrix::uiaPasswordAuth(*knownSession, request.userId, *password);
        } else {
            const QUrl fallback = UiaSessionRunner::fallbackUri(request.homeserver, stage, *knownSession);
            auto fallbackTask = request.openFallback(fallback);
            const bool done = co_await fallbackTask;
            if (!current() || !done)
                co_return std::nullopt;
            auth = matrix::uiaSessionAuth(*knownSession);
        }
    }
    throw std::runtime_error("UIA did not complete");
}

SessionRemovalUia::DeleteDevices SessionRemovalUia::deleteDevicesWith(std::shared_ptr<matrix::Api> api)
{
    return [api](QStringList deviceIds, std::optional<nlohmann::json> auth) {
        return deleteThrough(api, std::move(deviceIds), std::move(auth));
    };
}

} // namespace zv
