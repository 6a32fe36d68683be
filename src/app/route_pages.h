#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace zv {

class L10n;
class VanuButton;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// The router's page for a location it cannot show: the centred text "Page not found: " followed by the
// location, path and query as written.
class PageNotFoundPage : public QWidget
{
    Q_OBJECT

public:
    explicit PageNotFoundPage(const QString& location, QWidget* parent = nullptr);

    QLabel* message() const { return message_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();

    QLabel* message_ = nullptr;
};

// The page behind a sign-on callback link whose login token was refused (no sign-on of this process waits for
// it): says that nobody was signed in and leads back to the sign-in page.
class LoginLinkNoticePage : public QWidget
{
    Q_OBJECT

public:
    LoginLinkNoticePage(platform::state::ProviderContainer& providers, platform::router::Router* router,
                        QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    QLabel* body() const { return body_; }
    VanuButton* backButton() const { return back_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();

    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
    VanuButton* back_ = nullptr;
};

// The short notice shown when a link carrying a login token is refused outside the callback routes.
QString refusedLoginLinkText(const L10n* l10n);

} // namespace zv
