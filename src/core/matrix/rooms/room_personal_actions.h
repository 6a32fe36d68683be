#pragma once

#include "core/reminders/personal_message_reminder.h"

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zv {

class MatrixRoomServiceImpl;
struct TimelineMessage;

// What a message's menu offers for the user alone: a reminder on the message, and a copy of it in the user's
// personal room ("Cloud của tôi").
//
// A reminder is scheduled on this device by the task reminder service and stored in the account data
// "im.vanu.personal_reminders" (newest first, one per message, at most 100), so the user's other devices
// schedule it when sync brings it. A new reminder on a message replaces the earlier one, timer included. For a
// message of an encrypted room the stored snippet is a placeholder, since account data is readable by the
// server; this device's timer shows the real text.
//
// A saved copy of a media message is the media sent again (a text naming it when its bytes cannot be had);
// any other message is a text naming its sender. Main thread only.
class RoomPersonalActions
{
public:
    static constexpr int kMaxReminders = 100;

    explicit RoomPersonalActions(MatrixRoomServiceImpl& service);

    // None while nobody is signed in. A failed account-data write is logged; the reminder stays scheduled.
    QCoro::Task<std::optional<PersonalMessageReminder>> addPersonalMessageReminder(TimelineMessage message,
        QDateTime remindAt, QString roomId);
    // A reminder added, and whether the account data took it (false: it lives on this device only).
    struct ReminderAdded
    {
        PersonalMessageReminder reminder;
        bool storedOnAccount = true;
    };
    // addPersonalMessageReminder, telling whether the account-data write succeeded.
    QCoro::Task<std::optional<ReminderAdded>> addPersonalMessageReminderWithOutcome(TimelineMessage message,
        QDateTime remindAt, QString roomId);
    // The personal room's id once the copy is sent. Failing to find or create the room, or to send the text,
    // reaches the caller; a media send that fails falls back to a text. A message of an encrypted room is never
    // copied in the clear: a personal room without encryption is encrypted first, and when that fails nothing
    // is sent and the caller gets MatrixServiceError kPersonalRoomNotEncrypted.
    QCoro::Task<QString> saveMessageToPersonalVault(QString roomId, TimelineMessage message);
    static constexpr const char* kPersonalRoomNotEncrypted = "PERSONAL_ROOM_NOT_ENCRYPTED";

    // The reminder text of a message body: without its quoted reply and HTML tags, on one line, at most 90
    // characters ("..." after 87); "Tin nhắn đính kèm" when nothing is left.
    static QString reminderSnippet(const QString& body);
    // The text saved for a message whose media is not copied (`mediaHttpUrl`: its download address, if any);
    // none for kinds that are not media.
    static QString savedMediaFallbackText(const TimelineMessage& message, const QString& label,
        const std::optional<QString>& mediaHttpUrl);

private:
    QCoro::Task<void> storeReminders(std::vector<PersonalMessageReminder> list);
    bool isEncryptedMessage(const QString& roomId, const TimelineMessage& message) const;
    // Turns encryption on in the personal room unless it is on, and waits until this client encrypts what it
    // sends there; throws MatrixServiceError kPersonalRoomNotEncrypted when that fails.
    QCoro::Task<void> encryptPersonalRoom(QString personalRoomId);

    MatrixRoomServiceImpl& service_;
};

} // namespace zv
