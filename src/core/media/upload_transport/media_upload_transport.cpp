#include "core/media/upload_transport/media_upload_transport.h"

#include "core/storage/storage_text.h"
#include "platform/async/background.h"
#include "platform/crypto/sha256.h"
#include "platform/http/http_error.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/api/matrix_exception.h"

#include <QDebug>

#include <utility>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace zv {

namespace {

const QString kEncryptedResendLost = u"Không gửi tiếp được tệp đã mã hoá, hãy chọn lại tệp"_s;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString unpaddedBase64(const QByteArray& bytes, QByteArray::Base64Options alphabet = QByteArray::Base64Encoding)
{
    return QString::fromLatin1(bytes.toBase64(alphabet | QByteArray::OmitTrailingEquals));
}

QString msgtypeOf(MediaUploadKind kind)
{
    switch (kind) {
    case MediaUploadKind::image:
        return u"m.image"_s;
    case MediaUploadKind::video:
        return u"m.video"_s;
    case MediaUploadKind::audio:
        return u"m.audio"_s;
    case MediaUploadKind::file:
        break;
    }
    return u"m.file"_s;
}

// The Matrix encrypted-file object, with the attachment's MIME type.
ordered_json encryptedFileObject(const matrix::e2ee::AttachmentKey& key, const QString& url, const QString& mimetype)
{
    ordered_json jwk;
    jwk["alg"] = "A256CTR";
    jwk["ext"] = true;
    jwk["k"] = utf8(unpaddedBase64(key.key, QByteArray::Base64UrlEncoding));
    jwk["key_ops"] = ordered_json::array({"encrypt", "decrypt"});
    jwk["kty"] = "oct";
    ordered_json file;
    file["url"] = utf8(url);
    file["mimetype"] = utf8(mimetype);
    file["v"] = "v2";
    file["key"] = std::move(jwk);
    file["iv"] = utf8(unpaddedBase64(key.iv));
    file["hashes"] = ordered_json{{"sha256", utf8(unpaddedBase64(key.sha256))}};
    return file;
}

MediaUploadFailure failureOf(MediaUploadFailureReason reason, std::optional<QString> message = std::nullopt)
{
    return MediaUploadFailure{reason, std::move(message)};
}

MediaUploadFailure classifyMatrixError(const matrix::MatrixException& error)
{
    const QString code = error.errcode();
    if (error.isMalformedResponse())
        return failureOf(MediaUploadFailureReason::network, u"bad_response"_s);
    if (code == u"M_TOO_LARGE"_s || error.status() == 413) {
        // A size refusal without a body (a proxy's 413) is the same refusal.
        return failureOf(MediaUploadFailureReason::tooLarge, code.isEmpty() ? u"M_TOO_LARGE"_s : code);
    }
    if (error.status() == 415) {
        std::optional<QString> message;
        if (!code.isEmpty())
            message = code;
        return failureOf(MediaUploadFailureReason::unsupportedType, message);
    }
    QString message = code;
    if (error.status() > 0) {
        if (!message.isEmpty())
            message += u' ';
        message += u'(' + QString::number(error.status()) + u')';
    }
    std::optional<QString> text;
    if (!message.isEmpty())
        text = message;
    return failureOf(MediaUploadFailureReason::serverRejected, text);
}

MediaUploadFailure classifyTransportError(platform::http::HttpErrorKind kind)
{
    using platform::http::HttpErrorKind;
    switch (kind) {
    case HttpErrorKind::TotalTimeout:
    case HttpErrorKind::HeaderTimeout:
    case HttpErrorKind::BodyStall:
        return failureOf(MediaUploadFailureReason::network, u"timeout"_s);
    case HttpErrorKind::Network:
        return failureOf(MediaUploadFailureReason::network, u"socket"_s);
    case HttpErrorKind::TooManyRedirects:
    case HttpErrorKind::RedirectRefused:
    case HttpErrorKind::Cancelled:
    case HttpErrorKind::RefusedByInterceptor:
        break;
    }
    return failureOf(MediaUploadFailureReason::network, u"http_client"_s);
}

QCoro::Task<matrix::e2ee::EncryptedAttachment> encryptOffThread(QByteArray plain)
{
    auto sealing = platform::async::runInBackground(
        // The pool hands its stored argument over as an lvalue: taken from it, the buffer is ours alone and is
        // encrypted where it lies.
        [](auto&& bytes) { return matrix::e2ee::encryptAttachmentInPlace(QByteArray(std::move(bytes))); },
        std::move(plain));
    co_return co_await std::move(sealing);
}

// A picture known to be no larger than a thumbnail gets none; a video always may.
bool mayHaveThumbnail(const MediaUploadJob& job)
{
    if (job.kind == MediaUploadKind::video)
        return true;
    if (job.kind != MediaUploadKind::image)
        return false;
    const int longest = MediaUploadThumbnails::kLongestSide;
    return !job.width || !job.height || *job.width > longest || *job.height > longest;
}

void wipe(MediaUploadedThumbnail& thumbnail)
{
    if (thumbnail.key)
        thumbnail.key->key.fill('\0');
}

} // namespace

