// Several saved accounts: switching the active one, listing and removing saved ones, and signing out with
// every account-bound store cleared in a fixed order.
#include "core/matrix/session/matrix_service.h"

#include "core/matrix/accounts/matrix_database_helper.h"
#include "core/matrix/accounts/matrix_secure_store.h"
#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/server/homeserver_capability_service.h"
#include "core/matrix/crypto/cached_secret_vault.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/session/matrix_service_internal.h"
#include "core/matrix/session/matrix_session_hooks.h"
#include "core/preferences/chat_preferences_service.h"
#include "core/preferences/read_receipt_privacy.h"
#include "core/services/app_log_service.h"
#include "core/services/chat_interaction_perf_probe.h"
#include "core/storage/draft_owner.h"
#include "core/storage/encrypted_draft_store.h"
#include "core/storage/encrypted_json_vault.h"
#include "core/storage/encrypted_receipt_store.h"
#include "platform/async/timeout.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/client/client.h"
#include "platform/prefs/preferences.h"
#include "platform/securestore/secure_store.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace zv {

using namespace session_detail;

namespace {

constexpr auto kRevokeTimeout = std::chrono::milliseconds(5000);

QString loginMethodKeyOf(const QString& userId)
{
    return u"login_method_"_s + userId;
}

void removePreference(const QString& key)
{
    try {
        platform::prefs::Preferences().remove(key);
    } catch (const std::exception&) {
    }
}

} // namespace

// -- switching --

QCoro::Task<void> MatrixService::switchAccount(QString userId, QSet<QString> attemptedUserIds)
{
    auto attempted = std::make_shared<QSet<QString>>(std::move(attemptedUserIds));
    auto switching = switchAccountAttempt(userId, attempted);
    co_await std::move(switching);
}

