#include "core/matrix/accounts/matrix_secure_store.h"

#include "core/matrix/accounts/account_identity.h"
#include "core/matrix/accounts/local_date_time_text.h"
#include "core/services/app_log_service.h"
#include "core/storage/draft_owner.h"
#include "core/storage/encrypted_draft_store.h"
#include "core/storage/encrypted_json_vault.h"
#include "core/storage/encrypted_receipt_store.h"
#include "core/storage/storage_text.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/random.h"
#include "platform/json/qt_json.h"
#include "platform/prefs/preferences.h"

#include <QDebug>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kPrefix = u"vanu_matrix_"_s;
const QString kAccountsList = u"vanu_matrix_accounts_list"_s;
const QString kActiveUserId = u"vanu_matrix_active_user_id"_s;
const QString kAccessToken = u"vanu_matrix_access_token"_s;
const QString kUserId = u"vanu_matrix_user_id"_s;
const QString kDeviceId = u"vanu_matrix_device_id"_s;
const QString kHomeserver = u"vanu_matrix_homeserver"_s;
const QString kRefreshToken = u"vanu_matrix_refresh_token"_s;
const QString kSessionExpiry = u"vanu_matrix_session_expiry"_s;
const QString kPickleKey = u"vanu_matrix_pickle_key"_s;
const QString kOlmAccount = u"vanu_matrix_olm_account"_s;
const QString kRecoveryKey = u"vanu_matrix_recovery_key"_s;
const QString kCrossSigning = u"vanu_matrix_cross_signing"_s;
// Which account a per-user suffix belongs to.
const QString kKeyOwner = u"vanu_matrix_key_owner"_s;
const QString kCredentials = u"matrix_credentials"_s;

const QString kAccountsChain = u"accounts"_s;

// A plain copy in the preferences store that could not be moved into the secure store.
class LegacyValueRetained : public std::runtime_error
{
public:
    LegacyValueRetained()
        : std::runtime_error("legacy value retained")
    {
    }
};

void warnLine(const QString& line)
{
    qWarning().noquote() << line;
}

void infoLine(const QString& line)
{
    qInfo().noquote() << line;
}

QString currentErrorType()
{
    return exceptionTypeName(std::current_exception());
}

platform::prefs::Preferences preferencesOver(const std::shared_ptr<platform::PreferencesService>& service)
{
    return service ? platform::prefs::Preferences(service) : platform::prefs::Preferences();
}

bool hasUser(const std::optional<QString>& userId)
{
    return userId && !userId->isEmpty();
}

bool nonEmpty(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

// Runs a member coroutine through the chain; the std::function is made before anything is awaited.
template <class T>
QCoro::Task<T> inChain(OperationChain& chain, QString name, std::function<QCoro::Task<T>()> action)
{
    auto queued = chain.run<T>(std::move(name), std::move(action));
    co_return co_await std::move(queued);
}

} // namespace

MatrixSecureStore& MatrixSecureStore::instance()
{
    static EncryptedJsonVault faceTags(u"face_tag"_s);
    static MatrixSecureStore store(platform::SecureStore(), nullptr,
        AccountDataStores{&EncryptedDraftStore::instance(), &EncryptedReceiptStore::instance(), &faceTags});
    return store;
}

MatrixSecureStore::MatrixSecureStore(platform::SecureStore secrets,
    std::shared_ptr<platform::PreferencesService> preferences, AccountDataStores accountData)
    : secrets_(std::move(secrets))
    , preferences_(std::move(preferences))
    , accountData_(accountData)
{
}

void MatrixSecureStore::setNotificationStores(std::shared_ptr<AccountNotificationStores> stores)
{
    notifications_ = std::move(stores);
}

QString MatrixSecureStore::userKeySuffix(const QString& userId)
{
    QString suffix = userId;
    return suffix.replace(u':', u'_').remove(u'@').replace(u'/', u'_');
}

// ---- reading, writing and deleting one key

