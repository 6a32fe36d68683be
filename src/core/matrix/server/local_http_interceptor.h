#pragma once

#include "core/matrix/crypto_request_guards.h"
#include "core/matrix/server/backup_request_limiter.h"
#include "core/matrix/server/key_upload_cooldown.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"

#include <QElapsedTimer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace zv {

// How a session's request layer is set up.
struct LocalHttpInterceptorOptions {
    // Whether the owning session is still current; always true when unset.
    std::function<bool()> isCurrentSession;
    // The homeserver whose key uploads the cooldown watches; none matches no request.
    std::function<std::optional<QUrl>()> trustedHomeserver;
    // The encryption engine's hooks; unset: no verification send is checked, no backup outcome recorded.
    std::shared_ptr<VerificationSendGuard> verificationGuard;
    std::shared_ptr<BackupRequestOutcomeSink> backupOutcome;
    // For tests.
    KeyUploadCooldown::Elapsed cooldownClock;
    std::chrono::milliseconds backupQueueDeadline{BackupRequestLimiter::kQueueDeadline};
};

// The session's request layer: every request the Matrix client library sends for the session passes through
// it. It gives each request a time-out chosen by endpoint (as the wait for the response headers and as the
// longest pause between body chunks), refuses guarded verification sends and key uploads during the
// encryption engine's cooldown, lets at most 4 key-backup downloads of single rooms or sessions run at once,
// and writes one log line per request outcome; while the server cannot be reached, one line per outage.
// The URL's scheme is never changed: plain http goes out only where the user gave it.
//
// Install it into the HttpClient the session's Matrix client uses (see makeClient). Main thread only.
class LocalHttpInterceptor final : public platform::http::HttpInterceptor
{
public:
    using Options = LocalHttpInterceptorOptions;

    explicit LocalHttpInterceptor(Options options = {});
    ~LocalHttpInterceptor() override;

    // A client over the network (or the given transport) with a new layer installed.
    static std::shared_ptr<platform::http::HttpClient> makeClient(
        std::shared_ptr<LocalHttpInterceptor> layer, std::shared_ptr<platform::http::HttpTransport> transport = {});

    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override;
    QCoro::Task<void> afterHeaders(
        const platform::http::HttpRequest& request, platform::http::HttpStreamedResponse& response) override;
    void onFailure(const platform::http::HttpRequest& request, std::exception_ptr failure) override;

    // Final: closes the key-upload cooldown; key-backup downloads of rooms and sessions are refused from now
    // on. Other requests still go out.
    void close();
    bool isClosed() const { return closed_; }

    // The time-out of one request, by endpoint (first matching rule wins):
    //   sync without "since" 180 s; sync with "since": its "timeout" (30000 when missing or not a number)
    //   + 15 s, within 20-65 s; media 90 s; GET of the whole key backup 120 s, of one room's keys 45 s;
    //   typing, read markers, receipts, presence 8 s; anything else 18 s.
    static std::chrono::milliseconds resolveRequestTimeout(const QUrl& url, const QByteArray& method);
    // Requests of /.well-known/matrix/ documents: their failure is expected and only noted.
    static bool isExpectedDiscoveryProbe(const QUrl& url);
    // A failure of the connection (refused, reset, unreachable, name lookup, time-outs ...) rather than of
    // the request. Also used by the sync loop to decide on retries.
    static bool isTransientNetworkFailure(std::exception_ptr failure);
    static bool isTransientNetworkFailure(const QString& text);

    // Admission of a key-backup upload (the encryption engine's backup request gate): a slot of the backup
    // limiter, held by the caller until the server has answered the upload, so that uploads and downloads of
    // room keys together stay within the limit. Fails with "Backup request owner is no longer active" when the
    // layer is closed or its session is no longer current (before waiting and again when admitted), and with
    // "Backup request queue deadline" after waiting too long. The layer must outlive the call.
    QCoro::Task<std::shared_ptr<void>> admitBackupUpload();
    // admitBackupUpload of a layer that may be gone when the gate is used (then it fails like a closed layer).
    using BackupUploadGate = std::function<QCoro::Task<std::shared_ptr<void>>()>;
    static BackupUploadGate backupUploadGate(std::weak_ptr<LocalHttpInterceptor> layer);

    const KeyUploadCooldown& keyUploadCooldown() const { return cooldown_; }
    const BackupRequestLimiter& backupLimiter() const { return limiter_; }

private:
    // What one request needs between its hooks.
    struct Call {
        std::optional<QString> kind;  // key-backup kind
        bool keyUpload = false;
        QElapsedTimer started;
        std::shared_ptr<BackupRequestLimiter::Slot> slot;
    };

    bool ownerActive() const;
    [[noreturn]] void failBackup(const platform::http::HttpRequest& request, const QString& kind,
        std::exception_ptr failure);
    void logBackupLine(const QString& kind, int status, qint64 headerWaitMs);

    Options options_;
    KeyUploadCooldown cooldown_;
    BackupRequestLimiter limiter_;
    bool closed_ = false;
    std::optional<QElapsedTimer> backupWindowStart_;
    int backupLogCount_ = 0;
    // Keyed by the request object, which HttpClient hands to every hook of one call.
    std::unordered_map<const platform::http::HttpRequest*, Call> calls_;
};

} // namespace zv
