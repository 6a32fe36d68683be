#include "core/ai/ai_config_service.h"

#include "core/ai/ai_usage.h"
#include "platform/json/qt_json.h"

#include <QDebug>
#include <QHash>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using platform::json::toQString;
using platform::json::toStdString;

std::function<std::optional<QString>()>& userIdSource()
{
    static std::function<std::optional<QString>()> source;
    return source;
}

std::shared_ptr<AIConfigService>& installedConfigService()
{
    static std::shared_ptr<AIConfigService> service = std::make_shared<StoredAIConfigService>();
    return service;
}

// The secure item as read: the primary key (none when absent or dropped) and the backup keys by id.
struct StoredKeys
{
    std::optional<QString> primary;
    QHash<QString, QString> backups;
};

QString keyText(const nlohmann::json& value)
{
    if (value.is_string())
        return toQString(value.get<std::string>());
    if (value.is_null())
        return {};
    return toQString(value.dump());
}

void clearBuiltInEndpoint(nlohmann::ordered_json& object, AIProvider provider)
{
    if (provider != AIProvider::system)
        return;
    const AIDeployment& deployment = AIDeployment::current();
    if (object["baseUrl"] == toStdString(deployment.builtInBaseUrl))
        object["baseUrl"] = "";
    if (object["model"] == toStdString(deployment.builtInModel))
        object["model"] = "";
}

} // namespace

std::optional<QString> AIAccount::currentUserId()
{
    const auto& source = userIdSource();
    if (!source)
        return std::nullopt;
    std::optional<QString> userId = source();
    if (userId && userId->isEmpty())
        return std::nullopt;
    return userId;
}

void AIAccount::setCurrentUserIdSource(std::function<std::optional<QString>()> source)
{
    userIdSource() = std::move(source);
}

QString AIAccount::ownerFor(const std::optional<QString>& userId)
{
    QString owner = userId ? *userId : currentUserId().value_or(u"anonymous"_s);
    owner.replace(u':', u'_');
    owner.remove(u'@');
    return owner;
}

AIConfigService& AIConfigService::instance()
{
    return *installedConfigService();
}

void AIConfigService::setInstance(std::shared_ptr<AIConfigService> service)
{
    installedConfigService() = service ? std::move(service) : std::make_shared<StoredAIConfigService>();
}

StoredAIConfigService::StoredAIConfigService()
    : StoredAIConfigService([] { return platform::prefs::Preferences(); }, platform::SecureStore())
{
}

StoredAIConfigService::StoredAIConfigService(std::function<platform::prefs::Preferences()> preferences,
                                             platform::SecureStore secure)
    : preferences_(std::move(preferences))
    , secure_(std::move(secure))
{
}

QString StoredAIConfigService::userKey(const std::optional<QString>& userId)
{
    return u"vanu_ai_config_v4_"_s + AIAccount::ownerFor(userId);
}

QString StoredAIConfigService::secureKey(const std::optional<QString>& userId)
{
    return u"vanu_ai_sec__"_s + AIAccount::ownerFor(userId);
}

nlohmann::ordered_json StoredAIConfigService::storedForm(const AIConfig& config)
{
    std::vector<AIProviderBackup> backups;
    for (const AIProviderBackup& backup : config.backups)
        backups.push_back(backup.copyWith(QString()));
    nlohmann::ordered_json json = config.copyWith(std::nullopt, QString(), std::nullopt, std::nullopt, std::nullopt,
                                                  std::move(backups)).toJson();
    clearBuiltInEndpoint(json, config.provider);
    if (json["visionModel"] == toStdString(AIDeployment::current().builtInModel))
        json["visionModel"] = "";
    for (std::size_t i = 0; i < config.backups.size(); ++i)
        clearBuiltInEndpoint(json["backups"][i], config.backups[i].provider);
    return json;
}