QCoro::Task<MatrixSecureStore::ReadOutcome> MatrixSecureStore::readKey(QString key)
{
    try {
        const auto stored = co_await secrets_.read(key);
        if (stored && !stored->isEmpty())
            co_return ReadOutcome{QString::fromUtf8(*stored), nullptr};
    } catch (...) {
        warnLine(u"⚠️ SecureStorage read unavailable [key=%1, secret omitted]: %2"_s.arg(key, currentErrorType()));
        co_return ReadOutcome{std::nullopt, std::current_exception()};
    }

    // Nothing in the secure store: an older version may have left the value in the preferences store.
    try {
        auto preferences = preferencesOver(preferences_);
        const QString plain = preferences.getString(key, {}, platform::prefs::Preferences::Read::Fresh);
        if (plain.isEmpty())
            co_return ReadOutcome{};
        co_await secrets_.write(key, plain.toUtf8());
        const auto readBack = co_await secrets_.read(key);
        if (!readBack || QString::fromUtf8(*readBack) != plain) {
            warnLine(u"⚠️ Legacy Matrix value retained after secure verification failure [key=%1]"_s.arg(key));
            co_return ReadOutcome{std::nullopt, std::make_exception_ptr(LegacyValueRetained())};
        }
        if (!preferences.remove(key))
            warnLine(u"⚠️ Legacy Matrix value copied but its plain copy could not be deleted [key=%1]"_s.arg(key));
        infoLine(u"✅ Migrated legacy Matrix secure value [key=%1]"_s.arg(key));
        co_return ReadOutcome{plain, nullptr};
    } catch (...) {
        warnLine(u"⚠️ Legacy Matrix secure migration deferred [key=%1, secret omitted]: %2"_s.arg(key, currentErrorType()));
        co_return ReadOutcome{std::nullopt, std::current_exception()};
    }
}

QCoro::Task<void> MatrixSecureStore::writeKey(QString key, QString value)
{
    try {
        co_await secrets_.write(key, value.toUtf8());
    } catch (...) {
        warnLine(u"⚠️ SecureStorage write error on [key=%1]: %2"_s.arg(key, currentErrorType()));
        throw;
    }
    try {
        auto preferences = preferencesOver(preferences_);
        if (preferences.contains(key))
            preferences.remove(key);
    } catch (...) {
        // The plain copy is moved again at the next read.
    }
}

QCoro::Task<void> MatrixSecureStore::deleteKey(QString key)
{
    try {
        co_await secrets_.remove(key);
    } catch (...) {
    }
    try {
        auto preferences = preferencesOver(preferences_);
        if (preferences.contains(key))
            preferences.remove(key);
    } catch (...) {
    }
}

// ---- saved accounts

QCoro::Task<QList<MatrixAccountSession>> MatrixSecureStore::getAccounts()
{
    std::function<QCoro::Task<QList<MatrixAccountSession>>()> action = [this]() {
        return loadAccounts(ListRead::Lenient);
    };
    co_return co_await inChain(chain_, kAccountsChain, std::move(action));
}

QCoro::Task<QList<MatrixAccountSession>> MatrixSecureStore::loadAccounts(ListRead mode)
{
    const ReadOutcome listed = co_await readKey(kAccountsList);
    if (listed.failure) {
        warnLine(u"Error loading saved accounts: %1"_s.arg(exceptionTypeName(listed.failure)));
        // A list that could not be read may hold accounts: no change may be written over it.
        if (mode == ListRead::Strict)
            std::rethrow_exception(listed.failure);
        co_return QList<MatrixAccountSession>();
    }

    QList<MatrixAccountSession> accounts;
    try {
        if (nonEmpty(listed.value)) {
            const auto parsed = platform::json::parseJson(listed.value->toUtf8());
            if (!parsed)
                throw std::runtime_error("the stored account list is not JSON");
            if (!parsed->is_array())
                co_return accounts;
            for (const auto& element : *parsed) {
                if (!element.is_object())
                    continue;
                try {
                    accounts.append(MatrixAccountSession::fromJson(element));
                } catch (const std::exception& error) {
                    warnLine(u"⚠️ Bỏ qua bản ghi tài khoản hỏng trong Vault: %1"_s.arg(QString::fromUtf8(error.what())));
                }
            }
            co_return accounts;
        }

        // No list yet: the single-session keys of older versions become the first saved account.
        const auto accessToken = (co_await readKey(kAccessToken)).value;
        const auto userId = (co_await readKey(kUserId)).value;
        const auto deviceId = (co_await readKey(kDeviceId)).value;
        const auto homeserver = (co_await readKey(kHomeserver)).value;
        if (!accessToken || !userId || !deviceId || !homeserver)
            co_return accounts;
        MatrixAccountSession account;
        account.userId = *userId;
        account.homeserver = *homeserver;
        account.accessToken = *accessToken;
        account.deviceId = *deviceId;
        account.displayName = MatrixAccountSession::localPartOf(*userId);
        account.lastActive = QDateTime::currentDateTime();
        const QList<MatrixAccountSession> migrated{account};
        co_await writeAccounts(migrated);
        co_await writeKey(kActiveUserId, account.userId);
        co_return migrated;
    } catch (const platform::SecureStoreError& error) {
        warnLine(u"Error loading saved accounts: %1"_s.arg(error.message()));
    } catch (const std::exception& error) {
        warnLine(u"Error loading saved accounts: %1"_s.arg(QString::fromUtf8(error.what())));
    }
    co_return QList<MatrixAccountSession>();
}

