// The account vault over the in-memory secure storage and a real preferences file, with real encrypted
// draft, receipt and face-tag stores over the same two.
#include "core/matrix/accounts/matrix_secure_store.h"
#include "tests/core/matrix/accounts/test_printers.h"

#include "core/services/app_log_service.h"
#include "core/storage/draft_owner.h"
#include "core/storage/encrypted_draft_store.h"
#include "core/storage/encrypted_json_vault.h"
#include "core/storage/encrypted_receipt_store.h"
#include "host/services/settings_preferences.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/sha256.h"
#include "platform/json/qt_json.h"
#include "platform/securestore/secure_store_error.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;
using Operation = test::InMemorySecureStorage::Operation;
using Status = test::InMemorySecureStorage::Status;

// Records what the vault tells the notifications subsystem, in order.
class RecordingNotificationStores final : public AccountNotificationStores
{
public:
    void rememberActiveUser(const std::optional<QString>& userId) override
    {
        calls << u"remember:"_s + userId.value_or(u"<none>"_s);
    }
    void clearPushRequests() override { calls << u"clearPushRequests"_s; }
    QCoro::Task<void> clearNotificationContext() override
    {
        calls << u"clearNotificationContext"_s;
        co_return;
    }

    QStringList calls;
};

MatrixAccountSession account(const QString& userId, const QString& homeserver = u"https://hs.home"_s)
{
    MatrixAccountSession session;
    session.userId = userId;
    session.homeserver = homeserver;
    session.accessToken = u"token-of-"_s + userId;
    session.deviceId = u"DEVICE"_s;
    session.displayName = MatrixAccountSession::localPartOf(userId);
    session.lastActive = QDateTime(QDate(2025, 3, 5), QTime(9, 0));
    return session;
}

QStringList userIds(const QList<MatrixAccountSession>& accounts)
{
    QStringList ids;
    for (const auto& saved : accounts)
        ids << saved.userId;
    return ids;
}

QString collisionHex(const char* identity)
{
    return QString::fromLatin1(platform::crypto::sha256(QByteArray(identity)).toHex().left(8));
}

class MatrixSecureStoreTest : public ::testing::Test
{
protected:
    MatrixSecureStoreTest() { vault_.setNotificationStores(notifications_); }

    platform::SecureStore secureStore() const { return platform::SecureStore(secrets_); }
    PreferenceDraftStorage dataStorage() const { return PreferenceDraftStorage(preferences_); }
    SecureDraftKeys keyStorage() const { return SecureDraftKeys(secureStore()); }

    std::optional<QString> secret(const QString& key) const
    {
        const auto value = secrets_->value(key);
        return value ? std::optional<QString>(QString::fromUtf8(*value)) : std::nullopt;
    }
    void putSecret(const QString& key, const QString& value) { secrets_->setValue(key, value.toUtf8()); }

    // The stored account list as the user ids of its entries.
    QStringList storedListIds() const
    {
        const auto text = secret(u"vanu_matrix_accounts_list"_s);
        QStringList ids;
        if (!text)
            return ids;
        for (const auto& entry : nlohmann::json::parse(text->toStdString()))
            ids << QString::fromStdString(entry.value("userId", ""));
        return ids;
    }

    void putStoredList(const QList<MatrixAccountSession>& accounts)
    {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& saved : accounts)
            list.push_back(saved.toJson());
        putSecret(u"vanu_matrix_accounts_list"_s, QString::fromStdString(list.dump()));
    }

    void putSingleSession(const QString& userId)
    {
        putSecret(u"vanu_matrix_access_token"_s, u"single-token"_s);
        putSecret(u"vanu_matrix_user_id"_s, userId);
        putSecret(u"vanu_matrix_device_id"_s, u"SINGLE"_s);
        putSecret(u"vanu_matrix_homeserver"_s, u"https://hs.home"_s);
    }

    QStringList plainMatrixKeys() const
    {
        preferences_->reload();
        QStringList keys = preferences_->keys(u"vanu_matrix"_s);
        keys += preferences_->keys(u"matrix_credentials"_s);
        return keys;
    }

    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> preferences_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    std::shared_ptr<test::InMemorySecureStorage> secrets_ = std::make_shared<test::InMemorySecureStorage>();
    EncryptedDraftStore drafts_{dataStorage(), keyStorage()};
    EncryptedReceiptStore receipts_{dataStorage(), keyStorage()};
    EncryptedJsonVault faceTags_{u"face_tag"_s, dataStorage(), keyStorage()};
    std::shared_ptr<RecordingNotificationStores> notifications_ = std::make_shared<RecordingNotificationStores>();
    MatrixSecureStore vault_{secureStore(), preferences_, {&drafts_, &receipts_, &faceTags_}};
};

