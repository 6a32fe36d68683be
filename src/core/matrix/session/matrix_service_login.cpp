// Sign-in by password and login token, registration, the single sign-on address, homeserver discovery and
// the return to the previous account when a sign-in fails.
#include "core/matrix/session/matrix_service.h"

#include "core/matrix/accounts/matrix_database_helper.h"
#include "core/matrix/accounts/matrix_secure_store.h"
#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/server/homeserver_capability_service.h"
#include "core/matrix/server/local_http_interceptor.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/session/matrix_service_internal.h"
#include "core/matrix/session/matrix_session_hooks.h"
#include "core/services/app_log_service.h"
#include "core/services/secret_redactor.h"
#include "platform/async/timeout.h"
#include "platform/http/http_client.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/account_api.h"
#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/discovery_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/uia.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/store/matrix_store.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zv {

using namespace session_detail;

namespace {

constexpr auto kRecoveryQuestionLimit = std::chrono::milliseconds(5000);

const QStringList kLocalDevelopmentHosts{u"localhost"_s, u"127.0.0.1"_s, u"10.0.2.2"_s};

QString loginMethodKey(const QString& userId)
{
    return u"login_method_"_s + userId;
}

QString targetUserIdFor(const QString& username)
{
    const QString trimmed = username.trimmed();
    return trimmed.startsWith(u'@') ? trimmed : u"@"_s + trimmed;
}

QString withoutTrailingSlashes(QString address)
{
    static const QRegularExpression trailing(u"/+$"_s);
    return address.remove(trailing);
}

// The discovery address with its scheme: the typed one, else plain http for a loopback host (exactly
// "localhost", 127.0.0.0/8 or ::1 after parsing; "localhost.example.com" is not one) and https otherwise.
QString withDiscoveryScheme(const QString& address)
{
    if (address.startsWith(u"http://"_s) || address.startsWith(u"https://"_s))
        return address;
    const QUrl parsed(u"http://"_s + address, QUrl::StrictMode);
    const bool loopback = parsed.isValid() && HomeserverCapabilityService::isLoopbackHost(parsed.host());
    return (loopback ? u"http://"_s : u"https://"_s) + address;
}

} // namespace

MatrixServiceError MatrixService::mapMatrixError(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MatrixServiceError& error) {
        return error;
    } catch (const matrix::MatrixException& error) {
        // An answer without a Matrix error body (a proxy's 502 page, an empty 500) still says what happened.
        const QString message = error.error().isEmpty() ? QString::fromUtf8(error.what()) : error.error();
        return MatrixServiceError(message, error.errcode().isEmpty() ? std::nullopt : std::optional(error.errcode()),
            failure);
    } catch (const matrix::NetworkError& error) {
        return MatrixServiceError(u"Network error: "_s + error.message(), u"NETWORK_ERROR"_s, failure);
    } catch (const std::exception& error) {
        return MatrixServiceError(QString::fromUtf8(error.what()), std::nullopt, failure);
    } catch (...) {
        return MatrixServiceError(u"unknown failure"_s, std::nullopt, failure);
    }
}

