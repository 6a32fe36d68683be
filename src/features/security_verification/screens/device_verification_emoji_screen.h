#pragma once

#include "features/security_verification/logic/verification_screen_phase.h"
#include "features/security_verification/logic/verification_texts.h"
#include "features/security_verification/screens/verification_screen_engine.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace matrix::e2ee {
class KeyVerification;
}
namespace zv::platform::router {
class Router;
}

namespace zv {

class MatrixQrPayload;
class VanuAppBar;
class VerificationCoordinator;

// Verifies another device of the user's own account: by comparing emojis or exchanging QR codes, with the
// secret-storage step in between when the verification asks for it. Given a device id it starts the
// verification itself (and may retry it); given a coordinator it continues that verification. Every action
// and state change goes to the verification trace. The page closes with true after "Hoàn tất".
class DeviceVerificationEmojiScreen : public QWidget
{
    Q_OBJECT

public:
    // The operation a failure belongs to; it decides the text shown.
    enum class ErrorOperation {
        start, retry, accept, chooseSas, confirmSas, rejectSas, scanQr, confirmQr, openRecoveryKey, skipRecoveryKey
    };

    DeviceVerificationEmojiScreen(std::optional<QString> deviceId, std::shared_ptr<VerificationCoordinator> coordinator,
        VerificationScreenEngine engine, platform::router::Router* router, VerificationLanguage language,
        QWidget* parent = nullptr);
    ~DeviceVerificationEmojiScreen() override;

    // A new input coordinator (the screen rebuilt with other inputs) is attached at once.
    void setCoordinator(std::shared_ptr<VerificationCoordinator> coordinator);

    static QString verificationError(ErrorOperation operation);
    static QString toString(ErrorOperation operation);

    VerificationCoordinator* coordinator() const { return coordinator_.get(); }
    const std::optional<QString>& errorText() const { return errorText_; }
    bool isBusy() const { return isBusy_; }
    bool waitingPeerTimedOut() const { return waitingPeerTimedOut_; }
    bool canRetry() const;
    bool isExpired() const;
    // The name of the view on screen ("loading", "failure", "success", "incoming", "choosing", "scanner",
    // "comparing", "confirmQr", "recoveryKey") and its main text.
    QString viewName() const { return viewName_; }
    QString viewText() const { return viewText_; }
    VanuAppBar* appBar() const { return appBar_; }

signals:
    // The page closed; true after "Hoàn tất".
    void closed(std::optional<bool> result);

private:
    void startOrAttachVerification();
    void attachToCoordinator(std::shared_ptr<VerificationCoordinator> coordinator);
    void installUpdateCallback();
    void onVerificationUpdate(const VerificationCoordinator* coordinator, const matrix::e2ee::KeyVerification* verification);
    void onPoll();
    void syncWaitingPeerTimer();
    void traceStateTransition();
    void traceAction(const QString& text);
    void requestSasMethodOnce();
    // A guarded action: the screen is busy while `step` runs; a failure shows the operation's text.
    void runBusy(std::function<QCoro::Task<void>()> step, ErrorOperation failure, std::function<void()> succeeded = {});
    void accept();
    void confirmMatch();
    void denyMatch();
    void handleScan(std::shared_ptr<VerificationCoordinator> coordinator, const MatrixQrPayload& payload);
    void confirmQr();
    void unlockWithRecoveryKey();
    void skipRecoveryKey();
    void retryVerification();
    void cancelVerification();
    void setVerificationError(ErrorOperation operation, std::exception_ptr error);
    void closeScreen(std::optional<bool> result);

    // ---- views
    void rebuild();
    QWidget* buildContent(QString& signature);
    QWidget* buildLoading(const QString& text, QString& signature);
    QWidget* buildFailure(const QString& text, QString& signature);
    QWidget* buildSuccess(QString& signature);
    QWidget* buildIncomingRequest(QString& signature);
    QWidget* buildChoosingMethod(QString& signature);
    QWidget* buildQrScanner(QString& signature);
    QWidget* buildComparing(QString& signature);
    QWidget* buildConfirmQrScan(QString& signature);
    QWidget* buildNeedRecoveryKey(QString& signature);
    QString text(VerificationText text) const;
    bool stateIs(int state) const;

    std::optional<QString> deviceId_;
    VerificationScreenEngine engine_;
    QPointer<platform::router::Router> router_;
    VerificationLanguage language_;
    std::shared_ptr<VerificationCoordinator> coordinator_;
    std::shared_ptr<matrix::e2ee::KeyVerification> verification_;
    bool isBusy_ = false;
    std::optional<QString> errorText_;
    bool sasRejected_ = false;
    bool sasRequested_ = false;
    bool showScanner_ = false;
    QString recoveryKey_;
    std::optional<QString> lastTracedState_;
    QTimer pollTimer_;
    QTimer waitingPeerTimer_;
    bool waitingPeerTimedOut_ = false;
    bool closed_ = false;

    VanuAppBar* appBar_ = nullptr;
    QWidget* cancelAction_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QPointer<QWidget> content_;
    QString signature_;
    QString viewName_;
    QString viewText_;
};

} // namespace zv
