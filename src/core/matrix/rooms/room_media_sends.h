#pragma once

#include "core/matrix/room_media_access.h"
#include "core/matrix/rooms/media_send_intent.h"
#include "core/media/upload_queue/media_upload_queue.h"

#include <QByteArray>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Client;
class Event;
class Room;
struct FileMessage;
}

namespace zv {

class MatrixRoomServiceImpl;
struct TimelineMessage;

// The media operations of the room service: image, video, file, audio and location messages sent through
// the client's file-message send; the room-key readiness step run before each of them in an encrypted room;
// the room port, transport and per-account queue of the upload pipeline; and the bytes of a message's
// attachment, shared between concurrent readers through the media cache. Main thread only.
class RoomMediaSends
{
public:
    explicit RoomMediaSends(MatrixRoomServiceImpl& service);
    ~RoomMediaSends();

    // Each throws MessageSendException PEER_INACTIVE (direct room whose peer left), ROOM_NOT_FOUND (room not
    // held by the client) or SEND_RETURNED_NULL, and passes the client's upload or send failure on unchanged.
    // An empty caption sends no caption.
    QCoro::Task<QString> sendImage(QByteArray bytes, std::optional<QString> caption, QString fileName,
        QString mimeType, QString roomId, std::optional<int> width = std::nullopt,
        std::optional<int> height = std::nullopt);
    QCoro::Task<QString> sendVideo(QByteArray bytes, QString fileName, QString mimeType, QString roomId,
        std::optional<QString> caption = std::nullopt, std::optional<int> width = std::nullopt,
        std::optional<int> height = std::nullopt);
    // The kind follows the MIME type (image/, video/, audio/, else a plain file).
    QCoro::Task<QString> sendFile(QByteArray bytes, QString fileName, QString mimeType, QString roomId,
        std::optional<QString> caption = std::nullopt);
    // An empty or "application/octet-stream" type becomes "audio/ogg" for a voice message, else "audio/m4a".
    // The waveform samples are 0..1.
    QCoro::Task<QString> sendAudio(QByteArray bytes, QString fileName, QString mimeType, QString roomId,
        std::optional<qint64> durationMs = std::nullopt, std::optional<std::vector<double>> waveform = std::nullopt,
        bool isVoiceMessage = false);
    // A location message with the caller's geo URI ("geo:<lat>,<lon>"); a URI of another form is refused with
    // MessageSendException INVALID_GEO_URI before anything is sent. None when the client holds no such room.
    QCoro::Task<std::optional<QString>> sendLocation(QString body, QString roomId, QString geoUri);
    // "geo:<lat>,<lon>" with decimal numbers, nothing around it.
    static bool isValidGeoUri(const QString& geoUri);

    // The decrypted bytes of the event's attachment: the media cache first, else the event (open timeline, last
    // event, else fetched by id) downloaded and, when encrypted, checked and decrypted off the main thread.
    // None when they cannot be had; throws "Matrix client not initialized" without a client.
    QCoro::Task<std::optional<QByteArray>> downloadAttachmentBytes(QString roomId, QString eventId);
    // The same bytes, and whether the event's attachment is an encrypted file (known once the event was found,
    // also when its download or decryption failed).
    QCoro::Task<AttachmentDownload> downloadAttachment(QString roomId, QString eventId);
    // downloadAttachmentBytes shared between concurrent callers of one message, with the media cache; when that
    // gives nothing, an unencrypted message's mxc media is downloaded through the authenticated media API. None
    // when no bytes could be had.
    QCoro::Task<std::optional<QByteArray>> getMediaBytes(QString roomId, TimelineMessage message);
    // A small picture of a message's image or video for a view about `size` pixels large (gallery cells, reply
    // quotes, the viewer's strip, notification previews, a bubble's first paint), in this order: one kept in the
    // media cache (MediaThumbnailRules::cacheKeyOf); the event's own thumbnail (decrypted, its hash checked, when
    // encrypted); for unencrypted media without one, the homeserver's thumbnail at that size (method scale).
    // What the network gives is kept in the media cache, sealed like every entry. None, silently, when no source
    // gives a picture within MediaThumbnailRules: the caller then falls back to the whole file.
    QCoro::Task<std::optional<QByteArray>> getThumbnailBytes(QString roomId, TimelineMessage message, QSize size);
    // The same for callers that may outlive the room service: none once it is gone.
    static QCoro::Task<std::optional<QByteArray>> thumbnailBytesOf(QPointer<MatrixRoomServiceImpl> rooms,
        QString roomId, TimelineMessage message, QSize size);

    // In an encrypted room: refreshes the device lists of the room's members, and replaces the room's outbound
    // session when a device it was not shared with appeared, else prepares it. Never fails (failures are logged).
    QCoro::Task<void> ensureRoomEncryptionKeys(std::shared_ptr<matrix::Room> room);

    // The room port the upload pipeline uses; none while nobody is signed in, for a room the client lacks, and
    // for an encrypted room while the client's end-to-end encryption is not ready.
    std::optional<MediaUploadRoomPort> resolveMediaUploadRoom(const QString& roomId);
    // The upload transport over resolveMediaUploadRoom, made on first use.
    std::shared_ptr<MediaUploadTransport> mediaUploadTransport();
    // The signed-in account's queue over the upload journal and the transport, restored from the journal the
    // first time per account (the room service asks for it as soon as an account's listeners are bound, so that
    // jobs left by an earlier run go on); null while nobody is signed in. A queue of another account is
    // disposed (its job under way stops and keeps its row for that account's next restore).
    std::shared_ptr<MediaUploadQueue> mediaUploadQueue();
    // Forgets the queue and transport; completes when the old queue is closed.
    QCoro::Task<void> disposeMediaUploadQueue();

    // Account reset: starts disposing the queue without waiting and forgets which accounts were restored.
    void resetForNewAccount();

    // The one path of the media sends above: peer check, room lookup, room keys, the library's file send with
    // `extra` laid over its content, the list re-emitted as the local echo shows and once sent; the log line is
    // prefix + event id + suffix.
    QCoro::Task<QString> sendMedia(QString roomId, matrix::FileMessage file, nlohmann::ordered_json extra,
        QString logPrefix, QString logSuffix);

private:
    struct State;

    QCoro::Task<std::optional<QString>> sendWithoutEcho(std::shared_ptr<bool> alive, QPointer<matrix::Client> client,
        QString roomId, nlohmann::ordered_json content, QString transactionId);
    QCoro::Task<void> prepareKeysFor(std::shared_ptr<bool> alive, QString roomId);
    static QCoro::Task<QString> uploadThrough(std::weak_ptr<MediaUploadTransport> transport, MediaUploadJob job,
        QByteArray bytes, MediaUploadTransport::Progress progress);
    static QCoro::Task<QString> sendThrough(std::weak_ptr<MediaUploadTransport> transport, MediaUploadJob job,
        QString uri, MediaUploadTransport::StagedBytes stagedBytes);
    MediaUploadJournal& uploadJournal() const;
    // The event in the room's open timeline, else the room's last event when it is that one.
    std::optional<matrix::Event> findEvent(const matrix::Room& room, const QString& eventId) const;
    QCoro::Task<std::optional<QByteArray>> loadThumbnailBytes(std::shared_ptr<bool> alive, QString roomId,
        TimelineMessage message, QSize size);
    QCoro::Task<std::optional<QByteArray>> loadMediaBytes(std::shared_ptr<bool> alive, QString roomId,
        TimelineMessage message);

    MatrixRoomServiceImpl& service_;
    std::unique_ptr<State> state_;
};

} // namespace zv
