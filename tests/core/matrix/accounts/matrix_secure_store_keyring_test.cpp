// The account vault against the real Secret Service of the keyring fixture. One test touches the vault's
// fixed key names, so it runs alone in its executable and removes everything it wrote.
#include "core/matrix/accounts/matrix_secure_store.h"
#include "tests/core/matrix/accounts/test_printers.h"

#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/crypto/base64.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;

class MatrixSecureStoreKeyring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerSecureStorage(registry_.registrarFor(platform::names::secureStorage));
        secrets_ = platform::SecureStore(registry_.require<platform::SecureStorageService>(platform::names::secureStorage));
        vault_ = std::make_unique<MatrixSecureStore>(secrets_, preferences_, MatrixSecureStore::AccountDataStores{});
    }

    void TearDown() override
    {
        for (const QString& key : runTask(secrets_.listKeys(u"vanu_matrix_"_s)))
            runTask(secrets_.remove(key));
        runTask(secrets_.remove(u"matrix_credentials"_s));
    }

    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> preferences_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    platform::PlatformRegistry registry_;
    platform::SecureStore secrets_;
    std::unique_ptr<MatrixSecureStore> vault_;
    const QString userId_ = u"@keyring-%1:hs.home"_s.arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
};

TEST_F(MatrixSecureStoreKeyring, AccountsSessionKeysAndLegacyCopiesRoundTripThroughTheKeyring)
{
    MatrixAccountSession account;
    account.userId = userId_;
    account.homeserver = u"https://hs.home"_s;
    account.accessToken = u"syt_secret"_s;
    account.deviceId = u"DEVICE"_s;
    account.displayName = u"Khoá"_s;
    account.lastActive = QDateTime(QDate(2025, 3, 5), QTime(9, 7, 3, 123));
    runTask(vault_->saveAccount(account));
    runTask(vault_->setActiveUserId(userId_));
    runTask(vault_->storeSession(u"syt_secret"_s, u"DEVICE"_s, std::nullopt, u"https://hs.home"_s, u"syr"_s, userId_));
    const QString pickleKey = runTask(vault_->getOrCreatePickleKey(userId_));
    runTask(vault_->storeOlmAccount(u"pickled-olm"_s, userId_));
    preferences_->setValue(u"matrix_credentials"_s, u"{\"userId\":\"%1\"}"_s.arg(userId_));

    // A second vault object reads everything back from the keyring alone.
    MatrixSecureStore reopened(secrets_, preferences_, MatrixSecureStore::AccountDataStores{});
    const auto accounts = runTask(reopened.getAccounts());
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.first(), account);
    EXPECT_EQ(runTask(reopened.getActiveUserId()), userId_);
    EXPECT_EQ(runTask(reopened.getAccessToken()), u"syt_secret"_s);
    EXPECT_EQ(runTask(reopened.getRefreshToken()), u"syr"_s);
    EXPECT_EQ(runTask(reopened.getOrCreatePickleKey(userId_)), pickleKey);
    EXPECT_EQ(platform::crypto::decodeBase64UrlPadded(pickleKey.toLatin1())->size(), 32);
    EXPECT_EQ(runTask(reopened.getOlmAccount(userId_)), u"pickled-olm"_s);
    EXPECT_EQ(runTask(reopened.readCredentials()), u"{\"userId\":\"%1\"}"_s.arg(userId_));
    preferences_->reload();
    EXPECT_FALSE(preferences_->contains(u"matrix_credentials"_s));

    runTask(reopened.removeAccount(userId_));
    EXPECT_TRUE(runTask(reopened.getAccounts()).isEmpty());
    EXPECT_EQ(runTask(reopened.getOlmAccount(userId_)), std::nullopt);
    EXPECT_EQ(runTask(reopened.getAccessToken()), std::nullopt);
}

} // namespace
} // namespace zv
