#pragma once

#include "core/matrix/rooms/message_kinds.h"
#include "core/matrix/rooms/text_content.h"
#include "core/matrix/rooms/timeline_message.h"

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
class Room;
}

namespace zv {

class MatrixRoomServiceImpl;

// A forward that cannot be made (the media of the message could not be had); its what() is the user's text.
class ForwardingError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// The text messages of the room service and the actions on existing messages: text messages, replies and
// generated texts sent with their local echo first, edits, reactions, deletions, the retry of a failed text
// and forwarding into another room.
//
// Every text ends in sendEventWithEchoFirst: at most one send per room at a time (a second one is refused
// with SEND_PENDING), the room's messages are re-emitted and the caller's echo callback runs once the
// library's local echo is stored, and the outcome is the server's event id or a MessageSendException. After
// 30 s on the room service's clock the caller gets SEND_TIMEOUT while the library send goes on; the room keeps
// refusing sends until it ends. An account reset ends every waiting send with SEND_TIMEOUT and frees the rooms.
//
// The service owns it (MatrixRoomServiceImpl::sends()) and calls reset() at every account reset. Main thread
// only.
class RoomSends : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSendTimeout{30'000};

    // What forwarding uses of the media sends: the attachment bytes of a message (the media cache's memory
    // first when it is set) and the image, video, audio and file sends into a room.
    struct MediaForwarding
    {
        std::function<std::optional<QByteArray>(const QString& eventId)> memoryMedia;
        std::function<QCoro::Task<std::optional<QByteArray>>(QString roomId, TimelineMessage message)> mediaBytes;
        std::function<QCoro::Task<QString>(QByteArray bytes, QString caption, QString fileName, QString mimeType,
            QString roomId, std::optional<int> width, std::optional<int> height)> sendImage;
        std::function<QCoro::Task<QString>(QByteArray bytes, QString fileName, QString mimeType, QString roomId,
            std::optional<int> width, std::optional<int> height)> sendVideo;
        std::function<QCoro::Task<QString>(QByteArray bytes, QString fileName, QString mimeType, QString roomId)>
            sendAudio;
        std::function<QCoro::Task<QString>(QByteArray bytes, QString fileName, QString mimeType, QString roomId)>
            sendFile;
    };

    // A failed text's retry: resends the failed event under its transaction id (one resend however often it
    // is called while that runs); its event id.
    using RetryAction = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit RoomSends(MatrixRoomServiceImpl& service);
    ~RoomSends() override;

    // -- texts --
    // PEER_INACTIVE, ROOM_NOT_FOUND, ENCRYPTION_NOT_READY, SEND_PENDING, SEND_TIMEOUT, SEND_RETURNED_NULL, or a
    // worded server or library failure (no code, the failure as cause).
    QCoro::Task<QString> sendTextMessage(QString roomId, QString text, std::function<void()> onEcho = {});
    // As sendTextMessage, answering replyToEventId: INVALID_REPLY for an id the server did not give or an
    // event that cannot be quoted, before anything is sent.
    QCoro::Task<QString> sendReply(QString text, QString replyToEventId, QString roomId,
        std::function<void()> onEcho = {});
    // A generated text (msgtype m.text and body, extraContent laid over it) without peer check or echo
    // callback; none for a room the client does not hold.
    QCoro::Task<std::optional<QString>> sendMessage(QString text, QString roomId,
        nlohmann::ordered_json extraContent = nullptr);
    // The one path of every m.room.message send (see the class comment).
    QCoro::Task<std::optional<QString>> sendEventWithEchoFirst(std::shared_ptr<matrix::Room> room,
        nlohmann::ordered_json content, std::function<void()> onEcho = {},
        std::optional<matrix::Event> inReplyTo = std::nullopt);
    // The event a reply may quote: a server id of an event that exists and was sent.
    QCoro::Task<matrix::Event> validateReply(std::shared_ptr<matrix::Room> room, QString eventId);
    // The text's body, HTML body and mentions over the room's known participants (no request). Throws
    // "Matrix client not initialized" without a client.
    MatrixTextContent buildTextContent(const matrix::Room& room, const QString& text) const;

    // -- actions on a message --
    // Takes back the user's own reaction with this key when the open timeline shows it, else adds one.
    QCoro::Task<void> sendReaction(QString eventId, QString key, QString roomId);
    // Sends an edit (m.replace with "* " bodies and m.new_content) through sendEventWithEchoFirst. Refused with
    // EDIT_NOT_OWN when the edited event is not the user's own (or cannot be found); nothing is sent then.
    QCoro::Task<void> editMessage(QString editedEventId, QString newText, std::function<void()> onEcho,
        QString roomId);
    // Redacts the event (with the reason); true once redacted, false (and nothing sent) for a room or event that
    // cannot be found.
    QCoro::Task<bool> deleteMessage(QString eventId, QString roomId, std::optional<QString> reason = std::nullopt);
    // Reports the event to the homeserver's administrators with the reason. Throws "Matrix client not
    // initialized" without a client and the server's refusal.
    QCoro::Task<void> reportEvent(QString roomId, QString eventId, QString reason);
    // The retry action of the user's own failed text, when the open timeline holds its failed echo and no send
    // of the room is pending; none otherwise.
    std::optional<RetryAction> messageRetry(const QString& roomId, const TimelineMessage& message);

    // -- forwarding --
    // Copies the message into the target room as a new message of the user: media are sent again from their
    // bytes, every other kind as a labelled text. The new event's id.
    QCoro::Task<QString> forwardMessage(QString sourceRoomId, QString targetRoomId, TimelineMessage message);
    void setMediaForwarding(MediaForwarding media) { media_ = std::move(media); }
    // Sends the media of an image, video, audio or file message again into the target room, from its bytes
    // (the image with `caption`): the new event's id. Throws ForwardingError when the bytes cannot be had and
    // passes send failures on.
    QCoro::Task<QString> resendMedia(QString sourceRoomId, QString targetRoomId, TimelineMessage message,
        QString caption);
    // The kinds resendMedia copies: image, video, audio and file.
    static bool isResendableMedia(MessageType type);
    // "📌 [Chuyển tiếp từ <sender>]", "Tin nhắn" standing in for an empty sender name.
    static QString forwardLabel(const QString& senderName);

    // -- state --
    bool hasPendingSend(const QString& roomId) const { return pending_.contains(roomId); }
    // Account reset: ends every waiting send with SEND_TIMEOUT and forgets the pending sends.
    void reset();

private:
    struct Pending
    {
        quint64 attempt = 0;
        QString transactionId;
    };
    struct SendRun;

    bool isCurrent(const SendRun& run) const;
    void onTimelineEvent(const std::shared_ptr<SendRun>& run, const QString& roomId, const matrix::Event& event);
    QCoro::Task<void> echoWork(std::shared_ptr<SendRun> run);
    QCoro::Task<void> observe(std::shared_ptr<SendRun> run);
    QCoro::Task<void> finish(std::shared_ptr<SendRun> run, std::optional<QString> eventId, std::exception_ptr error);
    void deliverTimeout(const std::shared_ptr<SendRun>& run);
    QCoro::Task<std::optional<matrix::Event>> findEvent(QString roomId, QString eventId);

    MatrixRoomServiceImpl& service_;
    // The one pending send of each room.
    QHash<QString, Pending> pending_;
    // What a reset calls to end each waiting send, by attempt.
    QHash<quint64, std::function<void()>> cancels_;
    quint64 attemptCounter_ = 0;
    MediaForwarding media_;
};

} // namespace zv
