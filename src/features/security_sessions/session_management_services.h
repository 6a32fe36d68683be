#pragma once

#include "core/l10n/l10n.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace matrix {
class Client;
}

namespace zv {

class MatrixCryptoService;

// What the session screens use of the application: the Matrix session's current client, the encryption engine
// that lists, renames and removes its devices, and the router.
struct SessionManagementServices
{
    // The current client; null while nobody is signed in.
    std::function<matrix::Client*()> currentClient;
    MatrixCryptoService* crypto = nullptr;
    // Whether the account signed in by single sign-on (its stage is then preferred); false when unknown.
    std::function<QCoro::Task<bool>(QString userId)> isSsoSession;
    // Pushes a location; completes when that page is popped.
    std::function<QCoro::Task<void>(QString location)> push;
    // Leaves the screen (a back arrow in the app bar); unset where the screen is a page of the settings.
    std::function<void()> back;
    // Opens a page in the external browser; false when it could not be opened.
    std::function<bool(const QUrl& url)> openUrl;
    // The homeserver address shown when the client has none (a deployment setting).
    QString defaultHomeserver;
    // The name and version of the Olm and Megolm implementation in use ("libolm 3.2.15").
    QString encryptionImplementation;
    L10n::Language language = L10n::Language::vi;
    // How long a load waits for the server's list before it shows the locally known devices instead.
    std::chrono::milliseconds loadLimit{10000};
};

} // namespace zv
