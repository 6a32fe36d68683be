#pragma once

#include "core/matrix/crypto/verification/olm_failure_diagnostics.h"
#include "features/security_verification/logic/incoming_verification_queue.h"
#include "features/security_verification/widgets/incoming_verification_dialog.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace matrix {
class Client;
}
namespace matrix::e2ee {
class KeyVerification;
}
namespace zv::platform::router {
class Router;
}

namespace zv {

class IncomingVerificationDialog;
class MatrixService;
class VerificationCoordinator;
class VerificationTraffic;

// Catches other devices' verification requests on any page: it shows the child unchanged, follows the
// session's client, queues the requests of the signed-in user's own devices (one dialog at a time, three
// waiting, the rest cancelled with "m.timeout"), and after an accept opens "/device-verification" on the
// accepted request. Work of another client, user or session generation is dropped. It also writes
// verification to-device traffic to the verification trace and explains to-device decryption failures.
class VerificationListener : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies {
        MatrixService* service = nullptr; // null: MatrixService::instance()
        // Where the comparison is opened; also the root navigator: without one no dialog is shown.
        std::function<platform::router::Router*()> router;
    };

    static constexpr int kShowDelayMs = 100;
    static constexpr int kRetryDelayMs = 400;
    static constexpr int kWatchIntervalMs = 400;
    // Numbers, emoji, QR show, QR scan, reciprocate.
    static constexpr int kOfferedMethods = 5;

    VerificationListener(QWidget* child, Dependencies dependencies, QWidget* parent = nullptr);
    ~VerificationListener() override;

    const IncomingVerificationQueue& queue() const { return queue_; }
    IncomingVerificationDialog* openDialog() const { return dialog_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    MatrixService& service() const;
    matrix::Client* currentClient() const;
    void rebindIfNeeded();
    void unbindClient();
    void onIncomingRequest(const std::shared_ptr<matrix::e2ee::KeyVerification>& request, matrix::Client* client);
    void scheduleShowNext();
    void showNext();
    void presentActive();
    bool ownedByCurrentClient(const QueuedVerification& entry) const;
    void watchUntilFinished(std::shared_ptr<matrix::e2ee::KeyVerification> request);
    void finishActive(const std::shared_ptr<matrix::e2ee::KeyVerification>& request);
    static bool isFinished(const std::shared_ptr<matrix::e2ee::KeyVerification>& request, qint64 now);
    bool navigatorReady() const;
    void onToDeviceEvent(const nlohmann::json& event);
    void onDecryptionFailed(const QString& reason);

    Dependencies dependencies_;
    IncomingVerificationQueue queue_;
    // The client followed, with its requests, to-device events and decryption failures.
    std::unique_ptr<VerificationTraffic> traffic_;
    bool subscribed_ = false;
    qint64 boundGeneration_ = -1;
    std::optional<QString> boundUserId_;
    std::map<const matrix::Client*, QSet<QString>> seenTransactions_;
    std::vector<std::weak_ptr<matrix::e2ee::KeyVerification>> handled_;
    std::vector<std::shared_ptr<matrix::e2ee::KeyVerification>> tracked_;
    OlmFailureQueue failures_;
    QTimer showTimer_;
    QTimer retryTimer_;
    QTimer watchTimer_;
    int showTicket_ = 0;
    bool showScheduled_ = false;
    std::shared_ptr<VerificationCoordinator> activeCoordinator_;
    QPointer<IncomingVerificationDialog> dialog_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zv
