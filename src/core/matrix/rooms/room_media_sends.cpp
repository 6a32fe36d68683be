#include "core/matrix/rooms/room_media_sends.h"

#include "core/media/upload_transport/media_thumbnail_rules.h"
#include "core/media/upload_transport/media_upload_thumbnail.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/room_send_support.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/matrix/voice/element_voice_metadata_helper.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/session/matrix_service.h"
#include "core/media/cache/local_media_cache_service.h"
#include "core/media/upload_jobs/media_upload_journal.h"
#include "core/media/upload_transport/media_upload_thumbnail.h"
#include "core/services/app_log_service.h"
#include "platform/async/background.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/attachment_crypto.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/timeline.h"

#include <QPointer>
#include <QRegularExpression>

#include <set>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace zv {

namespace {

void logLine(const QString& line)
{
    AppLogService::matrix(line);
}

void logWarning(const QString& line)
{
    AppLogService::warn(line);
}

QString errorText(const std::exception& error)
{
    if (const auto* service = dynamic_cast<const MatrixServiceError*>(&error))
        return service->message();
    if (const auto* send = dynamic_cast<const MessageSendException*>(&error))
        return send->message();
    return QString::fromUtf8(error.what());
}

QCoro::Task<void> runDetached(QCoro::Task<void> work)
{
    try {
        co_await std::move(work);
    } catch (const std::exception& error) {
        logWarning(u"⚠️ Media upload queue step failed: "_s + QString::fromUtf8(error.what()));
    }
}

ordered_json captionExtra(const std::optional<QString>& caption)
{
    if (!caption || caption->isEmpty())
        return nullptr;
    return ordered_json{{"body", caption->toStdString()}};
}

// An image or video attachment with its pixel size, when known.
matrix::FileMessage visualFile(matrix::FileMessage::Kind kind, QByteArray bytes, QString fileName, QString mimeType,
    std::optional<int> width, std::optional<int> height)
{
    matrix::FileMessage file;
    file.kind = kind;
    file.data = std::move(bytes);
    file.fileName = std::move(fileName);
    file.mimeType = std::move(mimeType);
    file.width = width;
    file.height = height;
    return file;
}

// The plain bytes of a message's attachment: its "file" downloaded, checked and decrypted off the main
// thread, or its "url" downloaded. Only a valid mxc URI is ever fetched.
QCoro::Task<QByteArray> downloadContentMedia(QPointer<matrix::Client> client, nlohmann::json content)
{
    if (!client)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    if (content.contains("file") && content["file"].is_object()) {
        matrix::e2ee::EncryptedFile file = matrix::e2ee::parseEncryptedFile(content["file"]);
        const auto mxc = matrix::MxcUri::parse(file.url);
        if (!mxc)
            throw std::runtime_error("the encrypted attachment has no valid mxc URI");
        auto downloading = matrix::downloadMedia(client->api(), *mxc);
        matrix::MediaContent media = co_await std::move(downloading);
        auto opening = platform::async::runInBackground(
            [](QByteArray ciphertext, matrix::e2ee::AttachmentKey key) {
                QByteArray plain = matrix::e2ee::decryptAttachment(ciphertext, key);
                key.key.fill('\0');
                return plain;
            },
            std::move(media.data), file.key);
        file.key.key.fill('\0');
        QByteArray plain = co_await std::move(opening);
        co_return plain;
    }
    QString url;
    if (content.contains("url") && content["url"].is_string())
        url = QString::fromStdString(content["url"].get<std::string>());
    const auto mxc = matrix::MxcUri::parse(url);
    if (!mxc)
        throw std::runtime_error("the message has no attachment with a valid mxc URI");
    auto downloading = matrix::downloadMedia(client->api(), *mxc);
    matrix::MediaContent media = co_await std::move(downloading);
    co_return media.data;
}

QCoro::Task<QString> uploadThroughClient(QPointer<matrix::Client> client, QByteArray bytes, QString fileName,
    QString contentType)
{
    if (!client)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    auto uploading = matrix::uploadMedia(client->api(), std::move(bytes), contentType.toUtf8(), fileName);
    matrix::MxcUri uploaded = co_await std::move(uploading);
    co_return uploaded.toString();
}

} // namespace

