#pragma once

#include "platform/matrix/api/event_content.h"
#include "platform/matrix/api/receipt_api.h"
#include "platform/matrix/api/transaction_id.h"
#include "platform/matrix/model/event.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace matrix {

class Api;
class MatrixStore;
class RoomList;
class SyncProcessor;

// Encrypts what is sent into encrypted rooms. The base has no encryption and refuses (nullopt), so that
// nothing goes out in the clear where the room expects ciphertext.
class SendEncryptionHook
{
public:
    struct Encrypted {
        QString type;  // "m.room.encrypted"
        nlohmann::ordered_json content;
    };

    virtual ~SendEncryptionHook() = default;

    virtual QCoro::Task<std::optional<Encrypted>> encrypt(QString roomId, QString type, nlohmann::ordered_json content);
};

// A file sent as an m.room.message. Unset sizes are left out of the content's info.
struct FileMessage {
    enum class Kind { Image, Video, Audio, File };

    Kind kind = Kind::File;
    QByteArray data;
    QString fileName;
    QString mimeType;
    std::optional<int> width;          // images and videos
    std::optional<int> height;         // images and videos
    std::optional<qint64> durationMs;  // audio

    // A small picture of an image or a video, uploaded beside it (encrypted under a key of its own in an
    // encrypted room) and written as thumbnail_url or thumbnail_file with thumbnail_info.
    struct Thumbnail {
        QByteArray data;
        QString mimeType;
        int width = 0;
        int height = 0;
    };
    // Optional: makes the thumbnail once the local echo is shown; a thumbnail that is none, fails to be made
    // or fails to upload is left out and the file goes without it.
    std::function<QCoro::Task<std::optional<Thumbnail>>()> makeThumbnail;

    // m.image, m.video, m.audio; a plain file goes by its MIME type (image/, video/, audio/, else m.file).
    QString msgtype() const;
};