QCoro::Task<void> MatrixSecureStore::writeAccounts(QList<MatrixAccountSession> accounts)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& account : accounts)
        list.push_back(account.toJson());
    co_await writeKey(kAccountsList, platform::json::toQString(list.dump()));
}

QCoro::Task<void> MatrixSecureStore::saveAccount(MatrixAccountSession account)
{
    std::function<QCoro::Task<void>()> action = [this, account = std::move(account)]() {
        return saveAccountNow(account);
    };
    co_await inChain(chain_, kAccountsChain, std::move(action));
}

QCoro::Task<void> MatrixSecureStore::saveAccountNow(MatrixAccountSession account)
{
    QList<MatrixAccountSession> accounts = co_await loadAccounts(ListRead::Strict);
    const auto found = std::find_if(accounts.begin(), accounts.end(),
        [&](const MatrixAccountSession& stored) { return stored.userId == account.userId; });
    if (found == accounts.end()) {
        accounts.append(account);
    } else {
        const QString localPart = MatrixAccountSession::localPartOf(account.userId);
        MatrixAccountSession merged = account;
        if (nonEmpty(account.displayName) && *account.displayName != localPart)
            merged.displayName = account.displayName;
        else if (nonEmpty(found->displayName))
            merged.displayName = found->displayName;
        else if (account.displayName)
            merged.displayName = account.displayName;
        else
            merged.displayName = localPart;
        merged.avatarUrl = nonEmpty(account.avatarUrl) ? account.avatarUrl : found->avatarUrl;
        *found = merged;
    }
    co_await writeAccounts(accounts);
}

QCoro::Task<void> MatrixSecureStore::removeAccount(QString userId)
{
    std::function<QCoro::Task<void>()> action = [this, userId = std::move(userId)]() {
        return removeAccountNow(userId);
    };
    co_await inChain(chain_, kAccountsChain, std::move(action));
}

QCoro::Task<void> MatrixSecureStore::removeAccountNow(QString userId)
{
    QList<MatrixAccountSession> accounts = co_await loadAccounts(ListRead::Strict);

    if (accountData_.faceTags) {
        try {
            co_await accountData_.faceTags->remove(userId);
        } catch (...) {
        }
    }

    bool purgeFailed = false;
    for (const auto& account : accounts) {
        if (account.userId != userId)
            continue;
        if (!co_await purgeAccountData(account)) {
            AppLogService::warn(u"DRAFT_PURGE_FAILED: account draft removal incomplete"_s);
            purgeFailed = true;
            break;
        }
    }

    accounts.removeIf([&](const MatrixAccountSession& account) { return account.userId == userId; });
    co_await writeAccounts(accounts);
    co_await clearEncryptionKeys(userId);
    const auto active = (co_await readKey(kActiveUserId)).value;
    if (active == userId) {
        co_await deleteKey(kActiveUserId);
        if (accounts.isEmpty())
            co_await clearSessionNow();
    }
    if (purgeFailed)
        throw DraftUnavailable();
}

// Purges the account's drafts and, whether or not that worked, its read receipts. False when either failed.
QCoro::Task<bool> MatrixSecureStore::purgeAccountData(MatrixAccountSession account)
{
    std::optional<DraftOwner> owner;
    try {
        owner.emplace(account.homeserver, account.userId);
    } catch (const DraftUnavailable&) {
        co_return false;
    }
    bool purged = true;
    if (accountData_.drafts) {
        try {
            co_await accountData_.drafts->purge(*owner);
        } catch (...) {
            purged = false;
        }
    }
    if (accountData_.receipts) {
        try {
            co_await accountData_.receipts->purge(*owner);
        } catch (...) {
            purged = false;
        }
    }
    co_return purged;
}