// ---- reading the list

TEST_F(MatrixSecureStoreTest, StoredEmptyListYieldsNoAccountsWithoutConsultingTheSingleSessionKeys)
{
    putSecret(u"vanu_matrix_accounts_list"_s, u"[]"_s);
    putSingleSession(u"@old:hs.home"_s);

    EXPECT_TRUE(runTask(vault_.getAccounts()).isEmpty());
    EXPECT_EQ(secret(u"vanu_matrix_accounts_list"_s), u"[]"_s);
    EXPECT_EQ(secret(u"vanu_matrix_active_user_id"_s), std::nullopt);
}

TEST_F(MatrixSecureStoreTest, DamagedEntriesAreSkippedAndTheListIsNotRewrittenByReading)
{
    auto withoutDevice = account(u"@b:hs.home"_s).toJson();
    withoutDevice.erase("deviceId");
    nlohmann::ordered_json list = {account(u"@a:hs.home"_s).toJson(), withoutDevice, 5, "text",
        account(u"@c:hs.home"_s).toJson()};
    const QString stored = QString::fromStdString(list.dump());
    putSecret(u"vanu_matrix_accounts_list"_s, stored);

    const auto accounts = runTask(vault_.getAccounts());
    EXPECT_EQ(userIds(accounts), (QStringList{u"@a:hs.home"_s, u"@c:hs.home"_s}));
    EXPECT_EQ(accounts.first(), account(u"@a:hs.home"_s));
    EXPECT_EQ(secret(u"vanu_matrix_accounts_list"_s), stored);
}

TEST_F(MatrixSecureStoreTest, ListThatIsNoJsonArrayReadsEmptyAndTheNextSaveReplacesIt)
{
    for (const QString& stored : {u"{oops"_s, u"{\"userId\":\"@a:hs.home\"}"_s}) {
        putSecret(u"vanu_matrix_accounts_list"_s, stored);
        EXPECT_TRUE(runTask(vault_.getAccounts()).isEmpty()) << stored.toStdString();
    }
    runTask(vault_.saveAccount(account(u"@new:hs.home"_s)));
    EXPECT_EQ(storedListIds(), QStringList{u"@new:hs.home"_s});
}

TEST_F(MatrixSecureStoreTest, SingleSessionKeysBecomeTheFirstSavedAccountOnce)
{
    putSingleSession(u"@old:hs.home"_s);

    const auto accounts = runTask(vault_.getAccounts());
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.first().userId, u"@old:hs.home"_s);
    EXPECT_EQ(accounts.first().accessToken, u"single-token"_s);
    EXPECT_EQ(accounts.first().deviceId, u"SINGLE"_s);
    EXPECT_EQ(accounts.first().homeserver, u"https://hs.home"_s);
    EXPECT_EQ(accounts.first().displayName, u"old"_s);
    EXPECT_EQ(accounts.first().avatarUrl, std::nullopt);
    EXPECT_EQ(accounts.first().refreshToken, std::nullopt);
    EXPECT_EQ(storedListIds(), QStringList{u"@old:hs.home"_s});
    EXPECT_EQ(secret(u"vanu_matrix_active_user_id"_s), u"@old:hs.home"_s);
    // Written directly: nobody is told about an active account that did not change.
    EXPECT_TRUE(notifications_->calls.isEmpty());
}

TEST_F(MatrixSecureStoreTest, IncompleteSingleSessionKeysGiveNoAccounts)
{
    putSingleSession(u"@old:hs.home"_s);
    secrets_->setValue(u"vanu_matrix_device_id"_s, {});

    EXPECT_TRUE(runTask(vault_.getAccounts()).isEmpty());
    EXPECT_EQ(secret(u"vanu_matrix_accounts_list"_s), std::nullopt);
}

// ---- saving

struct MergeCase
{
    const char* name;
    std::optional<const char*> storedName;
    std::optional<const char*> storedAvatar;
    std::optional<const char*> newName;
    std::optional<const char*> newAvatar;
    std::optional<const char*> expectedName;
    std::optional<const char*> expectedAvatar;
};

std::optional<QString> text(const std::optional<const char*>& value)
{
    return value ? std::optional<QString>(QString::fromUtf8(*value)) : std::nullopt;
}

void PrintTo(const MergeCase& value, std::ostream* out)
{
    *out << value.name;
}

class SaveAccountMerge : public MatrixSecureStoreTest, public ::testing::WithParamInterface<MergeCase>
{
};

