#pragma once

#include "core/ai/ai_usage.h"
#include "platform/http/http_interceptor.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class AIUsageService;

// Books every AI HTTP call as one usage event of the signed-in user: when the request fails before a response,
// when its body ends, fails or is cancelled, or when the body is dropped unread to the end. The feature comes
// from the request's AIRequestContext (`other` without one). Responses, bodies and failures pass through
// unchanged; at most 64 KiB of a text body's tail is kept for the usage figures and error snippet, nothing of
// an image body. Calls made while nobody is signed in are not booked.
class AIUsageRecorder final : public platform::http::HttpInterceptor
{
public:
    AIUsageRecorder(AIUsageService& service, std::function<std::optional<QString>()> currentUserId,
                    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });
    ~AIUsageRecorder() override;

    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override;
    QCoro::Task<void> afterHeaders(const platform::http::HttpRequest& request,
                                   platform::http::HttpStreamedResponse& response) override;
    void onFailure(const platform::http::HttpRequest& request, std::exception_ptr failure) override;

    static QString providerIdForUrl(const QUrl& url);
    static QString modelFromRequest(const QUrl& url, const QString& body);
    // The text without runs of 256 or more base64 characters (inline pictures, audio, files).
    static QString stripBinary(const QString& text);
    static AIUsageNumbers parseUsage(const QString& text);
    // Trimmed; its first 160 characters and "…" when longer.
    static QString snippet(const QString& text);
    // The lengths of the "content" and "text" string values in one chunk, escapes included.
    static qint64 countContentChars(const QByteArray& chunk);

    struct Call;

private:
    std::shared_ptr<Call> takeCall(const platform::http::HttpRequest& request);

    AIUsageService& service_;
    std::function<std::optional<QString>()> currentUserId_;
    std::function<QDateTime()> clock_;
    QHash<quint64, std::shared_ptr<Call>> calls_;
    quint64 nextCall_ = 0;
};

} // namespace zv
