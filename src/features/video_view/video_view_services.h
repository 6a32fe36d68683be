#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "core/media_saver/media_download_result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace zv {

class SnackBarHost;

namespace platform {
class VideoPlayerService;
}

// What video messages need of the room service, the media saver, the file actions, the room tools and the
// platform's video player. The application connects it to the process's services; the room service may not
// exist yet, and then nothing is loaded through it.
class VideoViewServices
{
public:
    virtual ~VideoViewServices() = default;

    // Whether the process-wide room service exists (this view never creates it).
    virtual bool roomServiceExists() const = 0;
    // The attachment's decrypted bytes, shared with concurrent loads of the same message through the media
    // cache; none when they cannot be had. May throw the room service's failure.
    virtual QCoro::Task<std::optional<QByteArray>> getMediaBytes(QString roomId, TimelineMessage message) = 0;
    // The signed-in homeserver's media (an mxc URI or the homeserver's own download address) fetched through its
    // authenticated media API; none for any other address, without a room service or session, or on a failed
    // fetch (`error` then says why).
    virtual QCoro::Task<std::optional<QByteArray>> fetchHomeserverMedia(QString mediaUrl) = 0;
    // Whether `mediaUrl` names the signed-in homeserver's media; any other address or scheme is no URL.
    virtual bool isHomeserverMedia(const QString& mediaUrl) const = 0;

    // Saves the attachment into the Downloads folder; the saver shows its own progress and outcome on `messenger`.
    virtual void downloadAndSave(const QString& eventId, const QString& fileName, const std::optional<QString>& mediaUrl,
                                 const QString& roomId, SnackBarHost* messenger, const QString& mimeType) = 0;
    // The attachment written for sharing (MediaSaver::prepareDecryptedFileForShare).
    virtual QCoro::Task<MediaDownloadResult> prepareDecryptedFileForShare(QString eventId, QString fileName, QString roomId,
                                                                          QString mimeType) = 0;
    // Hands a prepared file, or bytes, to the share sheet; true when it was shown.
    virtual QCoro::Task<bool> shareDecryptedFile(QString fileName, QString mimeType, QString path) = 0;
    virtual QCoro::Task<bool> shareDecryptedBytes(QByteArray bytes, QString fileName, QString mimeType) = 0;

    // Opens the full-window viewer of the room's pictures and videos at the event; false when the application has
    // none to open.
    virtual bool openRoomMediaViewer(QWidget* context, const QString& eventId, const QString& roomId) = 0;

    // The platform's video player; null when the host registered none.
    virtual platform::VideoPlayerService* videoPlayers() = 0;
};

} // namespace zv
