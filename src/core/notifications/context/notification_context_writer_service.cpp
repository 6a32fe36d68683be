#include "core/notifications/context/notification_context_writer_service.h"

#include "core/matrix/rooms/room_info_list.h"
#include "core/services/app_log_service.h"
#include "platform/prefs/preferences.h"
#include "platform/services/preferences_service.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace zv {

NotificationContextWriterService::NotificationContextWriterService(std::shared_ptr<NotificationContextStore> store,
    std::shared_ptr<platform::PreferencesService> preferences, NotificationClock clock, QObject* parent)
    : QObject(parent)
    , store_(std::move(store))
    , preferences_(std::move(preferences))
    , clock_(std::move(clock))
{
    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounceMs);
    connect(&debounce_, &QTimer::timeout, this, [this] {
        firstScheduledMs_.reset();
        flush();
    });
}

void NotificationContextWriterService::scheduleWrite(const RoomInfoList& rooms)
{
    pending_ = rooms;
    const qint64 now = clock_();
    if (!firstScheduledMs_)
        firstScheduledMs_ = now;
    if (now - *firstScheduledMs_ < kMaxWaitMs) {
        debounce_.start();
        return;
    }
    debounce_.stop();
    firstScheduledMs_.reset();
    flush();
}

QList<NotificationRoomContext> NotificationContextWriterService::mapRooms(const RoomInfoList& rooms, qint64 nowMs)
{
    QList<NotificationRoomContext> contexts;
    contexts.reserve(qsizetype(rooms.size()));
    for (const RoomInfo& room : rooms) {
        if (room.isSpace || room.name.trimmed().isEmpty())
            continue;
        contexts.append(NotificationRoomContext{room.roomId, room.name, room.avatarUrl, room.isDirect, nowMs});
    }
    return contexts;
}

void NotificationContextWriterService::flush()
{
    try {
        if (!pending_)
            return;
        const RoomInfoList rooms = std::move(*pending_);
        pending_.reset();
        firstScheduledMs_.reset();
        const QList<NotificationRoomContext> changed = diff_.selectChanged(mapRooms(rooms, clock_()));
        if (changed.isEmpty())
            return;
        QElapsedTimer timer;
        timer.start();
        const bool written = store_->upsertAll(changed);
        const qint64 elapsed = timer.elapsed();
        if (written)
            diff_.remember(changed);
        if (elapsed >= kSlowWriteMs) {
            AppLogService::warn(u"Ghi cache ngữ cảnh chậm %1ms cho %2 phòng"_s.arg(elapsed).arg(changed.size()),
                {.details = std::nullopt, .tag = u"PERF"_s});
        }
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [NotifContextWriter] Không ghi được ngữ cảnh phòng: "_s + QString::fromUtf8(error.what()));
    }
}

void NotificationContextWriterService::removeRoom(const QString& roomId)
{
    try {
        diff_.reset();
        store_->deleteRoom(roomId);
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [NotifContextWriter] Không xoá được ngữ cảnh phòng: "_s + QString::fromUtf8(error.what()));
    }
}

void NotificationContextWriterService::clearAll()
{
    try {
        debounce_.stop();
        pending_.reset();
        firstScheduledMs_.reset();
        diff_.reset();
        store_->clearAll();
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [NotifContextWriter] Không xoá được toàn bộ cache: "_s + QString::fromUtf8(error.what()));
    }
}

void NotificationContextWriterService::purgeIfDue()
{
    try {
        platform::prefs::Preferences preferences(preferences_);
        const qint64 now = clock_();
        if (preferences.contains(kLastPurgeKey)) {
            const qint64 last = preferences.getInt(kLastPurgeKey);
            if (now - last < kPurgeIntervalMs)
                return;
        }
        store_->purgeExpired(now);
        preferences.setInt(kLastPurgeKey, now);
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [NotifContextWriter] Không dọn được cache quá hạn: "_s + QString::fromUtf8(error.what()));
    }
}

} // namespace zv
