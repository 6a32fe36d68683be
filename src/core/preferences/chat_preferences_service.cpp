#include "core/preferences/chat_preferences_service.h"

#include "core/storage/storage_text.h"
#include "platform/json/qt_json.h"
#include "platform/prefs/preferences.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QDebug>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kKeyPrefix = u"vanu_chat_preferences_v1_"_s;

bool isKeyCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

class PreferenceWriteRefused : public std::runtime_error
{
public:
    PreferenceWriteRefused()
        : std::runtime_error("the preferences store did not write the value")
    {
    }
};

platform::prefs::Preferences preferencesOver(const std::shared_ptr<platform::PreferencesService>& service)
{
    if (service)
        return platform::prefs::Preferences(service);
    return platform::prefs::Preferences();
}

} // namespace

ChatPreferencesService& ChatPreferencesService::instance()
{
    static ChatPreferencesService service;
    return service;
}

ChatPreferencesService::ChatPreferencesService(std::shared_ptr<platform::PreferencesService> preferences,
    QObject* parent)
    : QObject(parent)
    , preferences_(std::move(preferences))
{
}

QString ChatPreferencesService::storageKeyFor(const std::optional<QString>& userId)
{
    const QString trimmed = userId ? userId->trimmed() : QString();
    if (trimmed.isEmpty())
        return kKeyPrefix + u"default"_s;
    QString suffix = trimmed;
    for (QChar& c : suffix) {
        if (!isKeyCharacter(c))
            c = u'_';
    }
    return kKeyPrefix + suffix;
}

QCoro::Task<ChatPreferences> ChatPreferencesService::loadForUser(std::optional<QString> userId)
{
    const QString key = storageKeyFor(userId);
    if (currentKey_ != key) {
        currentKey_ = key;
        publish(cache_.value(key, ChatPreferences{}));
    }
    const std::optional<ChatPreferences> remembered =
        cache_.contains(key) ? std::optional<ChatPreferences>(cache_.value(key)) : std::nullopt;
    const ChatPreferences loaded = readStored(key, remembered);
    cache_.insert(key, loaded);
    if (currentKey_ == key)
        publish(loaded);
    co_return loaded;
}

ChatPreferences ChatPreferencesService::readStored(const QString& key,
    const std::optional<ChatPreferences>& fallback) const
{
    try {
        const platform::prefs::Preferences prefs = preferencesOver(preferences_);
        const std::string text = prefs.getRawString(key);
        if (text.empty())
            return {};
        const auto stored = nlohmann::json::parse(text);
        return stored.is_object() ? ChatPreferences::fromJson(stored) : ChatPreferences{};
    } catch (...) {
        qWarning().noquote() << u"⚠️ Không đọc được tuỳ chọn trò chuyện: "_s + exceptionTypeName(std::current_exception());
    }
    return fallback.value_or(ChatPreferences{});
}

QCoro::Task<void> ChatPreferencesService::update(ChatPreferences preferences, std::optional<QString> userId)
{
    const QString key = userId ? storageKeyFor(userId) : currentKey_.value_or(storageKeyFor(std::nullopt));
    cache_.insert(key, preferences);
    if (!currentKey_ || currentKey_ == key) {
        currentKey_ = key;
        publish(preferences);
    }
    try {
        platform::prefs::Preferences prefs = preferencesOver(preferences_);
        if (!prefs.setRawString(key, preferences.toJson().dump()))
            throw PreferenceWriteRefused();
    } catch (...) {
        qWarning().noquote() << u"⚠️ Không lưu được tuỳ chọn trò chuyện: "_s + exceptionTypeName(std::current_exception());
    }
    co_return;
}

void ChatPreferencesService::clearCache()
{
    cache_.clear();
    currentKey_.reset();
    publish(ChatPreferences{});
}

void ChatPreferencesService::publish(const ChatPreferences& preferences)
{
    // A copy: a receiver may publish again while this emission runs.
    const ChatPreferences published = preferences;
    current_ = published;
    emit changes(published);
}

} // namespace zv
