#pragma once

#include "core/matrix/accounts/matrix_service_state.h"
#include "core/matrix/crypto/gate/encryption_gate.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace matrix {
class Client;
}

namespace zv {

class MatrixCryptoService;
class MatrixSessionAccess;
class SecurityDialog;

// What one run of the post-login encryption gate ended in.
enum class EncryptionGateOutcome {
    navigated,    // the user chose an action and a screen was pushed
    postponed,    // the user chose "Để sau"
    skipped,      // nothing to do, or the dialog could not be shown
    undetermined, // reading the requirement failed or timed out
};

// What a gate run needs: the requirement check and the router's push.
struct EncryptionGateActions
{
    std::function<QCoro::Task<EncryptionGateRequirement>()> requirement;
    std::function<void(const QString& location)> push;
    // How long the requirement check may take.
    std::chrono::milliseconds requirementLimit{10000};
    // Called with each dialog as it opens (screenshots and tests answer it).
    std::function<void(SecurityDialog*)> dialogOpened;
};

// Asks what the account needs and, when it needs a first key or a restore, shows the matching dialog over
// `context` and pushes the chosen screen. Logs under "E2EE-GATE".
QCoro::Task<EncryptionGateOutcome> runPostLoginEncryptionGate(QPointer<QWidget> context, EncryptionGateActions actions);

// The invisible layer around the routed content that, once per signed-in user, asks right after the account
// is ready whether this device can read the encrypted history, and offers to create or restore the recovery
// key. A run starts about two seconds after the session reports loggedIn or syncing for a user it has not
// gated yet; an undetermined requirement is checked again after the next finished sync (and after any
// verification of this client in progress), at most three more times. Signing out forgets the user.
class EncryptionSetupGateListener : public QWidget
{
    Q_OBJECT

public:
    struct Timing
    {
        std::chrono::milliseconds startDelay{2000};
        std::chrono::milliseconds syncWait{90000};
        std::chrono::milliseconds verificationPoll{2000};
        int maxVerificationPolls = 90;
    };
    static constexpr int kMaxRetries = 3;

    EncryptionSetupGateListener(QWidget* inside, MatrixSessionAccess& session, MatrixCryptoService& engine,
        std::function<void(const QString& location)> push, QWidget* parent = nullptr);
    ~EncryptionSetupGateListener() override;

    void setTiming(Timing timing) { timing_ = timing; }
    // Replaces the engine's requirement check (fault injection in tests).
    void setRequirementCheck(std::function<QCoro::Task<EncryptionGateRequirement>()> requirement);
    void setRequirementLimit(std::chrono::milliseconds limit) { requirementLimit_ = limit; }
    void setDialogObserver(std::function<void(SecurityDialog*)> observer) { dialogOpened_ = std::move(observer); }

    const std::optional<QString>& gatedUserId() const { return gatedUserId_; }
    bool isRunning() const { return running_; }

private:
    void onStateChanged(MatrixServiceState state);
    QCoro::Task<void> runScheduled(QString userId);
    QCoro::Task<void> runGateWithRetry(QString userId);
    QCoro::Task<void> waitForSyncSettled();
    bool sameSession(const QString& userId) const;
    EncryptionGateActions actions() const;

    QPointer<MatrixSessionAccess> session_;
    MatrixCryptoService& engine_;
    std::function<void(const QString&)> push_;
    std::function<QCoro::Task<EncryptionGateRequirement>()> requirement_;
    std::function<void(SecurityDialog*)> dialogOpened_;
    std::chrono::milliseconds requirementLimit_{10000};
    Timing timing_;
    std::optional<QString> gatedUserId_;
    bool running_ = false;
    // Set once the first frame with the listener is out; no check runs before.
    bool framed_ = false;
};

} // namespace zv
