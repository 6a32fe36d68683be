#include "core/matrix/server/local_http_interceptor.h"

#include "core/matrix/server/error_description.h"
#include "core/services/app_log_service.h"
#include "core/services/chat_interaction_perf_probe.h"
#include "core/services/secret_redactor.h"
#include "platform/http/http_error.h"
#include "platform/matrix/api/matrix_exception.h"

#include <QStringDecoder>
#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

namespace http = platform::http;
using server_detail::errorTag;
using server_detail::logTag;

namespace {

constexpr std::array<const char16_t*, 19> kTransientFragments{
    u"connection abort",
    u"connection closed",
    u"connection reset",
    u"connection terminated",
    u"connection refused",
    u"software caused connection",
    u"network is unreachable",
    u"failed host lookup",
    u"timeoutexception",
    u"timed out",
    u"operation cancelled",
    u"broken pipe",
    u"request aborted",
    u"requestabortedexception",
    u"device is offline",
    u"failed to fetch",
    u"networkerror when attempting to fetch",
    u"load failed",
    u"xmlhttprequest error",
};

// Connection-level failures of our HTTP layer; Qt words them differently from the fragments above
// ("Host x not found", "Operation canceled"), so their kind decides.
bool isTransientKind(http::HttpErrorKind kind)
{
    switch (kind) {
    case http::HttpErrorKind::Network:
    case http::HttpErrorKind::HeaderTimeout:
    case http::HttpErrorKind::BodyStall:
    case http::HttpErrorKind::TotalTimeout:
    case http::HttpErrorKind::Cancelled:
        return true;
    default:
        return false;
    }
}

bool isSyncPath(const QString& path)
{
    return path.contains(u"/_matrix/"_s) && path.endsWith(u"/sync"_s);
}

// Non-empty segments of the path after its first "/room_keys/keys".
qsizetype backupSegmentsAfterKeys(const QString& path)
{
    const QString marker = u"/room_keys/keys"_s;
    const auto at = path.indexOf(marker);
    const QStringList rest = path.mid(at + marker.size()).split(u'/', Qt::SkipEmptyParts);
    return rest.size();
}

// "<host><path>", as request lines of the log show an address; like every address in the log it goes
// through the URL redactor (a path may carry a secret too).
QString hostAndPath(const QUrl& url)
{
    return redactUrl(url.host() + url.path());
}

QString requestLine(const http::HttpRequest& request)
{
    return QString::fromLatin1(request.method) + u' ' + hostAndPath(request.url);
}

// The body as text when it is valid UTF-8.
std::optional<QString> bodyText(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A key-backup body holding its limiter slot until it has ended, failed or been cancelled.
class SlotHoldingBody final : public http::HttpBody
{
public:
    SlotHoldingBody(std::unique_ptr<http::HttpBody> inner, std::shared_ptr<BackupRequestLimiter::Slot> slot,
        std::shared_ptr<BackupRequestOutcomeSink> outcome, http::HttpRequest request)
        : inner_(std::move(inner))
        , slot_(std::move(slot))
        , outcome_(std::move(outcome))
        , request_(std::move(request))
    {
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        std::optional<QByteArray> chunk;
        try {
            chunk = co_await inner_->next();
        } catch (...) {
            if (outcome_)
                outcome_->failed(request_);
            slot_.reset();
            throw;
        }
        if (!chunk)
            slot_.reset();
        co_return chunk;
    }

    void cancel() override
    {
        inner_->cancel();
        slot_.reset();
    }

private:
    std::unique_ptr<http::HttpBody> inner_;
    std::shared_ptr<BackupRequestLimiter::Slot> slot_;
    std::shared_ptr<BackupRequestOutcomeSink> outcome_;
    http::HttpRequest request_;  // method, URL and context only
};

std::runtime_error backupOwnerGone()
{
    return std::runtime_error("Backup request owner is no longer active");
}

QCoro::Task<std::shared_ptr<void>> admitUploadThrough(std::weak_ptr<LocalHttpInterceptor> layer)
{
    const std::shared_ptr<LocalHttpInterceptor> held = layer.lock();
    if (!held)
        throw backupOwnerGone();
    auto admitting = held->admitBackupUpload();
    std::shared_ptr<void> slot = co_await admitting;
    co_return slot;
}

http::HttpRequest describedRequest(const http::HttpRequest& request)
{
    http::HttpRequest copy;
    copy.method = request.method;
    copy.url = request.url;
    copy.context = request.context;
    return copy;
}

} // namespace

LocalHttpInterceptor::LocalHttpInterceptor(Options options)
    : options_(std::move(options))
    , cooldown_(options_.isCurrentSession, options_.trustedHomeserver, options_.cooldownClock)
    , limiter_(options_.backupQueueDeadline)
{
}

LocalHttpInterceptor::~LocalHttpInterceptor() = default;

std::shared_ptr<http::HttpClient> LocalHttpInterceptor::makeClient(
    std::shared_ptr<LocalHttpInterceptor> layer, std::shared_ptr<http::HttpTransport> transport)
{
    auto client = std::make_shared<http::HttpClient>(std::move(transport));
    client->addInterceptor(std::move(layer));
    return client;
}

std::chrono::milliseconds LocalHttpInterceptor::resolveRequestTimeout(const QUrl& url, const QByteArray& method)
{
    const QString path = url.path();
    if (isSyncPath(path)) {
        const QUrlQuery query(url);
        if (!query.hasQueryItem(u"since"_s))
            return 180s;
        bool ok = false;
        qint64 serverTimeout = query.queryItemValue(u"timeout"_s).toLongLong(&ok);
        if (!ok)
            serverTimeout = 30000;
        return std::chrono::milliseconds(std::clamp<qint64>(serverTimeout + 15000, 20000, 65000));
    }
    if (path.contains(u"/_matrix/media/"_s) || path.contains(u"/_matrix/client/v1/media/"_s))
        return 90s;
    if (method == "GET" && path.contains(u"/room_keys/keys"_s) && path.contains(u"/_matrix/client/"_s)) {
        const qsizetype segments = backupSegmentsAfterKeys(path);
        if (segments == 0)
            return 120s;
        if (segments == 1)
            return 45s;
    }
    if (path.contains(u"/typing/"_s) || path.endsWith(u"/read_markers"_s) || path.contains(u"/receipt/"_s)
        || path.contains(u"/presence/"_s))
        return 8s;
    return 18s;
}

bool LocalHttpInterceptor::isExpectedDiscoveryProbe(const QUrl& url)
{
    return url.path().contains(u"/.well-known/matrix/"_s);
}

bool LocalHttpInterceptor::isTransientNetworkFailure(const QString& text)
{
    const QString lower = text.toLower();
    return std::any_of(kTransientFragments.begin(), kTransientFragments.end(),
        [&](const char16_t* fragment) { return lower.contains(QStringView(fragment)); });
}

bool LocalHttpInterceptor::isTransientNetworkFailure(std::exception_ptr failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const http::HttpError& error) {
        return isTransientKind(error.kind()) || isTransientNetworkFailure(error.message());
    } catch (const matrix::NetworkError& error) {
        return isTransientKind(error.kind()) || isTransientNetworkFailure(error.message());
    } catch (...) {
    }
    return isTransientNetworkFailure(server_detail::errorText(failure));
}