QCoro::Task<std::optional<QString>> MatrixService::previousUserId()
{
    if (client_ && !client_->userId().isEmpty())
        co_return client_->userId();
    try {
        const auto active = co_await vault().getActiveUserId();
        if (active && !active->isEmpty())
            co_return active;
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<void> MatrixService::failSignIn(std::optional<QString> previous)
{
    if (previous && !previous->isEmpty()) {
        const QString now = client_ ? client_->userId() : QString();
        if (*previous == now) {
            setState(MatrixServiceState::error);
        } else {
            auto rollback = rollbackToPreviousSession(*previous);
            co_await std::move(rollback);
        }
    } else {
        setState(MatrixServiceState::error);
    }
}

// The steps every sign-in ends with once the session is saved: settings of the user, the room service,
// encryption, the recovery question, then sync.
QCoro::Task<void> MatrixService::finishSignIn(MatrixCredentials credentials, QString loginMethod)
{
    try {
        const QString key = loginMethodKey(credentials.userId);
        co_await vault().store(key, loginMethod);
    } catch (...) {
        consoleWarning(u"⚠️ [MatrixService] Không lưu được cách đăng nhập: "_s + describe(std::current_exception()));
    }
    const std::optional<QString> viewer = credentials.userId;
    co_await ViewerPeerIdentityStore::instance().loadForViewer(viewer);
    co_await loadUserSettings(credentials.userId);
    hooks_->resetRoomService(true);
}

QCoro::Task<bool> MatrixService::loginWithPassword(QString homeserverUrl, QString password, QString username)
{
    AppLogService::matrix(u"🔐 Bắt đầu đăng nhập: user="_s + username + u" trên homeserver="_s + redactUrl(homeserverUrl));
    const std::optional<QString> previous = co_await previousUserId();
    setState(MatrixServiceState::loggingIn);
    std::exception_ptr failure;
    try {
        const QString target = targetUserIdFor(username);
        const QString guessedName = MatrixDatabaseHelper::databaseNameForUser(target, homeserverUrl);
        const bool guessedExisted = QFileInfo::exists(MatrixDatabaseHelper::databasePath(guessedName));
        auto preparing = prepareClientForNewSession(homeserverUrl, std::nullopt, target);
        co_await std::move(preparing);

        // An earlier device's data in the database is wiped only once the server has accepted the sign-in:
        // a mistyped password must not cost the signed-in account its keys.
        QString staleDevice;
        try {
            const auto record = client_->store().clientRecord();
            if (record)
                staleDevice = record->deviceId;
        } catch (...) {
        }

        // The address keeps the scheme the user typed: plain http only where it was asked for.
        const QUrl homeserver(withScheme(homeserverUrl));
        if (!kLocalDevelopmentHosts.contains(homeserver.host())) {
            AppLogService::matrix(u"Kiểm tra homeserver: "_s + redactUrl(homeserver.toString()) + u"..."_s);
            try {
                co_await client_->checkHomeserver(homeserver);
                AppLogService::matrix(u"✅ Kết nối homeserver thành công: "_s + redactUrl(homeserver.toString()));
            } catch (...) {
                AppLogService::warn(u"Kiểm tra homeserver thất bại, đặt lại địa chỉ ban đầu: "_s
                    + describe(std::current_exception()));
            }
        }

        matrix::LoginResponse answer;
        {
            matrix::Api api(client_->httpClient(), homeserver);
            matrix::LoginDevice device;
            device.initialDisplayName = MatrixConfig::deviceDisplayName();
            auto login = matrix::loginWithPassword(api, username, password, device);
            answer = co_await std::move(login);
        }
        MatrixCredentials credentials;
        credentials.userId = answer.userId;
        credentials.accessToken = answer.accessToken;
        credentials.deviceId = answer.deviceId;
        credentials.homeserver = homeserver.toString();
        if (!answer.refreshToken.isEmpty())
            credentials.refreshToken = answer.refreshToken;
        AppLogService::matrix(u"Đăng nhập thành công: userId="_s + credentials.userId + u", deviceId="_s
            + credentials.deviceId + u" trên "_s + credentials.homeserver);

        // A bare user name was guessed onto the homeserver's host; the server's own id decides which
        // database the next restore opens, so the session moves there when the two differ.
        const QString ownName = MatrixDatabaseHelper::databaseNameForUser(credentials.userId, credentials.homeserver);
        if (databaseName_ != ownName) {
            const std::optional<QString> temporary = guessedExisted ? std::nullopt : databaseName_;
            auto moving = migrateSessionToIsolatedDatabase(credentials);
            co_await std::move(moving);
            if (temporary)
                deleteDatabaseFile(*temporary);
        } else {
            const std::optional<QString> owner = credentials.userId;
            if (!staleDevice.isEmpty() && staleDevice != credentials.deviceId) {
                AppLogService::warn(u"🧹 Xóa dữ liệu phiên cũ (device="_s + staleDevice
                        + u") trước khi đăng nhập mới cho "_s + target,
                    {.details = std::nullopt, .tag = u"CRYPTO"_s});
                try {
                    client_->store().clear();
                } catch (...) {
                }
                co_await vault().clearEncryptionKeys(owner);
                co_await clearCachedSecrets(credentials.userId);
                // The database key went with the other keys: reopen the database under the new one.
                auto reopening = prepareClientForNewSession(credentials.homeserver, std::nullopt, owner);
                co_await std::move(reopening);
            }
            matrix::SessionCredentials session;
            session.accessToken = credentials.accessToken;
            session.userId = credentials.userId;
            session.deviceId = credentials.deviceId;
            session.deviceName = MatrixConfig::deviceDisplayName();
            session.homeserver = homeserver;
            session.refreshToken = credentials.refreshToken;
            auto opening = client_->init(session);
            co_await std::move(opening);
        }
        auto saving = saveCredentials(credentials);
        co_await std::move(saving);

        auto finishing = finishSignIn(credentials, u"password"_s);
        co_await std::move(finishing);
        {
            const QString warning = u"Khởi tạo mã hóa cảnh báo: "_s;
            co_await initializeEncryptionOrWarn(warning);
        }
        bool prompt = false;
        try {
            auto asking = platform::async::withTimeout(crypto_->shouldPromptForRecovery(client_.get()),
                kRecoveryQuestionLimit);
            prompt = co_await std::move(asking);
        } catch (...) {
            AppLogService::warn(u"shouldPromptForRecovery cảnh báo: "_s + describe(std::current_exception()),
                {.details = std::nullopt, .tag = u"CRYPTO"_s});
        }
        setState(MatrixServiceState::loggedIn);
        if (prompt) {
            AppLogService::matrix(u"🔐 Phát hiện key backup cũ - Chờ quyết định khôi phục từ người dùng"_s);
            detach(startSync(), u"⚠️ [MatrixService] Sync: "_s);
            co_return true;
        }
        detach(startSync(), u"⚠️ [MatrixService] Sync: "_s);
        AppLogService::matrix(u"✅ Đã đăng nhập và kích hoạt sync cho "_s + credentials.userId);
        co_return false;
    } catch (...) {
        failure = std::current_exception();
    }
    AppLogService::error(u"Đăng nhập thất bại cho "_s + username + u" trên "_s + redactUrl(homeserverUrl),
        {.error = describe(failure), .stackTrace = std::nullopt, .tag = u"MATRIX"_s});
    auto failing = failSignIn(previous);
    co_await std::move(failing);
    throw mapMatrixError(failure);
}

QCoro::Task<bool> MatrixService::loginWithToken(QString homeserverUrl, QString loginToken)
{
    AppLogService::matrix(u"🔑 Bắt đầu đăng nhập SSO Token trên homeserver: "_s + redactUrl(homeserverUrl));
    const std::optional<QString> previous = co_await previousUserId();
    setState(MatrixServiceState::loggingIn);
    std::exception_ptr failure;
    try {
        const std::optional<QString> temporary =
            u"vanu_matrix_sso_"_s + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
        const std::optional<QString> noUser;
        auto preparing = prepareClientForNewSession(homeserverUrl, temporary, noUser);
        co_await std::move(preparing);

        const QUrl homeserver(withScheme(homeserverUrl));
        try {
            co_await client_->checkHomeserver(homeserver);
        } catch (...) {
            AppLogService::warn(u"Kiểm tra homeserver thất bại, đặt lại địa chỉ ban đầu: "_s
                + describe(std::current_exception()));
        }

        matrix::LoginResponse answer;
        {
            auto http = LocalHttpInterceptor::makeClient(std::make_shared<LocalHttpInterceptor>());
            matrix::Api api(http, homeserver);
            matrix::LoginDevice device;
            device.initialDisplayName = MatrixConfig::deviceDisplayName();
            auto login = matrix::loginWithToken(api, loginToken, device);
            answer = co_await std::move(login);
        }
        MatrixCredentials credentials;
        credentials.userId = answer.userId;
        credentials.accessToken = answer.accessToken;
        credentials.deviceId = answer.deviceId;
        credentials.homeserver = homeserver.toString();
        if (!answer.refreshToken.isEmpty())
            credentials.refreshToken = answer.refreshToken;
        AppLogService::matrix(u"Đăng nhập SSO thành công: userId="_s + credentials.userId + u", deviceId="_s
            + credentials.deviceId);

        auto saving = saveCredentials(credentials);
        co_await std::move(saving);
        try {
            const QString key = loginMethodKey(credentials.userId);
            const QString method = u"sso"_s;
            co_await vault().store(key, method);
        } catch (...) {
        }
        auto moving = migrateSessionToIsolatedDatabase(credentials);
        co_await std::move(moving);
        deleteDatabaseFile(*temporary);

        auto finishing = finishSignIn(credentials, u"sso"_s);
        co_await std::move(finishing);
        {
            const QString warning = u"Khởi tạo mã hóa SSO cảnh báo: "_s;
            co_await initializeEncryptionOrWarn(warning);
        }
        bool prompt = false;
        try {
            auto asking = platform::async::withTimeout(crypto_->shouldPromptForRecovery(client_.get()),
                kRecoveryQuestionLimit);
            prompt = co_await std::move(asking);
        } catch (...) {
            AppLogService::warn(u"shouldPromptForRecovery cảnh báo: "_s + describe(std::current_exception()),
                {.details = std::nullopt, .tag = u"CRYPTO"_s});
        }
        setState(MatrixServiceState::loggedIn);
        detach(startSync(), u"⚠️ [MatrixService] Sync: "_s);
        if (prompt) {
            AppLogService::matrix(u"🔐 Phát hiện key backup sau khi đăng nhập SSO"_s);
            co_return true;
        }
        AppLogService::matrix(u"✅ Đã đăng nhập SSO thành công cho "_s + credentials.userId);
        co_return false;
    } catch (...) {
        failure = std::current_exception();
    }
    AppLogService::error(u"Đăng nhập SSO thất bại trên "_s + redactUrl(homeserverUrl),
        {.error = describe(failure), .stackTrace = std::nullopt, .tag = u"MATRIX"_s});
    auto failing = failSignIn(previous);
    co_await std::move(failing);
    throw mapMatrixError(failure);
}

QCoro::Task<void> MatrixService::migrateSessionToIsolatedDatabase(MatrixCredentials credentials)
{
    const QString target = MatrixDatabaseHelper::databaseNameForUser(credentials.userId, credentials.homeserver);
    if (databaseName_ == target)
        co_return;
    AppLogService::matrix(u"🔒 Chuyển phiên "_s + credentials.userId + u" sang database phân vùng ("_s + target
        + u")..."_s);

    QString kept;
    try {
        kept = clientOlmAccount();
        if (!kept.isEmpty())
            co_await vault().storeOlmAccount(kept, credentials.userId);
    } catch (...) {
        AppLogService::warn(u"Không thể sao lưu Olm account trước khi chuyển DB SSO: "_s
                + describe(std::current_exception()),
            {.details = std::nullopt, .tag = u"CRYPTO"_s});
    }

    const std::optional<QString> temporary = databaseName_;
    const bool temporaryDatabase = temporary && temporary->startsWith(u"vanu_matrix_sso_"_s);
    if (client_ && temporaryDatabase) {
        try {
            client_->store().clear();
        } catch (const std::exception& failure) {
            consoleWarning(u"⚠️ [MatrixService] Không xoá được database tạm: "_s + QString::fromUtf8(failure.what()));
        }
    }
    const std::optional<QString> owner = credentials.userId;
    {
        auto preparing = prepareClientForNewSession(credentials.homeserver, std::nullopt, owner);
        co_await std::move(preparing);
    }
    if (temporaryDatabase)
        deleteDatabaseFile(*temporary);

    QString oldDeviceId;
    try {
        const auto record = client_->store().clientRecord();
        if (record)
            oldDeviceId = record->deviceId;
    } catch (const std::exception&) {
    }
    if (!oldDeviceId.isEmpty() && oldDeviceId != credentials.deviceId) {
        AppLogService::warn(u"🧹 Phát hiện dữ liệu phiên cũ (device="_s + oldDeviceId + u") trong "_s + target
                + u" khi đăng nhập thiết bị mới ("_s + credentials.deviceId
                + u"). Xóa sạch DB & khóa Olm cũ để tránh xung đột Ed25519/SSSS."_s,
            {.details = std::nullopt, .tag = u"CRYPTO"_s});
        try {
            client_->store().clear();
        } catch (const std::exception& failure) {
            consoleWarning(u"⚠️ [MatrixService] Không xoá được database cũ: "_s + QString::fromUtf8(failure.what()));
        }
        if (kept.isEmpty()) {
            co_await vault().clearEncryptionKeys(owner);
            co_await clearCachedSecrets(credentials.userId);
            // The database key went with the other keys: reopen the database under the new one.
            auto reopening = prepareClientForNewSession(credentials.homeserver, std::nullopt, owner);
            co_await std::move(reopening);
        }
    }

    QString olmAccount = kept;
    if (olmAccount.isEmpty() && !oldDeviceId.isEmpty() && oldDeviceId == credentials.deviceId) {
        const auto stored = co_await vault().getOlmAccount(credentials.userId);
        olmAccount = stored.value_or(QString());
    }
    matrix::SessionCredentials session;
    session.accessToken = credentials.accessToken;
    session.userId = credentials.userId;
    session.deviceId = credentials.deviceId;
    session.deviceName = MatrixConfig::deviceDisplayName();
    session.homeserver = QUrl(withScheme(credentials.homeserver));
    session.refreshToken = credentials.refreshToken;
    session.olmAccount = olmAccount;
    {
        auto opening = client_->init(session);
        co_await std::move(opening);
    }
    try {
        const QString running = clientOlmAccount();
        if (!running.isEmpty())
            co_await vault().storeOlmAccount(running, credentials.userId);
    } catch (...) {
    }
    auto saving = saveCredentials(credentials);
    co_await std::move(saving);
    AppLogService::matrix(u"✅ Phiên SSO đã được phân vùng vào "_s + target);
}

QCoro::Task<void> MatrixService::registerAccount(QString homeserverUrl, QString password, QString username)
{
    const std::optional<QString> previous = co_await previousUserId();
    setState(MatrixServiceState::loggingIn);
    std::exception_ptr failure;
    try {
        const std::optional<QString> target = targetUserIdFor(username);
        const QString guessedName = MatrixDatabaseHelper::databaseNameForUser(target, homeserverUrl);
        const bool guessedExisted = QFileInfo::exists(MatrixDatabaseHelper::databasePath(guessedName));
        {
            auto preparing = prepareClientForNewSession(homeserverUrl, std::nullopt, target);
            co_await std::move(preparing);
        }
        const QUrl homeserver(withScheme(homeserverUrl));
        try {
            co_await client_->checkHomeserver(homeserver);
        } catch (...) {
            consoleWarning(u"⚠️ [MatrixService] Kiểm tra homeserver thất bại: "_s + describe(std::current_exception()));
        }
        auto api = std::make_shared<matrix::Api>(client_->httpClient(), homeserver);
        try {
            auto asking = matrix::getCapabilities(*api);
            co_await std::move(asking);
        } catch (...) {
            consoleWarning(u"⚠️ [MatrixService] Không đọc được khả năng của homeserver: "_s
                + describe(std::current_exception()));
        }

        matrix::RegisterRequest request;
        request.username = username.trimmed();
        request.password = password;
        request.initialDeviceDisplayName = MatrixConfig::deviceDisplayName();
        std::function<QCoro::Task<matrix::LoginResponse>(std::optional<nlohmann::json>)> call =
            [api, request](std::optional<nlohmann::json> auth) { return matrix::registerAccount(*api, request, auth); };
        matrix::UiaResponder responder = [](const matrix::UiaState& state) -> QCoro::Task<std::optional<nlohmann::json>> {
            if (state.nextStages().contains(u"m.login.dummy"_s))
                co_return matrix::uiaDummyAuth(state.session);
            co_return std::nullopt;
        };
        auto registering = matrix::withUia<matrix::LoginResponse>(call, responder);
        const matrix::LoginResponse answer = co_await std::move(registering);
        consoleInfo(u"ℹ️ [MatrixService] Đăng ký: userId="_s + answer.userId + u", deviceId="_s + answer.deviceId
            + u", token="_s + (answer.accessToken.isEmpty() ? u"không"_s : u"có"_s));

        MatrixCredentials credentials;
        credentials.userId = answer.userId;
        credentials.accessToken = answer.accessToken;
        credentials.deviceId = answer.deviceId;
        credentials.homeserver = homeserverUrl;
        if (!answer.refreshToken.isEmpty())
            credentials.refreshToken = answer.refreshToken;
        if (!credentials.accessToken.isEmpty()) {
            const QString ownName = MatrixDatabaseHelper::databaseNameForUser(credentials.userId, credentials.homeserver);
            if (databaseName_ != ownName) {
                const std::optional<QString> temporary = guessedExisted ? std::nullopt : databaseName_;
                auto moving = migrateSessionToIsolatedDatabase(credentials);
                co_await std::move(moving);
                if (temporary)
                    deleteDatabaseFile(*temporary);
            } else {
                matrix::SessionCredentials session;
                session.accessToken = credentials.accessToken;
                session.userId = credentials.userId;
                session.deviceId = credentials.deviceId;
                session.deviceName = MatrixConfig::deviceDisplayName();
                session.homeserver = homeserver;
                session.refreshToken = credentials.refreshToken;
                auto opening = client_->init(session);
                co_await std::move(opening);
            }
        }
        auto saving = saveCredentials(credentials);
        co_await std::move(saving);
        hooks_->resetRoomService(true);
        {
            auto encryption = crypto_->initializeEncryption(client_.get());
            co_await std::move(encryption);
        }
        setState(MatrixServiceState::loggedIn);
        detach(startSync(), u"⚠️ [MatrixService] Sync: "_s);
        consoleInfo(u"✅ [MatrixService] Đăng ký thành công cho "_s + credentials.userId);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    consoleWarning(u"⚠️ [MatrixService] Đăng ký thất bại: "_s + describe(failure));
    auto failing = failSignIn(previous);
    co_await std::move(failing);
    throw mapMatrixError(failure);
}

QCoro::Task<void> MatrixService::rollbackToPreviousSession(QString userId)
{
    consoleInfo(u"↩️ [MatrixService] Quay lại tài khoản trước: "_s + userId);
    try {
        auto replacing = replaceClientForAccount(userId);
        co_await std::move(replacing);
        co_await vault().setActiveUserId(userId);
        setState(MatrixServiceState::loggedIn);
        try {
            auto encryption = crypto_->initializeEncryption(client_.get());
            co_await std::move(encryption);
        } catch (...) {
        }
        co_await startSync();
        consoleInfo(u"✅ [MatrixService] Đã quay lại tài khoản "_s + userId);
    } catch (...) {
        consoleWarning(u"⚠️ [MatrixService] Không quay lại được tài khoản "_s + userId + u": "_s
            + describe(std::current_exception()));
        setState(MatrixServiceState::error);
    }
}

QString MatrixService::getSsoRedirectUrl(const QString& redirectUrl, const QString& homeserverUrl,
    const std::optional<QString>& identityProviderId)
{
    QString url = withoutTrailingSlashes(homeserverUrl) + u"/_matrix/client/v3/login/sso/redirect"_s;
    if (identityProviderId && !identityProviderId->isEmpty())
        url += u"/"_s + QString::fromLatin1(QUrl::toPercentEncoding(*identityProviderId));
    return url + u"?redirectUrl="_s + QString::fromLatin1(QUrl::toPercentEncoding(redirectUrl));
}

QCoro::Task<HomeserverInfo> MatrixService::discoverHomeserver(QString address)
{
    // The scheme the user typed is kept; an address without one is asked over https, except a homeserver on
    // this machine, which is reached over plain http.
    const QString trimmed = withoutTrailingSlashes(address.trimmed());
    const QString base = withDiscoveryScheme(trimmed);
    HomeserverInfo fallback{base};
    std::shared_ptr<platform::http::HttpClient> http =
        client_ ? client_->httpClient() : LocalHttpInterceptor::makeClient(std::make_shared<LocalHttpInterceptor>());
    platform::http::HttpRequest request;
    request.method = "GET";
    request.url = QUrl(base + u"/.well-known/matrix/client"_s);
    try {
        auto sending = http->send(request);
        const platform::http::HttpResponse response = co_await std::move(sending);
        if (response.status != 200)
            co_return fallback;
        const auto json = nlohmann::json::parse(response.text().toStdString());
        if (!json.is_object())
            co_return fallback;
        co_return HomeserverInfo::fromWellKnown(json, base);
    } catch (...) {
        co_return fallback;
    }
}

QCoro::Task<bool> MatrixService::isSsoSession(std::optional<QString> userId)
{
    QString id = userId.value_or(QString());
    if (id.isEmpty() && client_)
        id = client_->userId();
    if (id.isEmpty())
        co_return false;
    try {
        const QString key = loginMethodKey(id);
        const auto method = co_await vault().get(key);
        co_return method && *method == u"sso"_s;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<HomeserverCapabilities> MatrixService::discoverActiveHomeserverCapabilities()
{
    if (!client_ || client_->userId().isEmpty() || client_->homeserver().isEmpty())
        throw MatrixServiceError(u"Không có phiên Matrix đang hoạt động."_s);
    const QString homeserver = client_->homeserver().toString();
    const QString scope = client_->userId();
    const QString token = client_->accessToken();
    auto discovering = HomeserverCapabilityService::instance().discover(homeserver, scope, false, token);
    co_return co_await std::move(discovering);
}

} // namespace zv