MediaUploadRejection::MediaUploadRejection(MediaUploadFailure failure_)
    : failure(std::move(failure_))
{
    QString text = u"MediaUploadRejection: "_s + toString(failure.reason);
    if (failure.message)
        text += u" ("_s + *failure.message + u')';
    what_ = text.toUtf8();
}

MediaUploadTransport::MediaUploadTransport(RoomResolver resolver, AttachmentEncryption encryption,
    MediaUploadPreflight preflight, ThumbnailMaker thumbnails)
    : resolver_(std::move(resolver))
    , encryption_(std::move(encryption))
    , preflight_(std::move(preflight))
    , thumbnails_(std::move(thumbnails))
{
    if (!encryption_)
        encryption_ = &encryptOffThread;
    if (!thumbnails_)
        thumbnails_ = [](MediaUploadJob job, QByteArray bytes) {
            return MediaUploadThumbnails::make(job.kind, std::move(bytes), job.fileName);
        };
}


MediaUploadTransport::~MediaUploadTransport()
{
    dispose();
}

MediaUploadRoomPort MediaUploadTransport::portFor(const QString& roomId) const
{
    std::optional<MediaUploadRoomPort> port;
    if (resolver_)
        port = resolver_(roomId);
    if (!port)
        throw MediaUploadRejection(failureOf(MediaUploadFailureReason::serverRejected, u"room_unavailable"_s));
    return std::move(*port);
}

QString MediaUploadTransport::transactionIdFor(const QString& jobId)
{
    // Hex keeps any character of a caller's id out of the request path.
    return u"zvmedia."_s + QString::fromLatin1(platform::crypto::sha256(jobId.toUtf8()).toHex().left(32));
}

void MediaUploadTransport::forget(const QString& jobId)
{
    if (const auto it = uploadedThumbnails_.find(jobId); it != uploadedThumbnails_.end()) {
        wipe(it->second);
        uploadedThumbnails_.erase(it);
    }
    if (const auto it = attachments_.find(jobId); it != attachments_.end()) {
        it->second.key.key.fill('\0');
        attachments_.erase(it);
    }
    preflights_.erase(jobId);
}

void MediaUploadTransport::dispose()
{
    for (auto& [id, attachment] : attachments_)
        attachment.key.key.fill('\0');
    attachments_.clear();
    for (auto& [id, thumbnail] : uploadedThumbnails_)
        wipe(thumbnail);
    uploadedThumbnails_.clear();
    preflights_.clear();
}

