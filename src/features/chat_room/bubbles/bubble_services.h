#pragma once

#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/rooms/timeline_message.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace zv {

class SnackBarHost;

// What the taps of a conversation row need of the room service, the encryption engine and the media layer.
// The application connects it to the process's services (which may not exist yet: then every call is a no-op
// that reports nothing).
class BubbleServices
{
public:
    // What a manual key request came to.
    enum class KeyRequestOutcome { requested, alreadyRequested, unavailable };

    virtual ~BubbleServices() = default;

    // Asks the user's other devices (and the key backup) for the key of an undecryptable event; `unavailable`
    // when the room service does not exist or the event is not in an open timeline.
    virtual QCoro::Task<KeyRequestOutcome> requestKeyForMessage(QString roomId, QString eventId) = 0;
    // The action that sends the user's failed own message again, when it can be; none otherwise (and without a
    // room service).
    virtual std::optional<RoomSends::RetryAction> messageRetry(const QString& /*roomId*/,
        const TimelineMessage& /*message*/)
    {
        return std::nullopt;
    }
    // Grants at most one manual backup retry per room per 60 s.
    virtual bool claimManualRoomBackupRetry(const QString& roomId) = 0;
    // Starts a decryption retry of the room's undecryptable events without waiting for it.
    virtual void attemptDecryptionRetry(const QString& roomId) = 0;
    virtual bool isEventStillUndecrypted(const QString& roomId, const QString& eventId) const = 0;

    // The mxc URI behind a link on the signed-in homeserver's own media paths; none for any other link.
    virtual std::optional<QString> homeserverMediaMxc(const QUrl& link) const = 0;
    // Saves an attachment into the Downloads folder, reporting progress and the outcome on `messenger`.
    virtual void downloadAndSave(const QString& eventId, const QString& fileName, const std::optional<QString>& mediaAddress,
                                 const QString& roomId, SnackBarHost* messenger) = 0;
    // Starts the AI questions about a file message over `context`: its own attachment, or for a forwarded file
    // the homeserver media at `mediaAddress` (mxc). Does nothing where no AI flow is connected.
    virtual void askAiAboutFile(QWidget* /*context*/, const QString& /*eventId*/, const QString& /*fileName*/,
                                const QString& /*roomId*/, const std::optional<QString>& /*mediaAddress*/)
    {
    }
};

} // namespace zv
