#pragma once

#include "core/matrix/accounts/account_notification_stores.h"
#include "core/matrix/accounts/matrix_account_session.h"
#include "core/storage/operation_chain.h"
#include "platform/securestore/secure_store.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace zv {

namespace platform {
class PreferencesService;
}

class EncryptedDraftStore;
class EncryptedJsonVault;
class EncryptedReceiptStore;

// The account vault: every saved Matrix account of the machine and the secrets of each (access token, device
// id, refresh token, the key of its local database, its pickled crypto account, its key-backup recovery key),
// in the operating system's secure store under the "vanu_matrix_" keys. Nothing here is ever written to the
// preferences store: a plain copy that older versions left there is moved into the secure store (verified by
// reading it back) and deleted the first time a read meets it.
//
// Per-user keys end in "_" and the user id with colons and slashes turned into underscores and at signs
// removed. That form is not one-to-one, so the vault records which account each suffix belongs to; when it
// belongs to another account, the second one uses the suffix followed by "_" and the first 8 hex digits of
// the SHA-256 of its user id. Without a user id the bare keys are used.
//
// Saving, removing and listing accounts run one at a time in call order, and so do the operations on one
// user's keys, so overlapping sign-ins, listings and removals lose no entry and never make two pickle keys.
// Main thread only.
class MatrixSecureStore
{
public:
    // The local stores whose data of an account goes with it; each must outlive the vault.
    struct AccountDataStores
    {
        EncryptedDraftStore* drafts = nullptr;
        EncryptedReceiptStore* receipts = nullptr;
        EncryptedJsonVault* faceTags = nullptr; // the vault "face_tag", entries keyed by user id
    };

    // The process-wide vault over the registered secure storage and preferences services, the process-wide
    // draft and receipt stores and a "face_tag" vault.
    static MatrixSecureStore& instance();

    // preferences null: the registered preferences service, looked up at each use.
    MatrixSecureStore(platform::SecureStore secrets, std::shared_ptr<platform::PreferencesService> preferences,
        AccountDataStores accountData);
    MatrixSecureStore(const MatrixSecureStore&) = delete;
    MatrixSecureStore& operator=(const MatrixSecureStore&) = delete;

    // The notifications subsystem's stores, told about the active user and cleared with the session; until
    // they are set nothing is told.
    void setNotificationStores(std::shared_ptr<AccountNotificationStores> stores);
    // The local stores that go with an account (sign-out purges them for the signed-out owner).
    const AccountDataStores& accountDataStores() const { return accountData_; }

    // The per-user suffix before any collision guard: colons and slashes become "_", at signs are removed.
    static QString userKeySuffix(const QString& userId);

    // -- saved accounts --
    // The saved accounts in stored order. Without a stored list, an account is built once from the
    // single-session keys and saved as the list. Unreadable storage reads as no accounts. Never throws.
    QCoro::Task<QList<MatrixAccountSession>> getAccounts();
    // Adds the account, or merges it into the entry of the same user: a better display name and an avatar
    // already stored are kept. Throws SecureStoreError when the list cannot be read or written (a list that
    // cannot be read is never overwritten).
    QCoro::Task<void> saveAccount(MatrixAccountSession account);
    // Removes the user's entries, their drafts, read receipts, face tags and encryption keys, and the active
    // user id when it is this user (clearing the session when no account is left). Throws DraftUnavailable
    // after all of that when the drafts or receipts could not be purged; SecureStoreError when the list
    // cannot be read or written.
    QCoro::Task<void> removeAccount(QString userId);
    // Stores the active user; clears the notification context when the active user changed, and tells the
    // push request store.
    QCoro::Task<void> setActiveUserId(QString userId);
    // The active user id when set, else the user id of the last saved session.
    QCoro::Task<std::optional<QString>> getActiveUserId();

    // -- the single-session keys (the last saved session) --
    // Removes them, forgets the active user in the push request store and clears it and the notification
    // context. Never throws.
    QCoro::Task<void> clearSession();
    // Writes the session; the refresh token and the expiry only when given.
    QCoro::Task<void> storeSession(QString accessToken, QString deviceId, std::optional<QDateTime> expiresAt,
        QString homeserver, std::optional<QString> refreshToken, QString userId);
    // Reads every key a save of the user's session writes (the session keys and the user's crypto account), all
    // at once: the secure store then knows what they hold, and a save that changes nothing sends it nothing.
    // Never throws.
    QCoro::Task<void> readSavedSession(QString userId);
    QCoro::Task<void> storeAccessToken(QString value);
    QCoro::Task<void> storeUserId(QString value);
    QCoro::Task<void> storeDeviceId(QString value);
    QCoro::Task<void> storeHomeserver(QString value);
    QCoro::Task<void> storeRefreshToken(QString value);
    QCoro::Task<void> storeSessionExpiry(QDateTime value);
    QCoro::Task<std::optional<QString>> getAccessToken();
    QCoro::Task<std::optional<QString>> getUserId();
    QCoro::Task<std::optional<QString>> getDeviceId();
    QCoro::Task<std::optional<QString>> getHomeserver();
    QCoro::Task<std::optional<QString>> getRefreshToken();

