#include "core/matrix/server/key_upload_cooldown.h"

#include "core/matrix/server/error_description.h"
#include "core/services/app_log_service.h"
#include "platform/json/qt_json.h"

#include <QElapsedTimer>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace zv {

namespace http = platform::http;
using server_detail::errorTag;
using server_detail::logTag;

namespace {

constexpr auto kKeysUploadPath = "/_matrix/client/v3/keys/upload";

QString cooldownError(KeyUploadBlockKind kind)
{
    return u"Local key-upload cooldown: "_s + toString(kind) + u"; root unresolved"_s;
}

nlohmann::json cooldownBody(KeyUploadBlockKind kind, qint64 remainingMs)
{
    return {{"errcode", "M_LIMIT_EXCEEDED"}, {"error", cooldownError(kind).toStdString()},
        {"retry_after_ms", remainingMs}};
}

// The answer the server gives when the library uploads a one-time key it already holds.
bool isDuplicateOneTimeKey(const QByteArray& body)
{
    const auto json = platform::json::parseJson(body);
    if (!json || !json->is_object())
        return false;
    const auto errcode = platform::json::optString(*json, "errcode");
    const auto error = platform::json::optString(*json, "error");
    return errcode == u"M_UNKNOWN"_s && error && error->startsWith(u"One time key "_s)
        && error->contains(u" already exists"_s);
}

} // namespace

QString toString(KeyUploadBlockKind kind)
{
    return kind == KeyUploadBlockKind::duplicateOtk ? u"duplicateOtk"_s : u"inactiveSession"_s;
}

KeyUploadCooldownException::KeyUploadCooldownException(KeyUploadBlockKind kind, qint64 remainingMs)
    : MatrixException(429, u"M_LIMIT_EXCEEDED"_s, cooldownError(kind), remainingMs, cooldownBody(kind, remainingMs))
    , kind_(kind)
{
}

struct KeyUploadCooldown::State {
    std::function<bool()> isCurrentSession;
    Elapsed elapsed;
    std::optional<std::chrono::microseconds> activeUntil;
    int suppressed = 0;
    bool closed = false;

    bool current() const { return !isCurrentSession || isCurrentSession(); }

    void classify(const QByteArray& body)
    {
        if (!isDuplicateOneTimeKey(body))
            return;
        const auto now = elapsed();
        if (activeUntil && now < *activeUntil)
            return;  // a running cooldown is neither extended nor logged again
        activeUntil = now + kCooldown;
        suppressed = 0;
        AppLogService::warn(u"[KEY-UPLOAD-COOLDOWN] active retry_after_ms=60000 status=400 "
                            u"classification=duplicateOtk root=unresolved"_s,
            logTag(u"E2EE"_s));
    }
};

// Passes the body on unchanged and keeps up to kMaxKeptBody bytes of it to classify at its end.
class KeyUploadCooldown::WatchedBody final : public http::HttpBody
{
public:
    WatchedBody(std::unique_ptr<http::HttpBody> inner, std::shared_ptr<State> state)
        : inner_(std::move(inner))
        , state_(std::move(state))
    {
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        std::optional<QByteArray> chunk;
        try {
            chunk = co_await inner_->next();
        } catch (...) {
            keeping_ = false;
            kept_.clear();
            throw;
        }
        if (!chunk) {
            if (keeping_ && !state_->closed && state_->current())
                state_->classify(kept_);
            keeping_ = false;
            kept_.clear();
            co_return std::nullopt;
        }
        if (keeping_) {
            if (kept_.size() + chunk->size() > kMaxKeptBody) {
                keeping_ = false;
                kept_.clear();
            } else {
                kept_ += *chunk;
            }
        }
        co_return chunk;
    }

    void cancel() override
    {
        keeping_ = false;
        kept_.clear();
        inner_->cancel();
    }

private:
    std::unique_ptr<http::HttpBody> inner_;
    std::shared_ptr<State> state_;
    QByteArray kept_;
    bool keeping_ = true;
};

KeyUploadCooldown::KeyUploadCooldown(std::function<bool()> isCurrentSession,
    std::function<std::optional<QUrl>()> trustedHomeserver, Elapsed elapsed)
    : state_(std::make_shared<State>())
    , trustedHomeserver_(std::move(trustedHomeserver))
{
    state_->isCurrentSession = std::move(isCurrentSession);
    if (elapsed) {
        state_->elapsed = std::move(elapsed);
    } else {
        auto stopwatch = std::make_shared<QElapsedTimer>();
        stopwatch->start();
        state_->elapsed = [stopwatch] { return std::chrono::microseconds(stopwatch->nsecsElapsed() / 1000); };
    }
}

bool KeyUploadCooldown::matches(const http::HttpRequest& request) const
{
    if (!trustedHomeserver_)
        return false;
    const std::optional<QUrl> trusted = trustedHomeserver_();
    if (!trusted || !trusted->isValid() || trusted->host().isEmpty())
        return false;
    return request.method == "POST" && request.origin() == http::originOf(*trusted)
        && request.url.path() == QLatin1String(kKeysUploadPath);
}

void KeyUploadCooldown::check()
{
    State& state = *state_;
    if (state.closed || !state.current())
        throw KeyUploadCooldownException(KeyUploadBlockKind::inactiveSession, 0);
    if (!state.activeUntil)
        return;
    const auto remaining = *state.activeUntil - state.elapsed();
    if (remaining > std::chrono::microseconds::zero()) {
        ++state.suppressed;
        throw KeyUploadCooldownException(KeyUploadBlockKind::duplicateOtk,
            std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count());
    }
    AppLogService::warn(u"[KEY-UPLOAD-COOLDOWN] expired classification=duplicateOtk suppressed_count=%1 "
                        u"root=unresolved"_s.arg(state.suppressed),
        logTag(u"E2EE"_s));
    state.activeUntil.reset();
    state.suppressed = 0;
}

http::HttpStreamedResponse KeyUploadCooldown::observe(http::HttpStreamedResponse response)
{
    if (response.status != 400 || !response.body)
        return response;
    response.body = std::make_unique<WatchedBody>(std::move(response.body), state_);
    return response;
}

void KeyUploadCooldown::close()
{
    state_->closed = true;
    state_->activeUntil.reset();
    state_->suppressed = 0;
}

bool KeyUploadCooldown::isClosed() const
{
    return state_->closed;
}

bool KeyUploadCooldown::isCoolingDown() const
{
    return state_->activeUntil && state_->elapsed() < *state_->activeUntil;
}

int KeyUploadCooldown::suppressedCount() const
{
    return state_->suppressed;
}

} // namespace zv