QCoro::Task<void> MediaUploadTransport::uploadThumbnail(MediaUploadRoomPort port, MediaUploadJob job,
    QByteArray bytes)
{
    const QString jobId = job.id;
    try {
        auto making = thumbnails_(job, std::move(bytes));
        std::optional<MediaUploadThumbnail> thumbnail = co_await std::move(making);
        if (!thumbnail || thumbnail->bytes.isEmpty())
            co_return;
        MediaUploadedThumbnail uploaded;
        uploaded.size = thumbnail->bytes.size();
        QByteArray body;
        QString fileName;
        QString contentType;
        if (port.isEncrypted) {
            // Its own key: the thumbnail's key never opens the file, nor the other way round.
            auto sealing = encryption_(std::exchange(thumbnail->bytes, {}));
            matrix::e2ee::EncryptedAttachment sealed = co_await std::move(sealing);
            body = std::exchange(sealed.ciphertext, {});
            uploaded.key = sealed.key;
            sealed.key.key.fill('\0');
            fileName = u"crypt"_s;
            contentType = u"application/octet-stream"_s;
        } else {
            body = std::exchange(thumbnail->bytes, {});
            fileName = u"thumbnail.jpg"_s;
            if (thumbnail->mimetype == u"image/png"_s)
                fileName = u"thumbnail.png"_s;
            contentType = thumbnail->mimetype;
        }
        uploaded.thumbnail = std::move(*thumbnail);
        auto uploading = port.uploadBytes(std::move(body), std::move(fileName), std::move(contentType));
        uploaded.uri = co_await std::move(uploading);
        uploadedThumbnails_[jobId] = std::move(uploaded);
    } catch (...) {
        qDebug().noquote() << u"⚠️ [MediaUploadTransport] "_s + jobId + u" gửi không kèm ảnh thu nhỏ: "_s
                + exceptionTypeName(std::current_exception());
    }
}

QCoro::Task<QString> MediaUploadTransport::upload(MediaUploadJob job, QByteArray bytes, Progress onProgress)
{
    MediaUploadRoomPort port = portFor(job.roomId);
    try {
        if (!port.prepareRoomKeys)
            throw std::bad_function_call();
        auto preparing = port.prepareRoomKeys();
        co_await std::move(preparing);
    } catch (...) {
        qDebug().noquote() << u"⚠️ [MediaUploadTransport] Không chuẩn bị được khoá phòng: "_s
                + exceptionTypeName(std::current_exception());
    }
    if (onProgress)
        onProgress(MediaUploadProgress{0, std::nullopt, 0, 1});
    auto uploading = prepareAndUpload(std::move(port), job, std::move(bytes));
    QString uri = co_await std::move(uploading);
    if (onProgress)
        onProgress(MediaUploadProgress{job.sizeBytes, job.sizeBytes, 0, 1});
    co_return uri;
}

QCoro::Task<QString> MediaUploadTransport::prepareAndUpload(MediaUploadRoomPort port, MediaUploadJob job,
    QByteArray bytes)
{
    const QString jobId = job.id;
    MediaPreflightResult prepared;
    {
        // The finished preparation's frame goes at once: it would keep a second reference to the bytes.
        auto preparing = preflight_.prepare(job, std::move(bytes));
        prepared = co_await std::move(preparing);
    }
    // Only the description is needed after the upload; the bytes themselves go with the request.
    preflights_[jobId] = MediaPreflightResult{{}, prepared.metadata};
    if (const auto old = uploadedThumbnails_.find(jobId); old != uploadedThumbnails_.end()) {
        wipe(old->second);
        uploadedThumbnails_.erase(old);
    }
    if (job.kind == MediaUploadKind::image || job.kind == MediaUploadKind::video) {
        // Made and awaited before the bytes are encrypted where they lie: the maker's reference is gone by then,
        // so the encryption copies nothing.
        auto thumbnailing = uploadThumbnail(port, job, prepared.bytes);
        co_await std::move(thumbnailing);
    }

    QByteArray body;
    QString fileName;
    QString contentType;
    if (port.isEncrypted) {
        try {
            auto sealing = encryption_(std::exchange(prepared.bytes, {}));
            matrix::e2ee::EncryptedAttachment sealed = co_await std::move(sealing);
            body = std::exchange(sealed.ciphertext, {});
            attachments_[jobId] = std::move(sealed);
        } catch (...) {
            forget(jobId);
            throw MediaUploadRejection(failureOf(MediaUploadFailureReason::encryptionFailed,
                exceptionTypeName(std::current_exception())));
        }
        fileName = u"crypt"_s;
        contentType = u"application/octet-stream"_s;
    } else {
        body = std::exchange(prepared.bytes, {});
        fileName = prepared.metadata.fileName.value_or(job.fileName);
        contentType = prepared.metadata.mimetype;
    }
    try {
        auto uploading = port.uploadBytes(std::move(body), std::move(fileName), std::move(contentType));
        QString uri = co_await std::move(uploading);
        co_return uri;
    } catch (...) {
        forget(jobId);
        throw MediaUploadRejection(classify(std::current_exception()));
    }
}