TEST_P(SaveAccountMerge, KeepsTheBetterNameAndTheKnownAvatar)
{
    MatrixAccountSession stored = account(u"@lan:hs.home"_s);
    stored.displayName = text(GetParam().storedName);
    stored.avatarUrl = text(GetParam().storedAvatar);
    putStoredList({account(u"@first:hs.home"_s), stored});

    MatrixAccountSession fresh = account(u"@lan:hs.home"_s);
    fresh.accessToken = u"new-token"_s;
    fresh.lastActive = QDateTime(QDate(2026, 1, 1), QTime(8, 0));
    fresh.displayName = text(GetParam().newName);
    fresh.avatarUrl = text(GetParam().newAvatar);
    runTask(vault_.saveAccount(fresh));

    const auto accounts = runTask(vault_.getAccounts());
    ASSERT_EQ(userIds(accounts), (QStringList{u"@first:hs.home"_s, u"@lan:hs.home"_s}));
    const auto& merged = accounts.at(1);
    EXPECT_EQ(merged.displayName, text(GetParam().expectedName));
    EXPECT_EQ(merged.avatarUrl, text(GetParam().expectedAvatar));
    EXPECT_EQ(merged.accessToken, u"new-token"_s);
    EXPECT_EQ(merged.lastActive, fresh.lastActive);
}

