#pragma once

#include "core/matrix/matrix_poll.h"
#include "core/matrix/matrix_task.h"

#include "core/matrix/rooms/room_read_state.h"
#include "core/matrix/voice/voice_message_info.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

namespace zv {

class VoicePlayerServices;

// What the conversation screen asks of the room service, the Matrix session and the shell beyond the
// providers it reads. The application connects it to the one room service of the process (which may not
// exist yet) and to the workspace's notification record; widget tests give a fake.
class ChatRoomAccess
{
public:
    virtual ~ChatRoomAccess() = default;

    // Whether the process-wide room service exists; the active-room records, read marking and timeline
    // trimming are skipped without it.
    virtual bool roomServiceExists() const = 0;
    // The signed-in user id, "" when none.
    virtual QString signedInUserId() const = 0;
    // The signed-in user's display name as a member of the room; empty when the room service does not hold it.
    virtual QString ownRoomName(const QString& roomId) const
    {
        Q_UNUSED(roomId);
        return {};
    }
    // The Matrix service's sign-in generation: a change means an account switch or a sign-out.
    virtual quint64 sessionGeneration() const = 0;

    // The room open in a conversation view: its timeline is kept open.
    virtual void recordActiveRoom(const QString& roomId) = 0;
    // Forgets the open room, only where it is still `roomId`.
    virtual void clearActiveRoom(const QString& roomId) = 0;
    // The conversation view `view` shows the room on screen in the active window: the room's banners and
    // desktop notifications are held back while it does.
    virtual void showRoomOnScreen(const void* view, const QString& roomId) = 0;
    // The view's conversation left the screen (another page, the window inactive or minimised, the view gone);
    // what another view reported stays.
    virtual void leaveScreen(const void* view) = 0;
    // Keeps the room service's open timelines within their limit, least recently used out first.
    virtual void trimTimelines() = 0;
    // The room service's markAsRead with these options; nobody waits for it and its failure stays inside.
    virtual void markAsRead(const QString& roomId, const MarkAsReadOptions& options) = 0;
    // Drops the room's system notifications.
    virtual void cancelSystemNotifications(const QString& roomId) = 0;

    // Whether the room is the user's personal room: its only participant is the user.
    virtual bool isPersonalRoom(const QString& roomId) const = 0;
    // Whether the user is only invited to the room (false for a room the client does not hold).
    virtual bool isInvite(const QString& roomId) const = 0;
    // Whether the client holds the room.
    virtual bool holdsRoom(const QString& roomId) const = 0;
    // The other person of the room: the direct-chat peer of a one-to-one room, else the first locally known
    // participant who is not the user, else the room id itself.
    virtual QString calleeUserId(const QString& roomId) const = 0;
    // Asks for the user's presence afresh (cached values are not trusted); nobody waits for it.
    virtual void refreshPresence(const QString& userId) = 0;

    // Joins the room; throws the server's failure.
    virtual QCoro::Task<void> joinRoom(QString roomId) = 0;
    // Leaves and forgets the room; false when the client does not hold it, leaving failed or the account changed.
    virtual QCoro::Task<bool> leaveRoom(QString roomId) = 0;

    // Sends a finished voice recording to the room ("voice_<ms>.m4a", "audio/mp4", with the voice keys); the
    // new event's id. Throws the room service's failures.
    virtual QCoro::Task<QString> sendVoiceMessage(QString roomId, VoiceMessageInfo info)
    {
        Q_UNUSED(roomId);
        Q_UNUSED(info);
        throw std::runtime_error("voice messages are not connected");
    }
    // Sends an audio file the user picked (no voice keys); the new event's id. Throws the room service's failures.
    virtual QCoro::Task<QString> sendAudioFile(QString roomId, QByteArray bytes, QString fileName, QString mimeType)
    {
        Q_UNUSED(roomId);
        Q_UNUSED(bytes);
        Q_UNUSED(fileName);
        Q_UNUSED(mimeType);
        throw std::runtime_error("audio files are not connected");
    }
    // Sends a location message with its geo URI ("geo:<lat>,<lon>"); the new event's id, none when the client
    // holds no such room. Throws the room service's failures.
    virtual QCoro::Task<std::optional<QString>> sendLocation(QString roomId, QString body, QString geoUri)
    {
        Q_UNUSED(roomId);
        Q_UNUSED(body);
        Q_UNUSED(geoUri);
        throw std::runtime_error("locations are not connected");
    }
    // Sends a poll message; the new event's id, none when the client holds no such room. Throws the room
    // service's failures.
    virtual QCoro::Task<std::optional<QString>> sendPoll(QString roomId, MatrixPoll poll)
    {
        Q_UNUSED(roomId);
        Q_UNUSED(poll);
        throw std::runtime_error("polls are not connected");
    }
    // Sends a task message and schedules its reminder; the new event's id, none when the client holds no such
    // room. Throws the room service's failures.
    virtual QCoro::Task<std::optional<QString>> sendTask(QString roomId, MatrixTask task)
    {
        Q_UNUSED(roomId);
        Q_UNUSED(task);
        throw std::runtime_error("tasks are not connected");
    }
    // What the voice players of the room's messages use of the room service; null where none is connected.
    virtual std::shared_ptr<VoicePlayerServices> voicePlayerServices() { return nullptr; }
};

} // namespace zv
