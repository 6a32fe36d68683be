#include "features/thread_view/thread_reply_sender.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "features/chat_room/composer_text/composer_text_controller.h"
#include "features/chat_room/drafts/composer_draft_session.h"
#include "platform/async/shared_task.h"

#include <QDebug>
#include <QPointer>

#include <coroutine>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kSessionChanged = u"SESSION_CHANGED"_s;

bool sameTarget(const std::optional<TimelineMessage>& a, const std::optional<TimelineMessage>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->eventId == b->eventId;
}

std::optional<QString> codeOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MessageSendException& sendFailure) {
        return sendFailure.code();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

MessageSendException attachmentSessionChanged()
{
    return MessageSendException(u"Phiên đăng nhập đã đổi, hãy chọn lại tệp."_s, kSessionChanged);
}

// -- the draft of a bound composer --

ComposerThreadReplyDraft::ComposerThreadReplyDraft(std::unique_ptr<ComposerDraftSession> session)
    : session_(std::move(session))
{
}

ComposerThreadReplyDraft::~ComposerThreadReplyDraft() = default;

bool ComposerThreadReplyDraft::isActive() const
{
    return session_->isActive();
}

QCoro::Task<void> ComposerThreadReplyDraft::waitForLastWrite()
{
    return session_->waitForLastWrite();
}

std::shared_ptr<const TextDraft> ComposerThreadReplyDraft::captureSendSnapshot(const QString& text,
    std::optional<QString> replyEventId)
{
    return session_->captureSendSnapshot(text, std::move(replyEventId));
}

QCoro::Task<void> ComposerThreadReplyDraft::finishSend(std::shared_ptr<const TextDraft> snapshot, bool succeeded)
{
    return session_->finishSend(std::move(snapshot), succeeded);
}

void ComposerThreadReplyDraft::setReply(std::optional<QString> replyEventId)
{
    session_->setReply(std::move(replyEventId));
}

// -- one text send --

struct ThreadReplySender::TextSend
{
    std::optional<TimelineMessage> replyTarget;
    std::shared_ptr<ThreadReplyDraft> draft;
    QString roomId;
    QString threadRootId;
    // The composer's text when the send started, untrimmed.
    QString rawText;
    bool draftSavePending = false;
    bool composerChanged = false;
    bool echoSeen = false;
    std::optional<bool> outcome;
    std::shared_ptr<const TextDraft> snapshot;
    // Started when the local echo showed that the reply is in the client's outbound queue: from then on the
    // queue keeps it (and sends it again after a restart), so the stored draft lets it go at once.
    std::optional<platform::async::SharedTask<void>> handover;
};

namespace {

// A reply whose echo is out ends as a sent one for the draft, whatever the server answers later: a failure or a
// timeout after the echo leaves it in the queue. Keeping the stored draft until the answer would let a restart
// put the reply back in the thread composer while the queue sends it again. Once per send.
void handOverDraft(std::optional<platform::async::SharedTask<void>>& handover,
    const std::shared_ptr<ThreadReplyDraft>& draft, const std::shared_ptr<const TextDraft>& snapshot)
{
    if (handover || !draft || !snapshot)
        return;
    handover = platform::async::SharedTask<void>(draft->finishSend(snapshot, true));
}

} // namespace


ThreadReplySender::ThreadReplySender(Dependencies dependencies, QString roomId, QString threadRootId, QObject* parent)
    : QObject(parent)
    , deps_(std::move(dependencies))
    , roomId_(std::move(roomId))
    , threadRootId_(std::move(threadRootId))
{
}

ThreadReplySender::~ThreadReplySender() = default;

void ThreadReplySender::setTarget(QString roomId, QString threadRootId)
{
    roomId_ = std::move(roomId);
    threadRootId_ = std::move(threadRootId);
    if (replyTarget_) {
        replyTarget_.reset();
        emit replyTargetChanged();
    }
}

void ThreadReplySender::setReply(const TimelineMessage& message)
{
    if (!MatrixRoomServiceImpl::canReplyTo(message))
        return;
    if (auto draft = deps_.draft ? deps_.draft() : nullptr)
        draft->setReply(message.eventId);
    replyTarget_ = message;
    emit replyTargetChanged();
    emit composerFocusRequested();
}

void ThreadReplySender::clearReply()
{
    if (auto draft = deps_.draft ? deps_.draft() : nullptr)
        draft->setReply(std::nullopt);
    if (replyTarget_) {
        replyTarget_.reset();
        emit replyTargetChanged();
    }
}

void ThreadReplySender::restoreReply(std::optional<TimelineMessage> message)
{
    if (sameTarget(replyTarget_, message))
        return;
    replyTarget_ = std::move(message);
    emit replyTargetChanged();
}

bool ThreadReplySender::mediaSessionCurrent() const
{
    return deps_.isMounted() && deps_.isMediaSessionCurrent();
}

bool ThreadReplySender::isCurrent(const TextSend& send) const
{
    return deps_.isMounted() && roomId_ == send.roomId && threadRootId_ == send.threadRootId
        && mediaSessionCurrent();
}

QCoro::Task<void> ThreadReplySender::handleComposerSend(QString text, std::optional<ThreadMediaAttachment> attachment)
{
    QPointer<ThreadReplySender> self(this);
    const std::optional<TimelineMessage> remembered = replyTarget_;
    if (attachment) {
        co_await enqueueThreadMedia(std::move(*attachment), text);
    } else {
        co_await sendText(text);
    }
    if (!self || !self->deps_.isMounted())
        co_return;
    if (self->replyTarget_ && sameTarget(self->replyTarget_, remembered))
        self->clearReply();
    emit self->scrollToBottomRequested();
}

QCoro::Task<void> ThreadReplySender::sendText(QString text)
{
    QPointer<ThreadReplySender> self(this);
    auto send = std::make_shared<TextSend>();
    send->replyTarget = replyTarget_;
    send->draft = deps_.draft ? deps_.draft() : nullptr;
    send->roomId = roomId_;
    send->threadRootId = threadRootId_;
    send->rawText = deps_.controller.text();
    std::shared_ptr<ThreadSendAccess> access = deps_.access;

    QPointer<ComposerTextController> controller(&deps_.controller);
    // Only a change of the text counts as the user's: a caret or selection move leaves what was sent in place.
    const QMetaObject::Connection tracker = connect(controller, &ComposerTextController::changed, this,
        [send, controller] {
            if (controller->text() != send->rawText)
                send->composerChanged = true;
        });

    std::exception_ptr failure;
    try {
        std::optional<QString> replyId;
        if (send->replyTarget)
            replyId = send->replyTarget->eventId;
        QCoro::Task<void> preparing = prepareThreadDraftSendWithin(&deps_.clock, kPreparationLimit, send->draft,
            send->rawText, replyId, [self, send] { return self && self->isCurrent(*send); },
            [send](std::shared_ptr<const TextDraft> snapshot) { send->snapshot = std::move(snapshot); },
            [send] { send->draftSavePending = true; });
        co_await std::move(preparing);
        if (!self || !self->isCurrent(*send))
            throw MessageSendException(u"Phiên gửi đã đổi."_s, kSessionChanged);
        if (!access || !access->roomServiceExists())
            throw MessageSendException(u"Không có phiên gửi tin."_s, kSessionChanged);

        std::optional<QString> replyTo;
        if (send->replyTarget)
            replyTo = send->replyTarget->eventId;
        std::function<void()> onEcho = [self, weak = std::weak_ptr<TextSend>(send)] {
            auto current = weak.lock();
            if (!current || current->echoSeen)
                return;
            current->echoSeen = true;
            handOverDraft(current->handover, current->draft, current->snapshot);
            if (self)
                self->handleEcho(*current);
        };
        QCoro::Task<QString> sending =
            access->sendThreadReply(send->roomId, send->threadRootId, text, std::move(replyTo), std::move(onEcho));
        co_await std::move(sending);
        send->outcome = true;
        // The server holds the reply: when its local echo did not come first, the answer does the echo's part.
        if (!send->echoSeen) {
            send->echoSeen = true;
            if (self)
                self->handleEcho(*send);
        }
        if (!self || !self->isCurrent(*send))
            throw MessageSendException(u"Phiên gửi đã đổi."_s, kSessionChanged);
    } catch (...) {
        failure = std::current_exception();
    }

    std::optional<MessageSendException> replacement;
    if (failure) {
        const std::optional<QString> code = codeOf(failure);
        if (code == u"SEND_TIMEOUT"_s || code == u"SEND_PENDING"_s) {
            replacement.emplace(u"Tin nhắn đang được xử lý; vui lòng chờ xác nhận, không gửi lại."_s, *code, failure);
        } else if (send->draftSavePending) {
            replacement.emplace(u"Bản nháp đang được lưu; chưa bắt đầu gửi. Vui lòng chờ rồi thử lại."_s,
                u"DRAFT_SAVE_PENDING"_s, failure);
        } else {
            replacement.emplace(u"Không thể gửi phản hồi. Nội dung được giữ lại."_s, u"SEND_FAILED"_s, failure);
            if (!send->outcome)
                send->outcome = send->echoSeen;
        }
    }

    disconnect(tracker);
    try {
        if (send->handover) {
            const platform::async::SharedTask<void> handover = *send->handover;
            co_await handover;
        } else if (send->outcome && send->snapshot && send->draft) {
            QCoro::Task<void> finishing = send->draft->finishSend(send->snapshot, *send->outcome);
            co_await std::move(finishing);
        }
    } catch (...) {
        qWarning() << "thread reply: the draft could not record how the send ended";
    }
    if (replacement)
        throw *replacement;
}

QCoro::Task<void> prepareThreadDraftSend(std::shared_ptr<ThreadReplyDraft> draft, QString rawText,
    std::optional<QString> replyEventId, std::function<bool()> stillCurrent,
    std::function<void(std::shared_ptr<const TextDraft>)> keepSnapshot, std::shared_ptr<LimitedWait> race)
{
    try {
        if (draft) {
            QCoro::Task<void> lastWrite = draft->waitForLastWrite();
            co_await std::move(lastWrite);
        }
        if (!race->timedOut && draft && stillCurrent()) {
            keepSnapshot(draft->captureSendSnapshot(rawText, replyEventId));
            QCoro::Task<void> snapshotWrite = draft->waitForLastWrite();
            co_await std::move(snapshotWrite);
        }
    } catch (...) {
        if (!race->finished)
            race->error = std::current_exception();
    }
    race->finish();
}

QCoro::Task<void> prepareThreadDraftSendWithin(RoomServiceClock* clock, std::chrono::milliseconds limit,
    std::shared_ptr<ThreadReplyDraft> draft, QString rawText, std::optional<QString> replyEventId,
    std::function<bool()> stillCurrent, std::function<void(std::shared_ptr<const TextDraft>)> keepSnapshot,
    std::function<void()> onTimedOut)
{
    auto race = std::make_shared<LimitedWait>();
    if (clock)
        race->limit = clock->startTimer(limit, [race] {
            race->timedOut = true;
            race->finish();
        });
    // Runs beside the limit; the race ends with whichever finishes first.
    prepareThreadDraftSend(std::move(draft), std::move(rawText), std::move(replyEventId), std::move(stillCurrent),
        std::move(keepSnapshot), race);
    co_await *race;
    race->limit.reset();
    if (race->timedOut && !race->error) {
        if (onTimedOut)
            onTimedOut();
        throw MessageSendException(u"Bản nháp đang được lưu; chưa bắt đầu gửi."_s, u"DRAFT_SAVE_PENDING"_s);
    }
    if (race->error)
        std::rethrow_exception(race->error);
}

void ThreadReplySender::handleEcho(TextSend& send)
{
    if (!isCurrent(send))
        return;
    if (!send.composerChanged && deps_.controller.text() == send.rawText)
        deps_.controller.clear();
    if (replyTarget_ && sameTarget(replyTarget_, send.replyTarget))
        clearReply();
}

// -- attachments --

QCoro::Task<void> ThreadReplySender::enqueueThreadMedia(ThreadMediaAttachment attachment, QString caption)
{
    QPointer<ThreadReplySender> self(this);
    auto stillCurrent = [&self] {
        if (!self || !self->mediaSessionCurrent())
            throw attachmentSessionChanged();
    };
    stillCurrent();
    std::optional<int> width;
    std::optional<int> height;
    if (attachment.isImage()) {
        ProbeImage probe = deps_.probeImage;
        QCoro::Task<std::optional<MediaPixelSize>> probing = probe(attachment.bytes);
        const std::optional<MediaPixelSize> size = co_await std::move(probing);
        stillCurrent();
        if (size) {
            width = size->width;
            height = size->height;
        }
    }
    EnqueueMedia enqueue = deps_.enqueueMedia;
    MediaUploadJournalRejection answer = MediaUploadJournalRejection::queueClosed;
    if (enqueue) {
        QCoro::Task<MediaUploadJournalRejection> enqueuing = enqueue(attachment, caption, height, width);
        answer = co_await std::move(enqueuing);
        stillCurrent();
    }
    switch (answer) {
    case MediaUploadJournalRejection::queueClosed:
        co_await self->sendThreadMediaDirectly(std::move(attachment), std::move(caption));
        break;
    case MediaUploadJournalRejection::none:
    case MediaUploadJournalRejection::unavailable:
        break;
    case MediaUploadJournalRejection::tooLarge:
        emit self->snackRequested(u"Tệp quá lớn so với giới hạn cho phép"_s);
        break;
    case MediaUploadJournalRejection::tooManyJobs:
        emit self->snackRequested(u"Đang có quá nhiều tệp chờ gửi, hãy đợi bớt"_s);
        break;
    case MediaUploadJournalRejection::storageFull:
        emit self->snackRequested(u"Hết dung lượng lưu tạm, hãy gửi bớt tệp đang chờ"_s);
        break;
    }
}

QCoro::Task<void> ThreadReplySender::sendThreadMediaDirectly(ThreadMediaAttachment attachment, QString caption)
{
    if (!mediaSessionCurrent())
        throw attachmentSessionChanged();
    std::shared_ptr<ThreadSendAccess> access = deps_.access;
    if (!access || !access->roomServiceExists())
        throw attachmentSessionChanged();
    const QString trimmed = caption.trimmed();
    QCoro::Task<QString> sending = access->sendThreadImage(attachment.bytes,
        trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed), attachment.fileName, roomId_,
        threadRootId_, attachment.resolvedMimeType());
    co_await std::move(sending);
}

} // namespace zv