INSTANTIATE_TEST_SUITE_P(Table, SaveAccountMerge,
    ::testing::Values(MergeCase{"NewBetterName", "Lan", "mxc://a", "Lan Anh", "mxc://b", "Lan Anh", "mxc://b"},
        MergeCase{"LocalPartKeepsStoredName", "Lan Anh", "mxc://a", "lan", std::nullopt, "Lan Anh", "mxc://a"},
        MergeCase{"EmptyNameKeepsStoredName", "Lan Anh", std::nullopt, "", "", "Lan Anh", std::nullopt},
        MergeCase{"EmptyAvatarKeepsStoredAvatar", "Lan", "mxc://a", "Lan", "", "Lan", "mxc://a"},
        MergeCase{"NoStoredNameTakesTheLocalPartGiven", std::nullopt, std::nullopt, "lan", std::nullopt, "lan",
            std::nullopt},
        MergeCase{"NothingKnownGivesTheLocalPart", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "lan",
            std::nullopt},
        MergeCase{"EmptyEverywhereStaysEmpty", "", std::nullopt, "", std::nullopt, "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatrixSecureStoreTest, NewAccountsKeepTheOrderTheyWereFirstSavedIn)
{
    runTask(vault_.saveAccount(account(u"@b:hs.home"_s)));
    runTask(vault_.saveAccount(account(u"@a:hs.home"_s)));
    runTask(vault_.saveAccount(account(u"@b:hs.home"_s).copyWith(u"Bình"_s)));

    const auto accounts = runTask(vault_.getAccounts());
    EXPECT_EQ(userIds(accounts), (QStringList{u"@b:hs.home"_s, u"@a:hs.home"_s}));
    EXPECT_EQ(accounts.first().displayName, u"Bình"_s);
}

TEST_F(MatrixSecureStoreTest, OverlappingSavesListingsAndRemovalsLoseNoEntry)
{
    putStoredList({account(u"@leaving:hs.home"_s)});

    // All started before any finishes; each reads and rewrites the whole list.
    std::vector<QCoro::Task<void>> changes;
    for (int i = 0; i < 5; ++i)
        changes.push_back(vault_.saveAccount(account(u"@user%1:hs.home"_s.arg(i))));
    auto listing = vault_.getAccounts();
    changes.push_back(vault_.removeAccount(u"@leaving:hs.home"_s));
    changes.push_back(vault_.saveAccount(account(u"@late:hs.home"_s)));

    for (auto& change : changes)
        runTask(std::move(change));
    // The listing ran after the five saves that were called before it.
    EXPECT_EQ(runTask(std::move(listing)).size(), 6);
    EXPECT_EQ(storedListIds(), (QStringList{u"@user0:hs.home"_s, u"@user1:hs.home"_s, u"@user2:hs.home"_s,
                                   u"@user3:hs.home"_s, u"@user4:hs.home"_s, u"@late:hs.home"_s}));
}

TEST_F(MatrixSecureStoreTest, ListThatCannotBeReadIsNeverOverwritten)
{
    putStoredList({account(u"@a:hs.home"_s), account(u"@b:hs.home"_s)});
    const auto stored = secret(u"vanu_matrix_accounts_list"_s);
    putSingleSession(u"@single:hs.home"_s);

    secrets_->failWith(Operation::Read, Status::Denied);
    EXPECT_TRUE(runTask(vault_.getAccounts()).isEmpty());
    EXPECT_THROW(runTask(vault_.saveAccount(account(u"@c:hs.home"_s))), platform::SecureStoreError);
    EXPECT_THROW(runTask(vault_.removeAccount(u"@a:hs.home"_s)), platform::SecureStoreError);
    secrets_->clearFailures();

    EXPECT_EQ(secret(u"vanu_matrix_accounts_list"_s), stored);
    EXPECT_EQ(userIds(runTask(vault_.getAccounts())), (QStringList{u"@a:hs.home"_s, u"@b:hs.home"_s}));
}

// ---- removing

TEST_F(MatrixSecureStoreTest, RemovingTheOnlyActiveAccountClearsTheSession)
{
    runTask(vault_.saveAccount(account(u"@a:hs.home"_s)));
    runTask(vault_.storeSession(u"tok"_s, u"DEV"_s, QDateTime::currentDateTime(), u"https://hs.home"_s, u"ref"_s,
        u"@a:hs.home"_s));
    runTask(vault_.setActiveUserId(u"@a:hs.home"_s));
    notifications_->calls.clear();

    runTask(vault_.removeAccount(u"@a:hs.home"_s));

    EXPECT_EQ(secret(u"vanu_matrix_accounts_list"_s), u"[]"_s);
    for (const char* key : {"vanu_matrix_active_user_id", "vanu_matrix_access_token", "vanu_matrix_user_id",
             "vanu_matrix_device_id", "vanu_matrix_homeserver", "vanu_matrix_refresh_token",
             "vanu_matrix_session_expiry"})
        EXPECT_EQ(secret(QString::fromUtf8(key)), std::nullopt) << key;
    EXPECT_EQ(notifications_->calls,
        (QStringList{u"remember:<none>"_s, u"clearPushRequests"_s, u"clearNotificationContext"_s}));
}

TEST_F(MatrixSecureStoreTest, RemovingAnInactiveAccountLeavesTheActiveOneAndItsKeys)
{
    runTask(vault_.saveAccount(account(u"@a:hs.home"_s)));
    runTask(vault_.saveAccount(account(u"@b:hs.home"_s)));
    runTask(vault_.setActiveUserId(u"@a:hs.home"_s));
    runTask(vault_.storeSession(u"tok"_s, u"DEV"_s, std::nullopt, u"https://hs.home"_s, std::nullopt, u"@a:hs.home"_s));
    const QString keyOfA = runTask(vault_.getOrCreatePickleKey(u"@a:hs.home"_s));
    runTask(vault_.getOrCreatePickleKey(u"@b:hs.home"_s));
    runTask(vault_.storeOlmAccount(u"pickled-b"_s, u"@b:hs.home"_s));
    notifications_->calls.clear();

    runTask(vault_.removeAccount(u"@b:hs.home"_s));

    EXPECT_EQ(storedListIds(), QStringList{u"@a:hs.home"_s});
    EXPECT_EQ(secret(u"vanu_matrix_active_user_id"_s), u"@a:hs.home"_s);
    EXPECT_EQ(secret(u"vanu_matrix_access_token"_s), u"tok"_s);
    EXPECT_EQ(runTask(vault_.getPickleKey(u"@a:hs.home"_s)), keyOfA);
    EXPECT_EQ(secret(u"vanu_matrix_pickle_key_b_hs.home"_s), std::nullopt);
    EXPECT_EQ(secret(u"vanu_matrix_olm_account_b_hs.home"_s), std::nullopt);
    EXPECT_TRUE(notifications_->calls.isEmpty());
}

TEST_F(MatrixSecureStoreTest, RemovingAnAccountPurgesItsDraftsReceiptsAndFaceTags)
{
    const QString leaving = u"@b:hs.home"_s;
    const DraftOwner owner(u"https://hs.home"_s, leaving);
    const DraftOwner staying(u"https://hs.home"_s, u"@a:hs.home"_s);
    runTask(vault_.saveAccount(account(u"@a:hs.home"_s)));
    runTask(vault_.saveAccount(account(leaving)));
    const DraftScope scope{owner, u"!room:hs.home"_s, std::nullopt};
    const DraftScope otherScope{staying, u"!room:hs.home"_s, std::nullopt};
    runTask(drafts_.save(scope, {u"nháp"_s, std::nullopt}, drafts_.epoch(owner)));
    runTask(drafts_.save(otherScope, {u"giữ lại"_s, std::nullopt}, drafts_.epoch(staying)));
    const qint64 generation = runTask(receipts_.openSession(owner));
    const ReceiptRow row{u"!room:hs.home"_s, u"main"_s, u"@c:hs.home"_s, u"$e"_s, 1000, 1000};
    ASSERT_TRUE(runTask(receipts_.save(owner, {row}, generation, [] { return true; })));
    runTask(faceTags_.update(leaving, [](std::optional<nlohmann::json>) { return nlohmann::json{{"tags", 1}}; }));

    runTask(vault_.removeAccount(leaving));

    EXPECT_EQ(runTask(drafts_.load(scope)), std::nullopt);
    EXPECT_EQ(secret(u"vanu_drafts_key_v1_"_s + owner.storageNamespace()), std::nullopt);
    EXPECT_EQ(secret(u"vanu_receipts_key_v1_"_s + owner.storageNamespace()), std::nullopt);
    EXPECT_EQ(runTask(faceTags_.read(leaving)), std::nullopt);
    EXPECT_TRUE(runTask(drafts_.load(otherScope)).has_value());
}

TEST_F(MatrixSecureStoreTest, PurgeFailureIsReportedAfterTheCleanUpFinished)
{
    // No authority in the address: no owner can be formed for its drafts.
    runTask(vault_.saveAccount(account(u"@a:hs.home"_s, u"hs.home"_s)));
    runTask(vault_.setActiveUserId(u"@a:hs.home"_s));
    runTask(vault_.storeRecoveryKey(u"recovery"_s, u"@a:hs.home"_s));

    EXPECT_THROW(runTask(vault_.removeAccount(u"@a:hs.home"_s)), DraftUnavailable);

    EXPECT_TRUE(storedListIds().isEmpty());
    EXPECT_EQ(runTask(vault_.getRecoveryKey(u"@a:hs.home"_s)), std::nullopt);
    EXPECT_EQ(secret(u"vanu_matrix_active_user_id"_s), std::nullopt);
    const auto logs = AppLogService::logs();
    ASSERT_FALSE(logs.isEmpty());
    EXPECT_EQ(logs.last().message, u"DRAFT_PURGE_FAILED: account draft removal incomplete"_s);
    EXPECT_EQ(logs.last().level, LogLevel::warn);
    EXPECT_EQ(logs.last().tag, u"APP"_s);
}

TEST_F(MatrixSecureStoreTest, RemovingAUserWithoutAnEntryStillClearsItsKeys)
{
    runTask(vault_.saveAccount(account(u"@a:hs.home"_s)));
    runTask(vault_.storePickleKey(u"pickle"_s, u"@ghost:hs.home"_s));

    runTask(vault_.removeAccount(u"@ghost:hs.home"_s));

    EXPECT_EQ(runTask(vault_.getPickleKey(u"@ghost:hs.home"_s)), std::nullopt);
    EXPECT_EQ(storedListIds(), QStringList{u"@a:hs.home"_s});
}

// ---- the active account and the single-session keys

TEST_F(MatrixSecureStoreTest, ChangingTheActiveAccountClearsTheNotificationContext)
{
    runTask(vault_.setActiveUserId(u"@a:hs.home"_s));
    runTask(vault_.setActiveUserId(u"@a:hs.home"_s));
    EXPECT_EQ(notifications_->calls, (QStringList{u"remember:@a:hs.home"_s, u"remember:@a:hs.home"_s}));

    notifications_->calls.clear();
    runTask(vault_.setActiveUserId(u"@b:hs.home"_s));
    EXPECT_EQ(notifications_->calls, (QStringList{u"clearNotificationContext"_s, u"remember:@b:hs.home"_s}));
    EXPECT_EQ(runTask(vault_.getActiveUserId()), u"@b:hs.home"_s);
}

TEST_F(MatrixSecureStoreTest, ActiveUserFallsBackToTheLastSavedSession)
{
    EXPECT_EQ(runTask(vault_.getActiveUserId()), std::nullopt);
    runTask(vault_.storeUserId(u"@single:hs.home"_s));
    EXPECT_EQ(runTask(vault_.getActiveUserId()), u"@single:hs.home"_s);
    putSecret(u"vanu_matrix_active_user_id"_s, u""_s);
    EXPECT_EQ(runTask(vault_.getActiveUserId()), u"@single:hs.home"_s);
}

TEST_F(MatrixSecureStoreTest, StoreSessionWritesRefreshTokenAndExpiryOnlyWhenGiven)
{
    runTask(vault_.storeSession(u"tok"_s, u"DEV"_s, std::nullopt, u"https://hs.home"_s, std::nullopt, u"@a:hs.home"_s));
    EXPECT_EQ(runTask(vault_.getAccessToken()), u"tok"_s);
    EXPECT_EQ(runTask(vault_.getDeviceId()), u"DEV"_s);
    EXPECT_EQ(runTask(vault_.getHomeserver()), u"https://hs.home"_s);
    EXPECT_EQ(runTask(vault_.getUserId()), u"@a:hs.home"_s);
    EXPECT_EQ(runTask(vault_.getRefreshToken()), std::nullopt);
    EXPECT_EQ(secret(u"vanu_matrix_session_expiry"_s), std::nullopt);

    runTask(vault_.storeSession(u"tok2"_s, u"DEV"_s, QDateTime(QDate(2025, 3, 5), QTime(9, 7, 3, 123)),
        u"https://hs.home"_s, u"ref"_s, u"@a:hs.home"_s));
    EXPECT_EQ(runTask(vault_.getAccessToken()), u"tok2"_s);
    EXPECT_EQ(runTask(vault_.getRefreshToken()), u"ref"_s);
    EXPECT_EQ(secret(u"vanu_matrix_session_expiry"_s), u"2025-03-05T09:07:03.123"_s);
}

// ---- per-user keys

TEST_F(MatrixSecureStoreTest, UserKeySuffixTurnsColonsAndSlashesIntoUnderscoresAndDropsAtSigns)
{
    EXPECT_EQ(MatrixSecureStore::userKeySuffix(u"@alice:home"_s), u"alice_home"_s);
    EXPECT_EQ(MatrixSecureStore::userKeySuffix(u"@a:b/c"_s), u"a_b_c"_s);
    EXPECT_EQ(MatrixSecureStore::userKeySuffix(u"a@b:c.d"_s), u"ab_c.d"_s);
}

TEST_F(MatrixSecureStoreTest, PickleKeyWithoutAUserUsesTheBareKeyAndIsMadeOnce)
{
    const QString key = runTask(vault_.getOrCreatePickleKey(std::nullopt));
    EXPECT_EQ(key.size(), 44);
    const auto bytes = platform::crypto::decodeBase64UrlPadded(key.toLatin1());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 32);
    EXPECT_EQ(secret(u"vanu_matrix_pickle_key"_s), key);
    EXPECT_EQ(runTask(vault_.getOrCreatePickleKey(u""_s)), key);
    EXPECT_EQ(runTask(vault_.getPickleKey(std::nullopt)), key);
}

TEST_F(MatrixSecureStoreTest, OverlappingPickleKeyRequestsMakeOneKey)
{
    auto first = vault_.getOrCreatePickleKey(u"@a:hs.home"_s);
    auto second = vault_.getOrCreatePickleKey(u"@a:hs.home"_s);
    const QString a = runTask(std::move(first));
    EXPECT_EQ(runTask(std::move(second)), a);
    EXPECT_EQ(secret(u"vanu_matrix_pickle_key_a_hs.home"_s), a);
}

TEST_F(MatrixSecureStoreTest, PickleKeyThatCannotBeReadIsNeverReplaced)
{
    const QString key = runTask(vault_.getOrCreatePickleKey(u"@a:hs.home"_s));
    secrets_->failWith(Operation::Read, Status::Denied);
    EXPECT_ANY_THROW(runTask(vault_.getOrCreatePickleKey(u"@a:hs.home"_s)));
    secrets_->clearFailures();
    EXPECT_EQ(runTask(vault_.getPickleKey(u"@a:hs.home"_s)), key);
}

// A named key that cannot be read is reported as such by getOrThrow, where get answers none; a plain copy that
// cannot be moved yet is a failure too, since the name may hold a value.
TEST_F(MatrixSecureStoreTest, NamedKeyThatCannotBeReadThrowsInsteadOfReadingAbsent)
{
    runTask(vault_.store(u"media_upload_journal_key_x"_s, u"a2V5"_s));
    secrets_->failWith(Operation::Read, Status::Denied);
    EXPECT_EQ(runTask(vault_.get(u"media_upload_journal_key_x"_s)), std::nullopt);
    EXPECT_ANY_THROW(runTask(vault_.getOrThrow(u"media_upload_journal_key_x"_s)));
    secrets_->clearFailures();
    EXPECT_EQ(runTask(vault_.getOrThrow(u"media_upload_journal_key_x"_s)), u"a2V5"_s);
    EXPECT_EQ(runTask(vault_.getOrThrow(u"media_upload_journal_key_none"_s)), std::nullopt);

    preferences_->setValue(u"vanu_matrix_media_upload_journal_key_y"_s, u"cGxhaW4="_s);
    secrets_->failWith(Operation::Write, Status::Denied);
    EXPECT_ANY_THROW(runTask(vault_.getOrThrow(u"media_upload_journal_key_y"_s)));
    secrets_->clearFailures();
    EXPECT_EQ(runTask(vault_.getOrThrow(u"media_upload_journal_key_y"_s)), u"cGxhaW4="_s);
}

TEST_F(MatrixSecureStoreTest, AccountsWhoseSuffixesCollideKeepSeparateKeys)
{
    const QString first = u"@a_b:c"_s;
    const QString second = u"@a:b_c"_s;
    ASSERT_EQ(MatrixSecureStore::userKeySuffix(first), MatrixSecureStore::userKeySuffix(second));
    const QString secondSuffix = u"_a_b_c_"_s + collisionHex("@a:b_c");

    runTask(vault_.storePickleKey(u"key-1"_s, first));
    runTask(vault_.storePickleKey(u"key-2"_s, second));
    runTask(vault_.storeOlmAccount(u"olm-2"_s, second));
    EXPECT_EQ(secret(u"vanu_matrix_pickle_key_a_b_c"_s), u"key-1"_s);
    EXPECT_EQ(secret(u"vanu_matrix_pickle_key"_s + secondSuffix), u"key-2"_s);
    EXPECT_EQ(runTask(vault_.getPickleKey(first)), u"key-1"_s);
    EXPECT_EQ(runTask(vault_.getPickleKey(second)), u"key-2"_s);

    runTask(vault_.clearEncryptionKeys(second));
    EXPECT_EQ(runTask(vault_.getPickleKey(first)), u"key-1"_s);
    EXPECT_EQ(runTask(vault_.getPickleKey(second)), std::nullopt);

    // Once the first account's keys are gone, the second still finds its own, not a freed plain suffix.
    runTask(vault_.storeRecoveryKey(u"recovery-2"_s, second));
    runTask(vault_.clearEncryptionKeys(first));
    EXPECT_EQ(runTask(vault_.getRecoveryKey(second)), u"recovery-2"_s);
    EXPECT_EQ(secret(u"vanu_matrix_recovery_key"_s + secondSuffix), u"recovery-2"_s);
}

TEST_F(MatrixSecureStoreTest, OneAccountWrittenWithOrWithoutItsAtSignSharesItsKeys)
{
    runTask(vault_.storeRecoveryKey(u"recovery"_s, u"@alice:home"_s));
    EXPECT_EQ(runTask(vault_.getRecoveryKey(u"alice:home"_s)), u"recovery"_s);
    EXPECT_EQ(secret(u"vanu_matrix_recovery_key_alice_home"_s), u"recovery"_s);
}

TEST_F(MatrixSecureStoreTest, KeyStoredBeforeOwnersWereRecordedGoesToTheAccountThatReadsItFirst)
{
    putSecret(u"vanu_matrix_pickle_key_a_b_c"_s, u"legacy-key"_s);

    EXPECT_EQ(runTask(vault_.getPickleKey(u"@a_b:c"_s)), u"legacy-key"_s);
    EXPECT_EQ(runTask(vault_.getPickleKey(u"@a:b_c"_s)), std::nullopt);
    const QString fresh = runTask(vault_.getOrCreatePickleKey(u"@a:b_c"_s));
    EXPECT_NE(fresh, u"legacy-key"_s);
    EXPECT_EQ(runTask(vault_.getPickleKey(u"@a_b:c"_s)), u"legacy-key"_s);
}

// ---- plain copies left in the preferences store

TEST_F(MatrixSecureStoreTest, ValueFoundOnlyInPreferencesIsMovedIntoTheSecureStoreOnce)
{
    preferences_->setValue(u"vanu_matrix_access_token"_s, u"legacy-token"_s);

    EXPECT_EQ(runTask(vault_.getAccessToken()), u"legacy-token"_s);
    EXPECT_EQ(secret(u"vanu_matrix_access_token"_s), u"legacy-token"_s);
    EXPECT_TRUE(plainMatrixKeys().isEmpty());
    EXPECT_EQ(runTask(vault_.getAccessToken()), u"legacy-token"_s);
}

TEST_F(MatrixSecureStoreTest, PlainCopyThatCannotBeMovedStaysAndReadsAsAbsentUntilItCan)
{
    preferences_->setValue(u"vanu_matrix_refresh_token"_s, u"legacy-refresh"_s);

    secrets_->failWith(Operation::Write, Status::Denied);
    EXPECT_EQ(runTask(vault_.getRefreshToken()), std::nullopt);
    EXPECT_EQ(plainMatrixKeys(), QStringList{u"vanu_matrix_refresh_token"_s});
    secrets_->clearFailures();

    EXPECT_EQ(runTask(vault_.getRefreshToken()), u"legacy-refresh"_s);
    EXPECT_TRUE(plainMatrixKeys().isEmpty());
}

TEST_F(MatrixSecureStoreTest, FailingSecureStoreIsNotAnsweredFromPreferences)
{
    preferences_->setValue(u"vanu_matrix_access_token"_s, u"legacy-token"_s);
    secrets_->failWith(Operation::Read, Status::Unavailable);
    EXPECT_EQ(runTask(vault_.getAccessToken()), std::nullopt);
    secrets_->clearFailures();
    EXPECT_EQ(secret(u"vanu_matrix_access_token"_s), std::nullopt);
}

TEST_F(MatrixSecureStoreTest, WritesNeverLeaveAPlainCopyBehind)
{
    preferences_->setValue(u"vanu_matrix_user_id"_s, u"@old:hs.home"_s);
    preferences_->setValue(u"vanu_matrix_login_method_@a:hs.home"_s, u"sso"_s);

    runTask(vault_.storeUserId(u"@new:hs.home"_s));
    runTask(vault_.store(u"login_method_@a:hs.home"_s, u"password"_s));
    runTask(vault_.saveAccount(account(u"@a:hs.home"_s)));
    runTask(vault_.getOrCreatePickleKey(u"@a:hs.home"_s));
    runTask(vault_.setActiveUserId(u"@a:hs.home"_s));

    EXPECT_TRUE(plainMatrixKeys().isEmpty());
    EXPECT_EQ(secret(u"vanu_matrix_user_id"_s), u"@new:hs.home"_s);
    EXPECT_EQ(runTask(vault_.get(u"login_method_@a:hs.home"_s)), u"password"_s);
}

TEST_F(MatrixSecureStoreTest, LegacyAccountListIsMovedRatherThanRebuiltFromTheSingleSessionKeys)
{
    nlohmann::ordered_json list = {account(u"@a:hs.home"_s).toJson(), account(u"@b:hs.home"_s).toJson()};
    preferences_->setValue(u"vanu_matrix_accounts_list"_s, QString::fromStdString(list.dump()));
    putSingleSession(u"@single:hs.home"_s);

    EXPECT_EQ(userIds(runTask(vault_.getAccounts())), (QStringList{u"@a:hs.home"_s, u"@b:hs.home"_s}));
    EXPECT_EQ(storedListIds(), (QStringList{u"@a:hs.home"_s, u"@b:hs.home"_s}));
    EXPECT_TRUE(plainMatrixKeys().isEmpty());
}

TEST_F(MatrixSecureStoreTest, CredentialsItemIsMovedStoredAndDeletedLikeTheVaultKeys)
{
    preferences_->setValue(u"matrix_credentials"_s, u"{\"userId\":\"@a:hs.home\"}"_s);
    EXPECT_EQ(runTask(vault_.readCredentials()), u"{\"userId\":\"@a:hs.home\"}"_s);
    EXPECT_TRUE(plainMatrixKeys().isEmpty());

    runTask(vault_.storeCredentials(u"{\"userId\":\"@b:hs.home\"}"_s));
    EXPECT_EQ(secret(u"matrix_credentials"_s), u"{\"userId\":\"@b:hs.home\"}"_s);

    preferences_->setValue(u"matrix_credentials"_s, u"stale"_s);
    runTask(vault_.deleteCredentials());
    EXPECT_EQ(secret(u"matrix_credentials"_s), std::nullopt);
    EXPECT_TRUE(plainMatrixKeys().isEmpty());
}

TEST_F(MatrixSecureStoreTest, OtherVaultKeysAreStoredReadAndRemovedUnderTheVaultPrefix)
{
    runTask(vault_.store(u"media_upload_journal_key_u1"_s, u"journal-key"_s));
    EXPECT_EQ(secret(u"vanu_matrix_media_upload_journal_key_u1"_s), u"journal-key"_s);
    EXPECT_EQ(runTask(vault_.get(u"media_upload_journal_key_u1"_s)), u"journal-key"_s);
    runTask(vault_.remove(u"media_upload_journal_key_u1"_s));
    EXPECT_EQ(runTask(vault_.get(u"media_upload_journal_key_u1"_s)), std::nullopt);

    secrets_->failWith(Operation::Remove, Status::Failed);
    EXPECT_NO_THROW(runTask(vault_.remove(u"anything"_s)));
    EXPECT_NO_THROW(runTask(vault_.clearSession()));
}

} // namespace
} // namespace zv