QCoro::Task<QString> MediaUploadTransport::send(MediaUploadJob job, QString uploadedUri, StagedBytes stagedBytes)
{
    MediaUploadRoomPort port = portFor(job.roomId);
    const QString jobId = job.id;
    const bool attachmentLost = port.isEncrypted && !attachments_.count(jobId);
    const bool preflightLost = MediaUploadPreflight::recompresses(job) && !preflights_.count(jobId);
    if (attachmentLost || preflightLost) {
        // The uploaded bytes cannot be described (or decrypted) from the job alone: prepare, encrypt and upload
        // them again from what the queue staged.
        std::optional<QByteArray> staged;
        if (stagedBytes) {
            try {
                auto reading = stagedBytes();
                staged = co_await std::move(reading);
            } catch (...) {
                qDebug().noquote() << u"⚠️ [MediaUploadTransport] Không đọc lại được tệp của "_s + jobId + u": "_s
                        + exceptionTypeName(std::current_exception());
                staged.reset();
            }
        }
        if (!staged) {
            std::optional<QString> message;
            if (attachmentLost)
                message = kEncryptedResendLost;
            throw MediaUploadRejection(failureOf(MediaUploadFailureReason::sourceUnavailable, message));
        }
        qDebug().noquote() << u"🔁 [MediaUploadTransport] Chuẩn bị lại "_s + jobId + u" từ tệp đã lưu"_s;
        auto uploading = prepareAndUpload(port, job, std::move(*staged));
        uploadedUri = co_await std::move(uploading);
    } else if (!preflights_.count(jobId) && !uploadedThumbnails_.count(jobId) && stagedBytes
        && mayHaveThumbnail(job)) {
        // The upload went before a restart; its thumbnail is made again from the staged bytes, and the message
        // goes without one when they cannot be read.
        std::optional<QByteArray> staged;
        try {
            auto reading = stagedBytes();
            staged = co_await std::move(reading);
        } catch (...) {
            staged.reset();
        }
        if (staged) {
            auto thumbnailing = uploadThumbnail(port, job, std::move(*staged));
            co_await std::move(thumbnailing);
        }
    }

    const matrix::e2ee::EncryptedAttachment* attachment = nullptr;
    if (const auto it = attachments_.find(jobId); it != attachments_.end() && port.isEncrypted)
        attachment = &it->second;
    std::optional<MediaPreflightMetadata> metadata;
    if (const auto it = preflights_.find(jobId); it != preflights_.end())
        metadata = it->second.metadata;
    const MediaUploadedThumbnail* thumbnail = nullptr;
    if (const auto it = uploadedThumbnails_.find(jobId); it != uploadedThumbnails_.end()
        && it->second.key.has_value() == port.isEncrypted)
        thumbnail = &it->second;
    ordered_json content = buildContent(attachment, job, metadata, uploadedUri, thumbnail);

    std::optional<QString> eventId;
    try {
        auto sending = port.sendEvent(std::move(content), transactionIdFor(jobId));
        eventId = co_await std::move(sending);
    } catch (...) {
        throw MediaUploadRejection(classify(std::current_exception()));
    }
    if (!eventId || eventId->isEmpty())
        throw MediaUploadRejection(failureOf(MediaUploadFailureReason::network));
    forget(jobId);
    co_return *eventId;
}

