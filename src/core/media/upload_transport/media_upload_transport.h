#pragma once

#include "core/media/upload_jobs/media_upload_job.h"
#include "core/media/upload_transport/media_upload_preflight.h"
#include "core/media/upload_transport/media_upload_thumbnail.h"
#include "platform/matrix/e2ee/attachment_crypto.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <map>
#include <optional>

namespace zv {

// A room as the upload transport sees it, supplied by the room service for one room. The room service gives
// none when nobody is signed in, the client does not hold the room, or the room is encrypted while the client
// cannot encrypt yet (no Olm account): nothing of an encrypted room ever goes out in the clear.
struct MediaUploadRoomPort
{
    // The room is end-to-end encrypted: attachments are encrypted and the event is sent encrypted.
    bool isEncrypted = false;
    // Uploads the bytes to the homeserver's content repository; the mxc URI of the new content.
    std::function<QCoro::Task<QString>(QByteArray bytes, QString filename, QString contentType)> uploadBytes;
    // Sends the content as an m.room.message without a local echo under the given transaction id (the same id
    // for every attempt of one job, so the homeserver answers a repeated send with the first event); the
    // event id, none when the client reports no event.
    std::function<QCoro::Task<std::optional<QString>>(nlohmann::ordered_json content, QString transactionId)>
        sendEvent;
    // Optional: shares the room's outbound group session with every current device of the members.
    std::function<QCoro::Task<void>()> prepareRoomKeys;
};

// Carries a classified failure out of the transport; the queue stores it unchanged.
class MediaUploadRejection : public std::exception
{
public:
    explicit MediaUploadRejection(MediaUploadFailure failure);

    MediaUploadFailure failure;

    // The reason's name and the message; never bytes or keys.
    const char* what() const noexcept override { return what_.constData(); }

private:
    QByteArray what_;
};

// A job's thumbnail once uploaded: where it lives, its key in an encrypted room, and what it is.
struct MediaUploadedThumbnail
{
    QString uri;
    std::optional<matrix::e2ee::AttachmentKey> key;
    // Type and pixel size; the bytes are let go once uploaded.
    MediaUploadThumbnail thumbnail;
    qint64 size = 0;
};

// The network half of an upload job: prepares the bytes (MediaUploadPreflight), makes the thumbnail of a picture
// or a video and uploads it (encrypted under its own key in an encrypted room; a job whose thumbnail cannot be
// made or uploaded goes without one), encrypts the bytes as a Matrix
// encrypted attachment in an encrypted room, uploads them, then builds the job's m.room.message content and
// sends it through the room's port, which is asked of the room resolver at every upload and send. Every failure
// leaves as a MediaUploadRejection with a classified MediaUploadFailure. What is remembered per job (the
// preflight's description of the bytes and the attachment's key and hash; the bytes themselves are let go once
// uploaded) lives in memory only, from its upload until its successful send, a failed upload or dispose. Main thread only; the queue's single worker calls it.
class MediaUploadTransport
{
public:
    using RoomResolver = std::function<std::optional<MediaUploadRoomPort>(const QString& roomId)>;
    // Encrypts plain bytes under a fresh attachment key.
    using AttachmentEncryption = std::function<QCoro::Task<matrix::e2ee::EncryptedAttachment>(QByteArray plain)>;
    // Reported twice: 0 sent of no total at the start, sizeBytes of sizeBytes when the upload is done.
    using Progress = std::function<void(MediaUploadProgress)>;
    // The job's staged bytes as the queue holds them; none when they are gone.
    using StagedBytes = std::function<QCoro::Task<std::optional<QByteArray>>()>;
    // The thumbnail of a job's prepared bytes; none when the job gets none.
    using ThumbnailMaker =
        std::function<QCoro::Task<std::optional<MediaUploadThumbnail>>(MediaUploadJob job, QByteArray bytes)>;

    // The default encryption is the client library's, off the main thread; the default thumbnails are
    // MediaUploadThumbnails::make's.
    explicit MediaUploadTransport(RoomResolver resolver, AttachmentEncryption encryption = {},
        MediaUploadPreflight preflight = MediaUploadPreflight(), ThumbnailMaker thumbnails = {});
    virtual ~MediaUploadTransport();

    // The uploaded content's mxc URI.
    virtual QCoro::Task<QString> upload(MediaUploadJob job, QByteArray bytes, Progress onProgress);
    // The event id of the job's message. When what was remembered of the job is gone (a restart, dispose) and
    // the job needs it (an encrypted room, or a picture the preflight re-encodes), the job is prepared,
    // encrypted and uploaded again from stagedBytes first; without them it fails with sourceUnavailable.
    virtual QCoro::Task<QString> send(MediaUploadJob job, QString uploadedUri, StagedBytes stagedBytes);
    // Forgets every preflight result and encrypted attachment.
    virtual void dispose();

    // The m.room.message content of a job (keys in a fixed order).
    // The thumbnail, when given, goes into "info" as thumbnail_file (with a key) or thumbnail_url, and
    // thumbnail_info.
    static nlohmann::ordered_json buildContent(const matrix::e2ee::EncryptedAttachment* encrypted,
        const MediaUploadJob& job, const std::optional<MediaPreflightMetadata>& metadata, const QString& uploadedUri,
        const MediaUploadedThumbnail* thumbnail = nullptr);
    // The failure an error of the upload or the send stands for.
    static MediaUploadFailure classify(const std::exception& error);
    static MediaUploadFailure classify(std::exception_ptr error);
    // The transaction id every send of the job uses.
    static QString transactionIdFor(const QString& jobId);

private:
    MediaUploadRoomPort portFor(const QString& roomId) const;
    // Prepares the bytes, encrypts them in an encrypted room and uploads them, remembering the preflight result
    // and the encrypted attachment under the job id; forgets both when the encryption or the upload fails.
    QCoro::Task<QString> prepareAndUpload(MediaUploadRoomPort port, MediaUploadJob job, QByteArray bytes);
    // Makes, encrypts when the room is, and uploads the thumbnail, remembering it under the job id; a failure
    // is logged and leaves the job without one.
    QCoro::Task<void> uploadThumbnail(MediaUploadRoomPort port, MediaUploadJob job, QByteArray bytes);
    void forget(const QString& jobId);

    RoomResolver resolver_;
    AttachmentEncryption encryption_;
    MediaUploadPreflight preflight_;
    ThumbnailMaker thumbnails_;
    std::map<QString, MediaUploadedThumbnail> uploadedThumbnails_;
    std::map<QString, MediaPreflightResult> preflights_;
    std::map<QString, matrix::e2ee::EncryptedAttachment> attachments_;
};

} // namespace zv
