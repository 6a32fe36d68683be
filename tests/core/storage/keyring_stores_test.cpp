// The three encrypted stores against the real Secret Service of the keyring fixture. Each test works for an
// owner of its own and removes what it stored, so tests may run in parallel.
#include "core/storage/encrypted_draft_store.h"
#include "core/storage/encrypted_json_vault.h"
#include "core/storage/encrypted_receipt_store.h"
#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/securestore/secure_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/support/run_task.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;

class KeyringStoresTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerSecureStorage(registry_.registrarFor(platform::names::secureStorage));
        secrets_ = platform::SecureStore(registry_.require<platform::SecureStorageService>(platform::names::secureStorage));
    }

    void TearDown() override
    {
        for (const QString& key : written_)
            runTask(secrets_.remove(key));
    }

    PreferenceDraftStorage data() const { return PreferenceDraftStorage(preferences_); }
    SecureDraftKeys keys() const { return SecureDraftKeys(secrets_); }

    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> preferences_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    platform::PlatformRegistry registry_;
    platform::SecureStore secrets_;
    const DraftOwner owner_{u"https://matrix.example.org"_s,
        u"@keyring-%1:example.org"_s.arg(QUuid::createUuid().toString(QUuid::WithoutBraces))};
    // Keys a test leaves on purpose (the receipt generation outlives a purge); removed at the end.
    QStringList written_;
};

TEST_F(KeyringStoresTest, DraftsSurviveANewStoreAndThePurgeDeletesTheKey)
{
    const DraftScope scope{owner_, u"!room:example.org"_s, std::nullopt};
    {
        EncryptedDraftStore store(data(), keys());
        runTask(store.save(scope, {u"bản nháp"_s, u"$reply"_s}, 0));
    }
    EncryptedDraftStore reopened(data(), keys());
    const auto loaded = runTask(reopened.load(scope));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->matches({u"bản nháp"_s, u"$reply"_s}));

    runTask(reopened.purge(owner_));
    EXPECT_EQ(runTask(secrets_.read(u"vanu_drafts_key_v1_"_s + owner_.storageNamespace())), std::nullopt);
    EXPECT_EQ(runTask(reopened.load(scope)), std::nullopt);
}

TEST_F(KeyringStoresTest, VaultEntryRoundTripsAndRemovesItsKey)
{
    EncryptedJsonVault vault(u"face_tag"_s, data(), keys());
    const QString entry = owner_.userId();
    runTask(vault.update(entry, [](std::optional<nlohmann::json>) { return nlohmann::json{{"tags", {"a", "b"}}}; }));

    EncryptedJsonVault again(u"face_tag"_s, data(), keys());
    EXPECT_EQ(runTask(again.read(entry)), (nlohmann::json{{"tags", {"a", "b"}}}));

    runTask(again.remove(entry));
    EXPECT_EQ(runTask(secrets_.read(u"vanu_vault_key_v1_"_s + vault.namespaceFor(entry))), std::nullopt);
    EXPECT_EQ(runTask(again.read(entry)), std::nullopt);
}

TEST_F(KeyringStoresTest, ReceiptHistoryRoundTripsAndAPurgeRaisesTheGeneration)
{
    written_ << u"vanu_receipts_generation_v1_"_s + owner_.storageNamespace();
    const auto always = [] { return true; };
    const ReceiptRow row{u"!room:example.org"_s, u"main"_s, u"@bob:example.org"_s, u"$event"_s, 1,
        QDateTime::currentMSecsSinceEpoch()};
    EncryptedReceiptStore store(data(), keys());
    const qint64 generation = runTask(store.openSession(owner_));
    EXPECT_TRUE(runTask(store.save(owner_, {row}, generation, always)));

    EncryptedReceiptStore reopened(data(), keys());
    EXPECT_EQ(runTask(reopened.openSession(owner_)), generation);
    EXPECT_EQ(runTask(reopened.load(owner_, always)), QList<ReceiptRow>{row});

    runTask(reopened.purge(owner_));
    EXPECT_EQ(runTask(secrets_.read(u"vanu_receipts_generation_v1_"_s + owner_.storageNamespace())),
        QByteArray::number(generation + 1));
    EXPECT_EQ(runTask(secrets_.read(u"vanu_receipts_key_v1_"_s + owner_.storageNamespace())), std::nullopt);
    EXPECT_FALSE(runTask(reopened.save(owner_, {row}, generation, always)));
}

} // namespace
} // namespace zv