bool LocalHttpInterceptor::ownerActive() const
{
    return !closed_ && (!options_.isCurrentSession || options_.isCurrentSession());
}

void LocalHttpInterceptor::failBackup(const http::HttpRequest& request, const QString& kind,
    std::exception_ptr failure)
{
    if (options_.backupOutcome)
        options_.backupOutcome->failed(request);
    AppLogService::warn(u"Backup GET kind="_s + kind + u" send_failed"_s, logTag(u"HTTP"_s));
    std::rethrow_exception(failure);
}

QCoro::Task<http::HttpDecision> LocalHttpInterceptor::beforeSend(http::HttpRequest& request)
{
    const QString path = request.url.path();

    if (options_.verificationGuard && !request.isMultipart() && options_.verificationGuard->requiresCheck(request)) {
        const std::optional<QString> body = bodyText(request.body);
        if (!body || !options_.verificationGuard->allows(request, *body)) {
            AppLogService::warn(u"VERIFY_SEND_REJECTED: empty encrypted recipient"_s, logTag(u"E2EE"_s));
            throw VerificationSendRejected();
        }
    }

    Call call;
    call.keyUpload = cooldown_.matches(request);
    if (call.keyUpload)
        cooldown_.check();
    call.kind = ChatInteractionPerfProbe::backupKind(request.method, request.url);

    const auto timeout = resolveRequestTimeout(request.url, request.method);
    request.timeouts.headerWait = std::min(request.timeouts.headerWait.value_or(timeout), timeout);
    request.timeouts.bodyStall = std::min(request.timeouts.bodyStall.value_or(timeout), timeout);
    request.redirectLimit = std::min(request.redirectLimit, http::kDefaultRedirectLimit);
    call.started.start();

    if (call.kind == u"session"_s || call.kind == u"room"_s) {
        const QString kind = *call.kind;
        const auto ownerGone = [] { return std::make_exception_ptr(backupOwnerGone()); };
        if (!ownerActive())
            failBackup(request, kind, ownerGone());
        std::unique_ptr<BackupRequestLimiter::Slot> slot;
        try {
            slot = co_await limiter_.acquire();
        } catch (...) {
            failBackup(request, kind, std::current_exception());
        }
        if (!ownerActive())
            failBackup(request, kind, ownerGone());  // frees the slot on the way out
        call.slot = std::move(slot);
    }

    calls_[&request] = std::move(call);
    co_return http::HttpDecision::proceed();
}