QCoro::Task<void> MatrixSecureStore::setActiveUserId(QString userId)
{
    const auto previous = (co_await readKey(kActiveUserId)).value;
    co_await writeKey(kActiveUserId, userId);
    if (nonEmpty(previous) && *previous != userId && notifications_)
        co_await notifications_->clearNotificationContext();
    if (notifications_)
        notifications_->rememberActiveUser(userId);
}

QCoro::Task<std::optional<QString>> MatrixSecureStore::getActiveUserId()
{
    const auto active = (co_await readKey(kActiveUserId)).value;
    if (nonEmpty(active))
        co_return active;
    co_return (co_await readKey(kUserId)).value;
}

// ---- the single-session keys

QCoro::Task<void> MatrixSecureStore::clearSession()
{
    co_await clearSessionNow();
}

QCoro::Task<void> MatrixSecureStore::clearSessionNow()
{
    const QStringList keys{kAccessToken, kUserId, kDeviceId, kHomeserver, kRefreshToken, kSessionExpiry};
    for (const QString& key : keys)
        co_await deleteKey(key);
    if (notifications_) {
        notifications_->rememberActiveUser(std::nullopt);
        notifications_->clearPushRequests();
        co_await notifications_->clearNotificationContext();
    }
}

QCoro::Task<void> MatrixSecureStore::storeSession(QString accessToken, QString deviceId,
    std::optional<QDateTime> expiresAt, QString homeserver, std::optional<QString> refreshToken, QString userId)
{
    co_await writeKey(kAccessToken, accessToken);
    co_await writeKey(kDeviceId, deviceId);
    co_await writeKey(kHomeserver, homeserver);
    co_await writeKey(kUserId, userId);
    if (refreshToken)
        co_await writeKey(kRefreshToken, *refreshToken);
    if (expiresAt)
        co_await writeKey(kSessionExpiry, writeLocalDateTime(*expiresAt));
}

QCoro::Task<void> MatrixSecureStore::readSavedSession(QString userId)
{
    // Started together, so the keyring answers them in one wait; a failed read only means the save sends that key.
    auto accessToken = readKey(kAccessToken);
    auto deviceId = readKey(kDeviceId);
    auto homeserver = readKey(kHomeserver);
    auto user = readKey(kUserId);
    auto refreshToken = readKey(kRefreshToken);
    auto expiry = readKey(kSessionExpiry);
    auto olmAccount = readUserKey(kOlmAccount, std::move(userId));
    co_await std::move(accessToken);
    co_await std::move(deviceId);
    co_await std::move(homeserver);
    co_await std::move(user);
    co_await std::move(refreshToken);
    co_await std::move(expiry);
    try {
        co_await std::move(olmAccount);
    } catch (...) {
    }
}

QCoro::Task<void> MatrixSecureStore::storeAccessToken(QString value)
{
    co_await writeKey(kAccessToken, value);
}

QCoro::Task<void> MatrixSecureStore::storeUserId(QString value)
{
    co_await writeKey(kUserId, value);
}

QCoro::Task<void> MatrixSecureStore::storeDeviceId(QString value)
{
    co_await writeKey(kDeviceId, value);
}

QCoro::Task<void> MatrixSecureStore::storeHomeserver(QString value)
{
    co_await writeKey(kHomeserver, value);
}

QCoro::Task<void> MatrixSecureStore::storeRefreshToken(QString value)
{
    co_await writeKey(kRefreshToken, value);
}

QCoro::Task<void> MatrixSecureStore::storeSessionExpiry(QDateTime value)
{
    co_await writeKey(kSessionExpiry, writeLocalDateTime(value));
}

QCoro::Task<std::optional<QString>> MatrixSecureStore::getAccessToken()
{
    co_return (co_await readKey(kAccessToken)).value;
}

QCoro::Task<std::optional<QString>> MatrixSecureStore::getUserId()
{
    co_return (co_await readKey(kUserId)).value;
}

QCoro::Task<std::optional<QString>> MatrixSecureStore::getDeviceId()
{
    co_return (co_await readKey(kDeviceId)).value;
}

QCoro::Task<std::optional<QString>> MatrixSecureStore::getHomeserver()
{
    co_return (co_await readKey(kHomeserver)).value;
}

