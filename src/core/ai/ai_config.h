#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace zv {

// The language-model vendors; the order is fixed (stored by name, it picks the request dialect).
enum class AIProvider { system, gemini, deepseek, openai, claude, custom };

QString toString(AIProvider provider);
// The provider of a stored name; none for an unknown name.
std::optional<AIProvider> aiProviderFromString(const QString& name);

struct AIProviderExtension
{
    static QString displayName(AIProvider provider);
    // A new list at each call.
    static QStringList suggestedModels(AIProvider provider);
    // The provider's default model for a retired model id (compared trimmed); any other id unchanged.
    static QString migrateModel(AIProvider provider, const QString& model);
    static QString defaultBaseUrl(AIProvider provider);
    static QString defaultModel(AIProvider provider);
};

// The operator's built-in endpoint and the vendors' API addresses, as this deployment sets them. They come
// from a deployment file (JSON: "baseUrl", "model", "apiKey" and "vendors" {"gemini", "deepseek", "openai",
// "claude", "custom"}), never from the code: the file named by ZV_AI_DEPLOYMENT_FILE, else
// "ai_deployment.json" in the application's configuration folder. Without a file there is no built-in
// endpoint (empty URL and key). The key is never logged or stored, and is sent only to the built-in origin.
struct AIDeployment
{
    QString builtInBaseUrl;
    QString builtInModel = QStringLiteral("qvrzentrivo");
    QString builtInKey;
    QString geminiBaseUrl = QStringLiteral("https://generativelanguage.googleapis.com/v1beta");
    QString deepseekBaseUrl = QStringLiteral("https://api.deepseek.com/v1");
    QString openaiBaseUrl = QStringLiteral("https://api.openai.com/v1");
    QString claudeBaseUrl = QStringLiteral("https://api.anthropic.com/v1");
    QString customBaseUrl = QStringLiteral("http://localhost:11434/v1");
    // The domain of the free text-to-image service ("textToImage" in the file's "vendors").
    QString textToImageDomain = QStringLiteral("pollinations.ai");
    // Where that service draws ("textToImageBaseUrl" in the file's "vendors").
    QString textToImageBaseUrl = QStringLiteral("https://image.pollinations.ai");
    // Where a user gets a key of each vendor, shown under the configuration screen's key field ("keyPages" in
    // the file: {"gemini", "deepseek", "openai", "claude", "custom"}).
    QString geminiKeyPage = QStringLiteral("https://aistudio.google.com/app/apikey");
    QString deepseekKeyPage = QStringLiteral("https://platform.deepseek.com/api_keys");
    QString openaiKeyPage = QStringLiteral("https://platform.openai.com/api-keys");
    QString claudeKeyPage = QStringLiteral("https://console.anthropic.com/settings/keys");
    QString customKeyPage = QStringLiteral("https://ollama.com");

    // The key page of a vendor; empty for the built-in provider, which needs no key of the user's.
    QString keyPage(AIProvider provider) const;

    // The settings of a deployment file; the defaults above for what it leaves out. A built-in base URL that
    // is neither https nor http to this machine is dropped (with its key), so the key never travels in the
    // clear.
    static AIDeployment fromJson(const nlohmann::json& object);
    static AIDeployment fromFile(const QString& path);
    // The deployment in force: read from its file on first use, or the one installed by install().
    static const AIDeployment& current();
    static void install(AIDeployment deployment);
    // Back to reading the file on next use.
    static void reset();
};

struct AIConfig;

// A fallback provider of a configuration.
struct AIProviderBackup
{
    QString id;
    QString name;
    AIProvider provider = AIProvider::system;
    QString apiKey;
    QString baseUrl;
    QString model;
    bool isEnabled = true;

    static AIProviderBackup fromJson(const nlohmann::json& map);
    nlohmann::ordered_json toJson() const;
    AIProviderBackup copyWith(std::optional<QString> apiKey = std::nullopt,
                              std::optional<bool> isEnabled = std::nullopt) const;
    // The configuration this entry runs with in the fallback chain: its provider, key, URL and model (its
    // provider's defaults where empty), every other field at the default.
    AIConfig toAIConfig() const;

    bool operator==(const AIProviderBackup&) const = default;
};

// One user's AI settings. Every key of it lives in the secure store, never in the preferences.
struct AIConfig
{
    AIProvider provider = AIProvider::system;
    QString apiKey;
    QString baseUrl = AIDeployment::current().builtInBaseUrl;
    QString model = AIDeployment::current().builtInModel;
    QString imageModel = QStringLiteral("ag/gemini-3.1-flash-image");
    bool enableVisionAdapter = true;
    QString visionModel = AIDeployment::current().builtInModel;
    bool enableAudioAdapter = true;
    QString audioModel = QStringLiteral("ag/gemini-3.8-flash-high");
    QString ttsEngine = QStringLiteral("system");
    QString ttsModel = QStringLiteral("tts-1");
    QString ttsVoice = QStringLiteral("nova");
    double temperature = 0.7;
    int maxTokens = 2048;
    QString systemPrompt = defaultSystemPrompt();
    QString persona = QStringLiteral("Assistant");
    std::vector<AIProviderBackup> backups;
    bool enableAutoFallback = true;

    static QString defaultSystemPrompt();
    // The built-in endpoint: the default configuration with the built-in key.
    static AIConfig builtInSystem();

    // Throws (std::exception) on a value of the wrong type.
    static AIConfig fromJson(const nlohmann::json& map);
    nlohmann::ordered_json toJson() const;
    AIConfig copyWith(std::optional<AIProvider> provider = std::nullopt, std::optional<QString> apiKey = std::nullopt,
                      std::optional<QString> baseUrl = std::nullopt, std::optional<QString> model = std::nullopt,
                      std::optional<QString> systemPrompt = std::nullopt,
                      std::optional<std::vector<AIProviderBackup>> backups = std::nullopt) const;

    // The built-in key for the built-in provider without a key of its own, and only while the request goes
    // to the built-in origin; otherwise the key as it stands.
    QString effectiveApiKey() const;
    QString effectiveModel() const;
    QString effectiveBaseUrl() const;
    QString effectiveVisionModel() const;
    QString effectiveAudioModel() const;
    QString effectiveImageModel() const;
    QString effectiveTtsModel() const;
    QString effectiveTtsVoice() const;
    bool isAiTts() const;
    bool isConfigured() const;
    QString displayName() const { return AIProviderExtension::displayName(provider); }

    // The configuration that may carry decrypted content of an encrypted room: the consented primary provider
    // alone, without adapters, backups or the built-in fallback. None, with `refusal` set, when a custom
    // endpoint would receive it over anything but https or http to this machine.
    std::optional<AIConfig> forEncryptedContent(QString* refusal = nullptr) const;
    // The sentence shown when forEncryptedContent() refuses.
    static QString insecureEndpointText();
    // Set on the configurations forEncryptedContent() gives: the client tries the primary alone.
    bool primaryOnly = false;

    bool operator==(const AIConfig&) const = default;
};

// The display form of the built-in key: its first 7 characters, 12 bullets, its last 6.
QString maskBuiltInApiKey();

// True for "localhost" and loopback addresses.
bool isLoopbackHost(const QString& host);
// Scheme, host and port of a URL ("https://host:443"); empty for a URL without a host.
QString originOfUrl(const QString& url);
// Whether a request carrying a key may go to `url`: https, or http to this machine.
bool sendsKeysSafely(const QUrl& url);

} // namespace zv
