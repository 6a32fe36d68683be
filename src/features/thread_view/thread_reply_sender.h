#pragma once

#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/media/upload_jobs/media_upload_job.h"
#include "core/storage/encrypted_draft_store.h"
#include "features/media_send/media_selection_measurer.h"
#include "features/media_send/thread_pending_media.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

class ComposerDraftSession;
class ComposerTextController;

// What a thread's send path asks of the room service. The application connects it to the process's one room
// service (which may not exist yet); tests give a fake. Failures are thrown as the room service throws them.
class ThreadSendAccess
{
public:
    virtual ~ThreadSendAccess() = default;

    virtual bool roomServiceExists() const = 0;
    // A text reply in the thread through the echo-first send; `onEcho` runs when the local echo shows.
    virtual QCoro::Task<QString> sendThreadReply(QString roomId, QString threadRootId, QString text,
        std::optional<QString> replyTo, std::function<void()> onEcho) = 0;
    // Any file as a reply in the thread (its kind follows the MIME type).
    virtual QCoro::Task<QString> sendThreadImage(QByteArray bytes, std::optional<QString> caption, QString fileName,
        QString roomId, QString threadRootId, std::optional<QString> mimeType) = 0;
};

// The composer draft as the send path uses it: the pending write, the send snapshot and its outcome, the reply
// id. ComposerDraftSession serves it in the application; tests give a draft whose writes they hold back.
class ThreadReplyDraft
{
public:
    virtual ~ThreadReplyDraft() = default;

    // Still bound to its view's scope under the current session; the view binds a new one otherwise.
    virtual bool isActive() const { return true; }
    virtual QCoro::Task<void> waitForLastWrite() = 0;
    // Throws when the draft can no longer record a send.
    virtual std::shared_ptr<const TextDraft> captureSendSnapshot(const QString& text,
        std::optional<QString> replyEventId) = 0;
    virtual QCoro::Task<void> finishSend(std::shared_ptr<const TextDraft> snapshot, bool succeeded) = 0;
    virtual void setReply(std::optional<QString> replyEventId) = 0;
};

// ThreadReplyDraft over a bound ComposerDraftSession; owns it, so that a send captured on a session that the
// view has meanwhile replaced is still told its outcome.
class ComposerThreadReplyDraft final : public ThreadReplyDraft
{
public:
    explicit ComposerThreadReplyDraft(std::unique_ptr<ComposerDraftSession> session);
    ~ComposerThreadReplyDraft() override;

    ComposerDraftSession& session() const { return *session_; }

    bool isActive() const override;

    QCoro::Task<void> waitForLastWrite() override;
    std::shared_ptr<const TextDraft> captureSendSnapshot(const QString& text,
        std::optional<QString> replyEventId) override;
    QCoro::Task<void> finishSend(std::shared_ptr<const TextDraft> snapshot, bool succeeded) override;
    void setReply(std::optional<QString> replyEventId) override;

private:
    std::unique_ptr<ComposerDraftSession> session_;
};

// The sending side of a thread view: its reply target, text replies through the echo-first send with a draft
// snapshot, and attachments through the thread's pending upload queue with a direct send when the account has
// no queue. Failures reach the caller as MessageSendException with the wording meant for the user; the
// composer text and the reply target stay until the echo or a successful send clears them.
//
// Every wait is followed by a check that the view is still mounted on the same room and thread under the
// Matrix session of its media intent; stale work fails with "SESSION_CHANGED" (or is dropped). Main thread only.
class ThreadReplySender : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPreparationLimit{30'000};

    using EnqueueMedia = std::function<QCoro::Task<MediaUploadJournalRejection>(ThreadMediaAttachment,
        std::optional<QString> caption, std::optional<int> height, std::optional<int> width)>;
    using ProbeImage = std::function<QCoro::Task<std::optional<MediaPixelSize>>(QByteArray)>;

