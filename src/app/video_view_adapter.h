#pragma once

#include "features/video_view/video_view_services.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace zv {

class BubbleMediaEmbed;
class MatrixRoomServiceImpl;
class MatrixService;
class VideoBubbleViews;

// Video messages over the process's services: the room service's attachment bytes, the signed-in homeserver's
// authenticated media API (through the media saver), the saver and the file actions for saving and sharing,
// and the video player the host registered.
class VideoViewAdapter final : public VideoViewServices
{
public:
    // `rooms` may be null: the room service does not exist, and nothing is loaded through it.
    // `players` answers the registered video player (the platform registry's by default).
    VideoViewAdapter(MatrixService& matrix, MatrixRoomServiceImpl* rooms,
                     std::function<platform::VideoPlayerService*()> players = {});

    bool roomServiceExists() const override;
    QCoro::Task<std::optional<QByteArray>> getMediaBytes(QString roomId, TimelineMessage message) override;
    QCoro::Task<std::optional<QByteArray>> fetchHomeserverMedia(QString mediaUrl) override;
    bool isHomeserverMedia(const QString& mediaUrl) const override;
    void downloadAndSave(const QString& eventId, const QString& fileName, const std::optional<QString>& mediaUrl,
                         const QString& roomId, SnackBarHost* messenger, const QString& mimeType) override;
    QCoro::Task<MediaDownloadResult> prepareDecryptedFileForShare(QString eventId, QString fileName, QString roomId,
                                                                  QString mimeType) override;
    QCoro::Task<bool> shareDecryptedFile(QString fileName, QString mimeType, QString path) override;
    QCoro::Task<bool> shareDecryptedBytes(QByteArray bytes, QString fileName, QString mimeType) override;
    bool openRoomMediaViewer(QWidget* context, const QString& eventId, const QString& roomId) override;
    platform::VideoPlayerService* videoPlayers() override;

private:
    // The mxc URI of an address of the signed-in homeserver's media; none for any other.
    std::optional<QString> homeserverMxc(const QString& mediaUrl) const;

    QPointer<MatrixService> matrix_;
    QPointer<MatrixRoomServiceImpl> rooms_;
    bool hasRooms_ = false;
    std::function<platform::VideoPlayerService*()> players_;
};

// Draws the conversation's video messages through `views` (installed for the video content of bubbles) and
// drops their players when the signed-in session ends. Uninstalls itself when destroyed.
class ChatRoomVideoEmbedding : public QObject
{
    Q_OBJECT

public:
    ChatRoomVideoEmbedding(MatrixService& matrix, std::shared_ptr<VideoViewServices> services, QObject* parent = nullptr);
    ~ChatRoomVideoEmbedding() override;

    VideoBubbleViews& views() const { return *views_; }

private:
    VideoBubbleViews* views_ = nullptr;
    BubbleMediaEmbed* embed_ = nullptr;
};

} // namespace zv
