#include "core/matrix/session/matrix_service.h"

#include "core/matrix/accounts/matrix_database_helper.h"
#include "core/matrix/accounts/matrix_media_isolate_implementations.h"
#include "core/matrix/accounts/matrix_secure_store.h"
#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/server/client_layer_backup_outcome.h"
#include "core/matrix/server/local_http_interceptor.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/session/matrix_service_internal.h"
#include "core/matrix/session/matrix_session_hooks.h"
#include "core/preferences/chat_preferences_service.h"
#include "core/services/app_log_service.h"
#include "core/services/chat_interaction_perf_probe.h"
#include "platform/async/timeout.h"
#include "platform/crypto/base64.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/store/matrix_store.h"

#include <QDebug>
#include <QDir>
#include <QPointer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace session_detail {

QString describe(std::exception_ptr failure)
{
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const MatrixServiceError& error) {
        return error.toString();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return u"unknown failure"_s;
    }
}

QString localPart(const QString& userId)
{
    return MatrixAccountSession::localPartOf(userId);
}

QString withScheme(const QString& homeserver)
{
    const QString trimmed = homeserver.trimmed();
    if (trimmed.startsWith(u"http://"_s) || trimmed.startsWith(u"https://"_s))
        return trimmed;
    return u"https://"_s + trimmed;
}

namespace {

QCoro::Task<void> runDetached(QCoro::Task<void> work, QString what)
{
    try {
        co_await std::move(work);
    } catch (...) {
        consoleWarning(what + describe(std::current_exception()));
    }
}

} // namespace

void detach(QCoro::Task<void> work, QString what)
{
    runDetached(std::move(work), std::move(what));
}

void consoleInfo(const QString& line)
{
    qInfo().noquote() << line;
}

void consoleWarning(const QString& line)
{
    qWarning().noquote() << line;
}

} // namespace session_detail

using namespace session_detail;

const QStringList& chatImportantStateEvents()
{
    static const QStringList types{u"m.room.name"_s, u"m.room.avatar"_s, u"m.room.encryption"_s,
        u"m.room.canonical_alias"_s, u"m.room.tombstone"_s, u"m.room.create"_s, u"m.room.power_levels"_s,
        u"m.room.topic"_s, u"m.room.join_rules"_s, u"m.room.pinned_events"_s, u"m.room.history_visibility"_s,
        u"app.social.partition"_s};
    return types;
}

namespace {

constexpr auto kClientInitTimeout = std::chrono::seconds(20);

std::optional<qint64> toEpochMs(const std::optional<QDateTime>& time)
{
    if (!time || !time->isValid())
        return std::nullopt;
    return time->toMSecsSinceEpoch();
}

} // namespace

MatrixService& MatrixService::instance()
{
    static MatrixService service(Dependencies{});
    return service;
}

// The engine's process-wide instance is the one the process-wide session runs on.
MatrixCryptoService& MatrixCryptoService::instance()
{
    return MatrixService::instance().cryptoService();
}