    struct Dependencies
    {
        std::shared_ptr<ThreadSendAccess> access;
        RoomServiceClock& clock;
        ComposerTextController& controller;
        // The view is still shown.
        std::function<bool()> isMounted;
        // The media intent captured when the view opened is still current (same Matrix session, user, client).
        std::function<bool()> isMediaSessionCurrent;
        // The view's draft session now; null when the view sends without a draft.
        std::function<std::shared_ptr<ThreadReplyDraft>()> draft;
        // The thread's pending-attachments controller.
        EnqueueMedia enqueueMedia;
        // Pixel size of picked image bytes (none when they do not decode).
        ProbeImage probeImage = MediaSelectionMeasurer::probeImage;
    };

    ThreadReplySender(Dependencies dependencies, QString roomId, QString threadRootId, QObject* parent = nullptr);
    ~ThreadReplySender() override;

    const QString& roomId() const { return roomId_; }
    const QString& threadRootId() const { return threadRootId_; }
    // The view now shows another room or thread: sends of the old one no longer touch the composer.
    void setTarget(QString roomId, QString threadRootId);

    const std::optional<TimelineMessage>& replyTarget() const { return replyTarget_; }
    // Makes the message the reply target when it can be replied to (a server event id, sent or synced).
    void setReply(const TimelineMessage& message);
    void clearReply();
    // A stored draft's reply came back: taken as it is (none clears the target).
    void restoreReply(std::optional<TimelineMessage> message);

    // The composer's send: the trimmed text and an optional attachment. Throws MessageSendException.
    QCoro::Task<void> handleComposerSend(QString text, std::optional<ThreadMediaAttachment> attachment);

signals:
    void replyTargetChanged();
    // The reply target was chosen: the composer takes the keyboard focus.
    void composerFocusRequested();
    // A send ended well while the view is shown.
    void scrollToBottomRequested();
    void snackRequested(const QString& text);

private:
    struct TextSend;

    bool isCurrent(const TextSend& send) const;
    QCoro::Task<void> sendText(QString text);
    void handleEcho(TextSend& send);
    QCoro::Task<void> enqueueThreadMedia(ThreadMediaAttachment attachment, QString caption);
    QCoro::Task<void> sendThreadMediaDirectly(ThreadMediaAttachment attachment, QString caption);
    bool mediaSessionCurrent() const;

    Dependencies deps_;
    QString roomId_;
    QString threadRootId_;
    std::optional<TimelineMessage> replyTarget_;
};

// The preparation of a text send with a draft, racing the caller's time limit: waits for the draft's pending write,
// then, unless the limit ran out or `stillCurrent` says the view moved on, takes the send snapshot of the text as
// typed, hands it to `keepSnapshot` and waits for its write. Ends `race` either way; a failure is kept in it while
// the race runs. Without a draft it only ends the race.
QCoro::Task<void> prepareThreadDraftSend(std::shared_ptr<ThreadReplyDraft> draft, QString rawText,
    std::optional<QString> replyEventId, std::function<bool()> stillCurrent,
    std::function<void(std::shared_ptr<const TextDraft>)> keepSnapshot, std::shared_ptr<LimitedWait> race);

// prepareThreadDraftSend raced against `limit` on `clock` (no limit without a clock). Throws the preparation's
// failure, or, when the limit ran out first, MessageSendException "DRAFT_SAVE_PENDING" after `onTimedOut`.
QCoro::Task<void> prepareThreadDraftSendWithin(RoomServiceClock* clock, std::chrono::milliseconds limit,
    std::shared_ptr<ThreadReplyDraft> draft, QString rawText, std::optional<QString> replyEventId,
    std::function<bool()> stillCurrent, std::function<void(std::shared_ptr<const TextDraft>)> keepSnapshot,
    std::function<void()> onTimedOut);

// The composer's failure of an attachment whose Matrix session changed.
MessageSendException attachmentSessionChanged();

} // namespace zv
