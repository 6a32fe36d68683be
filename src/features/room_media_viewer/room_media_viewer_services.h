#pragma once

#include "features/video_view/video_view_services.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QWidget;

namespace zv {

class RoomMediaList;

// What the room media viewer needs beyond what video messages need: the room's media list, the memory cache,
// whether the room is encrypted, opening a file outside the app and the AI flow. The application connects it
// to the process's services; the room service may not exist yet.
class RoomMediaViewerServices : public VideoViewServices
{
public:
    // The room's media list, newest first; an empty one without a room service.
    virtual std::unique_ptr<RoomMediaList> openMediaList(const QString& roomId) = 0;
    // The bytes the memory cache holds for the event (no disk, no network).
    virtual std::optional<QByteArray> memoryMedia(const QString& eventId) const = 0;
    // Whether the room encrypts its messages; a room that cannot be told (no service, unknown room) counts as
    // encrypted, so that nothing leaves it without the user's consent.
    virtual bool isRoomEncrypted(const QString& roomId) const = 0;
    // Opens a local file in the system's default application; false when it could not.
    virtual QCoro::Task<bool> openFile(QString path) = 0;
    // The message's small picture through the room service (cached, its own, or the homeserver's at that size),
    // asked before its whole file; none by default.
    virtual QCoro::Task<std::optional<QByteArray>> getThumbnailBytes(QString roomId, TimelineMessage message,
                                                                     QSize size)
    {
        Q_UNUSED(roomId);
        Q_UNUSED(message);
        Q_UNUSED(size);
        co_return std::nullopt;
    }
    // The AI flow for one file (consent first in an encrypted room).
    virtual QCoro::Task<void> askAi(QWidget* context, QString eventId, QString fileName, bool encrypted, QString roomId,
                                    QString mimeType) = 0;
};

} // namespace zv
