#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zv {

// What a voice player needs of the room service. The application connects it to the process's room service,
// which may not exist yet.
class VoicePlayerServices
{
public:
    virtual ~VoicePlayerServices() = default;

    // Whether the room service exists (the player never creates it).
    virtual bool hasRoomService() const = 0;
    // The decrypted bytes of the message's attachment (the media cache, else downloaded through the signed-in
    // homeserver's authenticated media API and decrypted); none when they cannot be had.
    virtual QCoro::Task<std::optional<QByteArray>> mediaBytes(QString roomId, TimelineMessage message) = 0;
    // Whether the address is media of the signed-in homeserver (an mxc URI or its own media address); any
    // other address or scheme counts as no address.
    virtual bool isHomeserverMedia(const QString& address) const = 0;
    // Whether the room is end-to-end encrypted.
    virtual bool isRoomEncrypted(const QString& roomId) const = 0;
};

} // namespace zv