QCoro::Task<void> StoredAIConfigService::saveConfig(AIConfig config, std::optional<QString> userId)
{
    const QString prefsKey = userKey(userId);
    const QString itemKey = secureKey(userId);

    // The built-in key comes from the deployment at each use; a copy of it is never kept.
    const QString builtInKey = AIDeployment::current().builtInKey;
    auto ownKey = [&builtInKey](const QString& key) { return !builtInKey.isEmpty() && key == builtInKey ? QString() : key; };
    nlohmann::ordered_json item;
    item["provider"] = toStdString(toString(config.provider));
    item["primary"] = toStdString(ownKey(config.apiKey));
    nlohmann::ordered_json backupKeys = nlohmann::ordered_json::object();
    for (const AIProviderBackup& backup : config.backups)
        backupKeys[toStdString(backup.id)] = toStdString(ownKey(backup.apiKey));
    item["backups"] = std::move(backupKeys);
    const std::string itemText = item.dump();
    co_await secure_.write(itemKey, QByteArray::fromStdString(itemText));

    const std::string stored = storedForm(config).dump();
    platform::prefs::Preferences preferences = preferences_();
    if (!preferences.setRawString(prefsKey, stored))
        throw std::runtime_error("the AI configuration could not be written to the preferences");
    currentConfig_ = std::move(config);
}

QCoro::Task<AIConfig> StoredAIConfigService::loadConfig(std::optional<QString> userId)
{
    const QString prefsKey = userKey(userId);
    const QString itemKey = secureKey(userId);
    AIConfig result;
    bool resave = false;
    std::exception_ptr failure;
    try {
        AIConfig config;
        const std::string text = preferences_().getRawString(prefsKey);
        if (!text.empty())
            config = AIConfig::fromJson(nlohmann::json::parse(text));

        StoredKeys keys;
        try {
            const std::optional<QByteArray> item = co_await secure_.read(itemKey);
            if (item && !item->isEmpty()) {
                const nlohmann::json object = nlohmann::json::parse(item->toStdString());
                if (!object.is_object())
                    throw std::invalid_argument("the secure item is not an object");
                const QString stored = platform::json::readString(object, "provider");
                const auto provider = object.find("provider");
                if (provider != object.end() && !provider->is_null() && stored != toString(config.provider)) {
                    qDebug().noquote() << u"🛡️ AI keys provider mismatch (expected "_s + toString(config.provider)
                            + u", found "_s + stored + u"). Resetting primary key."_s;
                } else if (const auto primary = object.find("primary");
                           primary != object.end() && primary->is_string()) {
                    keys.primary = toQString(primary->get<std::string>());
                }
                const auto backups = object.find("backups");
                if (backups != object.end() && backups->is_object())
                    for (const auto& [id, value] : backups->items())
                        keys.backups.insert(toQString(id), keyText(value));
            }
        } catch (const std::exception& error) {
            qDebug().noquote() << u"⚠️ SecureStorage read error for AI keys: "_s + QString::fromUtf8(error.what());
        }

        QString primary = keys.primary.value_or(QString());
        if (primary.isEmpty() && !config.apiKey.isEmpty() && config.apiKey != AIDeployment::current().builtInKey) {
            primary = config.apiKey;
            resave = true;
        }
        for (AIProviderBackup& backup : config.backups) {
            const QString stored = keys.backups.value(backup.id);
            if (!stored.isEmpty())
                backup.apiKey = stored;
            else if (!backup.apiKey.isEmpty())
                resave = true;
        }
        config.apiKey = primary;
        result = std::move(config);
        currentConfig_ = result;
        if (resave)
            co_await saveConfig(result, userId);
    } catch (...) {
        failure = std::current_exception();
        qDebug().noquote() << u"⚠️ Error loading AI config: "_s + exceptionText(failure);
    }
    if (failure) {
        currentConfig_ = AIConfig{};
        result = AIConfig{};
    }
    co_return result;
}

} // namespace zv
