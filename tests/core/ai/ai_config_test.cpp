// AI configuration values: the stored JSON form, model migration, the effective values with the deployment's
// built-in endpoint, and the configuration that may carry encrypted-room content.
#include "core/ai/ai_config.h"
#include "tests/core/ai/ai_test_deployment.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

class AIConfigTest : public ::testing::Test
{
protected:
    test::ScopedAiDeployment deployment_;
};

TEST_F(AIConfigTest, TheDefaultConfigurationIsTheBuiltInEndpointWithItsKeyFromTheDeployment)
{
    const AIConfig config;
    EXPECT_EQ(config.provider, AIProvider::system);
    EXPECT_TRUE(config.apiKey.isEmpty());
    EXPECT_EQ(config.effectiveBaseUrl(), test::kBuiltInBaseUrl);
    EXPECT_EQ(config.effectiveModel(), u"qvrzentrivo"_s);
    EXPECT_TRUE(config.backups.empty());
    EXPECT_TRUE(config.isConfigured());
    EXPECT_EQ(config.effectiveApiKey(), test::kBuiltInKey);
    EXPECT_EQ(AIConfig::builtInSystem().apiKey, test::kBuiltInKey);
    EXPECT_EQ(maskBuiltInApiKey(), test::kBuiltInKey.left(7) + u"••••••••••••"_s + test::kBuiltInKey.right(6));
}

TEST_F(AIConfigTest, TheBuiltInKeyGoesOnlyToTheBuiltInOrigin)
{
    AIConfig typed;
    typed.baseUrl = u"https://elsewhere.example/v1"_s;
    EXPECT_TRUE(typed.effectiveApiKey().isEmpty());
    typed.baseUrl = test::kBuiltInBaseUrl + u"/"_s;
    EXPECT_EQ(typed.effectiveApiKey(), test::kBuiltInKey);
    typed.apiKey = u"own"_s;
    EXPECT_EQ(typed.effectiveApiKey(), u"own"_s);
}

TEST(AIDeploymentTest, ABuiltInEndpointInTheClearIsLeftOutWithItsKey)
{
    const AIDeployment plain = AIDeployment::fromJson(
        nlohmann::json{{"baseUrl", "http://ai.example.org/v1"}, {"apiKey", "k"}, {"model", "m"}});
    EXPECT_TRUE(plain.builtInBaseUrl.isEmpty());
    EXPECT_TRUE(plain.builtInKey.isEmpty());
    const AIDeployment local = AIDeployment::fromJson(
        nlohmann::json{{"baseUrl", "http://127.0.0.1:9/v1"}, {"apiKey", "k"}, {"vendors", {{"claude", "https://c/v1"}}}});
    EXPECT_EQ(local.builtInBaseUrl, u"http://127.0.0.1:9/v1"_s);
    EXPECT_EQ(local.builtInKey, u"k"_s);
    EXPECT_EQ(local.builtInModel, u"qvrzentrivo"_s);
    EXPECT_EQ(local.claudeBaseUrl, u"https://c/v1"_s);
    EXPECT_TRUE(AIDeployment::fromFile(u"/nonexistent/ai_deployment.json"_s).builtInKey.isEmpty());
}

// The pages where users get their keys are the deployment's to set, vendor by vendor; the built-in provider has
// none.
TEST(AIDeploymentTest, KeyPagesComeFromTheFileWithTheVendorsOwnAsDefaults)
{
    const AIDeployment deployment = AIDeployment::fromJson(
        nlohmann::json{{"keyPages", {{"openai", " https://keys.example/openai "}, {"custom", 7}}}});
    EXPECT_EQ(deployment.keyPage(AIProvider::openai), u"https://keys.example/openai"_s);
    EXPECT_EQ(deployment.keyPage(AIProvider::custom), AIDeployment{}.customKeyPage);
    EXPECT_EQ(deployment.keyPage(AIProvider::gemini), AIDeployment{}.geminiKeyPage);
    EXPECT_TRUE(deployment.keyPage(AIProvider::system).isEmpty());
}

struct ReadCase
{
    const char* json;
    const char* model;
    const char* baseUrl;
    const char* effectiveBaseUrl;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.json;
}

class AIConfigRead : public ::testing::TestWithParam<ReadCase>
{
protected:
    test::ScopedAiDeployment deployment_;
};

TEST_P(AIConfigRead, MigratesRetiredModelsAndKeepsAnEmptyBaseUrl)
{
    const AIConfig config = AIConfig::fromJson(nlohmann::json::parse(GetParam().json));
    EXPECT_EQ(config.model, QString::fromUtf8(GetParam().model));
    EXPECT_EQ(config.baseUrl, QString::fromUtf8(GetParam().baseUrl));
    EXPECT_EQ(config.effectiveBaseUrl(), QString::fromUtf8(GetParam().effectiveBaseUrl));
}

