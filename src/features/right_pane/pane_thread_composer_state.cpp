#include "features/right_pane/pane_thread_composer_state.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "features/chat_room/drafts/composer_draft_session.h"

#include <QDateTime>
#include <QPointer>

#include <coroutine>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kWrongThread = u"Luồng không thuộc phòng hiện tại. Vui lòng mở lại luồng."_s;
const QString kSessionChanged = u"Phiên đăng nhập đã đổi, tệp chưa được gửi. Hãy chọn lại tệp."_s;
const QString kPending = u"Tin nhắn đang được xử lý; vui lòng chờ xác nhận, không gửi lại."_s;
const QString kDraftSaving = u"Bản nháp đang được lưu; chưa bắt đầu gửi. Vui lòng chờ rồi thử lại."_s;
const QString kFailedAfterEcho = u"Tin nhắn chưa gửi được — bấm Gửi lại trên tin"_s;
const QString kFailedBeforeEcho = u"Không thể gửi phản hồi. Nội dung được giữ lại."_s;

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

bool sameMessage(const std::optional<TimelineMessage>& a, const std::optional<TimelineMessage>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->eventId == b->eventId;
}

} // namespace

// What one send noted when it started, and what changes while it runs.
struct PaneThreadComposerState::Send
{
    QString roomId;
    QString threadRootId;
    int generation = 0;
    SendIntent intent;
    QString rawText;
    int revision = 0;
    QString trimmed;
    std::optional<PendingImage> image;
    std::optional<TimelineMessage> quote;
    std::shared_ptr<ThreadReplyDraft> draft;
    std::shared_ptr<const TextDraft> snapshot;
    bool draftSaveTimedOut = false;
    bool echoSeen = false;
    std::optional<bool> outcome;
};

PaneThreadComposerState::PaneThreadComposerState(Dependencies dependencies, QString paneRoomId, QObject* parent)
    : QObject(parent)
    , deps_(std::move(dependencies))
    , paneRoomId_(std::move(paneRoomId))
    , controller_(std::make_unique<ComposerTextController>())
{
    connect(controller_.get(), &ComposerTextController::changed, this, [this] { ++revision_; });
}

PaneThreadComposerState::~PaneThreadComposerState()
{
    disposeDraft();
}

void PaneThreadComposerState::setActiveThread(std::optional<QString> roomId, std::optional<QString> rootId)
{
    activeRoomId_ = std::move(roomId);
    activeRootId_ = std::move(rootId);
}

bool PaneThreadComposerState::needsDraft() const
{
    if (!activeRoomId_ || !activeRootId_ || *activeRoomId_ != paneRoomId_)
        return false;
    return !(draftRoomId_ == activeRoomId_ && draftRootId_ == activeRootId_ && draft_ && draft_->isActive());
}

void PaneThreadComposerState::setDraft(std::shared_ptr<ThreadReplyDraft> draft, std::optional<QString> roomId,
    std::optional<QString> rootId)
{
    disposeDraft();
    draft_ = std::move(draft);
    draftRoomId_ = std::move(roomId);
    draftRootId_ = std::move(rootId);
}

void PaneThreadComposerState::disposeDraft()
{
    if (auto* composerDraft = dynamic_cast<ComposerThreadReplyDraft*>(draft_.get()))
        composerDraft->session().dispose();
    draft_.reset();
}

void PaneThreadComposerState::setReplyTarget(const TimelineMessage& message)
{
    if (!MatrixRoomServiceImpl::canReplyTo(message))
        return;
    if (draft_)
        draft_->setReply(message.eventId);
    replyTarget_ = message;
    emit changed();
}

void PaneThreadComposerState::clearReply()
{
    if (draft_)
        draft_->setReply(std::nullopt);
    replyTarget_.reset();
    emit changed();
}

void PaneThreadComposerState::restoreReply(std::optional<TimelineMessage> message)
{
    replyTarget_ = std::move(message);
    emit changed();
}

void PaneThreadComposerState::acceptPickedImage(QByteArray bytes, QString name, SendIntent intent, int generation)
{
    if (generation != generation_ || !activeRootId_)
        return;
    if (name.isEmpty())
        name = u"thread_image_%1.jpg"_s.arg(deps_.clock ? deps_.clock->now().toMSecsSinceEpoch()
                                                        : QDateTime::currentMSecsSinceEpoch());
    pendingImage_ = PendingImage{std::move(bytes), std::move(name), std::move(intent), paneRoomId_, ++nextImageId_};
    pendingImageRoomId_ = paneRoomId_;
    emit changed();
}

void PaneThreadComposerState::clearPendingImage()
{
    pendingImage_.reset();
    emit changed();
}

bool PaneThreadComposerState::handleEscape()
{
    if (pendingImage_) {
        clearPendingImage();
        return true;
    }
    if (replyTarget_) {
        clearReply();
        return true;
    }
    return false;
}

void PaneThreadComposerState::appendEmoji(const QString& emoji)
{
    controller_->setText(controller_->text() + emoji);
}

void PaneThreadComposerState::reset()
{
    disposeDraft();
    draftRoomId_.reset();
    draftRootId_.reset();
    ++generation_;
    controller_->clear();
    replyTarget_.reset();
    pendingImage_.reset();
    pendingImageRoomId_.reset();
    sending_ = false;
    scrollTimer_.reset();
}

bool PaneThreadComposerState::isCurrent(const Send& send) const
{
    return paneRoomId_ == send.roomId && activeRootId_ == send.threadRootId && generation_ == send.generation
        && send.intent && send.intent();
}