QCoro::Task<std::optional<QString>> MatrixSecureStore::getRefreshToken()
{
    co_return (co_await readKey(kRefreshToken)).value;
}

// ---- per-user keys

QString MatrixSecureStore::userChain(const std::optional<QString>& userId) const
{
    return u"user-keys:"_s + (hasUser(userId) ? userKeySuffix(*userId) : QString());
}

// The suffix this user's keys live under: the suffixed form when the user holds it, else the plain suffix
// unless another account holds that. Throws what the secure store throws.
QCoro::Task<MatrixSecureStore::UserSlot> MatrixSecureStore::slotFor(std::optional<QString> userId)
{
    if (!hasUser(userId))
        co_return UserSlot{};
    const QString identity = accountIdentity(*userId);
    const QString plain = u'_' + userKeySuffix(*userId);
    const QString suffixed = plain + collisionSuffix(identity);
    const auto suffixedOwner = co_await secrets_.read(kKeyOwner + suffixed);
    if (suffixedOwner && QString::fromUtf8(*suffixedOwner) == identity)
        co_return UserSlot{suffixed, kKeyOwner + suffixed, identity, false};
    const auto plainOwner = co_await secrets_.read(kKeyOwner + plain);
    if (!plainOwner || plainOwner->isEmpty())
        co_return UserSlot{plain, kKeyOwner + plain, identity, true};
    if (QString::fromUtf8(*plainOwner) == identity)
        co_return UserSlot{plain, kKeyOwner + plain, identity, false};
    co_return UserSlot{suffixed, kKeyOwner + suffixed, identity, true};
}

QCoro::Task<void> MatrixSecureStore::claim(UserSlot slot)
{
    if (slot.unclaimed)
        co_await secrets_.write(slot.ownerKey, slot.identity.toUtf8());
}

QCoro::Task<std::optional<QString>> MatrixSecureStore::readUserKey(QString baseKey, std::optional<QString> userId)
{
    std::function<QCoro::Task<std::optional<QString>>()> action = [this, baseKey, userId]() {
        return readUserKeyNow(baseKey, userId);
    };
    co_return co_await inChain(chain_, userChain(userId), std::move(action));
}

QCoro::Task<std::optional<QString>> MatrixSecureStore::readUserKeyNow(QString baseKey, std::optional<QString> userId)
{
    co_return (co_await readUserKeyOutcome(std::move(baseKey), std::move(userId))).value;
}

QCoro::Task<MatrixSecureStore::ReadOutcome> MatrixSecureStore::readUserKeyOutcome(QString baseKey,
    std::optional<QString> userId)
{
    UserSlot slot;
    try {
        slot = co_await slotFor(userId);
    } catch (...) {
        warnLine(u"⚠️ SecureStorage read unavailable [key=%1, secret omitted]: %2"_s.arg(baseKey, currentErrorType()));
        co_return ReadOutcome{std::nullopt, std::current_exception()};
    }
    ReadOutcome outcome = co_await readKey(baseKey + slot.suffix);
    if (outcome.value && slot.unclaimed) {
        // A value stored before owners were recorded: the first account to read it keeps it.
        try {
            co_await claim(slot);
        } catch (...) {
        }
    }
    co_return outcome;
}

QCoro::Task<void> MatrixSecureStore::writeUserKey(QString baseKey, QString value, std::optional<QString> userId)
{
    std::function<QCoro::Task<void>()> action = [this, baseKey, value, userId]() {
        return writeUserKeyNow(baseKey, value, userId);
    };
    co_await inChain(chain_, userChain(userId), std::move(action));
}

QCoro::Task<void> MatrixSecureStore::writeUserKeyNow(QString baseKey, QString value, std::optional<QString> userId)
{
    UserSlot slot;
    try {
        slot = co_await slotFor(userId);
        co_await claim(slot);
    } catch (...) {
        warnLine(u"⚠️ SecureStorage write error on [key=%1]: %2"_s.arg(baseKey, currentErrorType()));
        throw;
    }
    co_await writeKey(baseKey + slot.suffix, value);
}

QCoro::Task<void> MatrixSecureStore::clearEncryptionKeys(std::optional<QString> userId)
{
    std::function<QCoro::Task<void>()> action = [this, userId]() { return clearEncryptionKeysNow(userId); };
    co_await inChain(chain_, userChain(userId), std::move(action));
}