QCoro::Task<void> MatrixService::switchAccountAttempt(QString userId, std::shared_ptr<QSet<QString>> attempted)
{
    if (attempted->contains(userId)) {
        setState(MatrixServiceState::error);
        throw MatrixServiceError(u"Vòng lặp khôi phục tài khoản: "_s + userId + u" đã được thử."_s);
    }
    attempted->insert(userId);
    if (client_ && client_->userId() == userId
        && (state_ == MatrixServiceState::loggedIn || state_ == MatrixServiceState::syncing)) {
        co_return;
    }
    try {
        co_await EncryptedDraftStore::instance().flushAll();
    } catch (...) {
        consoleWarning(u"⚠️ [MatrixService] Không ghi được nháp trước khi chuyển tài khoản: "_s
            + describe(std::current_exception()));
    }
    AppLogService::matrix(u"🔄 Bắt đầu chuyển tài khoản sang "_s + userId + u"..."_s);
    ++sessionGeneration_;
    ChatInteractionPerfProbe::resetForSession();
    resetSessionServices();
    setState(MatrixServiceState::initializing);

    std::exception_ptr failure;
    try {
        auto replacing = replaceClientForAccount(userId);
        co_await std::move(replacing);
        co_await vault().setActiveUserId(userId);
        setState(MatrixServiceState::loggedIn);
        try {
            auto encryption = crypto_->initializeEncryption(client_.get());
            co_await std::move(encryption);
        } catch (...) {
            AppLogService::warn(u"Khởi tạo mã hóa khi chuyển tài khoản cảnh báo: "_s
                    + describe(std::current_exception()),
                {.details = std::nullopt, .tag = u"CRYPTO"_s});
        }
        co_await startSync();
        AppLogService::matrix(u"✅ Chuyển tài khoản thành công sang "_s + userId);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    AppLogService::error(u"Chuyển tài khoản "_s + userId + u" thất bại"_s,
        {.error = describe(failure), .stackTrace = std::nullopt, .tag = u"MATRIX"_s});
    std::optional<QString> next;
    try {
        const auto accounts = co_await vault().getAccounts();
        for (const auto& account : accounts) {
            if (!attempted->contains(account.userId)) {
                next = account.userId;
                break;
            }
        }
    } catch (...) {
    }
    if (next) {
        bool switched = false;
        try {
            auto fallback = switchAccountAttempt(*next, attempted);
            co_await std::move(fallback);
            switched = true;
        } catch (...) {
        }
        if (switched)
            co_return;
    }
    setState(MatrixServiceState::error);
    throw MatrixServiceError(u"Không thể khôi phục phiên cho "_s + userId + u". Vui lòng thử lại."_s, std::nullopt,
        failure);
}

QCoro::Task<void> MatrixService::replaceClientForAccount(QString userId)
{
    if (client_ && !client_->userId().isEmpty()) {
        try {
            const QString previous = client_->userId();
            co_await hooks_->clearConversationHistory(previous);
        } catch (...) {
        }
    }
    co_await teardownVoIPSession();
    hooks_->resetRoomService(false);

    const auto accounts = co_await vault().getAccounts();
    std::optional<MatrixAccountSession> account;
    for (const auto& saved : accounts) {
        if (saved.userId == userId) {
            account = saved;
            break;
        }
    }
    if (!account)
        throw MatrixServiceError(u"Không tìm thấy tài khoản: "_s + userId + u" trong kho lưu trữ"_s);

    const std::optional<QString> target = account->userId;
    {
        auto preparing = prepareClientForNewSession(account->homeserver, std::nullopt, target);
        co_await std::move(preparing);
    }
    const bool restored = co_await tryRestoreSession(target);
    if (restored && client_ && client_->userId() == userId && client_->isLogged()) {
        co_await ViewerPeerIdentityStore::instance().loadForViewer(target);
        co_await loadUserSettings(userId);
        co_return;
    }
    throw MatrixServiceError(u"Không thể khôi phục phiên cho "_s + userId + u"."_s);
}

QCoro::Task<void> MatrixService::teardownVoIPSession()
{
    try {
        co_await hooks_->endAllCalls();
    } catch (...) {
    }
}

// -- saved accounts --

QCoro::Task<QList<MatrixAccountSession>> MatrixService::getSavedAccounts()
{
    QList<MatrixAccountSession> accounts = co_await vault().getAccounts();
    if (!client_ || client_->userId().isEmpty() || !client_->isLogged())
        co_return accounts;

    const QString userId = client_->userId();
    const qint64 generation = sessionGeneration_;
    std::optional<QString> name;
    std::optional<QString> avatar;
    try {
        const auto api = client_->sharedApi();
        auto fetching = matrix::getProfile(*api, userId);
        const matrix::Profile profile = co_await std::move(fetching);
        if (!profile.displayName.isEmpty())
            name = profile.displayName;
        if (!profile.avatarUrl.isEmpty())
            avatar = profile.avatarUrl;
    } catch (...) {
        consoleWarning(u"⚠️ [MatrixService] Không đọc được hồ sơ của "_s + userId + u": "_s
            + describe(std::current_exception()));
    }
    // The session may have ended while the profile loaded (signed out, switched, or refused by the server).
    if (generation != sessionGeneration_ || !client_ || client_->userId() != userId || !client_->isLogged())
        co_return co_await vault().getAccounts();
    if (!name)
        name = localPart(userId);

    const auto entry = std::find_if(accounts.begin(), accounts.end(),
        [&](const MatrixAccountSession& account) { return account.userId == userId; });
    if (entry == accounts.end()) {
        MatrixAccountSession account;
        account.userId = userId;
        account.homeserver = client_->homeserver().isEmpty() ? defaultHomeserverUrl_ : client_->homeserver().toString();
        account.accessToken = client_->accessToken();
        account.deviceId = client_->deviceId();
        account.displayName = name;
        account.avatarUrl = avatar;
        account.lastActive = QDateTime::currentDateTime();
        co_await vault().saveAccount(account);
        co_return co_await vault().getAccounts();
    }
    if (name == entry->displayName && (!avatar || avatar == entry->avatarUrl))
        co_return accounts;
    const std::optional<QString> keptAvatar = avatar ? avatar : entry->avatarUrl;
    MatrixAccountSession updated = entry->copyWith(name, keptAvatar, QDateTime::currentDateTime());
    updated.avatarUrl = keptAvatar;
    co_await vault().saveAccount(updated);
    *entry = updated;
    co_return accounts;
}

QCoro::Task<void> MatrixService::removeSavedAccount(QString userId)
{
    consoleInfo(u"🗑️ [MatrixService] Xoá tài khoản đã lưu "_s + userId);
    const auto accounts = co_await vault().getAccounts();
    std::optional<MatrixAccountSession> entry;
    for (const auto& account : accounts) {
        if (account.userId == userId) {
            entry = account;
            break;
        }
    }
    // Without a vault entry the account's data is purged under its user id alone.
    const std::optional<QString> homeserver = entry ? std::optional(entry->homeserver) : std::nullopt;

    if (client_ && client_->userId() == userId) {
        std::optional<QString> other;
        for (const auto& account : accounts) {
            if (account.userId != userId) {
                other = account.userId;
                break;
            }
        }
        if (!other) {
            co_await logout();
            co_return;
        }
        {
            const QSet<QString> none;
            auto switching = switchAccount(*other, none);
            co_await std::move(switching);
        }
    }
    if (entry)
        detach(revokeTokenDirectly(entry->accessToken, entry->homeserver), u"⚠️ [MatrixService] Thu hồi token: "_s);
    auto purging = purgeUserLocalData(userId, homeserver);
    co_await std::move(purging);
}

QCoro::Task<void> MatrixService::revokeTokenDirectly(QString accessToken, QString homeserver)
{
    if (accessToken.isEmpty())
        co_return;
    static const QRegularExpression trailing(u"/+$"_s);
    const QString base = withScheme(homeserver.trimmed().remove(trailing));
    auto http = std::make_shared<platform::http::HttpClient>();
    platform::http::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(base + u"/_matrix/client/v3/logout"_s);
    request.headers.set("Authorization", "Bearer " + accessToken.toUtf8());
    request.timeouts.total = kRevokeTimeout;
    try {
        auto sending = http->send(request);
        const auto response = co_await std::move(sending);
        consoleInfo(u"ℹ️ [MatrixService] Thu hồi token xong (HTTP "_s + QString::number(response.status) + u")"_s);
    } catch (...) {
        consoleWarning(u"⚠️ [MatrixService] Không thu hồi được token: "_s + describe(std::current_exception()));
    }
}

// -- sign-out --

QCoro::Task<void> MatrixService::logout()
{
    const QString userId = client_ ? client_->userId() : QString();
    auto signingOut = signOut(userId, homeserverUrl(), true);
    co_await std::move(signingOut);
}

void MatrixService::onTokenRejected(matrix::Client* client, bool softLogout)
{
    if (!client || client != client_.get())
        return;
    // Read now: the client closes its session right after this signal.
    const QString userId = client->userId();
    const std::optional<QString> homeserver = homeserverUrl();
    const qint64 generation = sessionGeneration_;
    QString kind = u"M_UNKNOWN_TOKEN"_s;
    if (softLogout)
        kind += u", soft_logout"_s;
    AppLogService::warn(u"Máy chủ không còn nhận phiên đăng nhập của "_s + userId + u" ("_s + kind
            + u"); đăng xuất trên máy này"_s,
        {.details = std::nullopt, .tag = u"SESSION"_s});
    const QPointer<matrix::Client> rejected(client);
    QTimer::singleShot(0, this, [this, rejected, userId, homeserver, generation] {
        if (!rejected || rejected.data() != client_.get() || generation != sessionGeneration_)
            return;
        detach(signOut(userId, homeserver, false), u"⚠️ [MatrixService] Đăng xuất phiên bị thu hồi: "_s);
    });
}

QCoro::Task<void> MatrixService::signOut(QString userId, std::optional<QString> homeserver, bool atServer)
{
    ++sessionGeneration_;
    ChatInteractionPerfProbe::resetForSession();
    const auto& stores = vault().accountDataStores();

    if (!userId.isEmpty() && stores.faceTags) {
        try {
            co_await stores.faceTags->remove(userId);
        } catch (...) {
        }
    }
    bool draftsIncomplete = false;
    if (!userId.isEmpty() && homeserver) {
        try {
            const DraftOwner owner(*homeserver, userId);
            if (stores.drafts) {
                try {
                    co_await stores.drafts->purge(owner);
                } catch (...) {
                    draftsIncomplete = true;
                }
            }
            if (stores.receipts) {
                try {
                    co_await stores.receipts->purge(owner);
                } catch (...) {
                    draftsIncomplete = true;
                }
            }
        } catch (const DraftUnavailable&) {
            draftsIncomplete = true;
        }
        if (draftsIncomplete)
            AppLogService::warn(u"DRAFT_PURGE_FAILED: durable draft removal incomplete"_s);
    }

    std::exception_ptr failure;
    try {
        resetSessionServices();
        co_await teardownVoIPSession();
        if (client_ && atServer) {
            try {
                co_await hooks_->unregisterMatrixPusher(client_.get());
            } catch (...) {
                consoleWarning(u"⚠️ [MatrixService] Huỷ đăng ký pusher thất bại: "_s + describe(std::current_exception()));
            }
        }
        co_await stopSync();
        if (client_) {
            crypto_->forgetClient(client_.get());
            if (atServer) {
                try {
                    co_await client_->logout();
                } catch (...) {
                    consoleWarning(u"⚠️ [MatrixService] Đăng xuất trên server thất bại: "_s
                        + describe(std::current_exception()));
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    co_await disposeCurrentClient();
    const std::optional<QString> clearedUser = userId.isEmpty() ? std::nullopt : std::optional(userId);
    co_await clearCredentials(clearedUser);
    try {
        co_await hooks_->clearConversationHistory(userId);
    } catch (...) {
    }
    ViewerPeerIdentityStore::instance().resetMemory();
    if (!userId.isEmpty()) {
        std::exception_ptr purgeFailure;
        try {
            const std::optional<QString> noHomeserver;
            auto purging = purgeUserLocalData(userId, homeserver ? homeserver : noHomeserver);
            co_await std::move(purging);
        } catch (...) {
            purgeFailure = std::current_exception();
        }
        if (purgeFailure) {
            setState(MatrixServiceState::loggedOut);
            std::rethrow_exception(purgeFailure);
        }
    }
    setState(MatrixServiceState::loggedOut);
    consoleInfo(u"✅ Logged out ("_s + userId + u")"_s);
    if (failure)
        std::rethrow_exception(failure);
    if (draftsIncomplete)
        throw DraftUnavailable();
}

QCoro::Task<void> MatrixService::clearCredentials(std::optional<QString> userId)
{
    const bool hasUser = userId && !userId->isEmpty();
    if (hasUser) {
        HomeserverCapabilityService::instance().invalidate(*userId);
        const QString key = loginMethodKeyOf(*userId);
        co_await vault().remove(key);
        co_await clearCachedSecrets(*userId);
    } else {
        HomeserverCapabilityService::instance().invalidateAll();
    }
    removePreference(u"matrix_credentials"_s);
    removePreference(u"matrix_encryption_key"_s);
    co_await vault().deleteCredentials();
    try {
        platform::SecureStore secrets;
        const QString key = u"matrix_encryption_key"_s;
        co_await secrets.remove(key);
    } catch (...) {
    }
    try {
        if (hasUser) {
            co_await vault().removeAccount(*userId);
        } else {
            co_await vault().clearSession();
        }
    } catch (...) {
        consoleWarning(u"⚠️ [MatrixService] Không xoá được tài khoản khỏi Vault: "_s + describe(std::current_exception()));
    }
    try {
        const QString id = hasUser ? *userId : QString();
        co_await hooks_->clearDecryptedMessages(id);
        co_await hooks_->clearMediaCache(id);
        if (hasUser)
            co_await hooks_->clearThreadReadMarkers(id);
        hooks_->resetThreadReadState();
        ReadReceiptPrivacy::clearCache();
        ChatPreferencesService::instance().clearCache();
    } catch (...) {
        consoleWarning(u"⚠️ [MatrixService] Không xoá được bộ nhớ đệm: "_s + describe(std::current_exception()));
    }
}

QCoro::Task<void> MatrixService::clearCachedSecrets(QString userId)
{
    CachedSecretVault secrets(vault());
    auto clearing = secrets.clear(userId);
    co_await clearing;
}

QCoro::Task<void> MatrixService::purgeUserLocalData(QString userId, std::optional<QString> homeserverUrl)
{
    const QString name = MatrixDatabaseHelper::databaseNameForUser(userId, homeserverUrl);
    deleteDatabaseFile(name);
    co_await hooks_->clearMediaCache(userId);
    co_await hooks_->clearDecryptedMessages(userId);
    try {
        co_await hooks_->clearUploadJournal(userId);
    } catch (const std::exception& failure) {
        consoleWarning(u"⚠️ [MatrixService] Không xoá được hàng đợi media: "_s + QString::fromUtf8(typeid(failure).name()));
    }
    co_await vault().removeAccount(userId);
    {
        // How the account signed in, and the secrets its device held, go with it.
        const QString key = loginMethodKeyOf(userId);
        co_await vault().remove(key);
        co_await clearCachedSecrets(userId);
    }
    try {
        co_await hooks_->clearNotificationContext();
    } catch (...) {
        consoleWarning(u"⚠️ [MatrixService] Không xoá được cache ngữ cảnh phòng: "_s + describe(std::current_exception()));
    }
    removePreference(u"known_devices_"_s + userId);
    consoleInfo(u"🧹 [MatrixService] Purged all local data for "_s + userId);
}

} // namespace zv
