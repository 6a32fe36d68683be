#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace zv {

// Whether the user sends public read receipts, per user, in the preferences store (missing: yes). Values are
// cached per user for the life of the process or until clearCache(). The static operations use the registered
// preferences service; changes() is the object whose `changed` signal carries each user id whose setting
// was changed. Main thread only.
class ReadReceiptPrivacy : public QObject
{
    Q_OBJECT

public:
    // "vanu_show_read_receipts_" and the trimmed user id as it is; "vanu_show_read_receipts_default" when
    // nothing is left.
    static QString storageKeyFor(const std::optional<QString>& userId);

    // The setting; true when it cannot be read (then nothing is cached).
    static QCoro::Task<bool> isEnabled(std::optional<QString> userId);
    // Whether a read receipt of this user goes out public: false without a user id and when the setting
    // cannot be read.
    static QCoro::Task<bool> resolveSendPublic(std::optional<QString> userId);
    // The cached setting, without reading storage.
    static std::optional<bool> cachedValue(const std::optional<QString>& userId);
    // Caches the setting, signals the user id exactly as given, then stores it (a failed write is ignored).
    static QCoro::Task<void> setEnabled(bool enabled, std::optional<QString> userId);
    // Forgets the cached settings; stored settings stay.
    static void clearCache();

    static ReadReceiptPrivacy& changes();

signals:
    void changed(const std::optional<QString>& userId);

private:
    ReadReceiptPrivacy() = default;

    // The stored setting; nothing when it cannot be read.
    static std::optional<bool> readStored(const QString& key);
};

} // namespace zv
