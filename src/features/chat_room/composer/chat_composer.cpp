#include "features/chat_room/composer/chat_composer.h"

#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/storage/encrypted_draft_store.h"
#include "features/chat_room/bubbles/message_preview_text.h"
#include "features/chat_room/composer_text/composer_access.h"
#include "features/chat_room/composer_text/emoticons.h"
#include "features/chat_room/composer_text/mention_suggestions.h"
#include "features/chat_room/drafts/composer_draft_session.h"
#include "features/chat_room/typing/composer_typing.h"
#include "platform/async/shared_task.h"

#include <QDebug>

#include <coroutine>
#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr std::chrono::milliseconds kMentionCheckDelay{120};
constexpr std::chrono::milliseconds kSendPreparationLimit{30'000};
constexpr int kSnackDurationMs = 4000;

const QString kPendingLocalIdPrefix = u"vanu.pending."_s;

} // namespace

namespace {

bool isPendingAtServer(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MessageSendException& failure) {
        return failure.code() == u"SEND_TIMEOUT"_s || failure.code() == u"SEND_PENDING"_s;
    } catch (...) {
        return false;
    }
}

QString failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MessageSendException& failure) {
        return failure.message();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return u"Unknown error"_s;
    }
}

bool sameMessage(const std::optional<TimelineMessage>& current, const std::optional<TimelineMessage>& captured)
{
    return current && captured && current->id == captured->id && current->eventId == captured->eventId;
}

} // namespace

// One run of sendMessage: what it captured at Send and what happened since.
struct ChatComposer::SendRun
{
    quint64 sequence = 0;
    QString roomId;
    QString rawText;
    ComposerSessionStamp session;
    QString userId;
    QString body;
    std::optional<TimelineMessage> editing;
    std::optional<TimelineMessage> replyTo;
    // The draft session the snapshot belongs to (none while editing); kept alive until the send has finished
    // with it, even when the composer goes first.
    std::shared_ptr<ComposerDraftSession> draft;
    // Set once the snapshot was captured: the send then tells the draft session how it ended.
    std::shared_ptr<const TextDraft> snapshot;
    // Started when the local echo showed that the message is in the client's outbound queue: from then on the
    // queue keeps the message (and sends it again after a restart), so the stored draft lets it go at once.
    std::optional<platform::async::SharedTask<void>> handover;
    bool draftTimedOut = false;
    bool composerTouched = false;
    bool echoSeen = false;
    std::optional<bool> sendSucceeded;
};

struct ChatComposer::Private
{
    std::shared_ptr<ComposerDraftSession> draftSession;
    std::unique_ptr<ComposerTyping> typing;
    MentionSuggestionState mentionState;
    std::unique_ptr<RoomServiceTimer> mentionCheckTimer;
    QString lastComposerText;
    bool isReplacingEmoticon = false;
    quint64 sendSequence = 0;
    QMetaObject::Connection changeListener;
    QMetaObject::Connection typingListener;
};

ChatComposer::ChatComposer(Dependencies dependencies, QString roomId, QObject* parent)
    : QObject(parent)
    , d_(std::make_unique<Private>())
    , deps_(std::move(dependencies))
    , roomId_(std::move(roomId))
{
    QPointer<ChatComposer> self(this);
    d_->typing = std::make_unique<ComposerTyping>(deps_.access, deps_.clock, deps_.preferences,
        [self] { return self && self->isMounted(); }, [self] { return self ? self->roomId_ : QString(); });
    connect(d_->typing.get(), &ComposerTyping::typingTextChanged, this, &ChatComposer::typingTextChanged);
    // The change listener first, then the typing listener; the draft session listens after both.
    d_->changeListener = connect(&controller_, &ComposerTextController::changed, this,
        [this] { onMessageTextChanged(); });
    d_->typingListener = connect(&controller_, &ComposerTextController::changed, this,
        [this] { d_->typing->onTextChanged(controller_.text(), editingMessage_.has_value()); });
    bindDraft();
}

