// The per-account AI configuration over a real preferences file and the real Secret Service of the keyring
// fixture: keys live in the keyring only, accounts stay apart, and older stored forms move over.
#include "core/ai/ai_config_service.h"
#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/core/ai/ai_test_deployment.h"
#include "tests/support/run_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;

class AIConfigServiceKeyringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        host::registerSecureStorage(registry_.registrarFor(platform::names::secureStorage));
        secure_ = platform::SecureStore(registry_.require<platform::SecureStorageService>(platform::names::secureStorage));
    }

    void TearDown() override
    {
        for (const QString& user : users_)
            runTask(secure_.remove(StoredAIConfigService::secureKey(user)));
    }

    // A user of this test alone, so runs in parallel never share a keyring item.
    QString newUser()
    {
        users_.push_back(u"@ai-"_s + QUuid::createUuid().toString(QUuid::Id128) + u":hs.test"_s);
        return users_.back();
    }

    platform::prefs::Preferences prefs() const
    {
        return platform::prefs::Preferences(preferencesService_);
    }

    StoredAIConfigService service()
    {
        auto shared = preferencesService_;
        return StoredAIConfigService([shared] { return platform::prefs::Preferences(shared); }, secure_);
    }

    QByteArray iniText() const
    {
        QFile file(iniPath_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::optional<QByteArray> item(const QString& user)
    {
        return runTask(secure_.read(StoredAIConfigService::secureKey(user)));
    }

    test::ScopedAiDeployment deployment_;
    QTemporaryDir folder_;
    QString iniPath_ = folder_.filePath(u"preferences.ini"_s);
    std::shared_ptr<host::SettingsPreferences> preferencesService_ =
        std::make_shared<host::SettingsPreferences>(iniPath_);
    platform::PlatformRegistry registry_;
    platform::SecureStore secure_;
    std::vector<QString> users_;
};

TEST(AIAccountTest, OwnersDropAtSignsAndReplaceColons)
{
    AIAccount::setCurrentUserIdSource({});
    EXPECT_EQ(AIAccount::ownerFor(std::nullopt), u"anonymous"_s);
    EXPECT_EQ(AIAccount::ownerFor(u"plain"_s), u"plain"_s);
    EXPECT_EQ(StoredAIConfigService::userKey(u"@an:server"_s), u"vanu_ai_config_v4_an_server"_s);
    EXPECT_EQ(StoredAIConfigService::secureKey(u"@an:server"_s), u"vanu_ai_sec__an_server"_s);
    AIAccount::setCurrentUserIdSource([] { return std::optional<QString>(u"@bo:hs"_s); });
    EXPECT_EQ(AIAccount::ownerFor(std::nullopt), u"bo_hs"_s);
    AIAccount::setCurrentUserIdSource({});
}

TEST_F(AIConfigServiceKeyringTest, KeysRoundTripThroughTheKeyringAndNeverReachThePreferences)
{
    const QString user = newUser();
    AIConfig config;
    config.provider = AIProvider::openai;
    config.apiKey = u"sk-primary-MARKER"_s;
    config.baseUrl = u"https://openai.test/v1"_s;
    config.model = u"gpt-4o"_s;
    config.backups.push_back(
        AIProviderBackup{u"100"_s, u"A"_s, AIProvider::claude, u"ck-backup-MARKER"_s, {}, {}, true});
    config.backups.push_back(AIProviderBackup{u"200"_s, u"B"_s, AIProvider::system, {}, {}, {}, false});
    StoredAIConfigService first = service();
    runTask(first.saveConfig(config, user));
    EXPECT_EQ(first.currentConfig(), config);

    EXPECT_EQ(item(user).value_or(QByteArray()),
              R"({"provider":"openai","primary":"sk-primary-MARKER","backups":{"100":"ck-backup-MARKER","200":""}})");
    const QByteArray ini = iniText();
    EXPECT_FALSE(ini.isEmpty());
    EXPECT_FALSE(ini.contains("MARKER"));
    EXPECT_FALSE(ini.contains(test::kBuiltInKey.toUtf8()));
    EXPECT_FALSE(ini.contains("builtin.test"));

    StoredAIConfigService second = service();
    const AIConfig loaded = runTask(second.loadConfig(user));
    EXPECT_EQ(loaded.apiKey, u"sk-primary-MARKER"_s);
    EXPECT_EQ(loaded.model, u"gpt-4o"_s);
    ASSERT_EQ(loaded.backups.size(), 2u);
    EXPECT_EQ(loaded.backups[0].apiKey, u"ck-backup-MARKER"_s);
    EXPECT_EQ(loaded.backups[1].toAIConfig().effectiveApiKey(), test::kBuiltInKey);
    EXPECT_EQ(second.currentConfig(), loaded);
}

TEST_F(AIConfigServiceKeyringTest, TheBuiltInEndpointIsLeftToTheDeploymentInTheStoredForm)
{
    const QString user = newUser();
    StoredAIConfigService store = service();
    runTask(store.saveConfig(AIConfig::builtInSystem(), user));
    EXPECT_FALSE(iniText().contains("builtin.test"));
    const AIConfig loaded = runTask(service().loadConfig(user));
    EXPECT_EQ(loaded.effectiveBaseUrl(), test::kBuiltInBaseUrl);
    EXPECT_EQ(loaded.effectiveModel(), u"qvrzentrivo"_s);
    EXPECT_EQ(loaded.effectiveVisionModel(), u"qvrzentrivo"_s);
    // The built-in key never lands in the keyring either: it comes from the deployment.
    EXPECT_FALSE(item(user).value_or(QByteArray()).contains(test::kBuiltInKey.toUtf8()));
}

TEST_F(AIConfigServiceKeyringTest, TwoAccountsKeepTheirConfigurationsApart)
{
    const QString an = newUser();
    const QString bo = newUser();
    StoredAIConfigService store = service();
    AIConfig anConfig = AIConfig{}.copyWith(AIProvider::gemini, u"an-key"_s);
    AIConfig boConfig = AIConfig{}.copyWith(AIProvider::claude, u"bo-key"_s);
    runTask(store.saveConfig(anConfig, an));
    runTask(store.saveConfig(boConfig, bo));
    EXPECT_EQ(runTask(store.loadConfig(an)).apiKey, u"an-key"_s);
    EXPECT_EQ(runTask(store.loadConfig(bo)).apiKey, u"bo-key"_s);
    EXPECT_EQ(runTask(store.loadConfig(an)).provider, AIProvider::gemini);
    EXPECT_EQ(runTask(store.loadConfig(newUser())), AIConfig{});
}

struct MigrationCase
{
    const char* name;
    const char* preferences; // the stored preferences value; "%BUILTIN%" stands for the built-in key
    const char* secure;      // the keyring item, or nullptr
    const char* primary;     // the loaded primary key
    const char* backupKey;   // the loaded key of backup "7", or nullptr without backups
    bool resaved;            // whether the keys moved out of the preferences
    bool defaults;           // whether the load fell back to the default configuration
};

void PrintTo(const MigrationCase& c, std::ostream* os)
{
    *os << c.name;
}

class AIConfigMigration : public AIConfigServiceKeyringTest, public ::testing::WithParamInterface<MigrationCase> {};

TEST_P(AIConfigMigration, LegacyKeysMoveToTheKeyring)
{
    const MigrationCase& c = GetParam();
    const QString user = newUser();
    const QString stored = QString::fromUtf8(c.preferences).replace(u"%BUILTIN%"_s, test::kBuiltInKey);
    ASSERT_TRUE(prefs().setRawString(StoredAIConfigService::userKey(user), stored.toStdString()));
    if (c.secure)
        runTask(secure_.write(StoredAIConfigService::secureKey(user), QByteArray(c.secure)));

    StoredAIConfigService store = service();
    const AIConfig loaded = runTask(store.loadConfig(user));
    EXPECT_EQ(loaded.apiKey, QString::fromUtf8(c.primary));
    if (c.backupKey) {
        ASSERT_EQ(loaded.backups.size(), 1u);
        EXPECT_EQ(loaded.backups[0].apiKey, QString::fromUtf8(c.backupKey));
    }
    if (c.defaults)
        EXPECT_EQ(loaded, AIConfig{});
    const std::string after = prefs().getRawString(StoredAIConfigService::userKey(user));
    if (c.resaved) {
        const nlohmann::json json = nlohmann::json::parse(after);
        EXPECT_EQ(json["apiKey"], "");
        for (const auto& backup : json["backups"])
            EXPECT_EQ(backup["apiKey"], "");
        const nlohmann::json secure = nlohmann::json::parse(item(user).value_or("{}").toStdString());
        EXPECT_EQ(secure["primary"], c.primary);
    } else {
        EXPECT_EQ(QString::fromStdString(after), stored);
    }
    EXPECT_EQ(store.currentConfig(), loaded);
}

INSTANTIATE_TEST_SUITE_P(Table, AIConfigMigration, ::testing::Values(
    MigrationCase{"legacy_primary", R"({"provider":"openai","apiKey":"sk-old"})", nullptr, "sk-old", nullptr, true, false},
    MigrationCase{"builtin_key_dropped", R"({"provider":"system","apiKey":"%BUILTIN%"})", nullptr, "", nullptr, false,
                  false},
    MigrationCase{"provider_mismatch",
                  R"({"provider":"claude","backups":[{"id":"7","provider":"gemini"}]})",
                  R"({"provider":"openai","primary":"sk-openai","backups":{"7":"g-key"}})", "", "g-key", false, false},
    MigrationCase{"legacy_backup_key",
                  R"({"provider":"gemini","backups":[{"id":"7","provider":"openai","apiKey":"sk-b"}]})",
                  R"({"provider":"gemini","primary":"gk","backups":{}})", "gk", "sk-b", true, false},
    MigrationCase{"backup_without_entry", R"({"provider":"gemini","backups":[{"id":"7","provider":"openai"}]})",
                  R"({"provider":"gemini","primary":"gk","backups":{"8":"other"}})", "gk", "", false, false},
    MigrationCase{"backup_key_number", R"({"provider":"gemini","backups":[{"id":"7"}]})",
                  R"({"provider":"gemini","primary":"gk","backups":{"7":12345}})", "gk", "12345", false, false},
    MigrationCase{"undecodable_item", R"({"provider":"gemini"})", "not json", "", nullptr, false, false},
    MigrationCase{"wrong_type", R"({"maxTokens":"2048"})", nullptr, "", nullptr, false, true},
    MigrationCase{"undecodable_preferences", R"({"provider":)", nullptr, "", nullptr, false, true}));

} // namespace
} // namespace zv