QCoro::Task<void> MatrixSecureStore::clearEncryptionKeysNow(std::optional<QString> userId)
{
    UserSlot slot;
    try {
        slot = co_await slotFor(userId);
    } catch (...) {
        // Without knowing whose keys the suffix holds, another account's keys could go: nothing is removed.
        warnLine(u"⚠️ SecureStorage read unavailable [key=%1, secret omitted]: %2"_s.arg(kKeyOwner, currentErrorType()));
        co_return;
    }
    const QStringList keys{kPickleKey, kRecoveryKey, kCrossSigning, kOlmAccount};
    for (const QString& key : keys)
        co_await deleteKey(key + slot.suffix);
    if (hasUser(userId) && !slot.unclaimed)
        co_await deleteKey(slot.ownerKey);
}

QCoro::Task<QString> MatrixSecureStore::getOrCreatePickleKey(std::optional<QString> userId)
{
    std::function<QCoro::Task<QString>()> action = [this, userId]() { return getOrCreatePickleKeyNow(userId); };
    co_return co_await inChain(chain_, userChain(userId), std::move(action));
}

QCoro::Task<QString> MatrixSecureStore::getOrCreatePickleKeyNow(std::optional<QString> userId)
{
    const ReadOutcome stored = co_await readUserKeyOutcome(kPickleKey, userId);
    // A key that could not be read may exist: replacing it would lock the account's database for good.
    if (stored.failure)
        std::rethrow_exception(stored.failure);
    if (nonEmpty(stored.value))
        co_return *stored.value;
    const QString key = QString::fromLatin1(platform::crypto::encodeBase64UrlPadded(platform::crypto::randomBytes(32)));
    co_await writeUserKeyNow(kPickleKey, key, userId);
    infoLine(u"🛡️ [MatrixSecureStore] Generated new high-entropy CSPRNG pickle key (user: %1)"_s.arg(
        hasUser(userId) ? *userId : u"default"_s));
    co_return key;
}

QCoro::Task<std::optional<QString>> MatrixSecureStore::getPickleKey(std::optional<QString> userId)
{
    co_return co_await readUserKey(kPickleKey, std::move(userId));
}

QCoro::Task<void> MatrixSecureStore::storePickleKey(QString key, std::optional<QString> userId)
{
    co_await writeUserKey(kPickleKey, std::move(key), std::move(userId));
}

QCoro::Task<void> MatrixSecureStore::storeOlmAccount(QString pickle, QString userId)
{
    co_await writeUserKey(kOlmAccount, std::move(pickle), std::move(userId));
}

QCoro::Task<std::optional<QString>> MatrixSecureStore::getOlmAccount(QString userId)
{
    co_return co_await readUserKey(kOlmAccount, std::move(userId));
}

QCoro::Task<void> MatrixSecureStore::storeRecoveryKey(QString recoveryKey, std::optional<QString> userId)
{
    co_await writeUserKey(kRecoveryKey, std::move(recoveryKey), std::move(userId));
}

QCoro::Task<std::optional<QString>> MatrixSecureStore::getRecoveryKey(std::optional<QString> userId)
{
    co_return co_await readUserKey(kRecoveryKey, std::move(userId));
}

// ---- other keys

QCoro::Task<void> MatrixSecureStore::store(QString name, QString value)
{
    co_await writeKey(kPrefix + name, value);
}

QCoro::Task<std::optional<QString>> MatrixSecureStore::get(QString name)
{
    co_return (co_await readKey(kPrefix + name)).value;
}

QCoro::Task<std::optional<QString>> MatrixSecureStore::getOrThrow(QString name)
{
    const ReadOutcome outcome = co_await readKey(kPrefix + name);
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return outcome.value;
}

QCoro::Task<void> MatrixSecureStore::remove(QString name)
{
    co_await deleteKey(kPrefix + name);
}

QCoro::Task<std::optional<QString>> MatrixSecureStore::readCredentials()
{
    co_return (co_await readKey(kCredentials)).value;
}

QCoro::Task<void> MatrixSecureStore::storeCredentials(QString credentialsJson)
{
    co_await writeKey(kCredentials, credentialsJson);
}

QCoro::Task<void> MatrixSecureStore::deleteCredentials()
{
    co_await deleteKey(kCredentials);
}

} // namespace zv
