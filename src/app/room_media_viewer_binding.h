#pragma once

#include "features/room_media_viewer/room_media_viewer_services.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace zv {

class MatrixRoomServiceImpl;

// The room media viewer over the process's services: the room's media repository, the memory media cache,
// the room's encryption state, the file actions, the AI flow, and everything video messages use (forwarded to
// their adapter).
class RoomMediaViewerAdapter final : public RoomMediaViewerServices
{
public:
    // `rooms` may be null: the room service does not exist, and the viewer's list stays empty.
    RoomMediaViewerAdapter(MatrixRoomServiceImpl* rooms, std::shared_ptr<VideoViewServices> videos);

    std::unique_ptr<RoomMediaList> openMediaList(const QString& roomId) override;
    std::optional<QByteArray> memoryMedia(const QString& eventId) const override;
    bool isRoomEncrypted(const QString& roomId) const override;
    QCoro::Task<bool> openFile(QString path) override;
    QCoro::Task<void> askAi(QWidget* context, QString eventId, QString fileName, bool encrypted, QString roomId,
                            QString mimeType) override;

    bool roomServiceExists() const override;
    QCoro::Task<std::optional<QByteArray>> getMediaBytes(QString roomId, TimelineMessage message) override;
    QCoro::Task<std::optional<QByteArray>> getThumbnailBytes(QString roomId, TimelineMessage message,
                                                             QSize size) override;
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
    QPointer<MatrixRoomServiceImpl> rooms_;
    std::shared_ptr<VideoViewServices> videos_;
};

// Makes RoomMediaViewer::open show the room media viewer while it lives (until a newer binding replaces it).
class RoomMediaViewerBinding : public QObject
{
    Q_OBJECT

public:
    RoomMediaViewerBinding(std::shared_ptr<RoomMediaViewerServices> services, QObject* parent = nullptr);
    ~RoomMediaViewerBinding() override;
};

} // namespace zv
