#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zv {

// What picture views need of the signed-in session: the room service's bytes of a message, its media
// addresses, and the homeserver's own media. The application installs one while its room service exists;
// without one views find bytes only in memory, and every step that needs the room service is skipped.
class ImageMediaSource
{
public:
    virtual ~ImageMediaSource() = default;

    // The room service exists (the views never create it).
    virtual bool hasRoomService() const = 0;
    // The message's decrypted bytes through the room service's media path (media cache, attachment download
    // and decryption, the homeserver's authenticated media); none when they cannot be had.
    virtual QCoro::Task<std::optional<QByteArray>> getMediaBytes(QString roomId, TimelineMessage message) = 0;
    // The message's small picture through the room service (cached, its own, or the homeserver's at that size),
    // painted before the whole picture arrives; none by default.
    virtual QCoro::Task<std::optional<QByteArray>> getThumbnailBytes(QString roomId, TimelineMessage message,
                                                                     QSize size)
    {
        Q_UNUSED(roomId);
        Q_UNUSED(message);
        Q_UNUSED(size);
        co_return std::nullopt;
    }
    // The room service's download address of a media URL (an mxc URI becomes the homeserver's address, any
    // other text stays as it is); none when there is none.
    virtual std::optional<QString> mxcToHttpUrl(const QString& mediaUrl) const = 0;
    // The mxc URI of an address on the signed-in homeserver's own media paths (or of a valid mxc URI); none for
    // any other address, host or scheme.
    virtual std::optional<QString> homeserverMediaMxc(const QString& address) const = 0;
    // The bytes of an mxc URI through the homeserver's authenticated media API; none when the fetch fails.
    virtual QCoro::Task<std::optional<QByteArray>> fetchHomeserverMedia(QString mxc) = 0;
    // The message as the room's last emitted list holds it; none when the list does not.
    virtual std::optional<TimelineMessage> cachedMessage(const QString& roomId, const QString& eventId) const = 0;

    // The source installed now, or null.
    static std::shared_ptr<ImageMediaSource> installed();
    static void install(std::shared_ptr<ImageMediaSource> source);
};

} // namespace zv