ChatComposer::~ChatComposer()
{
    unmounted_ = true;
    if (d_->draftSession)
        d_->draftSession->dispose();
    d_->draftSession.reset();
    disconnect(d_->changeListener);
    disconnect(d_->typingListener);
    d_->typing->retire();
    d_->mentionCheckTimer.reset();
}

bool ChatComposer::isMounted() const
{
    return !unmounted_ && deps_.isMounted();
}

void ChatComposer::setRoomId(const QString& roomId)
{
    if (roomId == roomId_)
        return;
    roomId_ = roomId;
    d_->typing->retire();
    if (d_->draftSession)
        d_->draftSession->dispose();
    d_->draftSession.reset();
    controller_.clear();
    const bool hadReply = replyTo_.has_value();
    const bool wasEditing = editingMessage_.has_value();
    replyTo_.reset();
    editingMessage_.reset();
    if (hadReply)
        emit replyChanged();
    if (wasEditing)
        emit editingChanged();
    d_->typing->refreshTypingUsers();
    bindDraft();
}

void ChatComposer::bindDraft()
{
    if (d_->draftSession && d_->draftSession->isActive())
        return;
    if (d_->draftSession)
        d_->draftSession->dispose();
    d_->draftSession.reset();
    QPointer<ChatComposer> self(this);
    const QString boundRoom = roomId_;
    ComposerAccess& access = deps_.access;
    std::unique_ptr<ComposerDraftSession> session = bindComposerDraft(BindComposerDraftArgs{
        .controller = controller_,
        .isMounted = [self] { return self && self->isMounted(); },
        .isCurrentTarget = [self, boundRoom] { return self && self->roomId_ == boundRoom; },
        .messages = [&access, boundRoom] { return access.timelineMessages(boundRoom); },
        .onReplyRestored =
            [self](std::optional<TimelineMessage> message) {
                if (!self || !self->isMounted())
                    return;
                self->replyTo_ = std::move(message);
                emit self->replyChanged();
            },
        .roomId = boundRoom,
        .access = access,
        .clock = deps_.clock,
        .store = deps_.draftStore ? *deps_.draftStore : EncryptedDraftStore::instance(),
    });
    d_->draftSession = std::shared_ptr<ComposerDraftSession>(std::move(session));
}

ComposerDraftSession* ChatComposer::draftSession() const
{
    return d_->draftSession.get();
}

const MentionSuggestionState& ChatComposer::mentionState() const
{
    return d_->mentionState;
}

std::optional<QString> ChatComposer::typingText() const
{
    return d_->typing->typingText();
}

// -- the change listener --

void ChatComposer::onMessageTextChanged()
{
    const QString text = controller_.text();
    const bool nonBlank = !text.trimmed().isEmpty();
    d_->lastComposerText = text;
    if (text.endsWith(u' ') || text.endsWith(u':') || text.endsWith(u'\n'))
        checkEmoticonAutoReplace();
    QPointer<ChatComposer> self(this);
    d_->mentionCheckTimer = deps_.clock.startTimer(kMentionCheckDelay, [self] {
        if (self && self->isMounted())
            self->checkMentionInput();
    });
    if (nonBlank != hasContent_ && isMounted()) {
        hasContent_ = nonBlank;
        emit hasContentChanged(nonBlank);
    }
}

void ChatComposer::checkEmoticonAutoReplace()
{
    if (d_->isReplacingEmoticon)
        return;
    const std::optional<ComposerValue> replaced = emoticonAutoReplace(controller_.value());
    if (!replaced)
        return;
    d_->isReplacingEmoticon = true;
    controller_.setValue(*replaced);
    d_->isReplacingEmoticon = false;
}

// -- the send path --

bool ChatComposer::isCurrent(const SendRun& run) const
{
    return isMounted() && roomId_ == run.roomId && deps_.access.session() == run.session
        && deps_.access.signedInUserId() == run.userId;
}