QCoro::Task<void> LocalHttpInterceptor::afterHeaders(const http::HttpRequest& request,
    http::HttpStreamedResponse& response)
{
    const auto found = calls_.find(&request);
    if (found == calls_.end())
        co_return;
    Call call = std::move(found->second);
    calls_.erase(found);

    const int status = response.status;
    if (call.kind && options_.backupOutcome)
        options_.backupOutcome->status(request, status);
    if (call.keyUpload)
        response = cooldown_.observe(std::move(response));
    if (options_.verificationGuard)
        options_.verificationGuard->accepted(request, status);
    const qint64 headerWaitMs = call.started.elapsed();
    AppLogService::reportNetworkRecovered();

    if (call.slot && response.body) {
        response.body = std::make_unique<SlotHoldingBody>(
            std::move(response.body), std::move(call.slot), options_.backupOutcome, describedRequest(request));
    }

    const QString outcome = u"HTTP %1 (%2ms): "_s.arg(status).arg(headerWaitMs) + requestLine(request);
    if (call.kind)
        logBackupLine(*call.kind, status, headerWaitMs);
    else if (status >= 500)
        AppLogService::error(outcome, errorTag(u"HTTP"_s));
    else if (status < 400 && request.url.path().contains(u"_matrix/client/v3/sync"_s))
        AppLogService::matrix(u"Sync poll hoàn tất -> HTTP %1 (%2ms)"_s.arg(status).arg(headerWaitMs));
    else if (status < 400)
        AppLogService::http(outcome);
    else
        AppLogService::warn(outcome, logTag(u"HTTP"_s));
    co_return;
}

void LocalHttpInterceptor::onFailure(const http::HttpRequest& request, std::exception_ptr failure)
{
    const auto found = calls_.find(&request);
    if (found == calls_.end())
        return;
    const Call call = std::move(found->second);
    calls_.erase(found);  // frees a limiter slot

    if (call.kind && options_.backupOutcome)
        options_.backupOutcome->failed(request);
    if (call.keyUpload) {
        AppLogService::error(u"Key upload send_failed kind=keysUpload error_type="_s
                + server_detail::errorTypeName(failure),
            errorTag(u"HTTP"_s));
        return;
    }
    if (call.kind) {
        AppLogService::warn(u"Backup GET kind="_s + *call.kind + u" send_failed"_s, logTag(u"HTTP"_s));
        return;
    }
    if (isExpectedDiscoveryProbe(request.url)) {
        AppLogService::info(u"Không có .well-known trên "_s + redactUrl(request.url.host())
                + u" — dùng endpoint máy chủ trực tiếp theo đặc tả Matrix."_s,
            u"HTTP"_s);
        return;
    }
    if (isTransientNetworkFailure(failure)) {
        AppLogService::reportNetworkFailure(server_detail::errorText(failure), u"HTTP"_s, requestLine(request));
        return;
    }
    AppLogService::error(u"Lỗi gửi HTTP: "_s + QString::fromLatin1(request.method) + u' '
            + redactUrl(request.url.toString(QUrl::FullyEncoded)),
        errorTag(u"HTTP"_s, server_detail::errorText(failure)));
}

QCoro::Task<std::shared_ptr<void>> LocalHttpInterceptor::admitBackupUpload()
{
    if (!ownerActive())
        throw backupOwnerGone();
    auto acquiring = limiter_.acquire();
    std::unique_ptr<BackupRequestLimiter::Slot> slot = co_await acquiring;
    if (!ownerActive())
        throw backupOwnerGone();  // the slot passes on to the next waiter
    std::shared_ptr<void> held = std::shared_ptr<BackupRequestLimiter::Slot>(std::move(slot));
    co_return held;
}

LocalHttpInterceptor::BackupUploadGate LocalHttpInterceptor::backupUploadGate(std::weak_ptr<LocalHttpInterceptor> layer)
{
    return [layer = std::move(layer)] { return admitUploadThrough(layer); };
}

void LocalHttpInterceptor::close()
{
    closed_ = true;
    cooldown_.close();
}

void LocalHttpInterceptor::logBackupLine(const QString& kind, int status, qint64 headerWaitMs)
{
    if (!backupWindowStart_ || backupWindowStart_->elapsed() / 1000 > 4) {
        backupWindowStart_.emplace();
        backupWindowStart_->start();
        backupLogCount_ = 0;
    }
    ++backupLogCount_;
    if (backupLogCount_ <= 5 || backupLogCount_ % 50 == 0) {
        AppLogService::http(
            u"Backup GET kind=%1 status=%2 header_wait_ms=%3"_s.arg(kind).arg(status).arg(headerWaitMs));
    }
}

} // namespace zv
