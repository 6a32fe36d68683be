#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace zv {

class VanuButton;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// The page behind the sign-on callback routes. Opened with a login token (the router hands one over only for
// a sign-on this process started, with that sign-on's homeserver) it signs in at once; without one it asks for
// a token by hand. Every sign-in goes to the homeserver it was opened with; success leads to the main shell.
class SsoCallbackScreen : public QWidget
{
    Q_OBJECT

public:
    SsoCallbackScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                      std::optional<QString> loginToken, QString homeserverUrl, QWidget* parent = nullptr);

    bool isProcessing() const { return processing_; }
    std::optional<QString> errorText() const { return errorText_; }
    QString activeHomeserver() const { return activeHomeserver_; }
    QLineEdit* tokenInput() const { return tokenInput_; }
    QLabel* tokenCaption() const { return tokenCaption_; }
    VanuButton* signInButton() const { return signIn_; }
    VanuButton* backButton() const { return back_; }
    QLabel* errorLabel() const { return errorLabel_; }

    // The prefix of the login tokens the homeserver issues, shown in the hint of the pasted-token input.
    static constexpr const char* kTokenPrefix = "syl_";

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> processLogin(QString token);
    void submitInput();
    void showState();
    void applyTheme();

    platform::state::ProviderContainer& providers_;
    platform::router::Router* router_;
    QString activeHomeserver_;

    bool processing_ = false;
    std::optional<QString> errorText_;

    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* processingBlock_ = nullptr;
    QLabel* processingLabel_ = nullptr;
    QWidget* errorBox_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QLabel* prompt_ = nullptr;
    QWidget* form_ = nullptr;
    QLabel* tokenCaption_ = nullptr;
    QLineEdit* tokenInput_ = nullptr;
    QAction* keyAction_ = nullptr;
    VanuButton* signIn_ = nullptr;
    VanuButton* back_ = nullptr;
};

// The callback page as the route table builds it: "loginToken" (absent when none) and "homeserverUrl".
QWidget* createSsoCallbackScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                                 const QVariantMap& arguments);

} // namespace zv
