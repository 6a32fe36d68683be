#pragma once

#include "core/notifications/background/notification_context_store.h"
#include "core/notifications/notification_context_writer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

namespace platform {
class PreferencesService;
}

// The main context's writer of the notification context database: room-list emissions become debounced,
// change-only batch writes (500 ms after the last emission, at least every 3 s while they keep coming).
// A room's signature is remembered only once its batch was committed, so a failed write is tried again with the
// next emission; the write runs on the main thread, one batch at a time. Main thread only; never throws.
class NotificationContextWriterService final : public QObject, public NotificationContextWriter
{
    Q_OBJECT

public:
    static constexpr int kDebounceMs = 500;
    static constexpr qint64 kMaxWaitMs = 3'000;
    static constexpr qint64 kPurgeIntervalMs = 86'400'000;
    static constexpr qint64 kSlowWriteMs = 120;
    static inline const QString kLastPurgeKey = QStringLiteral("vanu_notification_context_last_purge_ms");

    NotificationContextWriterService(std::shared_ptr<NotificationContextStore> store,
        std::shared_ptr<platform::PreferencesService> preferences, NotificationClock clock = systemNowMs,
        QObject* parent = nullptr);

    void scheduleWrite(const RoomInfoList& rooms) override;
    void removeRoom(const QString& roomId) override;
    void clearAll();
    void purgeIfDue();

    // Writes what is pending now (the debounce timer's work).
    void flush();
    bool hasPending() const { return pending_.has_value(); }
    // The contexts a room list gives: no spaces, no rooms whose name is blank; names kept as given.
    static QList<NotificationRoomContext> mapRooms(const RoomInfoList& rooms, qint64 nowMs);

private:
    std::shared_ptr<NotificationContextStore> store_;
    std::shared_ptr<platform::PreferencesService> preferences_;
    NotificationClock clock_;
    std::optional<RoomInfoList> pending_;
    std::optional<qint64> firstScheduledMs_;
    QTimer debounce_;
    NotificationContextDiff diff_;
};

} // namespace zv
