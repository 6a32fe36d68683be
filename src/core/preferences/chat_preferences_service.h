#pragma once

#include "core/preferences/chat_preferences.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace zv {

namespace platform {
class PreferencesService;
}

// The active account's chat preferences: loaded per user from the preferences store as JSON, cached per
// user, published on `changes` whenever the current preferences change. Unreadable or unwritable storage
// never fails a caller: a console line is printed and the cached value or the defaults stay in force.
// Main thread only.
class ChatPreferencesService : public QObject
{
    Q_OBJECT

public:
    // The process-wide service over the registered preferences service.
    static ChatPreferencesService& instance();

    // Over the given preferences service; null means the registered one, looked up at each use.
    explicit ChatPreferencesService(std::shared_ptr<platform::PreferencesService> preferences = nullptr,
        QObject* parent = nullptr);

    // "vanu_chat_preferences_v1_" and the trimmed user id with every character other than an ASCII letter,
    // digit or underscore turned into "_"; "vanu_chat_preferences_v1_default" without a user id.
    static QString storageKeyFor(const std::optional<QString>& userId);

    const ChatPreferences& current() const { return current_; }

    // Makes the user's preferences current: the cached ones (or the defaults) are published at once, the
    // stored ones after the read unless another user became current meanwhile.
    QCoro::Task<ChatPreferences> loadForUser(std::optional<QString> userId);
    // Caches and stores the preferences for the user (the current user when none is given), and publishes
    // them when that user is current or none is.
    QCoro::Task<void> update(ChatPreferences preferences, std::optional<QString> userId);
    // Forgets every user's preferences and publishes the defaults; stored preferences stay.
    void clearCache();

signals:
    // Each published value; current() reads the latest one.
    void changes(const zv::ChatPreferences& preferences);

private:
    void publish(const ChatPreferences& preferences);
    ChatPreferences readStored(const QString& key, const std::optional<ChatPreferences>& fallback) const;

    std::shared_ptr<platform::PreferencesService> preferences_;
    ChatPreferences current_;
    std::optional<QString> currentKey_;
    QHash<QString, ChatPreferences> cache_;
};

} // namespace zv
