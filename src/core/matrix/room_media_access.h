#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zv {

// An event's attachment as the room service could get it.
struct AttachmentDownload
{
    // The decrypted bytes (from the disk media cache or freshly downloaded); none when they could not be had.
    std::optional<QByteArray> bytes;
    // The attachment is an encrypted file: its media address points at ciphertext, useless without the key.
    bool encrypted = false;
};

// What the media saver needs of the room and message service.
class RoomMediaAccess
{
public:
    virtual ~RoomMediaAccess() = default;

    // The attachment of the event in the room: first the disk media cache under the event id and the signed-in
    // user, else the event in the room's timeline, downloaded and decrypted. Throws an error whose text says
    // "Matrix client not initialized" when there is no Matrix client.
    virtual QCoro::Task<AttachmentDownload> downloadAttachmentBytes(const QString& roomId, const QString& eventId) = 0;
};

} // namespace zv