// A send into an encrypted room without a way to encrypt.
class EncryptionUnavailableError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Sends events into rooms with a local echo. A send first stores the event as an echo (its id is the
// transaction id, unsigned.transaction_id the same, status sending) and queues it in the store's outbound
// queue, then announces it (localEcho) before the request leaves. The server's answer makes it sent (the
// announced echo then carries the server's event id), a failure makes it error (resend() tries again under
// the same transaction id, which the server treats as the same request), and the event coming back through
// sync makes it synced and leaves the queue. Sends cut short by a restart stay queued: resumePending() sends
// them again. In an encrypted room the stored echo and the queued send are sealed under the store's key
// (MatrixStore::sealLocalEvent, OutboundEvent::sealed); the clear echo lives in memory.
//
// Also: edits, replies, reactions, redactions, thread replies, typing, receipts and read markers.
// Use on one thread; store, rooms and processor must outlive the sender.
class EventSender : public QObject
{
    Q_OBJECT

public:
    EventSender(MatrixStore& store, std::shared_ptr<Api> api, RoomList& rooms, SyncProcessor& processor,
        QString ownUserId, QObject* parent = nullptr);
    ~EventSender() override;

    // Without a hook (the default) nothing can be sent into an encrypted room: such sends throw
    // EncryptionUnavailableError before any echo is made.
    void setEncryptionHook(std::shared_ptr<SendEncryptionHook> hook) { encryption_ = std::move(hook); }

    // A new transaction id, unique across runs.
    static QString newTransactionId() { return ::matrix::newTransactionId(); }

    // Sends an event with a local echo and gives the server's event id. The echo is announced before the
    // first suspension. With inReplyTo the content becomes a reply to it (m.in_reply_to and the quoted
    // fallback). Throws what the server or the network threw (the echo is then in status error), and
    // EncryptionUnavailableError, before any echo, for an encrypted room without encryption.
    QCoro::Task<QString> sendEvent(QString roomId, QString type, nlohmann::ordered_json content,
        std::optional<QString> transactionId = std::nullopt, std::optional<Event> inReplyTo = std::nullopt);
    // Sends a file as a message: the local echo first (its content without the file's address), then, in an
    // encrypted room, the file encrypted under a fresh attachment key off this thread, the upload, and the
    // message under the echo's transaction id with url (or the encrypted file object in "file") and `extra`
    // merged over the built keys last. The server's event id. An upload failure removes the echo
    // (echoRemoved: nothing was queued, there is nothing to resend) and is thrown as it came; a failure of the
    // message send leaves the echo in status error, to be resent. Throws EncryptionUnavailableError before any
    // echo for an encrypted room without encryption.
    QCoro::Task<QString> sendFileMessage(QString roomId, FileMessage file, nlohmann::ordered_json extra = nullptr);
    // An m.location message with a local echo.
    QCoro::Task<QString> sendLocation(QString roomId, QString body, QString geoUri);
    // Sends without a local echo; the server's event id. A caller that may send the same event again (after a
    // restart) passes its own transaction id: the homeserver answers a repeated id with the first event.
    QCoro::Task<QString> sendWithoutEcho(QString roomId, QString type, nlohmann::ordered_json content,
        std::optional<QString> transactionId = std::nullopt);
    // Sends a failed (or interrupted) echo again under its transaction id. Throws std::invalid_argument when
    // the room has no such queued event, std::logic_error while it is being sent.
    QCoro::Task<QString> resend(QString roomId, QString transactionId);
    // Sends the queued events whose send a restart cut short (status sending), each under its own id.
    void resumePending();

    // An m.room.message reply to `target`.
    QCoro::Task<QString> sendReply(QString roomId, nlohmann::ordered_json content, Event target);
    // Replaces `original` (a server event of the signed-in user) by newContent (m.replace with "* " fallback).
    // Given an earlier edit, the edit replaces the message that edit replaced. Throws std::invalid_argument for
    // an event that is not the user's own or not yet on the server.
    QCoro::Task<QString> sendEdit(QString roomId, Event original, nlohmann::ordered_json newContent);
    // An m.reaction with `key` on `targetEventId`. A reaction the user already gave with this key is success
    // (the server answers M_DUPLICATE_ANNOTATION): the echo is dropped and the id is empty.
    QCoro::Task<QString> sendReaction(QString roomId, QString targetEventId, QString key,
        nlohmann::ordered_json extra = nullptr);
    // What toggleReaction did: added the reaction (eventId is the reaction's id), or took it back (eventId is
    // the redaction's id; empty when only a failed, never sent reaction was dropped).
    struct ReactionToggle {
        bool added = false;
        QString eventId;
    };
    // Adds the signed-in user's reaction with `key` to targetEventId, or takes it back (redacts it) when the
    // user gave it already. Throws std::logic_error while that reaction is still being sent.
    QCoro::Task<ReactionToggle> toggleReaction(QString roomId, QString targetEventId, QString key,
        nlohmann::ordered_json extra = nullptr);
    // An m.room.message in the thread of rootEventId; replyTo is the event answered inside the thread.
    QCoro::Task<QString> sendThreadReply(QString roomId, QString rootEventId, nlohmann::ordered_json content,
        std::optional<QString> replyTo = std::nullopt);
    // Redacts an event (with a reason); the redaction's event id. A local echo is redacted under the id the
    // server gave it; throws std::invalid_argument for one the server has not accepted (yet).
    QCoro::Task<QString> redact(QString roomId, QString eventId, std::optional<QString> reason = std::nullopt);

    QCoro::Task<void> setTyping(QString roomId, bool typing,
        std::chrono::milliseconds timeout = kDefaultTypingTimeout);
    QCoro::Task<void> sendReceipt(QString roomId, QString eventId, ReceiptType type = ReceiptType::Read,
        std::optional<QString> threadId = std::nullopt);
    QCoro::Task<void> setReadMarkers(QString roomId, ReadMarkers markers);

    // Where a send stands; nothing for a transaction id that is not (or no longer) known.
    std::optional<Event::Status> status(const QString& transactionId) const;

signals:
    // A new local echo (status sending).
    void localEcho(const QString& roomId, const matrix::Event& echo);
    // A local echo changed status: sent (with the server's id), error, sending again, or synced (then the
    // event is the one sync delivered).
    void echoUpdated(const QString& roomId, const QString& transactionId, const matrix::Event& event);
    // A local echo is gone without an event taking its place (a reaction the server had already).
    void echoRemoved(const QString& roomId, const QString& transactionId);

private:
    // Uploads a file's thumbnail (encrypted under its own key when asked); none, logged, when that fails.
    static QCoro::Task<std::optional<content::MediaSource>> uploadThumbnail(std::shared_ptr<Api> api,
        FileMessage::Thumbnail thumbnail, bool encrypted);

    struct Pending {
        QString roomId;
        QString eventId;  // once the server answered
        Event echo;
        bool inFlight = false;
        Event::Status status = Event::Status::Sending;
    };
    struct Life {
        bool alive = true;
    };

    Event makeEcho(const QString& roomId, const QString& type, const nlohmann::ordered_json& content,
        const QString& transactionId) const;
    void requireSendable(const QString& roomId) const;
    bool isEncryptedRoom(const QString& roomId) const;
    // The echo as the store keeps it: sealed under the store's key in an encrypted room.
    nlohmann::json storedEcho(const QString& roomId, const Event& echo) const;
    // Stores and queues a pending echo's send (sealed in an encrypted room).
    void enqueue(const QString& roomId, const QString& transactionId, const QString& type, const Event& echo);
    QCoro::Task<QString> transmit(QString roomId, QString transactionId, QString type, nlohmann::ordered_json content);
    void markSent(const QString& transactionId, const QString& eventId);
    void markFailed(const QString& transactionId);
    void dropEcho(const QString& transactionId);
    void onSyncedEvent(const QString& roomId, const Event& event);
    // The user's own reaction with `key` on the target that is not redacted: its stored event id (a transaction
    // id while it is a local echo); empty when there is none.
    QString ownReactionId(const QString& roomId, const QString& targetEventId, const QString& key) const;
    void setEchoStatus(Pending& pending, Event::Status status, const QString& eventId = {});

    MatrixStore& store_;
    std::shared_ptr<Api> api_;
    RoomList& rooms_;
    QString ownUserId_;
    std::shared_ptr<SendEncryptionHook> encryption_;
    QHash<QString, Pending> pending_;  // by transaction id
    std::shared_ptr<Life> life_;
};

} // namespace matrix