INSTANTIATE_TEST_SUITE_P(Table, AIConfigRead, ::testing::Values(
    ReadCase{R"({"provider":"gemini","model":" gemini-1.5-pro "})", "gemini-3.8-flash",
             "https://gemini.test/v1beta", "https://gemini.test/v1beta"},
    ReadCase{R"({"provider":"gemini","model":"gemini-3.5-flash-lite"})", "gemini-3.5-flash-lite",
             "https://gemini.test/v1beta", "https://gemini.test/v1beta"},
    ReadCase{R"({"provider":"openai","model":"o3-mini"})", "gpt-4o-mini", "https://openai.test/v1",
             "https://openai.test/v1"},
    ReadCase{R"({"provider":"deepseek","model":" o3-mini "})", " o3-mini ", "https://deepseek.test/v1",
             "https://deepseek.test/v1"},
    ReadCase{R"({"provider":"deepseek","baseUrl":""})", "deepseek-chat", "", "https://deepseek.test/v1"},
    ReadCase{R"({"provider":"nobody","model":null})", "qvrzentrivo", "https://builtin.test/v1",
             "https://builtin.test/v1"}));

TEST_F(AIConfigTest, NumbersAndTypesAreReadStrictly)
{
    EXPECT_DOUBLE_EQ(AIConfig::fromJson(nlohmann::json::parse(R"({"temperature":1})")).temperature, 1.0);
    EXPECT_THROW(AIConfig::fromJson(nlohmann::json::parse(R"({"maxTokens":"2048"})")), std::exception);
    EXPECT_THROW(AIConfig::fromJson(nlohmann::json::parse(R"({"backups":[{"isEnabled":"yes"}]})")), std::exception);
    const AIConfig defaults = AIConfig::fromJson(nlohmann::json::object());
    EXPECT_EQ(defaults, AIConfig{});
}

TEST_F(AIConfigTest, WritesItsKeysInTheStoredOrderAndReadsThemBack)
{
    AIConfig config;
    config.provider = AIProvider::claude;
    config.apiKey = u"k"_s;
    config.model = u"claude-haiku-5-5"_s;
    config.temperature = 0.25;
    config.backups.push_back(AIProviderBackup{u"17"_s, u"Dự phòng"_s, AIProvider::gemini, u"g"_s, u""_s, u"m"_s, false});
    const nlohmann::ordered_json json = config.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"provider", "apiKey", "baseUrl", "model", "imageModel",
        "enableVisionAdapter", "visionModel", "enableAudioAdapter", "audioModel", "ttsEngine", "ttsModel", "ttsVoice",
        "temperature", "maxTokens", "systemPrompt", "persona", "backups", "enableAutoFallback"}));
    EXPECT_EQ(json["backups"][0].dump(),
              R"({"id":"17","name":"Dự phòng","provider":"gemini","apiKey":"g","baseUrl":"","model":"m","isEnabled":false})");
    EXPECT_TRUE(json["temperature"].is_number_float());
    EXPECT_EQ(AIConfig::fromJson(nlohmann::json::parse(json.dump())), config);
}

TEST_F(AIConfigTest, ABackupRunsWithItsProvidersDefaultsAndNothingOfTheUser)
{
    const AIProviderBackup backup = AIProviderBackup::fromJson(nlohmann::json{{"provider", "openai"}});
    EXPECT_FALSE(backup.id.isEmpty());
    EXPECT_EQ(backup.name, u"OpenAI (ChatGPT)"_s);
    EXPECT_TRUE(backup.isEnabled);
    const AIConfig runs = backup.copyWith(QString()).toAIConfig();
    EXPECT_EQ(runs.provider, AIProvider::openai);
    EXPECT_EQ(runs.baseUrl, u"https://openai.test/v1"_s);
    EXPECT_EQ(runs.model, u"gpt-4o-mini"_s);
    EXPECT_EQ(runs.systemPrompt, AIConfig::defaultSystemPrompt());
    const AIProviderBackup builtIn{u"1"_s, u"x"_s, AIProvider::system, {}, {}, {}, true};
    EXPECT_EQ(builtIn.toAIConfig().apiKey, test::kBuiltInKey);
}

struct ConfiguredCase
{
    const char* json;
    bool configured;
};

void PrintTo(const ConfiguredCase& c, std::ostream* os)
{
    *os << c.json;
}

class AIConfigConfigured : public ::testing::TestWithParam<ConfiguredCase> {};

TEST_P(AIConfigConfigured, NeedsAModelAndAKeyOrACustomAddress)
{
    EXPECT_EQ(AIConfig::fromJson(nlohmann::json::parse(GetParam().json)).isConfigured(), GetParam().configured);
}

INSTANTIATE_TEST_SUITE_P(Table, AIConfigConfigured, ::testing::Values(
    ConfiguredCase{R"({})", true},
    ConfiguredCase{R"({"provider":"custom","baseUrl":"  ","apiKey":"k"})", false},
    ConfiguredCase{R"({"provider":"custom","baseUrl":"http://10.0.0.2/v1"})", true},
    ConfiguredCase{R"({"provider":"openai","apiKey":"k","baseUrl":""})", true},
    ConfiguredCase{R"({"provider":"openai","apiKey":" ","model":"gpt-4o"})", false},
    ConfiguredCase{R"({"provider":"gemini","apiKey":"k","model":" "})", false}));

} // namespace
} // namespace zv
