#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace zv {

namespace platform::state {
class ProviderContainer;
}

// One single sign-on as a sign-in screen starts it: the https base URL of the homeserver and the identity
// provider to go straight to (none: the homeserver's own choice).
struct SignOnRequest
{
    QString baseUrl;
    std::optional<QString> identityProvider;

    friend bool operator==(const SignOnRequest&, const SignOnRequest&) = default;
};

// Runs a sign-on on a page of its own over the screen that asked for it, and signs in with the login token it
// brings back. Answers true once the user is signed in, false when they cancelled; a failed attempt stays on
// the page with its reason until the user retries or cancels. The application provides the launcher of its
// build to the sign-in screen, so that the screen does not reach into the sign-on pages itself.
class SignOnLauncher
{
public:
    virtual ~SignOnLauncher() = default;

    virtual QCoro::Task<bool> signOn(SignOnRequest request, QWidget* screen,
                                     platform::state::ProviderContainer* providers) = 0;
};

// The URL the browser opens for a sign-on whose callback goes to `redirectUrl`: the homeserver's single sign-on
// redirect with the identity provider when there is one.
QUrl signOnAuthorisationUrl(const QUrl& redirectUrl, const SignOnRequest& request);

// Signs in with a login token through the authentication notifier: none on success, else the notifier's error
// text or the fixed "Đăng nhập SSO không thành công.".
QCoro::Task<std::optional<QString>> signInWithLoginToken(platform::state::ProviderContainer* providers,
                                                         QString baseUrl, QString loginToken);

} // namespace zv
