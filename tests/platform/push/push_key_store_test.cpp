// Where the loopback push gateway keeps its key: in the real keyring of the keyring fixture, never in the
// preferences; a key an older version left in the preferences moves into the keyring once. Every test works
// under a key of its own, so tests may run in parallel.
#include "platform/push/loopback_push_gateway.h"

#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/securestore/secure_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::platform {
namespace {

using test::runTask;

class PushKeyStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerSecureStorage(registry_.registrarFor(names::secureStorage));
        secrets_ = SecureStore(registry_.require<SecureStorageService>(names::secureStorage));
    }

    void TearDown() override { runTask(secrets_.remove(key_)); }

    QString load(SecureStore secrets) { return runTask(LoopbackPushGateway::loadPushKey(secrets, preferences_, key_)); }
    std::optional<QByteArray> inKeyring() { return runTask(secrets_.read(key_)); }
    // The preferences as a later run reads them from the file.
    QVariant inPreferences() const
    {
        return host::SettingsPreferences(folder_.filePath(u"preferences.ini"_s)).value(key_);
    }

    PlatformRegistry registry_;
    SecureStore secrets_;
    QTemporaryDir folder_;
    std::shared_ptr<PreferencesService> preferences_
        = std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    const QString key_ = u"zv-test/%1/vanu_push_gateway_token"_s.arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString legacy_ = u"legacy-key-of-an-older-version-0123456789ab"_s;
};

TEST_F(PushKeyStore, AKeyIsMadeOnceInTheKeyringAndNeverInThePreferences)
{
    const QString first = load(secrets_);
    EXPECT_GE(first.size(), 32);
    EXPECT_EQ(inKeyring(), first.toLatin1());
    EXPECT_FALSE(inPreferences().isValid());
    EXPECT_EQ(load(secrets_), first);
}

TEST_F(PushKeyStore, AKeyInThePreferencesMovesIntoTheKeyringAndLeavesThem)
{
    preferences_->setValue(key_, legacy_);
    EXPECT_EQ(load(secrets_), legacy_);
    EXPECT_EQ(inKeyring(), legacy_.toLatin1());
    EXPECT_FALSE(inPreferences().isValid());
    EXPECT_EQ(load(secrets_), legacy_);
}

TEST_F(PushKeyStore, TheKeyringsKeyWinsOverAPlainCopyThatIsThenDeleted)
{
    const QString kept = u"kept-key-in-the-keyring-0123456789abcdefghij"_s;
    runTask(secrets_.write(key_, kept.toLatin1()));
    preferences_->setValue(key_, legacy_);
    EXPECT_EQ(load(secrets_), kept);
    EXPECT_FALSE(inPreferences().isValid());
}

// Without a secure store the plain copy stays for a later run to move, and no key is written in the clear.
TEST_F(PushKeyStore, WithoutASecureStoreNothingIsWrittenToThePreferences)
{
    // No platform registry is installed here: the default store finds no service.
    const SecureStore unavailable;
    const QString once = load(unavailable);
    EXPECT_GE(once.size(), 32);
    EXPECT_FALSE(inPreferences().isValid());

    preferences_->setValue(key_, legacy_);
    EXPECT_EQ(load(unavailable), legacy_);
    EXPECT_EQ(inPreferences().toString(), legacy_);
    EXPECT_EQ(inKeyring(), std::nullopt);
}

} // namespace
} // namespace zv::platform
