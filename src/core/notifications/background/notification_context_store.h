#pragma once

#include "core/notifications/background/notification_hashes.h"
#include "platform/db/database.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace zv {

namespace platform {
class DatabaseFactory;
}

// A room's display context as the background push context reads it.
struct NotificationRoomContext
{
    QString roomId;
    QString displayName;
    std::optional<QString> avatarMxc;
    bool isDirect = false;
    qint64 updatedAtMs = 0;

    // None unless room_id and display_name are non-empty texts and updated_at_ms an integer; the avatar counts
    // only as text, the direct flag only as the integer 1.
    static std::optional<NotificationRoomContext> fromRow(const nlohmann::json& row);

    bool operator==(const NotificationRoomContext&) const = default;
};

// Whether a context is recent enough to name a conversation, and the title it gives.
class NotificationRoomContextPolicy
{
public:
    NotificationRoomContextPolicy() = delete;

    static constexpr qint64 kFreshMs = 2'592'000'000; // 30 days, inclusive

    static QString titleFor(const NotificationRoomContext& context);
    // Not blank after trimming, and not starting like a raw room or user id ("!" or "@").
    static bool isSafeDisplayName(const QString& name);
    static bool isFresh(const NotificationRoomContext& context, qint64 nowMs);
};

// What this context last handed to the store per room: name, avatar and direct flag.
class NotificationContextDiff
{
public:
    static QString signatureOf(const NotificationRoomContext& context);
    // The contexts whose signature differs from the remembered one (none remembered counts as different).
    QList<NotificationRoomContext> selectChanged(const QList<NotificationRoomContext>& contexts) const;
    // Remembers the signatures of contexts that reached the file.
    void remember(const QList<NotificationRoomContext>& contexts);
    void reset() { signatures_.clear(); }

private:
    QHash<QString, QString> signatures_;
};

// The notification context database "vanu_notification_context.db": the main context mirrors every room's
// display context into it, the background push context reads it through its own connection. No operation
// throws; a failure prints a console line and answers nothing (or 0). One thread at a time.
class NotificationContextStore
{
public:
    static inline const QString kFileName = QStringLiteral("vanu_notification_context.db");

    // The file under `directory`; a null factory opens through the registered one.
    NotificationContextStore(QString directory, std::shared_ptr<platform::DatabaseFactory> factory);
    ~NotificationContextStore();

    std::optional<NotificationRoomContext> readFresh(const QString& roomId, qint64 nowMs);
    // True when the batch was committed.
    bool upsertAll(const QList<NotificationRoomContext>& contexts);
    void deleteRoom(const QString& roomId);
    void clearAll();
    int purgeExpired(qint64 nowMs);
    // Every stored row (tests and diagnostics).
    QList<NotificationRoomContext> all();

    QString databasePath() const;

private:
    platform::db::Database* open();

    QString directory_;
    std::shared_ptr<platform::DatabaseFactory> factory_;
    std::optional<platform::db::Database> db_;
};

} // namespace zv
