#pragma once

#include "features/sign_on/logic/desktop_sso_loopback.h"
#include "features/sign_on/widgets/sign_on_page.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace zv {

class VanuAppBar;
class VanuButton;

// The page shown while a single sign-on runs in the system browser. It starts a loopback attempt, tells the
// user what is happening, lets them reopen the browser, retry or cancel, and signs in with the login token
// that comes back through the handler its creator gives. Closes with yes once signed in, with no on Cancel or
// back navigation (which also ends the attempt and closes the listener).
class DesktopSsoScreen : public SignOnPage
{
    Q_OBJECT

public:
    // A fresh loopback for every attempt.
    using LoopbackFactory = std::function<std::unique_ptr<DesktopSsoLoopbackApi>()>;
    // Signs in with a login token: nothing on success, the text to show on failure.
    using SignInHandler = std::function<QCoro::Task<std::optional<QString>>(QString loginToken)>;

    enum class Phase { waiting, signingIn, failed };

    // `baseUrl`: the homeserver's https base URL; with `organisationDomain` (a deployment setting; empty matches
    // nothing) in it the title names the organisation's sign-on. The first attempt starts at once.
    DesktopSsoScreen(QString baseUrl, QString organisationDomain, LoopbackFactory loopbackFactory,
                     SignInHandler signIn, QWidget* parent = nullptr);
    // Leaving while an attempt still runs cancels it.
    ~DesktopSsoScreen() override;

    Phase phase() const { return phase_; }
    std::optional<QString> errorText() const { return errorText_; }
    QString title() const;
    VanuAppBar* appBar() const { return appBar_; }
    VanuButton* reopenButton() const { return reopen_; }
    VanuButton* retryButton() const { return retry_; }
    VanuButton* cancelButton() const { return cancel_; }
    QLabel* statusTitle() const { return statusTitle_; }
    QLabel* statusDetail() const { return statusDetail_; }

    void goBack() override;

    static QString titleFor(const QString& baseUrl, const QString& organisationDomain);

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> run();
    void fail(const QString& text);
    QCoro::Task<void> signIn(QString token);
    void retry();
    void cancelAttempt();

    QWidget* buildStatus();
    void showPhase();
    void applyTheme();

    QString baseUrl_;
    QString organisationDomain_;
    LoopbackFactory loopbackFactory_;
    SignInHandler signInHandler_;

    std::unique_ptr<DesktopSsoLoopbackApi> loopback_;
    Phase phase_ = Phase::waiting;
    std::optional<QString> errorText_;
    bool settled_ = false;
    // Changes with every attempt, so a late outcome of an earlier one is dropped.
    int attempt_ = 0;

    VanuAppBar* appBar_ = nullptr;
    QStackedWidget* indicator_ = nullptr;
    QLabel* statusTitle_ = nullptr;
    QLabel* statusDetail_ = nullptr;
    QWidget* actions_ = nullptr;
    VanuButton* reopen_ = nullptr;
    VanuButton* retry_ = nullptr;
    VanuButton* cancel_ = nullptr;
};

} // namespace zv
