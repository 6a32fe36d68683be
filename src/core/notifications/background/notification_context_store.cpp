#include "core/notifications/background/notification_context_store.h"

#include "platform/db/transaction.h"
#include "platform/services/database_factory.h"

#include <QDir>

using namespace Qt::StringLiterals;
using zv::platform::db::Database;
using zv::platform::db::Statement;
using zv::platform::db::Transaction;

namespace zv {

namespace {

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

NotificationRoomContext contextFrom(const Statement& row)
{
    NotificationRoomContext context;
    context.roomId = row.columnText(0);
    context.displayName = row.columnText(1);
    if (!row.isNull(2))
        context.avatarMxc = row.columnText(2);
    context.isDirect = row.columnInt64(3) == 1;
    context.updatedAtMs = row.columnInt64(4);
    return context;
}

} // namespace

std::optional<NotificationRoomContext> NotificationRoomContext::fromRow(const nlohmann::json& row)
{
    if (!row.is_object())
        return std::nullopt;
    const auto text = [&row](const char* key) -> std::optional<QString> {
        const auto it = row.find(key);
        if (it == row.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    const auto roomId = text("room_id");
    const auto name = text("display_name");
    const auto updated = row.find("updated_at_ms");
    if (!roomId || roomId->isEmpty() || !name || name->isEmpty())
        return std::nullopt;
    if (updated == row.end() || !updated->is_number_integer())
        return std::nullopt;
    NotificationRoomContext context{*roomId, *name, text("avatar_mxc"), false, updated->get<qint64>()};
    const auto direct = row.find("is_direct");
    context.isDirect = direct != row.end() && direct->is_number_integer() && direct->get<qint64>() == 1;
    return context;
}

QString NotificationRoomContextPolicy::titleFor(const NotificationRoomContext& context)
{
    if (isSafeDisplayName(context.displayName))
        return context.displayName.trimmed();
    return u"i-Zentrivo@QVR"_s;
}

bool NotificationRoomContextPolicy::isSafeDisplayName(const QString& name)
{
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && !trimmed.startsWith(u'!') && !trimmed.startsWith(u'@');
}

bool NotificationRoomContextPolicy::isFresh(const NotificationRoomContext& context, qint64 nowMs)
{
    return nowMs - context.updatedAtMs <= kFreshMs;
}

QString NotificationContextDiff::signatureOf(const NotificationRoomContext& context)
{
    return context.displayName + QChar(u'\0') + context.avatarMxc.value_or(QString()) + QChar(u'\0')
        + (context.isDirect ? u"true"_s : u"false"_s);
}

QList<NotificationRoomContext> NotificationContextDiff::selectChanged(const QList<NotificationRoomContext>& contexts) const
{
    QList<NotificationRoomContext> changed;
    QHash<QString, QString> seen;
    for (const NotificationRoomContext& context : contexts) {
        const QString signature = signatureOf(context);
        const auto earlier = seen.constFind(context.roomId);
        const QString known = earlier != seen.cend() ? *earlier : signatures_.value(context.roomId);
        const bool isKnown = earlier != seen.cend() || signatures_.contains(context.roomId);
        if (isKnown && known == signature)
            continue;
        seen.insert(context.roomId, signature);
        changed.append(context);
    }
    return changed;
}

void NotificationContextDiff::remember(const QList<NotificationRoomContext>& contexts)
{
    for (const NotificationRoomContext& context : contexts)
        signatures_.insert(context.roomId, signatureOf(context));
}

NotificationContextStore::NotificationContextStore(QString directory, std::shared_ptr<platform::DatabaseFactory> factory)
    : directory_(std::move(directory))
    , factory_(std::move(factory))
{
}

NotificationContextStore::~NotificationContextStore() = default;

QString NotificationContextStore::databasePath() const
{
    return QDir(directory_).filePath(kFileName);
}

Database* NotificationContextStore::open()
{
    if (db_ && db_->isOpen())
        return &*db_;
    try {
        Database db;
        if (factory_)
            db = Database::open(*factory_, databasePath());
        else
            db = Database::open(databasePath());
        // A mirror of the room list, written again from it after a crash: no commit waits for the disk.
        db.execute(u"PRAGMA synchronous = NORMAL"_s);
        Transaction transaction(db);
        db.execute(u"CREATE TABLE IF NOT EXISTS notification_room_context (room_id TEXT PRIMARY KEY, "
                   "display_name TEXT NOT NULL, avatar_mxc TEXT, is_direct INTEGER NOT NULL, "
                   "updated_at_ms INTEGER NOT NULL);"
                   "CREATE INDEX IF NOT EXISTS idx_notification_context_updated ON "
                   "notification_room_context(updated_at_ms);"
                   "PRAGMA user_version = 1;"_s);
        transaction.commit();
        db_ = std::move(db);
        return &*db_;
    } catch (const std::exception& error) {
        db_.reset();
        notificationConsole(u"⚠️ [NotifContext] Không mở được cache ngữ cảnh: "_s + errorText(error));
        return nullptr;
    }
}

std::optional<NotificationRoomContext> NotificationContextStore::readFresh(const QString& roomId, qint64 nowMs)
{
    if (roomId.isEmpty())
        return std::nullopt;
    Database* db = open();
    if (!db)
        return std::nullopt;
    try {
        auto select = db->prepare(u"SELECT room_id, display_name, avatar_mxc, is_direct, updated_at_ms, "
                                  "typeof(room_id), typeof(display_name), typeof(avatar_mxc), typeof(is_direct), "
                                  "typeof(updated_at_ms) FROM notification_room_context WHERE room_id = ?1 LIMIT 1"_s);
        select.bind(1, roomId);
        if (!select.step())
            return std::nullopt;
        // Each cell keeps the type SQLite holds for it, so a cell of another type than written reads as invalid.
        static const char* const kColumns[] = {"room_id", "display_name", "avatar_mxc", "is_direct", "updated_at_ms"};
        nlohmann::json row = nlohmann::json::object();
        for (int column = 0; column < 5; ++column) {
            const QString type = select.columnText(column + 5);
            if (type == u"integer")
                row[kColumns[column]] = select.columnInt64(column);
            else if (type == u"text")
                row[kColumns[column]] = select.columnString(column);
            else if (type == u"real")
                row[kColumns[column]] = select.columnDouble(column);
            else
                row[kColumns[column]] = nullptr;
        }
        const auto context = NotificationRoomContext::fromRow(row);
        if (!context || !NotificationRoomContextPolicy::isFresh(*context, nowMs))
            return std::nullopt;
        return context;
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [NotifContext] Không đọc được ngữ cảnh phòng: "_s + errorText(error));
        return std::nullopt;
    }
}

bool NotificationContextStore::upsertAll(const QList<NotificationRoomContext>& contexts)
{
    if (contexts.isEmpty())
        return true;
    Database* db = open();
    if (!db)
        return false;
    try {
        Transaction transaction(*db);
        auto insert = db->prepare(u"INSERT OR REPLACE INTO notification_room_context (room_id, display_name, "
                                  "avatar_mxc, is_direct, updated_at_ms) VALUES (?1, ?2, ?3, ?4, ?5)"_s);
        for (const NotificationRoomContext& context : contexts) {
            insert.bind(1, context.roomId).bind(2, context.displayName);
            if (context.avatarMxc)
                insert.bind(3, *context.avatarMxc);
            else
                insert.bind(3, nullptr);
            insert.bind(4, context.isDirect ? 1 : 0).bind(5, context.updatedAtMs);
            insert.step();
            insert.reset();
        }
        transaction.commit();
        return true;
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [NotifContext] Không ghi được lô ngữ cảnh phòng: "_s + errorText(error));
        return false;
    }
}

void NotificationContextStore::deleteRoom(const QString& roomId)
{
    if (roomId.isEmpty())
        return;
    Database* db = open();
    if (!db)
        return;
    try {
        auto drop = db->prepare(u"DELETE FROM notification_room_context WHERE room_id = ?1"_s);
        drop.bind(1, roomId);
        drop.step();
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [NotifContext] Không xoá được ngữ cảnh phòng: "_s + errorText(error));
    }
}

void NotificationContextStore::clearAll()
{
    Database* db = open();
    if (!db)
        return;
    try {
        db->execute(u"DELETE FROM notification_room_context"_s);
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [NotifContext] Không xoá được toàn bộ cache: "_s + errorText(error));
    }
}

int NotificationContextStore::purgeExpired(qint64 nowMs)
{
    Database* db = open();
    if (!db)
        return 0;
    try {
        auto drop = db->prepare(u"DELETE FROM notification_room_context WHERE updated_at_ms < ?1"_s);
        drop.bind(1, nowMs - NotificationRoomContextPolicy::kFreshMs);
        drop.step();
        return db->changes();
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [NotifContext] Không dọn được bản ghi quá hạn: "_s + errorText(error));
        return 0;
    }
}

QList<NotificationRoomContext> NotificationContextStore::all()
{
    QList<NotificationRoomContext> result;
    Database* db = open();
    if (!db)
        return result;
    try {
        auto select = db->prepare(u"SELECT room_id, display_name, avatar_mxc, is_direct, updated_at_ms FROM "
                                  "notification_room_context ORDER BY room_id"_s);
        while (select.step())
            result.append(contextFrom(select));
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [NotifContext] Không đọc được ngữ cảnh phòng: "_s + errorText(error));
    }
    return result;
}

} // namespace zv