QCoro::Task<void> ChatComposer::sendMessage()
{
    if (deps_.isPeerUnavailable())
        co_return;
    if (controller_.value().isComposing())
        co_return;
    auto run = std::make_shared<SendRun>();
    run->roomId = roomId_;
    run->rawText = controller_.text();
    run->session = deps_.access.session();
    run->userId = deps_.access.signedInUserId();
    run->body = processAllEmoticons(run->rawText.trimmed());
    if (run->body.isEmpty() || isSending_ || deps_.isSendingMedia())
        co_return;
    run->editing = editingMessage_;
    run->replyTo = replyTo_;
    run->sequence = ++d_->sendSequence;
    isSending_ = true;
    emit sendingChanged();
    if (!run->editing)
        run->draft = d_->draftSession;
    // Only a change of the text counts as the user's: a caret or selection move leaves what was sent in place.
    const QMetaObject::Connection tracker = connect(&controller_, &ComposerTextController::changed, this,
        [this, run] {
            if (controller_.text() != run->rawText)
                run->composerTouched = true;
        });

    QPointer<ChatComposer> self(this);
    ComposerAccess& access = deps_.access;
    std::exception_ptr failure;
    bool abandoned = false;
    try {
        // The preparation, 30 s as a whole: the last draft write, then the send snapshot and its write.
        auto race = std::make_shared<PreparationRace>();
        race->limit = deps_.clock.startTimer(kSendPreparationLimit, [race] {
            race->timedOut = true;
            race->finish();
        });
        prepareSend(self, run, race);
        co_await *race;
        race->limit.reset();
        if (race->timedOut && !race->error) {
            run->draftTimedOut = true;
            throw MessageSendException(u"Bản nháp đang được lưu; chưa bắt đầu gửi."_s, u"DRAFT_SAVE_PENDING"_s);
        }
        if (race->error)
            std::rethrow_exception(race->error);

        if (!self || !self->isCurrent(*run)) {
            abandoned = true;
        } else {
            std::function<void()> onEcho = [self, weak = std::weak_ptr<SendRun>(run)] {
                const std::shared_ptr<SendRun> current = weak.lock();
                if (!current)
                    return;
                handOverDraft(*current);
                if (self)
                    self->handleEcho(*current);
                else
                    current->echoSeen = true;
            };
            const QString roomId = run->roomId;
            const QString body = run->body;
            if (run->editing) {
                const QString editedEventId = run->editing->eventId;
                QCoro::Task<void> editing = access.editMessage(editedEventId, body, std::move(onEcho), roomId);
                co_await std::move(editing);
            } else if (run->replyTo) {
                const QString replyToEventId = run->replyTo->eventId;
                QCoro::Task<QString> replying = access.sendReply(body, replyToEventId, roomId, std::move(onEcho));
                co_await std::move(replying);
            } else {
                QCoro::Task<QString> sending = access.sendTextMessage(roomId, body, std::move(onEcho));
                co_await std::move(sending);
            }
            run->sendSucceeded = true;
            // The server holds the message: when its local echo did not reach the composer first (it can come
            // after the answer on a busy machine), the answer does what the echo would have done.
            if (self && !run->echoSeen)
                self->handleEcho(*run);
            if (self && self->isCurrent(*run))
                emit self->scrollToNewestRequested(true);
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure && !abandoned) {
        const bool pending = isPendingAtServer(failure);
        if (!pending && !run->draftTimedOut)
            run->sendSucceeded = run->echoSeen;
        if (self && self->isCurrent(*run))
            self->reportSendFailure(*run, pending);
    }

    disconnect(tracker);
    if (self && self->d_->sendSequence == run->sequence) {
        self->isSending_ = false;
        emit self->sendingChanged();
    }
    if (run->handover) {
        const platform::async::SharedTask<void> handover = *run->handover;
        co_await handover;
    } else if (run->sendSucceeded && run->snapshot && run->draft) {
        const bool succeeded = *run->sendSucceeded;
        try {
            QCoro::Task<void> finishing = run->draft->finishSend(run->snapshot, succeeded);
            co_await std::move(finishing);
        } catch (...) {
        }
    }
}

// Runs the preparation beside the time limit; the race finishes with whichever ends first.
QCoro::Task<void> ChatComposer::prepareSend(QPointer<ChatComposer> self, std::shared_ptr<SendRun> run,
    std::shared_ptr<PreparationRace> race)
{
    try {
        if (run->draft) {
            QCoro::Task<void> lastWrite = run->draft->waitForLastWrite();
            co_await std::move(lastWrite);
        }
        if (!race->timedOut && self && self->isCurrent(*run) && run->draft) {
            std::optional<QString> replyId;
            if (run->replyTo)
                replyId = run->replyTo->eventId;
            run->snapshot = run->draft->captureSendSnapshot(run->rawText, replyId);
            QCoro::Task<void> snapshotWrite = run->draft->waitForLastWrite();
            co_await std::move(snapshotWrite);
        }
    } catch (...) {
        if (!race->finished)
            race->error = std::current_exception();
    }
    race->finish();
}

void ChatComposer::reportSendFailure(const SendRun& run, bool pending)
{
    if (!run.echoSeen && !run.composerTouched && controller_.text().isEmpty()) {
        if (run.replyTo && !run.editing) {
            if (d_->draftSession)
                d_->draftSession->setReply(run.replyTo->eventId);
            replyTo_ = run.replyTo;
            emit replyChanged();
        }
        controller_.setValue(ComposerValue::atEnd(run.rawText));
    }
    QString text;
    if (pending)
        text = u"Tin nhắn đang được xử lý; vui lòng chờ xác nhận, không gửi lại."_s;
    else if (run.draftTimedOut)
        text = u"Bản nháp đang được lưu; chưa bắt đầu gửi. Vui lòng chờ rồi thử lại."_s;
    else if (run.echoSeen)
        text = u"Tin nhắn chưa gửi được — bấm Gửi lại trên tin"_s;
    else
        text = u"Không thể gửi tin nhắn. Nội dung được giữ lại."_s;
    emit snackRequested(text, SnackKind::Error, kSnackDurationMs);
}

void ChatComposer::handOverDraft(SendRun& run)
{
    // A message whose echo is out ends as a sent one for the draft, whatever the server answers later: a failure
    // after the echo leaves it in the queue, to be sent again from its bubble. Leaving the stored draft with it
    // until the answer would let a restart put it back in the composer while the queue sends it again.
    if (run.handover || !run.draft || !run.snapshot)
        return;
    run.handover = platform::async::SharedTask<void>(run.draft->finishSend(run.snapshot, true));
}

void ChatComposer::handleEcho(SendRun& run)
{
    if (run.echoSeen)
        return;
    run.echoSeen = true;
    if (!isCurrent(run))
        return;
    if (!run.composerTouched && controller_.text() == run.rawText)
        controller_.clear();
    d_->typing->stopAfterEcho();
    if (run.replyTo && sameMessage(replyTo_, run.replyTo))
        clearReply();
    if (run.editing) {
        if (sameMessage(editingMessage_, run.editing)) {
            editingMessage_.reset();
            if (d_->draftSession)
                d_->draftSession->setEditing(false);
            emit editingChanged();
        }
        return;
    }
    emit scrollToNewestRequested(true);
}

QCoro::Task<void> ChatComposer::sendStandaloneText(QString text)
{
    QPointer<ChatComposer> self(this);
    ComposerAccess& access = deps_.access;
    const QString roomId = roomId_;
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> sending = access.sendTextMessage(roomId, text, {});
        co_await std::move(sending);
        if (self)
            emit self->scrollToNewestRequested(true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self && self->isMounted())
        emit self->snackRequested(u"Gửi tin nhắn thất bại: "_s + failureText(failure), SnackKind::Plain,
            kSnackDurationMs);
}

QCoro::Task<void> ChatComposer::sendQuickLike()
{
    QPointer<ChatComposer> self(this);
    ComposerAccess& access = deps_.access;
    const QString roomId = roomId_;
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> sending = access.sendTextMessage(roomId, u"👍"_s, {});
        co_await std::move(sending);
        if (self)
            emit self->scrollToNewestRequested(true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qDebug().noquote() << u"[ChatComposer] quick like not sent: "_s + failureText(failure);
}

// -- reply and edit --

bool ChatComposer::blockLocalIdAction(const TimelineMessage& message)
{
    if (!message.eventId.startsWith(kPendingLocalIdPrefix))
        return false;
    if (isMounted())
        emit snackRequested(u"Tệp đang gửi, hãy đợi gửi xong"_s, SnackKind::Plain, kSnackDurationMs);
    return true;
}

void ChatComposer::setReply(const TimelineMessage& message)
{
    if (!deps_.access.canReplyTo(message))
        return;
    if (blockLocalIdAction(message))
        return;
    if (d_->draftSession) {
        d_->draftSession->setEditing(false);
        d_->draftSession->setReply(message.eventId);
    }
    const bool wasEditing = editingMessage_.has_value();
    replyTo_ = message;
    editingMessage_.reset();
    emit replyChanged();
    if (wasEditing)
        emit editingChanged();
    emit focusRequested();
}

QString ChatComposer::editableTextOf(const TimelineMessage& message)
{
    return MessagePreviewText::stripReplyFallbackAndHtml(message.body).trimmed();
}

void ChatComposer::setEdit(const TimelineMessage& message)
{
    if (blockLocalIdAction(message))
        return;
    if (d_->draftSession)
        d_->draftSession->setEditing(true);
    const bool hadReply = replyTo_.has_value();
    editingMessage_ = message;
    replyTo_.reset();
    controller_.setText(editableTextOf(message));
    emit editingChanged();
    if (hadReply)
        emit replyChanged();
    emit focusRequested();
}

void ChatComposer::clearReply()
{
    if (d_->draftSession)
        d_->draftSession->setReply(std::nullopt);
    replyTo_.reset();
    emit replyChanged();
}

void ChatComposer::clearEdit()
{
    editingMessage_.reset();
    controller_.clear();
    emit editingChanged();
    if (d_->draftSession)
        d_->draftSession->setEditing(false);
}

void ChatComposer::editMyLastMessage()
{
    if (!controller_.text().isEmpty() || editingMessage_)
        return;
    for (const TimelineMessage& message : deps_.access.timelineMessages(roomId_)) {
        // A message still on its way has no server event to replace yet.
        if (message.isMe && message.type == MessageType::text && !message.isRedacted
            && isServerReplyId(message.eventId)) {
            setEdit(message);
            return;
        }
    }
}

// -- the mention box --

void ChatComposer::checkMentionInput()
{
    setMentionState(detectMention(controller_.value(), deps_.access.participants(roomId_), d_->mentionState));
}

void ChatComposer::setMentionState(MentionSuggestionState state)
{
    if (state == d_->mentionState)
        return;
    d_->mentionState = std::move(state);
    emit mentionStateChanged();
}

bool ChatComposer::handleMentionKey(int key)
{
    const MentionSuggestionState& state = d_->mentionState;
    if (!state.hasCandidates())
        return false;
    switch (key) {
    case Qt::Key_Down:
        setMentionState(state.moveSelection(1));
        return true;
    case Qt::Key_Up:
        setMentionState(state.moveSelection(-1));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab: {
        const int index = state.selectedIndex;
        if (index < 0 || index >= int(state.candidates.size()))
            return false;
        const QString name = mentionCandidateName(state.candidates[size_t(index)]);
        if (name.isEmpty())
            return false;
        selectMentionMember(name);
        return true;
    }
    case Qt::Key_Escape:
        setMentionState(state.closed());
        return true;
    default:
        return false;
    }
}

void ChatComposer::selectMentionCandidate(int index)
{
    const MentionSuggestionState& state = d_->mentionState;
    if (index < 0 || index >= int(state.candidates.size()))
        return;
    selectMentionMember(mentionRowName(state.candidates[size_t(index)]));
}

void ChatComposer::selectMentionMember(const QString& name)
{
    if (name.isEmpty())
        return;
    const MentionSuggestionState state = d_->mentionState;
    controller_.setValue(insertMention(controller_.value(), state, name));
    setMentionState(d_->mentionState.closed());
}

} // namespace zv
