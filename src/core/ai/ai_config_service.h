#pragma once

#include "core/ai/ai_config.h"
#include "platform/prefs/preferences.h"
#include "platform/securestore/secure_store.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

// Whose AI stores a call uses. The signed-in user's id comes from the source the application installs (the
// Matrix session); without one, or while nobody is signed in, there is none.
struct AIAccount
{
    static std::optional<QString> currentUserId();
    static void setCurrentUserIdSource(std::function<std::optional<QString>()> source);
    // The owner suffix of the AI stores: the user id (the signed-in user's when absent, "anonymous" without
    // one) with every ":" replaced by "_" and every "@" removed.
    static QString ownerFor(const std::optional<QString>& userId);
};

// Loads and saves users' AI configurations.
class AIConfigService
{
public:
    virtual ~AIConfigService() = default;

    // The configuration of `userId`, or of the signed-in user without one; the built-in default when the user
    // stored none or it cannot be read. Never throws.
    virtual QCoro::Task<AIConfig> loadConfig(std::optional<QString> userId = std::nullopt) = 0;
    // Stores `config` for `userId` (the signed-in user without one); throws when a store fails.
    virtual QCoro::Task<void> saveConfig(AIConfig config, std::optional<QString> userId = std::nullopt) = 0;
    // The configuration held now (the last one loaded or saved, keys included), without loading; the built-in
    // default before.
    virtual AIConfig currentConfig() const { return AIConfig{}; }

    // The installed service: the stored one over the platform's preferences and secure store unless a test
    // installed another.
    static AIConfigService& instance();
    static void setInstance(std::shared_ptr<AIConfigService> service);
};

// The configuration of each account, kept in two places: the preferences value "vanu_ai_config_v4_<owner>"
// holds everything but the keys (and nothing of the built-in endpoint), the secure item "vanu_ai_sec__<owner>"
// holds {"provider", "primary", "backups": {id: key}}. Keys that an older version left in the preferences move
// to the secure store on load.
class StoredAIConfigService final : public AIConfigService
{
public:
    // Over the platform's registered services, looked up at each operation.
    StoredAIConfigService();
    StoredAIConfigService(std::function<platform::prefs::Preferences()> preferences, platform::SecureStore secure);

    QCoro::Task<AIConfig> loadConfig(std::optional<QString> userId = std::nullopt) override;
    QCoro::Task<void> saveConfig(AIConfig config, std::optional<QString> userId = std::nullopt) override;
    AIConfig currentConfig() const override { return currentConfig_; }

    static QString userKey(const std::optional<QString>& userId);
    static QString secureKey(const std::optional<QString>& userId);
    // The preferences form of a configuration: no key, and the built-in endpoint's address and model left to
    // the deployment.
    static nlohmann::ordered_json storedForm(const AIConfig& config);

private:
    std::function<platform::prefs::Preferences()> preferences_;
    platform::SecureStore secure_;
    AIConfig currentConfig_;
};

} // namespace zv
