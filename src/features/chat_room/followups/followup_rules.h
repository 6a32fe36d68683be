#pragma once

#include "core/matrix/rooms/room_info.h"
#include "core/matrix/rooms/timeline_message.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zv {

// One preset of the reminder dialog.
struct ReminderPreset
{
    enum class Kind { in15Minutes, in1Hour, thisEvening, tomorrowMorning };
    Kind kind;
    QString label;
};

// The rules of the follow-up views of a message, apart from their widgets.
class FollowupRules
{
public:
    FollowupRules() = delete;

    // The presets shown for a dialog opened at `openedAt`: "Chiều nay lúc 17:00" only while 17:00 of that day
    // is still ahead.
    static std::vector<ReminderPreset> reminderPresets(const QDateTime& openedAt);
    // The time a preset stands for: the two relative ones from `tappedAt`, the others from the opening day.
    static QDateTime reminderTime(ReminderPreset::Kind kind, const QDateTime& openedAt, const QDateTime& tappedAt);
    // The custom time: the chosen date at the chosen hour and minute; none unless after `now`.
    static std::optional<QDateTime> customReminderTime(const QDate& date, const QTime& time, const QDateTime& now);
    // "⏰ Đã đặt nhắc hẹn tin nhắn lúc HH:mm dd/MM/yyyy", with " (chỉ trên thiết bị này)" when the reminder is
    // kept on this device only.
    static QString reminderConfirmation(const QDateTime& at, bool storedOnAccount);

    // The body for the select-and-copy sheet: no reply fallback, no HTML tags, character references decoded,
    // trimmed.
    static QString selectableText(const QString& body);

    // The rooms whose folded name contains the folded, trimmed query; all of them for a blank query.
    static std::vector<RoomInfo> filterForwardTargets(const std::vector<RoomInfo>& rooms, const QString& query);

    // The event details lines: "Event ID: ", "Sender: ", "Thời gian: ", "Loại: ".
    static QStringList eventDetailLines(const TimelineMessage& message);

    // A message's link on the permalink host: https://<host>/#/<room>/<event>, each id encoded as a path segment
    // that keeps "!", ":", "$" and "@".
    static QString permalink(const QString& host, const QString& roomId, const QString& eventId);
};

} // namespace zv