    // -- per-user secrets (no user id or an empty one: the bare keys) --
    // Removes the pickle key, the crypto account, the recovery key and the reserved cross-signing key.
    // Never throws.
    QCoro::Task<void> clearEncryptionKeys(std::optional<QString> userId);
    // The key of the user's local database; 32 random bytes as padded base64url (44 characters), made and
    // stored first when there is none. Throws when the stored key cannot be read (a key that may exist is
    // never replaced) or the new one cannot be stored.
    QCoro::Task<QString> getOrCreatePickleKey(std::optional<QString> userId);
    QCoro::Task<std::optional<QString>> getPickleKey(std::optional<QString> userId);
    QCoro::Task<void> storePickleKey(QString key, std::optional<QString> userId);
    QCoro::Task<void> storeOlmAccount(QString pickle, QString userId);
    QCoro::Task<std::optional<QString>> getOlmAccount(QString userId);
    QCoro::Task<void> storeRecoveryKey(QString recoveryKey, std::optional<QString> userId);
    QCoro::Task<std::optional<QString>> getRecoveryKey(std::optional<QString> userId);

    // -- other "vanu_matrix_" keys (login methods, upload journal keys) --
    QCoro::Task<void> store(QString name, QString value);
    QCoro::Task<std::optional<QString>> get(QString name);
    // As get(), but a value that could not be read throws its failure instead of reading as absent: for
    // callers that make a new key when there is none and must never replace one that may exist.
    QCoro::Task<std::optional<QString>> getOrThrow(QString name);
    // Never throws.
    QCoro::Task<void> remove(QString name);

    // -- the Matrix service's "matrix_credentials" item, in the same store --
    // Moves a plain copy from the preferences store the first time, as every read here does.
    QCoro::Task<std::optional<QString>> readCredentials();
    QCoro::Task<void> storeCredentials(QString credentialsJson);
    // Never throws.
    QCoro::Task<void> deleteCredentials();

private:
    struct ReadOutcome
    {
        std::optional<QString> value;
        // Set when the value could not be read, or a plain copy exists that could not be moved: the key may
        // hold something, so nothing may be rebuilt over it.
        std::exception_ptr failure;
    };
    // The suffix a user's keys use and whether it must still be recorded as theirs.
    struct UserSlot
    {
        QString suffix; // "_..." or empty for the bare keys
        QString ownerKey;
        QString identity;
        bool unclaimed = false;
    };
    enum class ListRead { Lenient, Strict };

    QCoro::Task<ReadOutcome> readKey(QString key);
    QCoro::Task<void> writeKey(QString key, QString value);
    QCoro::Task<void> deleteKey(QString key);

    QCoro::Task<QList<MatrixAccountSession>> loadAccounts(ListRead mode);
    QCoro::Task<void> writeAccounts(QList<MatrixAccountSession> accounts);
    QCoro::Task<void> saveAccountNow(MatrixAccountSession account);
    QCoro::Task<void> removeAccountNow(QString userId);
    QCoro::Task<bool> purgeAccountData(MatrixAccountSession account);
    QCoro::Task<void> clearSessionNow();

    QString userChain(const std::optional<QString>& userId) const;
    QCoro::Task<UserSlot> slotFor(std::optional<QString> userId);
    QCoro::Task<void> claim(UserSlot slot);
    QCoro::Task<std::optional<QString>> readUserKey(QString baseKey, std::optional<QString> userId);
    QCoro::Task<void> writeUserKey(QString baseKey, QString value, std::optional<QString> userId);
    QCoro::Task<std::optional<QString>> readUserKeyNow(QString baseKey, std::optional<QString> userId);
    QCoro::Task<ReadOutcome> readUserKeyOutcome(QString baseKey, std::optional<QString> userId);
    QCoro::Task<void> writeUserKeyNow(QString baseKey, QString value, std::optional<QString> userId);
    QCoro::Task<QString> getOrCreatePickleKeyNow(std::optional<QString> userId);
    QCoro::Task<void> clearEncryptionKeysNow(std::optional<QString> userId);

    platform::SecureStore secrets_;
    std::shared_ptr<platform::PreferencesService> preferences_;
    AccountDataStores accountData_;
    std::shared_ptr<AccountNotificationStores> notifications_;
    OperationChain chain_;
};

} // namespace zv
