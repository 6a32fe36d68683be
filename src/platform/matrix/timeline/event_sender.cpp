#include "platform/matrix/timeline/event_sender.h"

#include "platform/async/background.h"
#include "platform/async/fault_point.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/e2ee/attachment_crypto.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/sync/sync_processor.h"

#include <QDateTime>
#include <QDebug>

using namespace Qt::StringLiterals;
using nlohmann::json;
using nlohmann::ordered_json;
using zv::platform::json::toStdString;

namespace matrix {

namespace {

OutboundStatus toOutbound(Event::Status status)
{
    switch (status) {
    case Event::Status::Sent:
    case Event::Status::Synced:
        return OutboundStatus::Sent;
    case Event::Status::Error:
        return OutboundStatus::Error;
    default:
        return OutboundStatus::Sending;
    }
}

content::ReplyTarget replyTarget(const QString& roomId, const Event& target)
{
    content::ReplyTarget reply;
    reply.roomId = roomId;
    reply.eventId = target.id();
    reply.sender = target.sender();
    reply.body = zv::platform::json::readString(target.content(), "body");
    if (zv::platform::json::readString(target.content(), "format") == u"org.matrix.custom.html"_s)
        reply.formattedBody = zv::platform::json::readString(target.content(), "formatted_body");
    return reply;
}

bool isServerEventId(const QString& id)
{
    return id.startsWith(u'$') && id.size() > 1;
}

// Removes a send of an earlier run from the queue when the store holds its event as synced: that run ended after
// a sync stored the event, before the queue heard of it, and no sync will bring the event again.
bool settleSyncedSend(MatrixStore& store, const OutboundEvent& queued)
{
    const auto byTransaction = store.events().eventByTransactionId(queued.roomId, queued.transactionId);
    bool synced = byTransaction && byTransaction->status == EventStatus::Synced
        && byTransaction->eventId != queued.transactionId;
    if (!synced && isServerEventId(queued.eventId)) {
        const auto byId = store.events().event(queued.roomId, queued.eventId);
        synced = byId && byId->status == EventStatus::Synced;
    }
    if (!synced)
        return false;
    auto batch = store.beginSyncBatch();
    store.outbound().remove(queued.transactionId);
    store.events().removeEvent(queued.roomId, queued.transactionId);
    batch.commit();
    return true;
}

} // namespace

QCoro::Task<std::optional<SendEncryptionHook::Encrypted>> SendEncryptionHook::encrypt(QString roomId, QString type,
    ordered_json content)
{
    Q_UNUSED(roomId);
    Q_UNUSED(type);
    Q_UNUSED(content);
    co_return std::nullopt;
}

EventSender::EventSender(MatrixStore& store, std::shared_ptr<Api> api, RoomList& rooms, SyncProcessor& processor,
    QString ownUserId, QObject* parent)
    : QObject(parent)
    , store_(store)
    , api_(std::move(api))
    , rooms_(rooms)
    , ownUserId_(std::move(ownUserId))
    , life_(std::make_shared<Life>())
{
    // What a previous run left queued is known again, so that sync can settle it.
    for (const OutboundEvent& queued : store_.outbound().all()) {
        if (settleSyncedSend(store_, queued))
            continue;
        Pending pending;
        pending.roomId = queued.roomId;
        pending.eventId = queued.eventId;
        // An echo of an encrypted room is stored sealed: it is read back clear, in memory.
        const auto stored = store_.events().event(queued.roomId, queued.transactionId);
        if (stored)
            pending.echo = rooms_.context()->readable(*stored);
        if (!stored || isUndecrypted(pending.echo))
            pending.echo = makeEcho(queued.roomId, queued.type, ordered_json(queued.content), queued.transactionId);
        pending.status = queued.status == OutboundStatus::Sent ? Event::Status::Sent
            : queued.status == OutboundStatus::Error           ? Event::Status::Error
                                                               : Event::Status::Sending;
        pending_.insert(queued.transactionId, std::move(pending));
    }
    connect(&processor, &SyncProcessor::timelineEvent, this, &EventSender::onSyncedEvent);
}

EventSender::~EventSender()
{
    life_->alive = false;
}

Event EventSender::makeEcho(const QString& roomId, const QString& type, const ordered_json& content,
    const QString& transactionId) const
{
    json echo = json::object();
    echo["type"] = toStdString(type);
    echo["content"] = json::parse(content.dump(-1, ' ', false, json::error_handler_t::replace));
    echo["sender"] = toStdString(ownUserId_);
    echo["origin_server_ts"] = QDateTime::currentMSecsSinceEpoch();
    echo["event_id"] = toStdString(transactionId);
    echo["room_id"] = toStdString(roomId);
    echo["unsigned"]["transaction_id"] = toStdString(transactionId);
    return Event(std::move(echo), Event::Status::Sending, roomId);
}

bool EventSender::isEncryptedRoom(const QString& roomId) const
{
    const auto room = rooms_.room(roomId);
    return room && room->isEncrypted();
}

json EventSender::storedEcho(const QString& roomId, const Event& echo) const
{
    if (isEncryptedRoom(roomId))
        return store_.sealLocalEvent(echo.json());
    return echo.json();
}

void EventSender::requireSendable(const QString& roomId) const
{
    if (roomId.isEmpty())
        throw std::invalid_argument("no room to send to");
    const auto room = rooms_.room(roomId);
    if (room && room->isEncrypted() && !encryption_)
        throw EncryptionUnavailableError("the room is encrypted and this client cannot encrypt");
}

QCoro::Task<QString> EventSender::sendEvent(QString roomId, QString type, ordered_json content,
    std::optional<QString> transactionId, std::optional<Event> inReplyTo)
{
    requireSendable(roomId);
    if (!content.is_object())
        throw std::invalid_argument("event content must be an object");
    if (inReplyTo)
        content = content::withReply(std::move(content), replyTarget(roomId, *inReplyTo));
    // No conditional expressions with temporaries in coroutines: GCC 12 miscompiles them.
    QString txnId;
    if (transactionId && !transactionId->isEmpty())
        txnId = *transactionId;
    else
        txnId = newTransactionId();
    if (pending_.contains(txnId))
        throw std::logic_error("the transaction id is in use; resend() sends a queued event again");

    Pending pending;
    pending.roomId = roomId;
    pending.echo = makeEcho(roomId, type, content, txnId);
    enqueue(roomId, txnId, type, pending.echo);
    const Event echo = pending.echo;
    pending_.insert(txnId, std::move(pending));
    const auto life = life_;
    emit localEcho(roomId, echo);
    if (!life->alive)
        throw std::runtime_error("the sender was closed");
    auto sending = transmit(roomId, txnId, type, std::move(content));
    co_return co_await std::move(sending);
}

void EventSender::enqueue(const QString& roomId, const QString& transactionId, const QString& type, const Event& echo)
{
    OutboundEvent queued;
    queued.transactionId = transactionId;
    queued.roomId = roomId;
    queued.type = type;
    queued.content = echo.content();
    queued.status = OutboundStatus::Sending;
    // Nothing of an encrypted room reaches the store in the clear: the queued send and the echo are sealed.
    queued.sealed = isEncryptedRoom(roomId);
    auto batch = store_.beginSyncBatch();
    if (!store_.outbound().enqueue(queued)
        || !store_.events().appendEvent(roomId, storedEcho(roomId, echo), EventStatus::Sending))
        throw std::invalid_argument("the event cannot be queued");
    batch.commit();
}

QString FileMessage::msgtype() const
{
    switch (kind) {
    case Kind::Image:
        return u"m.image"_s;
    case Kind::Video:
        return u"m.video"_s;
    case Kind::Audio:
        return u"m.audio"_s;
    case Kind::File:
        break;
    }
    if (mimeType.startsWith(u"image/"_s))
        return u"m.image"_s;
    if (mimeType.startsWith(u"video/"_s))
        return u"m.video"_s;
    if (mimeType.startsWith(u"audio/"_s))
        return u"m.audio"_s;
    return u"m.file"_s;
}

QCoro::Task<QString> EventSender::sendFileMessage(QString roomId, FileMessage file, ordered_json extra)
{
    requireSendable(roomId);
    if (!extra.is_null() && !extra.is_object())
        throw std::invalid_argument("the extra content must be an object");
    const QString type = u"m.room.message"_s;
    const QString txnId = newTransactionId();
    const bool encrypted = isEncryptedRoom(roomId);

    content::MediaMessage message;
    message.msgtype = file.msgtype();
    message.fileName = file.fileName;
    message.info.mimetype = file.mimeType;
    message.info.size = file.data.size();
    if (file.kind == FileMessage::Kind::Image || file.kind == FileMessage::Kind::Video) {
        message.info.width = file.width;
        message.info.height = file.height;
    }
    if (file.kind == FileMessage::Kind::Audio)
        message.info.durationMs = file.durationMs;

    // The echo shows the message while the file uploads: the same content, without an address yet.
    ordered_json echoContent = content::media(message, extra);
    echoContent.erase("url");
    {
        Pending pending;
        pending.roomId = roomId;
        pending.echo = makeEcho(roomId, type, echoContent, txnId);
        pending.inFlight = true;
        pending_.insert(txnId, std::move(pending));
    }
    const Event firstEcho = pending_.value(txnId).echo;
    const auto life = life_;
    emit localEcho(roomId, firstEcho);
    if (!life->alive)
        throw std::runtime_error("the sender was closed");

    std::optional<FileMessage::Thumbnail> thumbnail;
    if (file.makeThumbnail
        && (file.kind == FileMessage::Kind::Image || file.kind == FileMessage::Kind::Video
            || message.msgtype == u"m.image"_s || message.msgtype == u"m.video"_s)) {
        try {
            auto making = file.makeThumbnail();
            thumbnail = co_await std::move(making);
        } catch (const std::exception& error) {
            qDebug("thumbnail not made, the file goes without it: %s", error.what());
            thumbnail.reset();
        }
        if (!life->alive)
            throw std::runtime_error("the sender was closed");
    }

    const auto api = api_;
    std::exception_ptr failure;
    try {
        if (encrypted) {
            // A 25 MB file takes a while to encrypt and hash: not on this thread.
            auto sealing = zv::platform::async::runInBackground(
                [](QByteArray plain) { return e2ee::encryptAttachment(plain); }, file.data);
            e2ee::EncryptedAttachment sealed = co_await std::move(sealing);
            const QByteArray octets = QByteArrayLiteral("application/octet-stream");
            auto uploading = uploadMedia(*api, sealed.ciphertext, octets, file.fileName);
            sealed.ciphertext.clear();
            const MxcUri uploaded = co_await std::move(uploading);
            message.source.encryptedFile = ordered_json(e2ee::encryptedFileJson(sealed.key, uploaded.toString()));
            // The key lives on in the event content only.
            sealed.key.key.fill('\0');
        } else {
            auto uploading = uploadMedia(*api, file.data, file.mimeType.toUtf8(), file.fileName);
            const MxcUri uploaded = co_await std::move(uploading);
            message.source.url = uploaded.toString();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && thumbnail && !thumbnail->data.isEmpty()) {
        auto uploading = uploadThumbnail(api, *thumbnail, encrypted);
        if (std::optional<content::MediaSource> uploaded = co_await std::move(uploading)) {
            message.thumbnail = std::move(*uploaded);
            content::MediaInfo thumbnailInfo;
            thumbnailInfo.mimetype = thumbnail->mimeType;
            thumbnailInfo.size = thumbnail->data.size();
            thumbnailInfo.width = thumbnail->width;
            thumbnailInfo.height = thumbnail->height;
            message.thumbnailInfo = std::move(thumbnailInfo);
        }
    }
    if (!life->alive) {
        if (failure)
            std::rethrow_exception(failure);
        throw std::runtime_error("the sender was closed");
    }
    auto it = pending_.find(txnId);
    if (failure) {
        // Nothing was queued: without the file there is nothing to send again.
        if (it != pending_.end()) {
            pending_.erase(it);
            emit echoRemoved(roomId, txnId);
        }
        std::rethrow_exception(failure);
    }
    if (it == pending_.end())
        throw std::runtime_error("the send was dropped");

    ordered_json content = content::media(message, extra);
    Event echo = makeEcho(roomId, type, content, txnId);
    enqueue(roomId, txnId, type, echo);
    it->echo = std::move(echo);
    auto sending = transmit(roomId, txnId, type, std::move(content));
    co_return co_await std::move(sending);
}

QCoro::Task<std::optional<content::MediaSource>> EventSender::uploadThumbnail(std::shared_ptr<Api> api,
    FileMessage::Thumbnail thumbnail, bool encrypted)
{
    content::MediaSource source;
    try {
        if (encrypted) {
            auto sealing = zv::platform::async::runInBackground(
                [](QByteArray plain) { return e2ee::encryptAttachment(plain); }, thumbnail.data);
            e2ee::EncryptedAttachment sealed = co_await std::move(sealing);
            auto uploading = uploadMedia(*api, sealed.ciphertext, QByteArrayLiteral("application/octet-stream"));
            sealed.ciphertext.clear();
            const MxcUri uploaded = co_await std::move(uploading);
            ordered_json file(e2ee::encryptedFileJson(sealed.key, uploaded.toString()));
            file["mimetype"] = thumbnail.mimeType.toStdString();
            source.encryptedFile = std::move(file);
            sealed.key.key.fill('\0');
        } else {
            auto uploading = uploadMedia(*api, thumbnail.data, thumbnail.mimeType.toUtf8());
            const MxcUri uploaded = co_await std::move(uploading);
            source.url = uploaded.toString();
        }
    } catch (const std::exception& error) {
        qDebug("thumbnail not uploaded, the file goes without it: %s", error.what());
        co_return std::nullopt;
    }
    co_return source;
}

QCoro::Task<QString> EventSender::sendLocation(QString roomId, QString body, QString geoUri)
{
    const QString type = u"m.room.message"_s;
    auto sending = sendEvent(roomId, type, content::location(body, geoUri));
    co_return co_await std::move(sending);
}

QCoro::Task<QString> EventSender::resend(QString roomId, QString transactionId)
{
    auto found = pending_.find(transactionId);
    const auto queued = store_.outbound().get(transactionId);
    if (found == pending_.end() || !queued || found->roomId != roomId)
        throw std::invalid_argument("no queued event with this transaction id in this room");
    if (found->inFlight)
        throw std::logic_error("the event is being sent");
    if (found->status == Event::Status::Sent && !found->eventId.isEmpty())
        co_return QString(found->eventId);  // a copy: QCoro moves from an lvalue given to co_return
    requireSendable(roomId);
    setEchoStatus(*found, Event::Status::Sending);
    ordered_json content(queued->content);
    auto sending = transmit(roomId, transactionId, queued->type, std::move(content));
    co_return co_await std::move(sending);
}

void EventSender::resumePending()
{
    QList<std::pair<QString, QString>> interrupted;
    for (auto it = pending_.cbegin(); it != pending_.cend(); ++it) {
        if (it->status == Event::Status::Sending && !it->inFlight)
            interrupted.append({it->roomId, it.key()});
    }
    for (const auto& [roomId, txnId] : interrupted) {
        auto run = [](EventSender* self, QString roomId, QString txnId) -> QCoro::Task<void> {
            try {
                auto sending = self->resend(roomId, txnId);
                co_await std::move(sending);
            } catch (...) {
                // The echo is in status error now; the user may resend it.
            }
        };
        run(this, roomId, txnId);
    }
}

QCoro::Task<QString> EventSender::transmit(QString roomId, QString transactionId, QString type, ordered_json content)
{
    const auto life = life_;
    const auto api = api_;
    const auto encryption = encryption_;
    pending_[transactionId].inFlight = true;
    QString eventId;
    std::exception_ptr failure;
    try {
        QString sendType = type;
        ordered_json sendContent = std::move(content);
        const auto room = rooms_.room(roomId);
        if (room && room->isEncrypted()) {
            if (!encryption)
                throw EncryptionUnavailableError("the room is encrypted and this client cannot encrypt");
            auto encrypting = encryption->encrypt(roomId, type, std::move(sendContent));
            auto encrypted = co_await std::move(encrypting);
            if (!encrypted)
                throw EncryptionUnavailableError("the event could not be encrypted");
            if (!life->alive)
                throw std::runtime_error("the sender was closed");
            sendType = encrypted->type;
            sendContent = std::move(encrypted->content);
        }
        auto request = matrix::sendEvent(*api, roomId, sendType, transactionId, std::move(sendContent));
        eventId = co_await std::move(request);
        zv::platform::async::faultPoint("send.answer");
    } catch (...) {
        failure = std::current_exception();
    }
    if (!life->alive) {
        if (failure)
            std::rethrow_exception(failure);
        co_return eventId;
    }
    if (auto it = pending_.find(transactionId); it != pending_.end())
        it->inFlight = false;
    if (failure) {
        markFailed(transactionId);
        std::rethrow_exception(failure);
    }
    markSent(transactionId, eventId);
    co_return eventId;
}

void EventSender::setEchoStatus(Pending& pending, Event::Status status, const QString& eventId)
{
    const QString txnId = pending.echo.transactionId();
    pending.status = status;
    if (!eventId.isEmpty())
        pending.eventId = eventId;
    // The store keeps the echo under its transaction id, so that the event sync brings (carrying the
    // transaction id) takes its place; announced, it carries the server's id once it has one.
    store_.outbound().setStatus(txnId, toOutbound(status), pending.eventId);
    store_.events().replaceEvent(pending.roomId, txnId, storedEcho(pending.roomId, pending.echo),
                                 Event::toStoreStatus(status));
    Event announced = pending.echo;
    if (!pending.eventId.isEmpty() && status == Event::Status::Sent) {
        json withId = pending.echo.json();
        withId["event_id"] = toStdString(pending.eventId);
        announced = pending.echo.withJson(std::move(withId));
    }
    announced.setStatus(status);
    pending.echo.setStatus(status);
    emit echoUpdated(pending.roomId, txnId, announced);
}

void EventSender::markSent(const QString& transactionId, const QString& eventId)
{
    auto it = pending_.find(transactionId);
    if (it == pending_.end())
        return;  // sync delivered it first
    setEchoStatus(*it, Event::Status::Sent, eventId);
}

void EventSender::markFailed(const QString& transactionId)
{
    auto it = pending_.find(transactionId);
    if (it == pending_.end())
        return;
    setEchoStatus(*it, Event::Status::Error);
}

void EventSender::dropEcho(const QString& transactionId)
{
    const auto it = pending_.find(transactionId);
    if (it == pending_.end())
        return;
    store_.outbound().remove(transactionId);
    store_.events().removeEvent(it->roomId, transactionId);
    pending_.erase(it);
}

void EventSender::onSyncedEvent(const QString& roomId, const Event& event)
{
    if (pending_.isEmpty() || event.sender() != ownUserId_)
        return;
    QString txnId = event.transactionId();
    auto it = txnId.isEmpty() ? pending_.end() : pending_.find(txnId);
    if (it == pending_.end()) {
        // Without its transaction id (another sync filter, a gap) the event is still known by its server id.
        for (auto candidate = pending_.begin(); candidate != pending_.end(); ++candidate) {
            if (!candidate->eventId.isEmpty() && candidate->eventId == event.id()) {
                it = candidate;
                txnId = candidate.key();
                break;
            }
        }
    }
    if (it == pending_.end() || it->roomId != roomId)
        return;
    store_.outbound().remove(txnId);
    // When sync's copy did not replace the echo itself (no transaction id on it), the echo goes now.
    // (The store refuses a clear event in the place of a sealed echo; sync stored the event anyway.)
    if (store_.events().event(roomId, txnId)
        && !store_.events().replaceEvent(roomId, txnId, event.original(), EventStatus::Synced))
        store_.events().removeEvent(roomId, txnId);
    pending_.erase(it);
    Event synced = event;
    synced.setStatus(Event::Status::Synced);
    emit echoUpdated(roomId, txnId, synced);
}

std::optional<Event::Status> EventSender::status(const QString& transactionId) const
{
    const auto it = pending_.constFind(transactionId);
    if (it == pending_.constEnd())
        return std::nullopt;
    return it->status;
}

QCoro::Task<QString> EventSender::sendWithoutEcho(QString roomId, QString type, ordered_json content,
    std::optional<QString> transactionId)
{
    requireSendable(roomId);
    // Taken before the encryption wait: the sender may go with its client meanwhile, the request still leaves.
    const auto api = api_;
    const auto room = rooms_.room(roomId);
    if (room && room->isEncrypted()) {
        const auto encryption = encryption_;  // requireSendable saw it set
        auto encrypting = encryption->encrypt(roomId, type, std::move(content));
        auto encrypted = co_await std::move(encrypting);
        if (!encrypted)
            throw EncryptionUnavailableError("the event could not be encrypted");
        type = encrypted->type;
        content = std::move(encrypted->content);
    }
    QString txnId;
    if (transactionId && !transactionId->isEmpty())
        txnId = *transactionId;
    else
        txnId = newTransactionId();
    auto request = matrix::sendEvent(*api, roomId, type, txnId, std::move(content));
    co_return co_await std::move(request);
}

QCoro::Task<QString> EventSender::sendReply(QString roomId, ordered_json content, Event target)
{
    if (!isServerEventId(target.id()))
        throw std::invalid_argument("a reply needs an event the server has accepted");
    const QString type = u"m.room.message"_s;
    std::optional<Event> inReplyTo(std::move(target));
    auto sending = sendEvent(roomId, type, std::move(content), std::nullopt, std::move(inReplyTo));
    co_return co_await std::move(sending);
}

QCoro::Task<QString> EventSender::sendEdit(QString roomId, Event original, ordered_json newContent)
{
    if (!isServerEventId(original.id()))
        throw std::invalid_argument("only an event the server has accepted can be edited");
    if (original.sender() != ownUserId_)
        throw std::invalid_argument("only the user's own events can be edited");
    QString type = original.type();
    if (type.isEmpty())
        type = u"m.room.message"_s;
    // An edit always replaces the original message: editing an edit targets what that edit replaced.
    QString target = original.id();
    const QString relationType = original.relationType();
    const QString replaced = original.relationTarget();
    if (relationType == u"m.replace"_s && isServerEventId(replaced))
        target = replaced;
    ordered_json content = content::edit(target, newContent);
    auto sending = sendEvent(roomId, type, std::move(content));
    co_return co_await std::move(sending);
}

QCoro::Task<QString> EventSender::sendReaction(QString roomId, QString targetEventId, QString key, ordered_json extra)
{
    if (!isServerEventId(targetEventId) || key.isEmpty())
        throw std::invalid_argument("a reaction needs a server event and a key");
    const QString txnId = newTransactionId();
    const auto life = life_;
    try {
        const QString type = u"m.reaction"_s;
        ordered_json content = content::reaction(targetEventId, key, extra);
        auto sending = sendEvent(roomId, type, std::move(content), txnId);
        co_return co_await std::move(sending);
    } catch (const MatrixException& error) {
        if (!error.is("M_DUPLICATE_ANNOTATION"))
            throw;
    }
    // The same reaction is there already: nothing to show twice.
    if (life->alive) {
        dropEcho(txnId);
        emit echoRemoved(roomId, txnId);
    }
    co_return QString();
}

QString EventSender::ownReactionId(const QString& roomId, const QString& targetEventId, const QString& key) const
{
    const auto related = store_.events().relatedEvents(roomId, targetEventId, u"m.annotation"_s);
    // Oldest first: the newest of several (a duplicate another device sent) is the one to take back.
    for (auto it = related.rbegin(); it != related.rend(); ++it) {
        const Event reaction = rooms_.context()->readable(*it);
        if (reaction.type() == u"m.reaction" && reaction.sender() == ownUserId_ && !reaction.isRedacted()
            && reaction.annotationKey() == key)
            return reaction.id();
    }
    return {};
}

QCoro::Task<EventSender::ReactionToggle> EventSender::toggleReaction(QString roomId, QString targetEventId,
    QString key, ordered_json extra)
{
    ReactionToggle result;
    const QString existing = ownReactionId(roomId, targetEventId, key);
    if (existing.isEmpty()) {
        auto sending = sendReaction(roomId, targetEventId, key, std::move(extra));
        result.eventId = co_await std::move(sending);
        result.added = true;
        co_return result;
    }
    QString reactionId = existing;
    if (!isServerEventId(existing)) {
        const auto pending = pending_.constFind(existing);
        if (pending != pending_.constEnd() && pending->status == Event::Status::Error && !pending->inFlight) {
            // A failed send: dropped here. Had it reached the server after all, sync brings it back.
            dropEcho(existing);
            emit echoRemoved(roomId, existing);
            co_return result;
        }
        if (pending == pending_.constEnd() || pending->eventId.isEmpty())
            throw std::logic_error("the reaction is still being sent");
        reactionId = pending->eventId;
    }
    auto redacting = redact(roomId, reactionId);
    result.eventId = co_await std::move(redacting);
    co_return result;
}

QCoro::Task<QString> EventSender::sendThreadReply(QString roomId, QString rootEventId, ordered_json content,
    std::optional<QString> replyTo)
{
    if (!isServerEventId(rootEventId))
        throw std::invalid_argument("a thread needs a root event the server has accepted");
    content["m.relates_to"] = content::threadRelation(rootEventId, replyTo);
    const QString type = u"m.room.message"_s;
    auto sending = sendEvent(roomId, type, std::move(content));
    co_return co_await std::move(sending);
}

QCoro::Task<QString> EventSender::redact(QString roomId, QString eventId, std::optional<QString> reason)
{
    if (!isServerEventId(eventId)) {
        // A local echo the server has answered is redacted under the id the server gave it.
        const auto pending = pending_.constFind(eventId);
        if (pending == pending_.constEnd() || !isServerEventId(pending->eventId))
            throw std::invalid_argument("only an event the server has accepted can be redacted");
        eventId = pending->eventId;
    }
    const auto api = api_;
    const QString txnId = newTransactionId();
    auto request = redactEvent(*api, roomId, eventId, txnId, std::move(reason));
    co_return co_await std::move(request);
}

QCoro::Task<void> EventSender::setTyping(QString roomId, bool typing, std::chrono::milliseconds timeout)
{
    const auto api = api_;
    auto request = matrix::setTyping(*api, roomId, ownUserId_, typing, timeout);
    co_await std::move(request);
}

QCoro::Task<void> EventSender::sendReceipt(QString roomId, QString eventId, ReceiptType type,
    std::optional<QString> threadId)
{
    const auto api = api_;
    auto request = matrix::sendReceipt(*api, roomId, type, eventId, std::move(threadId));
    co_await std::move(request);
}

QCoro::Task<void> EventSender::setReadMarkers(QString roomId, ReadMarkers markers)
{
    const auto api = api_;
    auto request = matrix::setReadMarkers(*api, roomId, std::move(markers));
    co_await std::move(request);
}

} // namespace matrix