ordered_json MediaUploadTransport::buildContent(const matrix::e2ee::EncryptedAttachment* encrypted,
    const MediaUploadJob& job, const std::optional<MediaPreflightMetadata>& metadata, const QString& uploadedUri,
    const MediaUploadedThumbnail* thumbnail)
{
    QString fileName = job.fileName;
    if (metadata && metadata->fileName)
        fileName = *metadata->fileName;
    QString body = fileName;
    if (job.caption && !job.caption->isEmpty())
        body = *job.caption;
    const QString mimetype = metadata ? metadata->mimetype : job.mimeType;

    ordered_json content;
    content["msgtype"] = utf8(msgtypeOf(job.kind));
    content["body"] = utf8(body);
    content["filename"] = utf8(fileName);
    if (encrypted)
        content["file"] = encryptedFileObject(encrypted->key, uploadedUri, mimetype);
    else
        content["url"] = utf8(uploadedUri);

    ordered_json info;
    info["mimetype"] = utf8(mimetype);
    info["size"] = metadata ? metadata->size : job.sizeBytes;
    std::optional<int> width = job.width;
    std::optional<int> height = job.height;
    if (metadata) {
        width = metadata->w;
        height = metadata->h;
    }
    if (width)
        info["w"] = *width;
    if (height)
        info["h"] = *height;
    if (thumbnail) {
        if (thumbnail->key)
            info["thumbnail_file"] = encryptedFileObject(*thumbnail->key, thumbnail->uri, thumbnail->thumbnail.mimetype);
        else
            info["thumbnail_url"] = utf8(thumbnail->uri);
        matrix::content::MediaInfo thumbnailInfo;
        thumbnailInfo.mimetype = thumbnail->thumbnail.mimetype;
        thumbnailInfo.size = thumbnail->size;
        thumbnailInfo.width = thumbnail->thumbnail.w;
        thumbnailInfo.height = thumbnail->thumbnail.h;
        info["thumbnail_info"] = thumbnailInfo.toJson();
    }
    content["info"] = std::move(info);

    if (job.threadRootId && !job.threadRootId->isEmpty()) {
        const std::string root = utf8(*job.threadRootId);
        content["m.relates_to"] = ordered_json{{"rel_type", "m.thread"}, {"event_id", root},
            {"is_falling_back", true}, {"m.in_reply_to", ordered_json{{"event_id", root}}}};
    }
    return content;
}

MediaUploadFailure MediaUploadTransport::classify(const std::exception& error)
{
    if (const auto* rejection = dynamic_cast<const MediaUploadRejection*>(&error))
        return rejection->failure;
    if (const auto* matrixError = dynamic_cast<const matrix::MatrixException*>(&error))
        return classifyMatrixError(*matrixError);
    if (const auto* network = dynamic_cast<const matrix::NetworkError*>(&error))
        return classifyTransportError(network->kind());
    if (const auto* http = dynamic_cast<const platform::http::HttpError*>(&error))
        return classifyTransportError(http->kind());
    if (dynamic_cast<const nlohmann::json::exception*>(&error))
        return failureOf(MediaUploadFailureReason::network, u"bad_response"_s);
    return failureOf(MediaUploadFailureReason::unknown);
}

MediaUploadFailure MediaUploadTransport::classify(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return classify(thrown);
    } catch (...) {
    }
    return failureOf(MediaUploadFailureReason::unknown);
}

} // namespace zv