MatrixService::MatrixService(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , vault_(dependencies.vault)
    , crypto_(dependencies.crypto ? std::move(dependencies.crypto)
                                  : std::make_shared<MatrixCryptoService>(dependencies.vault))
    , hooks_(dependencies.hooks ? std::move(dependencies.hooks) : std::make_shared<MatrixSessionHooks>())
    , defaultHomeserverUrl_(std::move(dependencies.defaultHomeserverUrl))
{
    bindCrypto();
}

void MatrixService::bindCrypto()
{
    crypto_->bindSession({
        .currentClient = [this] { return client_.get(); },
        .sessionGeneration = [this] { return sessionGeneration_; },
    });
}

MatrixService::~MatrixService()
{
    // The engine may outlive this session when someone else holds it.
    crypto_->bindSession({});
    QObject::disconnect(syncStatusConnection_);
    QObject::disconnect(syncUpdateConnection_);
}

void MatrixService::setHooks(std::shared_ptr<MatrixSessionHooks> hooks)
{
    hooks_ = hooks ? std::move(hooks) : std::make_shared<MatrixSessionHooks>();
}

void MatrixService::setCryptoService(std::shared_ptr<MatrixCryptoService> crypto)
{
    crypto_ = crypto ? std::move(crypto) : std::make_shared<MatrixCryptoService>(vault_);
    bindCrypto();
}

MatrixSecureStore& MatrixService::vault() const
{
    return vault_ ? *vault_ : MatrixSecureStore::instance();
}

// -- state --

void MatrixService::setState(MatrixServiceState state)
{
    const bool changed = state != state_;
    state_ = state;
    if (changed)
        emit stateChanged(state);
    emit stateAssigned(state);
    AppLogService::matrix(u"Trạng thái kết nối Matrix chuyển sang: "_s + toString(state));
}

matrix::Client& MatrixService::client() const
{
    if (!client_)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    return *client_;
}

bool MatrixService::isLoggedIn() const
{
    return client_ && client_->isLogged();
}

std::optional<QString> MatrixService::deviceId() const
{
    if (!client_ || client_->deviceId().isEmpty())
        return std::nullopt;
    return client_->deviceId();
}

std::optional<QString> MatrixService::homeserverUrl() const
{
    if (!client_ || client_->homeserver().isEmpty())
        return std::nullopt;
    return client_->homeserver().toString();
}

std::optional<QString> MatrixService::currentUserId() const
{
    if (!isLoggedIn() || client_->userId().isEmpty())
        return std::nullopt;
    return client_->userId();
}

QCoro::Task<bool> MatrixService::hasServerKeyBackup()
{
    matrix::Client* client = isLoggedIn() ? client_.get() : nullptr;
    if (!client)
        co_return false;
    try {
        auto asking = client->request("GET", u"/_matrix/client/v3/room_keys/version"_s);
        const nlohmann::json version = co_await asking;
        co_return version.is_object() && version.contains("version");
    } catch (const matrix::MatrixException& error) {
        // M_NOT_FOUND: the account has no backup.
        if (error.status() != 404)
            AppLogService::warn(u"Key backup check failed: "_s + QString::fromUtf8(error.what()),
                                {.details = std::nullopt, .tag = u"E2EE"_s});
    } catch (const std::exception& error) {
        AppLogService::warn(u"Key backup check failed: "_s + QString::fromUtf8(error.what()),
                            {.details = std::nullopt, .tag = u"E2EE"_s});
    }
    co_return false;
}

QString MatrixService::dbNameForUser(const std::optional<QString>& userId, const std::optional<QString>& homeserverUrl)
{
    return MatrixDatabaseHelper::dbNameForUser(userId, homeserverUrl);
}

void MatrixService::deleteDatabaseFile(const QString& name)
{
    const QString path = MatrixDatabaseHelper::databasePath(name);
    try {
        if (!matrix::MatrixStore::deleteFiles(path))
            consoleWarning(u"⚠️ [MatrixService] Không xoá hết được tệp cơ sở dữ liệu "_s + name);
    } catch (const std::exception& failure) {
        consoleWarning(u"⚠️ [MatrixService] Không xoá được cơ sở dữ liệu "_s + name + u": "_s
            + QString::fromUtf8(failure.what()));
    }
}

// -- initialisation --

QCoro::Task<void> MatrixService::initialize()
{
    if (initRunning_) {
        auto running = init_;
        co_await running;
        co_return;
    }
    if (state_ == MatrixServiceState::uninitialized || state_ == MatrixServiceState::error || !client_) {
        initRunning_ = true;
        init_ = platform::async::SharedTask<void>(runInitialization());
        auto running = init_;
        co_await running;
    }
}

QCoro::Task<void> MatrixService::runInitialization()
{
    std::exception_ptr failure;
    try {
        if (!cryptoLibraryReady_) {
            try {
                crypto_->startLibrary();
            } catch (...) {
                const auto failure = std::current_exception();
                AppLogService::error(u"Thư viện mã hóa Olm/Megolm không khởi động được; mã hóa đầu cuối không thể hoạt động"_s,
                    {.error = describe(failure), .stackTrace = std::nullopt, .tag = u"E2EE"_s});
                throw MatrixServiceError(u"Không thể khởi tạo mã hóa đầu cuối. Vui lòng tải lại ứng dụng."_s,
                    u"E2EE_INITIALIZATION_FAILED"_s, failure);
            }
            cryptoLibraryReady_ = true;
        }
        setState(MatrixServiceState::initializing);
        config_ = MatrixConfig{};
        hooks_->setCurrentUserSource([this] { return client_ ? client_->userId() : QString(); });

        if (client_ && !client_->userId().isEmpty()) {
            const QString userId = client_->userId();
            detach(hooks_->loadNotificationSettings(userId), u"⚠️ [MatrixService] Notification settings: "_s);
            auto loadPreferences = [](QString id) -> QCoro::Task<void> {
                const std::optional<QString> user = id;
                co_await ChatPreferencesService::instance().loadForUser(user);
            };
            detach(loadPreferences(userId), u"⚠️ [MatrixService] Chat preferences: "_s);
        }
        {
            auto purge = [](std::shared_ptr<MatrixSessionHooks> hooks) -> QCoro::Task<void> {
                try {
                    co_await hooks->purgeExpiredUploads();
                } catch (const std::exception& failure) {
                    consoleWarning(u"⚠️ [MatrixService] Không dọn được hàng đợi media quá hạn: "_s
                        + QString::fromUtf8(typeid(failure).name()));
                }
            };
            purge(hooks_);
        }

        if (client_) {
            try {
                co_await disposeCurrentClient();
            } catch (...) {
            }
        }

        const std::optional<QString> activeUserId = co_await vault().getActiveUserId();
        const QString name = MatrixDatabaseHelper::claimDatabaseForUser(activeUserId);
        databaseName_ = name;
        auto creating = createClient(name, activeUserId, false);
        client_ = co_await std::move(creating);

        const bool restored = co_await tryRestoreSession();
        if (restored && client_) {
            const QString userId = client_->userId();
            const std::optional<QString> viewer = userId;
            co_await ViewerPeerIdentityStore::instance().loadForViewer(viewer);
            co_await loadUserSettings(userId);
            setState(MatrixServiceState::loggedIn);
            try {
                auto encryption = crypto_->initializeEncryption(client_.get());
                co_await std::move(encryption);
            } catch (...) {
                consoleWarning(u"⚠️ [MatrixService] Khởi tạo mã hóa thất bại: "_s + describe(std::current_exception()));
            }
            detach(startSync(), u"⚠️ [MatrixService] Sync: "_s);
        } else {
            if (client_)
                co_await client_->init();
            setState(MatrixServiceState::loggedOut);
        }
        initRunning_ = false;
        initializationFailure_ = nullptr;
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    initRunning_ = false;
    consoleWarning(u"⚠️ [MatrixService] Khởi tạo Matrix thất bại: "_s + describe(failure));
    if (client_) {
        try {
            co_await disposeCurrentClient();
        } catch (...) {
        }
    }
    // Kept before the state changes, so that whoever follows the state can tell why it failed.
    initializationFailure_ = failure;
    setState(MatrixServiceState::error);
    std::rethrow_exception(failure);
}

QCoro::Task<void> MatrixService::loadUserSettings(QString userId)
{
    try {
        co_await hooks_->loadNotificationSettings(userId);
    } catch (...) {
        consoleWarning(u"⚠️ [MatrixService] Notification settings: "_s + describe(std::current_exception()));
    }
    try {
        const std::optional<QString> user = userId;
        co_await ChatPreferencesService::instance().loadForUser(user);
    } catch (...) {
        consoleWarning(u"⚠️ [MatrixService] Chat preferences: "_s + describe(std::current_exception()));
    }
}

QCoro::Task<void> MatrixService::initializeEncryptionOrWarn(QString warningPrefix)
{
    try {
        auto encryption = crypto_->initializeEncryption(client_.get());
        co_await std::move(encryption);
    } catch (...) {
        AppLogService::warn(warningPrefix + describe(std::current_exception()), {.details = std::nullopt, .tag = u"CRYPTO"_s});
    }
}

// -- the client --

QCoro::Task<void> MatrixService::disposeCurrentClient()
{
    ++sessionGeneration_;
    ChatInteractionPerfProbe::resetForSession();
    crypto_->forgetClient(client_.get());
    co_await stopSync();
    auto client = std::move(client_);
    if (client) {
        try {
            co_await client->dispose();
        } catch (...) {
        }
    }
}

QCoro::Task<std::unique_ptr<matrix::Client>> MatrixService::createClient(QString databaseName,
    std::optional<QString> userId, bool syncOnOpen)
{
    try {
        QDir().mkpath(MatrixDatabaseHelper::directory());
        const QString keyText = co_await vault().getOrCreatePickleKey(userId);
        const auto key = platform::crypto::decodeBase64UrlPadded(keyText.toLatin1());
        if (!key || key->size() != 32)
            throw std::runtime_error("the database key of the account is malformed");

        matrix::ClientOptions options;
        options.clientName = config_.clientName;
        options.databasePath = MatrixDatabaseHelper::databasePath(databaseName);
        options.storeKey = *key;
        options.importantStateTypes = chatImportantStateEvents();
        // A stored session starts syncing only once its encryption is in place (startSync): a sync applied before
        // would pass the room keys that waited on the server while the app was closed by, and they would be lost.
        options.backgroundSync = syncOnOpen;
        MatrixMediaIsolateImplementations::applyTo(options);

        auto client = std::make_unique<matrix::Client>(std::move(options), nullptr);
        // The session's request layer: it stays bound to this client and this generation.
        QPointer<matrix::Client> self(client.get());
        const qint64 generation = sessionGeneration_;
        LocalHttpInterceptorOptions layerOptions;
        QPointer<MatrixService> service(this);
        layerOptions.isCurrentSession = [service, self, generation] {
            return service && self && service->client_.get() == self.get() && service->sessionGeneration_ == generation;
        };
        layerOptions.trustedHomeserver = [self]() -> std::optional<QUrl> {
            if (!self || self->homeserver().isEmpty())
                return std::nullopt;
            return self->homeserver();
        };
        // Key-backup answers reach the encryption's per-fetch outcome; its uploads share the layer's backup limiter.
        layerOptions.backupOutcome = std::make_shared<ClientLayerBackupOutcome>();
        // Encrypted to-device sends of a verification start must be readable by the device it verifies.
        layerOptions.verificationGuard = crypto_->verificationSendGuard();
        auto layer = std::make_shared<LocalHttpInterceptor>(layerOptions);
        crypto_->setBackupRequestGate(client.get(), LocalHttpInterceptor::backupUploadGate(layer));
        client->setHttpClient(LocalHttpInterceptor::makeClient(std::move(layer)));
        connect(client.get(), &matrix::Client::tokenRejected, this,
            [this, self](bool softLogout) { onTokenRejected(self.data(), softLogout); });
        co_await client->init();
        co_return client;
    } catch (const std::exception& failure) {
        consoleWarning(u"⚠️ [MatrixDatabaseHelper] Không mở được cơ sở dữ liệu "_s + databaseName + u": "_s
            + QString::fromUtf8(failure.what()));
        throw;
    }
}

QCoro::Task<void> MatrixService::prepareClientForNewSession(QString homeserverUrl,
    std::optional<QString> databaseName, std::optional<QString> targetUserId)
{
    consoleInfo(u"🔐 [MatrixService] Chuẩn bị client mới cho "_s + targetUserId.value_or(u"<chưa rõ>"_s) + u" trên "_s
        + homeserverUrl);
    resetSessionServices();
    co_await disposeCurrentClient();
    const QString name = databaseName
        ? *databaseName
        : MatrixDatabaseHelper::claimDatabaseForUser(targetUserId, homeserverUrl);
    databaseName_ = name;
    const std::optional<QString> keyOwner = databaseName ? std::nullopt : targetUserId;
    auto creating = createClient(name, keyOwner);
    client_ = co_await std::move(creating);
}

QString MatrixService::clientOlmAccount() const
{
    if (!client_)
        return {};
    try {
        const auto record = client_->store().clientRecord();
        if (record && !record->olmAccount.isEmpty())
            return record->olmAccount;
    } catch (const std::exception&) {
    }
    return crypto_->pickledAccount(client_.get());
}

// -- restore and saving --

namespace {

QString credentialsOf(const MatrixAccountSession& account)
{
    MatrixCredentials credentials;
    credentials.userId = account.userId;
    credentials.accessToken = account.accessToken;
    credentials.deviceId = account.deviceId;
    credentials.homeserver = account.homeserver;
    credentials.refreshToken = account.refreshToken;
    return QString::fromStdString(credentials.toJson().dump());
}

} // namespace

QCoro::Task<bool> MatrixService::tryRestoreSession(std::optional<QString> preferredUserId)
{
    const bool preferred = preferredUserId && !preferredUserId->isEmpty();
    QString candidate;
    try {
        if (preferred) {
            try {
                const auto accounts = co_await vault().getAccounts();
                for (const auto& account : accounts) {
                    if (account.userId == *preferredUserId) {
                        candidate = credentialsOf(account);
                        AppLogService::matrix(u"Đã tìm thấy thông tin tài khoản "_s + account.userId
                            + u" trong Vault trên "_s + account.homeserver);
                        break;
                    }
                }
            } catch (...) {
                AppLogService::warn(u"Lỗi đọc tài khoản "_s + *preferredUserId + u" từ Vault: "_s
                    + describe(std::current_exception()));
            }
        } else {
            try {
                const auto stored = co_await vault().readCredentials();
                if (stored && !stored->isEmpty())
                    candidate = *stored;
            } catch (...) {
                consoleWarning(u"⚠️ [MatrixService] Không đọc được matrix_credentials: "_s
                    + describe(std::current_exception()));
            }
        }

        if (candidate.isEmpty()) {
            try {
                const auto accounts = co_await vault().getAccounts();
                if (!accounts.isEmpty()) {
                    std::optional<QString> target = preferredUserId;
                    if (!target)
                        target = co_await vault().getActiveUserId();
                    const MatrixAccountSession* selected = nullptr;
                    if (target && !target->isEmpty()) {
                        for (const auto& account : accounts) {
                            if (account.userId == *target) {
                                selected = &account;
                                break;
                            }
                        }
                    } else {
                        selected = &accounts.first();
                    }
                    if (selected) {
                        candidate = credentialsOf(*selected);
                        AppLogService::matrix(u"Đã tìm thấy thông tin tài khoản "_s + selected->userId
                            + u" trong Vault trên "_s + selected->homeserver);
                    }
                }
            } catch (...) {
            }
        }

        if (candidate.isEmpty() && !preferred) {
            try {
                const auto token = co_await vault().getAccessToken();
                const auto userId = co_await vault().getUserId();
                if (token && !token->isEmpty() && userId && !userId->isEmpty()) {
                    const auto deviceId = co_await vault().getDeviceId();
                    const auto homeserver = co_await vault().getHomeserver();
                    const auto refreshToken = co_await vault().getRefreshToken();
                    MatrixCredentials credentials;
                    credentials.userId = *userId;
                    credentials.accessToken = *token;
                    credentials.deviceId = deviceId.value_or(QString());
                    credentials.homeserver = homeserver && !homeserver->isEmpty() ? *homeserver : defaultHomeserverUrl_;
                    credentials.refreshToken = refreshToken;
                    candidate = QString::fromStdString(credentials.toJson().dump());
                }
            } catch (...) {
            }
        }

        if (candidate.isEmpty() && !preferred && client_) {
            try {
                const auto record = client_->store().clientRecord();
                if (record && !record->accessToken.isEmpty() && !record->userId.isEmpty()) {
                    MatrixCredentials credentials;
                    credentials.userId = record->userId;
                    credentials.accessToken = record->accessToken;
                    credentials.deviceId = record->deviceId;
                    credentials.homeserver =
                        record->homeserverUrl.isEmpty() ? defaultHomeserverUrl_ : record->homeserverUrl;
                    credentials.refreshToken = record->refreshToken;
                    candidate = QString::fromStdString(credentials.toJson().dump());
                }
            } catch (...) {
            }
        }

        if (candidate.isEmpty()) {
            AppLogService::info(u"Storage: Không tìm thấy phiên đăng nhập cũ."_s, u"SESSION"_s);
            co_return false;
        }

        const MatrixCredentials credentials = MatrixCredentials::fromJson(nlohmann::json::parse(candidate.toStdString()));
        if (credentials.userId.isEmpty() || credentials.accessToken.isEmpty()) {
            AppLogService::warn(u"Storage: Thông tin phiên không đầy đủ (thiếu userId hoặc token)."_s,
                {.details = std::nullopt, .tag = u"SESSION"_s});
            co_return false;
        }
        AppLogService::matrix(u"Khôi phục phiên đăng nhập cho user: "_s + credentials.userId + u" trên "_s
            + credentials.homeserver);

        const QString name = MatrixDatabaseHelper::databaseNameForUser(credentials.userId, credentials.homeserver);
        if (!client_ || databaseName_ != name) {
            auto preparing = prepareClientForNewSession(credentials.homeserver, std::nullopt, credentials.userId);
            co_await std::move(preparing);
        }
        // The save at the end writes the session again; read while the client opens, the keys it writes that
        // did not change need not reach the keyring.
        auto readingSaved = vault().readSavedSession(credentials.userId);

        const QUrl homeserver(withScheme(credentials.homeserver));
        QString olmAccount;
        try {
            const auto record = client_->store().clientRecord();
            if (record && record->userId == credentials.userId)
                olmAccount = record->olmAccount;
        } catch (const std::exception&) {
        }
        if (olmAccount.isEmpty()) {
            const auto kept = co_await vault().getOlmAccount(credentials.userId);
            olmAccount = kept.value_or(QString());
        }
        AppLogService::matrix(u"Khởi tạo client với token (Olm Account: "_s
            + (olmAccount.isEmpty() ? u"false"_s : u"true"_s) + u")..."_s);

        matrix::SessionCredentials session;
        session.accessToken = credentials.accessToken;
        session.userId = credentials.userId;
        session.deviceId = credentials.deviceId;
        session.deviceName = MatrixConfig::deviceDisplayName();
        session.homeserver = homeserver;
        session.refreshToken = credentials.refreshToken;
        session.expiresAtMs = toEpochMs(credentials.expiresAt);
        session.olmAccount = olmAccount;
        try {
            auto opening = platform::async::withTimeout(client_->init(session),
                std::chrono::duration_cast<std::chrono::milliseconds>(kClientInitTimeout));
            co_await std::move(opening);
        } catch (...) {
            AppLogService::warn(u"Khởi tạo client Matrix thất bại: "_s + describe(std::current_exception()),
                {.details = std::nullopt, .tag = u"MATRIX"_s});
            if (!client_ || !client_->isLogged())
                throw;
        }

        co_await std::move(readingSaved);
        auto saving = saveCredentials(credentials, !preferred);
        co_await std::move(saving);
        AppLogService::matrix(u"✅ Khôi phục phiên thành công cho "_s + credentials.userId);
        co_return true;
    } catch (...) {
        AppLogService::error(u"Khôi phục phiên thất bại"_s,
            {.error = describe(std::current_exception()), .stackTrace = std::nullopt, .tag = u"MATRIX"_s});
        co_return false;
    }
}

QCoro::Task<void> MatrixService::saveCredentials(MatrixCredentials credentials, bool makeActive)
{
    if (credentials.userId.isEmpty() || credentials.accessToken.isEmpty())
        co_return;
    consoleInfo(u"ℹ️ [MatrixService] Lưu phiên cho "_s + credentials.userId + u" (token: "_s
        + QString::number(credentials.accessToken.size()) + u" ký tự)"_s);
    try {
        const QString json = QString::fromStdString(credentials.toJson().dump());
        co_await vault().storeCredentials(json);
    } catch (...) {
        consoleWarning(u"⚠️ [MatrixService] Không lưu được matrix_credentials: "_s + describe(std::current_exception()));
    }
    try {
        co_await vault().storeSession(credentials.accessToken, credentials.deviceId, credentials.expiresAt,
            credentials.homeserver, credentials.refreshToken, credentials.userId);
        const QString pickled = clientOlmAccount();
        if (!pickled.isEmpty())
            co_await vault().storeOlmAccount(pickled, credentials.userId);
    } catch (...) {
        consoleWarning(u"⚠️ [MatrixService] Không lưu được phiên vào Vault: "_s + describe(std::current_exception()));
    }
    try {
        MatrixAccountSession account;
        account.userId = credentials.userId;
        account.homeserver = credentials.homeserver;
        account.accessToken = credentials.accessToken;
        account.deviceId = credentials.deviceId;
        account.displayName = localPart(credentials.userId);
        account.refreshToken = credentials.refreshToken;
        account.lastActive = QDateTime::currentDateTime();
        co_await vault().saveAccount(account);
        if (makeActive)
            co_await vault().setActiveUserId(credentials.userId);
    } catch (...) {
        consoleWarning(u"⚠️ [MatrixService] Không lưu được tài khoản: "_s + describe(std::current_exception()));
    }
}

} // namespace zv