bool PaneThreadComposerState::nothingChangedSince(const Send& send) const
{
    const bool sameImage = (!pendingImage_ && !send.image)
        || (pendingImage_ && send.image && pendingImage_->id == send.image->id);
    return revision_ == send.revision && controller_->text() == send.rawText && sameImage
        && sameMessage(replyTarget_, send.quote);
}

void PaneThreadComposerState::clearAfterSend()
{
    controller_->clear();
    pendingImage_.reset();
    pendingImageRoomId_.reset();
    replyTarget_.reset();
    emit changed();
}

void PaneThreadComposerState::handleEcho(Send& send)
{
    if (send.echoSeen)
        return;
    send.echoSeen = true;
    if (isCurrent(send) && nothingChangedSince(send))
        clearAfterSend();
}

QCoro::Task<void> PaneThreadComposerState::send(QString threadRootId)
{
    QPointer<PaneThreadComposerState> self(this);
    const QString roomId = paneRoomId_;
    const int generation = generation_;
    if (activeRoomId_ != roomId || activeRootId_ != threadRootId || (pendingImage_ && pendingImage_->roomId != roomId)) {
        emit snackRequested(kWrongThread);
        co_return;
    }
    SendIntent intent;
    if (pendingImage_)
        intent = pendingImage_->intent;
    else if (deps_.captureIntent)
        intent = deps_.captureIntent(roomId);
    if (!intent || !intent()) {
        emit snackRequested(kSessionChanged);
        co_return;
    }
    if (controller_->value().isComposing())
        co_return;
    auto send = std::make_shared<Send>();
    send->roomId = roomId;
    send->threadRootId = threadRootId;
    send->generation = generation;
    send->intent = intent;
    send->rawText = controller_->text();
    send->revision = revision_;
    send->trimmed = send->rawText.trimmed();
    if ((send->trimmed.isEmpty() && !pendingImage_) || sending_)
        co_return;

    sending_ = true;
    emit changed();
    send->image = pendingImage_;
    send->quote = replyTarget_;
    if (!send->image)
        send->draft = draft_;
    std::shared_ptr<ThreadSendAccess> sends = deps_.sends;

    std::exception_ptr failure;
    try {
        std::optional<QString> replyId;
        if (send->quote)
            replyId = send->quote->eventId;
        QCoro::Task<void> preparing = prepareThreadDraftSendWithin(deps_.clock, kPreparationLimit, send->draft,
            send->rawText, replyId, [self, send] { return self && self->isCurrent(*send); },
            [send](std::shared_ptr<const TextDraft> snapshot) { send->snapshot = std::move(snapshot); },
            [send] { send->draftSaveTimedOut = true; });
        co_await std::move(preparing);
        if (self && self->isCurrent(*send) && sends && sends->roomServiceExists()) {
            if (send->image) {
                QString fileName = send->image->name;
                if (fileName.isEmpty())
                    fileName = u"thread_image.jpg"_s;
                std::optional<QString> caption;
                if (!send->trimmed.isEmpty())
                    caption = send->trimmed;
                QCoro::Task<QString> sending = sends->sendThreadImage(send->image->bytes, caption, fileName,
                    send->roomId, send->threadRootId, std::nullopt);
                co_await std::move(sending);
            } else {
                std::optional<QString> replyTo;
                if (send->quote)
                    replyTo = send->quote->eventId;
                std::function<void()> onEcho = [self, weak = std::weak_ptr<Send>(send)] {
                    auto current = weak.lock();
                    if (current && self)
                        self->handleEcho(*current);
                    else if (current)
                        current->echoSeen = true;
                };
                QCoro::Task<QString> sending = sends->sendThreadReply(send->roomId, send->threadRootId,
                    send->trimmed, std::move(replyTo), std::move(onEcho));
                co_await std::move(sending);
            }
            send->outcome = true;
            if (self && self->isCurrent(*send)) {
                if (self->nothingChangedSince(*send))
                    self->clearAfterSend();
                if (self->deps_.clock) {
                    QPointer<PaneThreadComposerState> later = self;
                    self->scrollTimer_ = self->deps_.clock->startTimer(kScrollDelay, [later, send] {
                        if (later && later->paneRoomId_ == send->roomId && later->activeRootId_ == send->threadRootId
                            && later->generation_ == send->generation)
                            emit later->scrollToEndRequested();
                    });
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        const std::optional<QString> code = codeOf(failure);
        const bool pendingOrTimeout = code == u"SEND_TIMEOUT"_s || code == u"SEND_PENDING"_s;
        if (!pendingOrTimeout && !send->draftSaveTimedOut)
            send->outcome = send->echoSeen;
        if (self && self->isCurrent(*send)) {
            QString text = kFailedBeforeEcho;
            if (pendingOrTimeout)
                text = kPending;
            else if (send->draftSaveTimedOut)
                text = kDraftSaving;
            else if (send->echoSeen)
                text = kFailedAfterEcho;
            emit self->snackRequested(text);
        }
    }
    if (self && self->isCurrent(*send)) {
        self->sending_ = false;
        emit self->changed();
    }
    if (send->outcome && send->snapshot && send->draft) {
        try {
            QCoro::Task<void> finishing = send->draft->finishSend(send->snapshot, *send->outcome);
            co_await std::move(finishing);
        } catch (...) {
        }
    }
}

} // namespace zv
