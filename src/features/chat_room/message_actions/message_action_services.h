#pragma once

#include "core/matrix/rooms/room_info.h"
#include "core/matrix/rooms/timeline_message.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>
#include <vector>

namespace zv {

// A reminder as the room service kept it.
struct MessageReminderOutcome
{
    QDateTime remindAt;
    // False when the account data could not be written: the reminder lives on this device only.
    bool storedOnAccount = true;
};

// What the message menus and their actions ask of the room service, the session and the preferences. The
// application connects it to the process's one room service (which may not exist yet); widget tests give a fake.
// Failures are thrown as the room service throws them.
class MessageActionServices
{
public:
    virtual ~MessageActionServices() = default;

    virtual bool roomServiceExists() const = 0;
    // The signed-in user id, "" when none.
    virtual QString signedInUserId() const = 0;
    virtual quint64 sessionGeneration() const = 0;
    // The user is joined to the room and their power level reaches its redact level (50 when unset); false when
    // the client does not hold the room.
    virtual bool canRedactOthers(const QString& roomId) const = 0;
    virtual bool isMessagePinned(const QString& roomId, const QString& eventId) const = 0;
    virtual bool isMessageStarred(const QString& eventId) const = 0;
    virtual bool isPersonalRoom(const QString& roomId) const = 0;

    // Adds the user's reaction with this key, or takes it back when the timeline shows it.
    virtual QCoro::Task<void> sendReaction(QString eventId, QString key, QString roomId) = 0;
    // True when the message is pinned afterwards.
    virtual QCoro::Task<bool> togglePin(QString roomId, QString eventId) = 0;
    // True when the message is starred afterwards.
    virtual QCoro::Task<bool> toggleStar(QString roomId, TimelineMessage message) = 0;
    // Redacts the event with the reason; false when the client holds no such room or event.
    virtual QCoro::Task<bool> deleteMessage(QString eventId, QString roomId, QString reason) = 0;
    // Reports the event to the homeserver's administrators.
    virtual QCoro::Task<void> reportEvent(QString roomId, QString eventId, QString reason) = 0;

    // The personal room's id once the copy is sent.
    virtual QCoro::Task<QString> saveToPersonalVault(QString roomId, TimelineMessage message) = 0;
    // None while nobody is signed in.
    virtual QCoro::Task<std::optional<MessageReminderOutcome>> addReminder(TimelineMessage message, QDateTime when,
        QString roomId) = 0;
    // The rooms of the room list, in the user's sort order.
    virtual std::vector<RoomInfo> forwardTargets() const = 0;
    // The forwarded copy's event id; empty when nothing was sent.
    virtual QCoro::Task<QString> forwardMessage(QString sourceRoomId, QString targetRoomId, TimelineMessage message) = 0;

    // The string list stored under a preference key, and a write of it; false when the write failed.
    virtual QStringList preferenceStringList(const QString& key) const = 0;
    virtual bool setPreferenceStringList(const QString& key, const QStringList& value) = 0;

    // The user's own quick-message templates, newest first, and storing one more.
    virtual QCoro::Task<QStringList> quickTemplates() = 0;
    virtual QCoro::Task<void> addQuickTemplate(QString text) = 0;
};

} // namespace zv
