#include "features/chat_room/drafts/composer_draft_session.h"

#include "features/chat_room/composer_text/composer_access.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <QCoro/QCoroTimer>

#include <utility>

using namespace std::chrono_literals;

namespace zv {

using platform::async::SharedTask;

namespace {

QCoro::Task<void> alreadyDone()
{
    co_return;
}

QCoro::Task<bool> readyResult(bool value)
{
    co_return value;
}

QCoro::Task<void> awaitShared(SharedTask<void> write)
{
    co_await write;
}

// A durable failure goes to the store's once-per-owner report. Touches nothing of the session, so it may end
// after the session is gone.
template <class T>
QCoro::Task<void> reportingFailure(EncryptedDraftStore& store, DraftOwner owner, QCoro::Task<T> work)
{
    try {
        co_await std::move(work);
    } catch (...) {
        store.reportUnavailable(owner, std::current_exception());
    }
}

} // namespace

ComposerDraftSession::ComposerDraftSession(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , store_(dependencies.store)
    , scope_(std::move(dependencies.scope))
    , controller_(&dependencies.controller)
    , isCurrent_(std::move(dependencies.isCurrent))
    , restoreReply_(std::move(dependencies.restoreReply))
    , dropRestoredReply_(std::move(dependencies.dropRestoredReply))
    , clock_(dependencies.clock)
    , epoch_(store_.epoch(scope_.owner))
    , lease_(store_.claim(scope_))
    , lastWrite_(alreadyDone())
    , lastValue_(dependencies.controller.value())
    , draft_{dependencies.controller.text(), std::nullopt}
{
    controllerConnection_ = connect(controller_, &ComposerTextController::changed, this,
        &ComposerDraftSession::onControllerChanged);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        lifecycleConnection_ = connect(application, &QGuiApplication::applicationStateChanged, this,
            &ComposerDraftSession::onApplicationStateChanged);
    }
    store_.registerFlusher(this, [this] { return flush(); });
    store_.registerSentListener(this, [this](const DraftScope& scope, const TextDraft& sent) {
        onSentElsewhere(scope, sent);
    });
    load();
}

ComposerDraftSession::~ComposerDraftSession()
{
    dispose();
    *alive_ = false;
}

bool ComposerDraftSession::isActive() const
{
    return !disposed_ && current() && epochCurrent() && ownsLease();
}

TextDraft ComposerDraftSession::snapshot() const
{
    if (!draft_.isEmpty())
        return draft_;
    if (failedSend_)
        return *failedSend_;
    if (sending_)
        return *sending_;
    return draft_;
}

void ComposerDraftSession::setReply(std::optional<QString> replyEventId)
{
    if (!isServerReplyId(replyEventId))
        replyEventId.reset();
    if (disposed_ || editing_ || !current() || !ownsLease() || replyEventId == replyEventId_)
        return;
    ++revision_;
    if (replyEventId)
        contentRevision_ = revision_;
    replyEventId_ = replyEventId;
    draft_ = TextDraft{controller_ ? controller_->text() : draft_.text, replyEventId};
    recorded_ = true;
    store_.retainSession(scope_, snapshot(), epoch_);
    schedule();
}

void ComposerDraftSession::setEditing(bool editing)
{
    if (editing == editing_)
        return;
    if (editing)
        startFlush();
    editing_ = editing;
    ++revision_;
}

std::shared_ptr<const TextDraft> ComposerDraftSession::captureSendSnapshot(const QString& rawText,
    std::optional<QString> replyEventId)
{
    if (disposed_ || !current() || !epochCurrent() || !ownsLease())
        throw DraftUnavailable();
    if (!isServerReplyId(replyEventId))
        replyEventId.reset();
    auto captured = std::make_shared<const TextDraft>(TextDraft{rawText, std::move(replyEventId)});
    draft_ = *captured;
    recorded_ = true;
    sending_ = captured;
    sentRevision_ = revision_;
    startFlush();
    return captured;
}

QCoro::Task<void> ComposerDraftSession::finishSend(std::shared_ptr<const TextDraft> snapshot, bool succeeded)
{
    if (!snapshot)
        co_return;
    const auto alive = alive_;
    if (sending_ == snapshot)
        sending_.reset();
    if (!epochCurrent())
        co_return;

    // The view is gone, or a newer composer of the scope took over (its screen built anew meanwhile, say): the
    // sent text leaves the store, and the newer composer drops it if it restored it while the send ran.
    if (disposed_ || !ownsLease()) {
        if (!succeeded)
            co_return;
        store_.clearSessionMatching(scope_, *snapshot, epoch_);
        store_.announceSent(scope_, *snapshot);
        if (!*alive)
            co_return;
        auto clearing = reportingFailure(store_, scope_.owner, store_.clearMatching(scope_, *snapshot, epoch_));
        co_await std::move(clearing);
        co_return;
    }

    if (!succeeded) {
        if (draft_.isEmpty())
            failedSend_ = *snapshot;
    } else {
        if (draft_.matches(*snapshot) && sentRevision_ >= contentRevision_) {
            draft_ = TextDraft{};
            replyEventId_.reset();
        }
        failedSend_.reset();
        auto clearing = reportingFailure(store_, scope_.owner, store_.clearMatching(scope_, *snapshot, epoch_));
        co_await std::move(clearing);
        if (!*alive)
            co_return;
    }
    auto flushing = flush();
    co_await std::move(flushing);
}

QCoro::Task<void> ComposerDraftSession::flush()
{
    startFlush();
    return waitForLastWrite();
}

QCoro::Task<void> ComposerDraftSession::waitForLastWrite() const
{
    return awaitShared(lastWrite_);
}

void ComposerDraftSession::dispose()
{
    if (disposed_)
        return;
    startFlush();
    disposed_ = true;
    store_.unregisterFlusher(this);
    store_.unregisterSentListener(this);
    disconnect(controllerConnection_);
    disconnect(lifecycleConnection_);
}

QCoro::Task<void> ComposerDraftSession::load()
{
    const auto alive = alive_;
    const quint64 revisionAtStart = revision_;
    try {
        // The load never finishes inside the constructor: whoever binds the session holds it before a restored
        // draft reaches the composer.
        auto turn = QCoro::sleepFor(0ms);
        co_await std::move(turn);
        if (!*alive)
            co_return;
        auto loading = store_.loadSession(scope_);
        const std::optional<TextDraft> stored = co_await std::move(loading);
        if (!*alive)
            co_return;
        const bool alreadySent = stored && sentDuringLoad_ && sentDuringLoad_->matches(*stored);
        sentDuringLoad_.reset();
        const bool restore = stored && !alreadySent && !disposed_ && current() && ownsLease()
            && revision_ == revisionAtStart && !editing_ && controller_ && controller_->text().isEmpty()
            && epochCurrent();
        if (restore) {
            restoring_ = true;
            replyEventId_ = stored->replyEventId;
            draft_ = *stored;
            controller_->setValue(ComposerValue::atEnd(stored->text));
            restoring_ = false;
            auto restoringReply = restoreReply_(*stored);
            const bool replyKept = co_await std::move(restoringReply);
            if (!*alive)
                co_return;
            if (!replyKept)
                setReply(std::nullopt);
            restored_ = draft_;
            restoredRevision_ = revision_;
        }
    } catch (...) {
        if (!*alive)
            co_return;
        restoring_ = false;
        unavailable(std::current_exception());
    }
    loaded_ = true;
}

void ComposerDraftSession::onSentElsewhere(const DraftScope& scope, const TextDraft& sent)
{
    if (disposed_ || scope.id() != scope_.id() || scope.owner.storageNamespace() != scope_.owner.storageNamespace())
        return;
    if (!loaded_) {
        sentDuringLoad_ = sent;
        return;
    }
    // Only a restored draft nobody has touched since: text typed or a reply chosen here is the user's own.
    const bool untouched = restored_ && restored_->matches(sent) && revision_ == restoredRevision_
        && draft_.matches(sent) && controller_ && controller_->text() == sent.text;
    restored_.reset();
    if (!untouched || editing_ || !current() || !ownsLease())
        return;
    controller_->clear();
    if (replyEventId_)
        setReply(std::nullopt);
    if (dropRestoredReply_)
        dropRestoredReply_();
}

void ComposerDraftSession::onControllerChanged()
{
    if (!controller_)
        return;
    const ComposerValue value = controller_->value();
    const ComposerValue previous = std::exchange(lastValue_, value);
    if (restoring_ || disposed_)
        return;
    if (value.text == previous.text && value.composingStart == previous.composingStart
        && value.composingEnd == previous.composingEnd)
        return;
    ++revision_;
    if (editing_ || !current() || !ownsLease())
        return;
    if (!value.text.isEmpty())
        contentRevision_ = revision_;
    // The text an input method is still composing is recorded once the composition ends.
    if (value.isComposing())
        return;
    draft_ = TextDraft{value.text, replyEventId_};
    recorded_ = true;
    if (!value.text.isEmpty() || replyEventId_)
        failedSend_.reset();
    store_.retainSession(scope_, snapshot(), epoch_);
    schedule();
}

void ComposerDraftSession::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        startFlush();
}