struct RoomMediaSends::State
{
    std::shared_ptr<MediaUploadTransport> transport;
    std::shared_ptr<MediaUploadQueue> queue;
    std::optional<QString> queueOwner;
    QSet<QString> restoredOwners;
    // False once the component is gone, for ports and loaders that outlive it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

RoomMediaSends::RoomMediaSends(MatrixRoomServiceImpl& service)
    : service_(service)
    , state_(std::make_unique<State>())
{
    service_.hooks().onAccountReset.push_back([this] { resetForNewAccount(); });
    // Jobs an earlier run left in the journal go on as soon as the account is signed in.
    service_.hooks().onListenersBound.push_back([this] { mediaUploadQueue(); });
}

RoomMediaSends::~RoomMediaSends()
{
    *state_->alive = false;
    // Closed before its transport goes, the queue lets the job under way stop and keep its row; it does not fail.
    if (auto queue = std::exchange(state_->queue, nullptr))
        runDetached(queue->dispose());
}

// -- direct sends --

QCoro::Task<QString> RoomMediaSends::sendMedia(QString roomId, matrix::FileMessage file, ordered_json extra,
    QString logPrefix, QString logSuffix)
{
    service_.ensureDirectPeerIsActive(roomId);
    const auto room = service_.getRoomById(roomId);
    if (!room)
        throw MessageSendException::roomNotFound();
    const auto alive = state_->alive;
    auto preparing = ensureRoomEncryptionKeys(room);
    co_await std::move(preparing);
    if (!*alive)
        throw std::runtime_error("the room service was closed");
    const QString msgtype = file.msgtype();
    if (msgtype == u"m.image"_s || msgtype == u"m.video"_s) {
        MediaUploadKind kind = MediaUploadKind::video;
        if (msgtype == u"m.image"_s)
            kind = MediaUploadKind::image;
        file.makeThumbnail = [kind, bytes = file.data, name = file.fileName]()
            -> QCoro::Task<std::optional<matrix::FileMessage::Thumbnail>> {
            auto making = MediaUploadThumbnails::make(kind, bytes, name);
            std::optional<MediaUploadThumbnail> made = co_await std::move(making);
            std::optional<matrix::FileMessage::Thumbnail> thumbnail;
            if (made)
                thumbnail = matrix::FileMessage::Thumbnail{made->bytes, made->mimetype, made->w, made->h};
            co_return thumbnail;
        };
    }
    matrix::Client& client = service_.client();
    QString eventId;
    {
        ForegroundSendScope foreground(service_);
        auto sending = client.sender().sendFileMessage(roomId, std::move(file), std::move(extra));
        // The library announced its local pending event before its first wait: show it now.
        service_.timelines().emitTimeline(roomId, true);
        eventId = co_await std::move(sending);
    }
    if (*alive)
        service_.timelines().emitTimeline(roomId, true);
    const QString sent = requireSentEvent(eventId);
    logLine(logPrefix + sent + logSuffix);
    co_return sent;
}

QCoro::Task<QString> RoomMediaSends::sendImage(QByteArray bytes, std::optional<QString> caption, QString fileName,
    QString mimeType, QString roomId, std::optional<int> width, std::optional<int> height)
{
    auto file = visualFile(matrix::FileMessage::Kind::Image, std::move(bytes), std::move(fileName), std::move(mimeType),
        width, height);
    auto sending = sendMedia(std::move(roomId), std::move(file), captionExtra(caption), u"✅ Sent image: "_s, {});
    co_return co_await std::move(sending);
}

QCoro::Task<QString> RoomMediaSends::sendVideo(QByteArray bytes, QString fileName, QString mimeType, QString roomId,
    std::optional<QString> caption, std::optional<int> width, std::optional<int> height)
{
    auto file = visualFile(matrix::FileMessage::Kind::Video, std::move(bytes), std::move(fileName), std::move(mimeType),
        width, height);
    auto sending = sendMedia(std::move(roomId), std::move(file), captionExtra(caption), u"✅ Sent video: "_s, {});
    co_return co_await std::move(sending);
}

QCoro::Task<QString> RoomMediaSends::sendFile(QByteArray bytes, QString fileName, QString mimeType, QString roomId,
    std::optional<QString> caption)
{
    ordered_json extra = nullptr;
    if (caption && !caption->isEmpty())
        extra = ordered_json{{"body", caption->toStdString()}, {"filename", fileName.toStdString()}};
    matrix::FileMessage file;
    file.kind = matrix::FileMessage::Kind::File;
    file.data = std::move(bytes);
    file.fileName = std::move(fileName);
    file.mimeType = std::move(mimeType);
    auto sending = sendMedia(std::move(roomId), std::move(file), std::move(extra), u"✅ Sent file: "_s, {});
    co_return co_await std::move(sending);
}

QCoro::Task<QString> RoomMediaSends::sendAudio(QByteArray bytes, QString fileName, QString mimeType, QString roomId,
    std::optional<qint64> durationMs, std::optional<std::vector<double>> waveform, bool isVoiceMessage)
{
    QString finalMime = mimeType.trimmed();
    if (finalMime.isEmpty() || finalMime == u"application/octet-stream"_s) {
        if (isVoiceMessage)
            finalMime = u"audio/ogg"_s;
        else
            finalMime = u"audio/m4a"_s;
    }
    ordered_json extra =
        ElementVoiceMetadataHelper::buildVoiceExtraContent(durationMs, fileName, isVoiceMessage, finalMime, bytes.size(), waveform);
    if (extra.empty())
        extra = nullptr;
    qsizetype samples = 0;
    if (waveform)
        samples = static_cast<qsizetype>(waveform->size());
    QString voiceFlag = u"false"_s;
    if (isVoiceMessage)
        voiceFlag = u"true"_s;
    const QString suffix = u" (voice="_s + voiceFlag + u", waveform="_s + QString::number(samples) + u")"_s;

    matrix::FileMessage file;
    file.kind = matrix::FileMessage::Kind::Audio;
    file.data = std::move(bytes);
    file.fileName = std::move(fileName);
    file.mimeType = finalMime;
    file.durationMs = durationMs;
    auto sending = sendMedia(std::move(roomId), std::move(file), std::move(extra), u"✅ Sent audio: "_s, suffix);
    co_return co_await std::move(sending);
}

bool RoomMediaSends::isValidGeoUri(const QString& geoUri)
{
    static const QRegularExpression pattern(uR"(\Ageo:(-?\d+(?:\.\d+)?),(-?\d+(?:\.\d+)?)\z)"_s);
    return pattern.match(geoUri).hasMatch();
}

QCoro::Task<std::optional<QString>> RoomMediaSends::sendLocation(QString body, QString roomId, QString geoUri)
{
    // Checked before anything else: a location nobody picked is never sent.
    if (!isValidGeoUri(geoUri))
        throw MessageSendException(u"Vị trí không hợp lệ."_s, u"INVALID_GEO_URI"_s);
    service_.ensureDirectPeerIsActive(roomId);
    const auto room = service_.getRoomById(roomId);
    if (!room)
        co_return std::nullopt;
    const auto alive = state_->alive;
    auto preparing = ensureRoomEncryptionKeys(room);
    co_await std::move(preparing);
    if (!*alive)
        throw std::runtime_error("the room service was closed");
    matrix::Client& client = service_.client();
    QString eventId;
    {
        ForegroundSendScope foreground(service_);
        auto sending = client.sender().sendLocation(roomId, body, geoUri);
        service_.timelines().emitTimeline(roomId, true);
        eventId = co_await std::move(sending);
    }
    if (*alive)
        service_.timelines().emitTimeline(roomId, true);
    const QString sent = requireSentEvent(eventId);
    logLine(u"✅ Sent location: "_s + sent);
    co_return sent;
}

// -- room keys --

QCoro::Task<void> RoomMediaSends::ensureRoomEncryptionKeys(std::shared_ptr<matrix::Room> room)
{
    if (!room || !room->isEncrypted())
        co_return;
    const QString roomId = room->id();
    const auto alive = state_->alive;
    try {
        matrix::Client& current = service_.client();
        QPointer<matrix::Client> client(&current);
        MatrixCryptoService& crypto = service_.matrix().cryptoService();
        QPointer<matrix::e2ee::CryptoMachine> machine(crypto.cryptoMachine(client.data()));
        if (!machine)
            co_return;

        // Who may hold devices that need the room key: ourselves, the direct peer and the room's participants.
        const QString ownId = client->userId();
        const QString ownDevice = client->deviceId();
        QStringList users;
        const auto add = [&users](const QString& userId) {
            if (!users.contains(userId))
                users.append(userId);
        };
        if (!ownId.isEmpty())
            add(ownId);
        QString peer = room->directUserId();
        if (peer.isEmpty()) {
            if (const auto other = service_.getOtherUserIdInRoom(*room, ownId))
                peer = *other;
        }
        if (!peer.isEmpty())
            add(peer);
        QSet<QString> joined;
        if (!ownId.isEmpty())
            joined.insert(ownId);
        for (const matrix::Member& member : room->participants()) {
            QString userId = member.userId();
            if (userId.isEmpty())
                userId = u"@unknown:unknown"_s;
            add(userId);
            if (member.membership() == matrix::Membership::Join)
                joined.insert(userId);
        }

        if (!users.isEmpty()) {
            try {
                auto refreshing = crypto.refreshDeviceKeysForUsers(client.data(), users);
                co_await std::move(refreshing);
            } catch (const std::exception& error) {
                logWarning(u"⚠️ Non-fatal updateUserDeviceKeys error: "_s + errorText(error));
            }
        }
        if (!*alive || !client || !machine)
            throw std::runtime_error("the client went away while its device lists were refreshed");

        bool rotate = !machine->hasOutboundSession(roomId);
        if (!rotate) {
            std::set<std::pair<QString, QString>> shared;
            QSet<QString> sharedUsers;
            for (const auto& share : machine->sharedWith(roomId)) {
                shared.insert({share.userId, share.deviceId});
                sharedUsers.insert(share.userId);
            }
            const bool verifiedOnly = machine->keySharing() == matrix::e2ee::KeySharing::VerifiedDevices;
            for (const QString& userId : users) {
                // The library shares room keys with joined members only; the devices of invited and knocking
                // users could never be found in the record, and would rotate the session at every send.
                if (!joined.contains(userId))
                    continue;
                for (const auto& device : machine->devices(userId)) {
                    if (device.deviceId.isEmpty() || (userId == ownId && device.deviceId == ownDevice))
                        continue;
                    // Devices the sharing policy leaves out never hold the key.
                    if (device.blocked || (verifiedOnly && !machine->isDeviceVerified(device)))
                        continue;
                    if (!sharedUsers.contains(userId) || !shared.contains({userId, device.deviceId})) {
                        logLine(u"🔑 New device detected ("_s + userId + u':' + device.deviceId
                            + u"), rotating outbound session to share key"_s);
                        rotate = true;
                        break;
                    }
                }
                if (rotate)
                    break;
            }
        }
        if (!rotate) {
            auto preparing = machine->prepareRoomKeys(roomId);
            co_await std::move(preparing);
            co_return;
        }
        machine->discardOutboundSession(roomId);
        auto preparing = machine->prepareRoomKeys(roomId);
        co_await std::move(preparing);
        logLine(u"✅ Created new outbound Megolm session shared with all devices for room "_s + roomId);
    } catch (const std::exception& error) {
        logWarning(u"⚠️ Non-fatal _ensureRoomEncryptionKeys warning: "_s + errorText(error));
    }
}

// -- upload pipeline --

std::optional<MediaUploadRoomPort> RoomMediaSends::resolveMediaUploadRoom(const QString& roomId)
{
    matrix::Client* client = service_.clientOrNull();
    if (!client)
        return std::nullopt;
    const auto room = service_.getRoomById(roomId);
    if (!room)
        return std::nullopt;
    MediaUploadRoomPort port;
    port.isEncrypted = room->isEncrypted();
    if (port.isEncrypted) {
        // Without a ready Olm account nothing could be encrypted: no port rather than a clear upload.
        const matrix::e2ee::CryptoMachine* machine = service_.matrix().cryptoService().cryptoMachine(client);
        if (!machine || !machine->isReady())
            return std::nullopt;
    }
    const QPointer<matrix::Client> guard(client);
    port.uploadBytes = [guard](QByteArray bytes, QString fileName, QString contentType) {
        return uploadThroughClient(guard, std::move(bytes), std::move(fileName), std::move(contentType));
    };
    port.sendEvent = [this, guard, roomId, alive = state_->alive](ordered_json content, QString transactionId) {
        return sendWithoutEcho(alive, guard, roomId, std::move(content), std::move(transactionId));
    };
    port.prepareRoomKeys = [this, roomId, alive = state_->alive]() { return prepareKeysFor(alive, roomId); };
    return port;
}

QCoro::Task<std::optional<QString>> RoomMediaSends::sendWithoutEcho(std::shared_ptr<bool> alive,
    QPointer<matrix::Client> client, QString roomId, ordered_json content, QString transactionId)
{
    if (!*alive || !client)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    QString eventId;
    {
        ForegroundSendScope foreground(service_);
        const QString type = u"m.room.message"_s;
        auto sending = client->sender().sendWithoutEcho(roomId, type, std::move(content), std::move(transactionId));
        eventId = co_await std::move(sending);
    }
    if (*alive)
        service_.timelines().emitTimeline(roomId, true);
    if (eventId.isEmpty())
        co_return std::nullopt;
    co_return eventId;
}

QCoro::Task<void> RoomMediaSends::prepareKeysFor(std::shared_ptr<bool> alive, QString roomId)
{
    if (!*alive)
        co_return;
    auto preparing = ensureRoomEncryptionKeys(service_.getRoomById(roomId));
    co_await std::move(preparing);
}

std::shared_ptr<MediaUploadTransport> RoomMediaSends::mediaUploadTransport()
{
    if (state_->transport)
        return state_->transport;
    state_->transport = std::make_shared<MediaUploadTransport>([this, alive = state_->alive](const QString& roomId) {
        if (!*alive)
            return std::optional<MediaUploadRoomPort>();
        return resolveMediaUploadRoom(roomId);
    });
    return state_->transport;
}

std::shared_ptr<MediaUploadQueue> RoomMediaSends::mediaUploadQueue()
{
    matrix::Client* client = service_.clientOrNull();
    if (!client)
        return nullptr;
    const QString userId = client->userId();
    if (userId.isEmpty())
        return nullptr;
    if (state_->queue && state_->queueOwner == userId)
        return state_->queue;
    if (state_->queue) {
        auto old = std::exchange(state_->queue, nullptr);
        runDetached(old->dispose());
        if (auto transport = std::exchange(state_->transport, nullptr))
            transport->dispose();
    }
    const auto transport = mediaUploadTransport();
    const std::weak_ptr<MediaUploadTransport> weakTransport = transport;
    MediaUploadQueue::UploadOperation upload = [weakTransport](MediaUploadJob job, QByteArray bytes,
                                                   MediaUploadTransport::Progress progress) {
        return uploadThrough(weakTransport, std::move(job), std::move(bytes), std::move(progress));
    };
    MediaUploadQueue::SendOperation send = [weakTransport](MediaUploadJob job, QString uri,
                                               MediaUploadTransport::StagedBytes stagedBytes) {
        return sendThrough(weakTransport, std::move(job), std::move(uri), std::move(stagedBytes));
    };
    state_->queue = std::make_shared<MediaUploadQueue>(uploadJournal(), std::move(upload), std::move(send), userId);
    state_->queueOwner = userId;
    if (!state_->restoredOwners.contains(userId)) {
        state_->restoredOwners.insert(userId);
        runDetached(state_->queue->restore());
    }
    return state_->queue;
}

MediaUploadJournal& RoomMediaSends::uploadJournal() const
{
    MediaUploadJournal* journal = service_.neighbours().uploadJournal;
    if (journal)
        return *journal;
    return MediaUploadJournal::instance();
}

QCoro::Task<QString> RoomMediaSends::uploadThrough(std::weak_ptr<MediaUploadTransport> weakTransport,
    MediaUploadJob job, QByteArray bytes, MediaUploadTransport::Progress progress)
{
    const auto transport = weakTransport.lock();
    if (!transport)
        throw std::runtime_error("the upload transport was disposed");
    auto uploading = transport->upload(std::move(job), std::move(bytes), std::move(progress));
    co_return co_await std::move(uploading);
}

QCoro::Task<QString> RoomMediaSends::sendThrough(std::weak_ptr<MediaUploadTransport> weakTransport,
    MediaUploadJob job, QString uri, MediaUploadTransport::StagedBytes stagedBytes)
{
    const auto transport = weakTransport.lock();
    if (!transport)
        throw std::runtime_error("the upload transport was disposed");
    auto sending = transport->send(std::move(job), std::move(uri), std::move(stagedBytes));
    co_return co_await std::move(sending);
}

QCoro::Task<void> RoomMediaSends::disposeMediaUploadQueue()
{
    auto old = std::exchange(state_->queue, nullptr);
    if (const auto owner = std::exchange(state_->queueOwner, std::nullopt))
        state_->restoredOwners.remove(*owner);
    if (auto transport = std::exchange(state_->transport, nullptr))
        transport->dispose();
    if (old) {
        auto disposing = old->dispose();
        co_await std::move(disposing);
    }
}

void RoomMediaSends::resetForNewAccount()
{
    runDetached(disposeMediaUploadQueue());
    state_->restoredOwners.clear();
    // The previous account's attachment bytes and the downloads still running for it go with it.
    LocalMediaCacheService::instance().resetMemoryCache();
}

// -- attachment bytes --

QCoro::Task<std::optional<QByteArray>> RoomMediaSends::downloadAttachmentBytes(QString roomId, QString eventId)
{
    auto downloading = downloadAttachment(std::move(roomId), std::move(eventId));
    co_return (co_await std::move(downloading)).bytes;
}

QCoro::Task<AttachmentDownload> RoomMediaSends::downloadAttachment(QString roomId, QString eventId)
{
    matrix::Client& current = service_.client();
    const QPointer<matrix::Client> client(&current);
    const QString userId = current.userId();
    const auto alive = state_->alive;
    auto& cache = LocalMediaCacheService::instance();
    {
        auto reading = cache.getMediaBytes(eventId, userId);
        std::optional<QByteArray> cached = co_await std::move(reading);
        if (cached && !cached->isEmpty())
            co_return AttachmentDownload{std::move(cached), false};
    }
    // The disk read let the event loop turn: the service or the account may have gone meanwhile.
    if (!*alive || !client || client->userId() != userId)
        co_return AttachmentDownload{};
    const auto room = service_.getRoomById(roomId);
    if (!room)
        co_return AttachmentDownload{};
    AttachmentDownload download;
    try {
        std::optional<matrix::Event> event = findEvent(*room, eventId);
        if (!event) {
            try {
                auto fetching = current.getEventById(roomId, eventId);
                event = co_await std::move(fetching);
            } catch (const std::exception&) {
                event.reset();  // a failed fetch is no event
            }
        }
        if (!event)
            co_return download;
        const nlohmann::json& content = event->content();
        download.encrypted = content.contains("file") && content["file"].is_object();
        auto downloading = downloadContentMedia(client, content);
        QByteArray bytes = co_await std::move(downloading);
        if (!bytes.isEmpty() && client && client->userId() == userId) {
            auto saving = cache.saveMediaBytes(eventId, bytes, userId);
            co_await std::move(saving);
        }
        download.bytes = std::move(bytes);
        co_return download;
    } catch (const std::exception& error) {
        logWarning(u"downloadAttachmentBytes failed for "_s + eventId + u": "_s + errorText(error));
    }
    co_return download;
}

std::optional<matrix::Event> RoomMediaSends::findEvent(const matrix::Room& room, const QString& eventId) const
{
    if (eventId.isEmpty())
        return std::nullopt;
    if (const matrix::Timeline* timeline = service_.timelines().openTimeline(room.id())) {
        for (const matrix::Event& event : timeline->events()) {
            if (event.id() == eventId)
                return event;
        }
    }
    if (auto last = room.lastEvent(); last && last->id() == eventId)
        return last;
    return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> RoomMediaSends::getMediaBytes(QString roomId, TimelineMessage message)
{
    const QString key = message.eventId;
    const QString userId = service_.viewerId();
    auto loading = LocalMediaCacheService::instance().loadWithDeduplication(key,
        [this, roomId, message, alive = state_->alive]() { return loadMediaBytes(alive, roomId, message); }, userId);
    co_return co_await std::move(loading);
}

QCoro::Task<std::optional<QByteArray>> RoomMediaSends::getThumbnailBytes(QString roomId, TimelineMessage message,
    QSize size)
{
    if (message.eventId.isEmpty())
        co_return std::nullopt;
    const QString key = MediaThumbnailRules::cacheKeyOf(message.eventId);
    const QString userId = service_.viewerId();
    auto& cache = LocalMediaCacheService::instance();
    std::optional<QByteArray> cached;
    {
        auto reading = cache.getMediaBytes(key, userId);
        cached = co_await std::move(reading);
    }
    if (cached && !MediaThumbnailRules::isAcceptable(*cached))
        cached.reset();
    // One kept for a smaller view (a quote) is not enough for a larger one (a gallery cell): a larger one is
    // looked for, and the kept one serves when there is none.
    if (cached && MediaThumbnailRules::covers(*cached, size))
        co_return cached;
    std::optional<QByteArray> bytes;
    try {
        auto loading = loadThumbnailBytes(state_->alive, roomId, message, size);
        bytes = co_await std::move(loading);
    } catch (const std::exception& error) {
        logWarning(u"⚠️ Thumbnail not loaded for "_s + message.eventId + u": "_s + errorText(error));
        bytes.reset();
    }
    if (bytes && !MediaThumbnailRules::isAcceptable(*bytes))
        bytes.reset();
    if (!bytes)
        co_return cached;
    if (!cached || MediaThumbnailRules::longerSide(*bytes) > MediaThumbnailRules::longerSide(*cached)) {
        auto saving = cache.saveMediaBytes(key, *bytes, userId);
        co_await std::move(saving);
    }
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> RoomMediaSends::thumbnailBytesOf(QPointer<MatrixRoomServiceImpl> rooms,
    QString roomId, TimelineMessage message, QSize size)
{
    if (!rooms)
        co_return std::nullopt;
    auto loading = rooms->media().getThumbnailBytes(std::move(roomId), std::move(message), size);
    std::optional<QByteArray> bytes = co_await std::move(loading);
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> RoomMediaSends::loadThumbnailBytes(std::shared_ptr<bool> alive,
    QString roomId, TimelineMessage message, QSize size)
{
    if (!*alive)
        co_return std::nullopt;
    matrix::Client& current = service_.client();
    const QPointer<matrix::Client> client(&current);
    const auto room = service_.getRoomById(roomId);
    std::optional<matrix::Event> event;
    if (room)
        event = findEvent(*room, message.eventId);
    if (!event && room) {
        try {
            auto fetching = current.getEventById(roomId, message.eventId);
            event = co_await std::move(fetching);
        } catch (const std::exception&) {
            event.reset();  // a failed fetch is no event
        }
    }
    if (!*alive || !client)
        co_return std::nullopt;
    bool encrypted = message.isEncrypted;
    std::optional<MediaThumbnailReference> reference;
    if (event) {
        const nlohmann::json& content = event->content();
        encrypted = encrypted || (content.contains("file") && content["file"].is_object());
        reference = MediaThumbnailRules::referenceOf(content);
    }
    if (reference) {
        // A thumbnail that fails to download, decrypt, verify or pass the limits leaves the next source.
        try {
            const std::optional<matrix::MxcUri> mxc = matrix::MxcUri::parse(reference->url);
            auto downloading = matrix::downloadMedia(client->api(), *mxc);
            matrix::MediaContent media = co_await std::move(downloading);
            QByteArray bytes = std::move(media.data);
            if (reference->file && bytes.size() <= MediaThumbnailRules::kMaxBytes) {
                auto opening = platform::async::runInBackground(
                    [](QByteArray ciphertext, matrix::e2ee::AttachmentKey key) {
                        QByteArray plain = matrix::e2ee::decryptAttachment(ciphertext, key);
                        key.key.fill('\0');
                        return plain;
                    },
                    std::move(bytes), reference->file->key);
                reference->file->key.key.fill('\0');
                bytes = co_await std::move(opening);
            }
            if (MediaThumbnailRules::isAcceptable(bytes))
                co_return bytes;
            logWarning(u"ℹ️ Thumbnail of "_s + message.eventId + u" ignored: not a picture within the limits"_s);
        } catch (const std::exception& error) {
            logWarning(u"ℹ️ Thumbnail of "_s + message.eventId + u" not used: "_s + errorText(error));
        }
        if (reference->file)
            reference->file->key.key.fill('\0');
        if (!*alive || !client)
            co_return std::nullopt;
    }
    // The homeserver makes thumbnails only of what it can read: never of an encrypted room's media.
    if (encrypted || !message.mediaUrl || message.mediaUrl->isEmpty() || !size.isValid() || size.isEmpty())
        co_return std::nullopt;
    std::optional<matrix::MxcUri> mxc = matrix::MxcUri::parse(*message.mediaUrl);
    if (!mxc)
        mxc = matrix::mxcFromMediaUrl(client->api(), QUrl(*message.mediaUrl));
    if (!mxc)
        co_return std::nullopt;
    try {
        auto downloading = matrix::downloadThumbnail(client->api(), *mxc, size.width(), size.height(),
            matrix::ThumbnailMethod::Scale);
        matrix::MediaContent media = co_await std::move(downloading);
        if (MediaThumbnailRules::isAcceptable(media.data))
            co_return media.data;
    } catch (const std::exception& error) {
        logWarning(u"ℹ️ Homeserver thumbnail of "_s + message.eventId + u" not used: "_s + errorText(error));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> RoomMediaSends::loadMediaBytes(std::shared_ptr<bool> alive, QString roomId,
    TimelineMessage message)
{
    if (!*alive)
        co_return std::nullopt;
    try {
        auto downloading = downloadAttachmentBytes(roomId, message.eventId);
        std::optional<QByteArray> bytes = co_await std::move(downloading);
        if (bytes && !bytes->isEmpty())
            co_return bytes;
    } catch (const std::exception& error) {
        logWarning(u"⚠️ downloadAttachmentBytes failed: "_s + errorText(error));
    }
    if (!*alive)
        co_return std::nullopt;
    // An encrypted message's address holds ciphertext, useless without the key the event carries.
    if (message.isEncrypted || !message.mediaUrl || message.mediaUrl->isEmpty())
        co_return std::nullopt;
    matrix::Client& current = service_.client();
    // Only the homeserver's own content, named by a valid mxc URI (or its own address of one), is fetched,
    // through the authenticated media download; any other address gives no bytes and no request.
    std::optional<matrix::MxcUri> mxc = matrix::MxcUri::parse(*message.mediaUrl);
    if (!mxc)
        mxc = matrix::mxcFromMediaUrl(current.api(), QUrl(*message.mediaUrl));
    if (!mxc)
        co_return std::nullopt;
    try {
        auto downloading = matrix::downloadMedia(current.api(), *mxc);
        matrix::MediaContent media = co_await std::move(downloading);
        if (!media.data.isEmpty())
            co_return media.data;
    } catch (const std::exception& error) {
        logWarning(u"⚠️ HTTP media fetch failed: "_s + errorText(error));
    }
    co_return std::nullopt;
}

} // namespace zv