void ComposerDraftSession::schedule()
{
    saveTimer_ = clock_.startTimer(kSaveDelay, [this] { startFlush(); });
}

void ComposerDraftSession::startFlush()
{
    saveTimer_.reset();
    if (!ownsLease())
        return;
    const TextDraft draft = snapshot();
    // An empty draft removes the stored one, which only something the user did may do: opening a room (and
    // leaving it, or editing, before its draft came back) never wipes a draft the user has not seen.
    if (draft.isEmpty() && !recorded_)
        return;
    store_.retainSession(scope_, draft, epoch_);
    lastWrite_ = SharedTask<void>(reportingFailure(store_, scope_.owner, store_.save(scope_, draft, epoch_)));
}

bool ComposerDraftSession::current() const
{
    return isCurrent_ && isCurrent_();
}

bool ComposerDraftSession::ownsLease() const
{
    return store_.owns(scope_, lease_);
}

bool ComposerDraftSession::epochCurrent() const
{
    return store_.epoch(scope_.owner) == epoch_;
}

void ComposerDraftSession::unavailable(std::exception_ptr failure)
{
    store_.reportUnavailable(scope_.owner, std::move(failure));
}

std::unique_ptr<ComposerDraftSession> bindComposerDraft(BindComposerDraftArgs args)
{
    ComposerAccess& access = args.access;
    const ComposerSessionStamp stamp = access.session();
    const QString userId = access.signedInUserId();
    const QString homeserverUrl = access.homeserverUrl();
    if (!stamp.client || userId.isEmpty() || homeserverUrl.isEmpty())
        return nullptr;
    std::optional<DraftOwner> owner;
    try {
        owner.emplace(homeserverUrl, userId);
    } catch (const DraftUnavailable&) {
        return nullptr;
    }

    auto isCurrent = [isMounted = std::move(args.isMounted), isCurrentTarget = std::move(args.isCurrentTarget),
                         &access, stamp] { return isMounted() && isCurrentTarget() && access.session() == stamp; };

    auto dropRestoredReply = [isCurrent, onReplyRestored = args.onReplyRestored] {
        if (isCurrent() && onReplyRestored)
            onReplyRestored(std::nullopt);
    };
    auto restoreReply = [isCurrent, messages = std::move(args.messages),
                            onReplyRestored = std::move(args.onReplyRestored), &access, roomId = args.roomId,
                            threadRootId = args.threadRootId](TextDraft draft) -> QCoro::Task<bool> {
        if (!draft.replyEventId || !isCurrent())
            return readyResult(true);
        std::vector<TimelineMessage> candidates = messages();
        if (threadRootId) {
            std::vector<TimelineMessage> replies = access.threadReplies(roomId, *threadRootId);
            candidates.insert(candidates.end(), std::make_move_iterator(replies.begin()),
                std::make_move_iterator(replies.end()));
        }
        std::optional<TimelineMessage> target;
        for (const TimelineMessage& candidate : candidates) {
            if (candidate.eventId == *draft.replyEventId && access.canReplyTo(candidate)) {
                target = candidate;
                break;
            }
        }
        const bool found = target.has_value();
        onReplyRestored(std::move(target));
        return readyResult(found);
    };

    return std::make_unique<ComposerDraftSession>(ComposerDraftSession::Dependencies{
        .store = args.store,
        .scope = DraftScope{*owner, args.roomId, args.threadRootId},
        .controller = args.controller,
        .isCurrent = std::move(isCurrent),
        .restoreReply = std::move(restoreReply),
        .clock = args.clock,
        .dropRestoredReply = std::move(dropRestoredReply),
    });
}

} // namespace zv
