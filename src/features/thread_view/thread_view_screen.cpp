#include "features/thread_view/thread_view_screen.h"

#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/threads/open_thread_registry.h"
#include "core/theme/app_colors.h"
#include "features/chat_cards/full_emoji_picker_dialog.h"
#include "features/chat_room/composer_surface/composer_text_field.h"
#include "features/chat_room/composer_text/composer_text_controller.h"
#include "features/chat_room/message_list/message_history_locator.h"
#include "features/media_send/pending_media_bubble.h"
#include "features/media_send/thread_pending_media.h"
#include "features/thread_view/thread_root_card.h"
#include "features/thread_widgets/thread_message_list.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroTimer>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QFrame* divider(QWidget* parent, const AppThemeData& theme)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: %1; border: none;"_s.arg(AppColors::border(theme).name(QColor::HexArgb)));
    return line;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

ThreadViewScreen::ThreadViewScreen(Dependencies dependencies, Arguments arguments, QWidget* parent)
    : QWidget(parent)
    , deps_(std::move(dependencies))
    , arguments_(std::move(arguments))
    , controller_(std::make_unique<ComposerTextController>())
{
    setObjectName(u"thread_view_screen"_s);
    setAttribute(Qt::WA_StyledBackground);
    const AppThemeData theme = WidgetTheme::of(parent ? parent : this);
    setStyleSheet(u"QWidget#thread_view_screen { background: %1; }"_s.arg(AppColors::background(theme).name()));
    std::weak_ptr<bool> alive = alive_;

    // Opening: the registry, the session of this navigation, the draft, the media intent, the pending media.
    OpenThreadRegistry::open(arguments_.roomId, arguments_.threadRootId);
    navigationSession_ = deps_.access->sessionGeneration();
    signedInUser_ = deps_.access->signedInUserId();
    mediaIntent_ = deps_.access->captureMediaIntent(arguments_.roomId);

    sender_ = new ThreadReplySender(
        {
            .access = deps_.sends,
            .clock = *deps_.clock,
            .controller = *controller_,
            .isMounted = [alive] { return !alive.expired(); },
            .isMediaSessionCurrent = [this, alive] { return !alive.expired() && mediaIntent_ && mediaIntent_(); },
            .draft = [this, alive]() -> std::shared_ptr<ThreadReplyDraft> {
                return alive.expired() ? nullptr : draft_;
            },
            .enqueueMedia =
                [this, alive](ThreadMediaAttachment attachment, std::optional<QString> caption,
                    std::optional<int> height,
                    std::optional<int> width) -> QCoro::Task<MediaUploadJournalRejection> {
                // The captures may go with the view while this waits: keep copies in the frame.
                const std::weak_ptr<bool> mounted = alive;
                ThreadViewScreen* self = this;
                if (mounted.expired())
                    co_return MediaUploadJournalRejection::queueClosed;
                const MediaUploadJournalRejection answer =
                    co_await self->pendingMedia_->enqueue(std::move(attachment), std::move(caption), height, width);
                // The queue shows the job before the controller keeps its preview: draw the bubble again with it.
                if (!mounted.expired())
                    self->refreshPending();
                co_return answer;
            },
            .probeImage = deps_.probeImage ? deps_.probeImage : ThreadReplySender::ProbeImage(
                                                                    MediaSelectionMeasurer::probeImage),
        },
        arguments_.roomId, arguments_.threadRootId, this);
    bindDraft();

    pendingMedia_ = new ThreadPendingMediaController(
        [this, alive] { return !alive.expired() && mediaIntent_ && mediaIntent_(); }, deps_.access->uploadQueue(),
        arguments_.roomId, arguments_.threadRootId, this);

    ThreadMessageActions::Hooks hooks;
    hooks.setReply = [this, alive](const TimelineMessage& message) {
        if (!alive.expired())
            sender_->setReply(message);
    };
    hooks.openForward = [this, alive](const QString& roomId, const TimelineMessage& message) {
        if (!alive.expired() && deps_.openForward)
            deps_.openForward(this, roomId, message);
    };
    hooks.pickEmoji = deps_.pickEmoji ? deps_.pickEmoji
                                      : [](QWidget* context, std::function<void(const QString&)> choose) {
                                            FullEmojiPickerDialog::show(context, std::move(choose));
                                        };
    actions_ = new ThreadMessageActions(deps_.actions, arguments_.roomId, std::move(hooks), this);

    // -- the layout --
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!arguments_.embedded) {
        appBar_ = new VanuAppBar(u"Luồng thảo luận"_s, {}, this);
        appBar_->setCanGoBack(bool(deps_.onBack));
        connect(appBar_, &VanuAppBar::backRequested, this, [this] {
            if (deps_.onBack)
                deps_.onBack();
        });
        column->addWidget(appBar_);
    }

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"thread_reply_area"_s);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* page = new QWidget(scroll_);
    page->setObjectName(u"thread_reply_page"_s);
    page->setStyleSheet(u"QWidget#thread_reply_page { background: transparent; }"_s);
    column_ = new QVBoxLayout(page);
    column_->setContentsMargins(12, 12, 12, 0);
    column_->setSpacing(8);

    rootCard_ = new ThreadRootCard(arguments_.roomId,
        {
            .onLongPress =
                [this] {
                    if (auto root = rootMessage())
                        actions_->showMessageActions(this, *root, root->isMe);
                },
            .onReact =
                [this](const QString& emoji) {
                    if (auto root = rootMessage())
                        actions_->sendReaction(root->eventId, emoji);
                },
            .onOpenProfile =
                [this](const TimelineMessage& root) {
                    if (deps_.openProfile)
                        deps_.openProfile(this, root.senderId, root.senderName, root.senderAvatar,
                            arguments_.roomId);
                },
        },
        page);
    column_->addWidget(rootCard_);

    placeholder_ = new QFrame(page);
    placeholder_->setObjectName(u"thread_root_placeholder"_s);
    placeholder_->setStyleSheet(
        u"QFrame#thread_root_placeholder { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
            AppColors::surface(theme).name(QColor::HexArgb), AppColors::border(theme).name(QColor::HexArgb)));
    auto* placeholderRow = new QHBoxLayout(placeholder_);
    placeholderRow->setContentsMargins(14, 14, 14, 14);
    placeholderText_ = plainLabel(QString(), placeholder_);
    placeholderText_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    placeholderRow->addWidget(placeholderText_, 1);
    retryButton_ = new QPushButton(u"Thử lại"_s, placeholder_);
    retryButton_->setFlat(true);
    retryButton_->setCursor(Qt::PointingHandCursor);
    retryButton_->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(AppColors::primaryOf(theme).name()));
    connect(retryButton_, &QPushButton::clicked, this, [this] { loadThreadRepliesFromServer(false); });
    placeholderRow->addWidget(retryButton_);
    column_->addWidget(placeholder_);

    column_->addWidget(divider(page, theme));
    countLabel_ = plainLabel(QString(), page);
    countLabel_->setFont(WidgetTheme::font(600, 13));
    countLabel_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    column_->addWidget(countLabel_);
    column_->addWidget(divider(page, theme));

    loadMoreButton_ = new QPushButton(page);
    loadMoreButton_->setFlat(true);
    loadMoreButton_->setCursor(Qt::PointingHandCursor);
    loadMoreButton_->setStyleSheet(u"QPushButton { color: %1; font-weight: 600; } QPushButton:disabled { color: %2; }"_s
                                       .arg(AppColors::primaryOf(theme).name(), AppColors::textSecondary(theme).name()));
    connect(loadMoreButton_, &QPushButton::clicked, this, [this] { loadThreadRepliesFromServer(true); });
    column_->addWidget(loadMoreButton_, 0, Qt::AlignHCenter);

    loadingView_ = new QWidget(page);
    auto* loadingColumn = new QVBoxLayout(loadingView_);
    loadingColumn->setContentsMargins(0, 24, 0, 24);
    loadingColumn->setSpacing(8);
    loadingColumn->addWidget(new BusySpinner(20, loadingView_), 0, Qt::AlignHCenter);
    auto* loadingText = plainLabel(u"Đang tải phản hồi của luồng..."_s, loadingView_);
    loadingText->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    loadingColumn->addWidget(loadingText, 0, Qt::AlignHCenter);
    column_->addWidget(loadingView_);

    emptyView_ = new QWidget(page);
    auto* emptyColumn = new QVBoxLayout(emptyView_);
    emptyColumn->setContentsMargins(0, 32, 0, 32);
    auto* emptyTitle = plainLabel(u"Chưa có phản hồi nào trong luồng."_s, emptyView_);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyTitle->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    auto* emptyHint = plainLabel(u"Hãy là người đầu tiên trả lời!"_s, emptyView_);
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    emptyColumn->addWidget(emptyTitle);
    emptyColumn->addWidget(emptyHint);
    column_->addWidget(emptyView_);

    list_ = new ThreadMessageList(page);
    list_->setRoom(arguments_.roomId, arguments_.threadRootId);
    list_->setServices(deps_.messageServices);
    // The reply area scrolls the list with the root and the pending bubbles: the list shows every row.
    list_->setFitsContents(true);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFrameShape(QFrame::NoFrame);
    connect(list_, &ThreadMessageList::messageLongPressed, this,
        [this](const TimelineMessage& message, bool isMe) { actions_->showMessageActions(this, message, isMe); });
    connect(list_, &ThreadMessageList::reactRequested, this,
        [this](const QString& eventId, const QString& emoji) { actions_->sendReaction(eventId, emoji); });
    connect(list_, &ThreadMessageList::replyToRequested, this, [this](const QString& eventId) {
        for (const TimelineMessage& reply : currentReplies())
            if (reply.eventId == eventId) {
                sender_->setReply(reply);
                return;
            }
    });
    connect(list_, &ThreadMessageList::profileRequested, this,
        [this](const QString& userId, const QString& name, const std::optional<QString>& avatar,
            const QString& roomId) {
            if (deps_.openProfile)
                deps_.openProfile(this, userId, name, avatar, roomId);
        });
    column_->addWidget(list_);

    pendingColumn_ = new QWidget(page);
    auto* pendingLayout = new QVBoxLayout(pendingColumn_);
    pendingLayout->setContentsMargins(0, 0, 0, 0);
    pendingLayout->setSpacing(8);
    column_->addWidget(pendingColumn_);
    column_->addSpacing(16);
    column_->addStretch(1);
    scroll_->setWidget(page);
    column->addWidget(scroll_, 1);

    composer_ = new ThreadComposer(controller_.get(),
        [this, alive](QString text, std::optional<ThreadMediaAttachment> attachment) -> QCoro::Task<void> {
            if (alive.expired())
                throw attachmentSessionChanged();
            return sender_->handleComposerSend(std::move(text), std::move(attachment));
        },
        this);
    composer_->setRoomId(arguments_.roomId);
    composer_->setOnCancelReply([this] { sender_->clearReply(); });
    if (deps_.pickers)
        composer_->setPickers(*deps_.pickers);
    column->addWidget(composer_);

    connect(sender_, &ThreadReplySender::replyTargetChanged, this, [this] {
        composer_->setReplyTo(sender_->replyTarget());
        const auto& target = sender_->replyTarget();
        composer_->setHintText(target ? u"Trả lời %1…"_s.arg(target->senderName.isEmpty() ? target->senderId
                                                                                         : target->senderName)
                                      : u"Trả lời trong luồng…"_s);
    });
    connect(sender_, &ThreadReplySender::composerFocusRequested, this, [this] {
        if (composer_->textField())
            composer_->textField()->setFocus();
    });
    connect(sender_, &ThreadReplySender::scrollToBottomRequested, this, &ThreadViewScreen::scrollToBottomAlways);
    connect(sender_, &ThreadReplySender::snackRequested, this,
        [this](const QString& text) { showSnack(text, SnackBarOverlay::kDefaultDurationMs); });
    composer_->setHintText(u"Trả lời trong luồng…"_s);

    connect(pendingMedia_, &ThreadPendingMediaController::pendingChanged, this, [this] { refreshPending(); });
    attachPendingMedia();

    connect(deps_.access.get(), &ThreadViewAccess::timelineChanged, this, &ThreadViewScreen::onTimelineChanged);
    connect(deps_.access.get(), &ThreadViewAccess::signedInUserChanged, this,
        &ThreadViewScreen::onSignedInUserChanged);
    deps_.access->watchTimeline(arguments_.roomId);

    refresh();
    loadThreadRepliesFromServer(false);
}

ThreadViewScreen::~ThreadViewScreen()
{
    // Closing: the registry, the draft, the timers, the pending media; then the open timelines are trimmed.
    OpenThreadRegistry::close(arguments_.roomId, arguments_.threadRootId);
    alive_.reset();
    disposeDraft();
    highlightTimer_.reset();
    rebindTimer_.reset();
    if (pendingMedia_) {
        disconnect(pendingMedia_, nullptr, this, nullptr);
        pendingMedia_->dispose();
    }
    if (deps_.access && deps_.access->roomServiceExists())
        deps_.access->trimTimelines();
}

bool ThreadViewScreen::isCurrentScope(const QString& roomId, const QString& threadRootId, qint64 generation) const
{
    return arguments_.roomId == roomId && arguments_.threadRootId == threadRootId
        && deps_.access->sessionGeneration() == generation;
}

// -- draft and pending media --

void ThreadViewScreen::bindDraft()
{
    if (draft_ && draft_->isActive())
        return;
    disposeDraft();
    std::weak_ptr<bool> alive = alive_;
    const QString roomId = arguments_.roomId;
    const QString rootId = arguments_.threadRootId;
    draft_ = deps_.access->bindDraft({
        .controller = *controller_,
        .isMounted = [alive] { return !alive.expired(); },
        .isCurrentTarget = [this, alive, roomId, rootId] {
            return !alive.expired() && arguments_.roomId == roomId && arguments_.threadRootId == rootId;
        },
        .messages = [this, alive, roomId] {
            return alive.expired() ? std::vector<TimelineMessage>{} : deps_.access->timelineState(roomId).messages;
        },
        .onReplyRestored = [this, alive](std::optional<TimelineMessage> message) {
            if (!alive.expired())
                sender_->restoreReply(std::move(message));
        },
        .roomId = roomId,
        .threadRootId = rootId,
    });
}

void ThreadViewScreen::disposeDraft()
{
    if (auto* composerDraft = dynamic_cast<ComposerThreadReplyDraft*>(draft_.get()))
        composerDraft->session().dispose();
    draft_.reset();
}

void ThreadViewScreen::attachPendingMedia()
{
    pendingMedia_->attach();
    if (!pendingMedia_->isBoundToCurrentQueue())
        scheduleQueueRebind();
    refreshPending();
}

void ThreadViewScreen::scheduleQueueRebind()
{
    if (rebindAttempts_ >= kMaxRebindAttempts)
        return;
    ++rebindAttempts_;
    std::weak_ptr<bool> alive = alive_;
    rebindTimer_ = deps_.clock->startTimer(kRebindDelay, [this, alive] {
        if (alive.expired())
            return;
        if (!pendingMedia_->isBoundToCurrentQueue())
            pendingMedia_->attach();
        if (pendingMedia_->isBoundToCurrentQueue()) {
            rebindAttempts_ = 0;
            refreshPending();
            return;
        }
        scheduleQueueRebind();
    });
}

// -- the replies --

std::vector<TimelineMessage> mergeThreadReplies(std::vector<TimelineMessage> cached,
    const std::vector<TimelineMessage>& timeline, const QString& threadRootId)
{
    std::vector<TimelineMessage> merged = std::move(cached);
    QHash<QString, size_t> placeOf;
    for (size_t i = 0; i < merged.size(); ++i)
        placeOf.insert(merged[i].eventId, i);
    for (const TimelineMessage& message : timeline) {
        if (message.threadRootId != threadRootId)
            continue;
        if (auto it = placeOf.constFind(message.eventId); it != placeOf.cend()) {
            merged[*it] = message;
        } else {
            placeOf.insert(message.eventId, merged.size());
            merged.push_back(message);
        }
    }
    std::stable_sort(merged.begin(), merged.end(), [](const TimelineMessage& a, const TimelineMessage& b) {
        return RoomTimelines::compareTimelineOldestFirst(a, b) < 0;
    });
    return merged;
}

std::vector<TimelineMessage> ThreadViewScreen::currentReplies() const
{
    return mergeThreadReplies(deps_.access->cachedThreadReplies(arguments_.threadRootId),
        deps_.access->timelineState(arguments_.roomId).messages, arguments_.threadRootId);
}

std::optional<TimelineMessage> ThreadViewScreen::rootMessage() const
{
    for (const TimelineMessage& message : deps_.access->timelineState(arguments_.roomId).messages)
        if (message.eventId == arguments_.threadRootId)
            return message;
    return deps_.access->fetchedThreadRoot(arguments_.threadRootId);
}

QCoro::Task<void> ThreadViewScreen::loadThreadRepliesFromServer(bool loadMore)
{
    if (loading_)
        co_return;
    std::weak_ptr<bool> alive = alive_;
    const QString roomId = arguments_.roomId;
    const QString rootId = arguments_.threadRootId;
    const qint64 generation = deps_.access->sessionGeneration();
    std::shared_ptr<ThreadViewAccess> access = deps_.access;
    loading_ = true;
    if (!loadMore)
        rootFailed_ = false;
    refresh();

    bool failed = false;
    try {
        QCoro::Task<bool> fetching = access->fetchThreadRepliesPage(roomId, rootId, loadMore);
        co_await std::move(fetching);
        failed = access->hasThreadRootFetchFailure(roomId, rootId);
    } catch (...) {
        failed = !loadMore;
    }
    if (alive.expired())
        co_return;
    // The busy flag goes whatever happened meanwhile; only an answer for this room, thread and session is taken.
    loading_ = false;
    if (!isCurrentScope(roomId, rootId, generation)) {
        refresh();
        co_return;
    }
    if (!loadMore)
        rootFailed_ = failed;
    refresh();
    scheduleMarkRead();
    if (!loadMore && !targetLocated_)
        locateTarget();
}

// -- locating --

QCoro::Task<void> ThreadViewScreen::locateTarget()
{
    const int generation = ++locateGeneration_;
    if (!arguments_.targetEventId)
        co_return;
    std::weak_ptr<bool> alive = alive_;
    const QString target = *arguments_.targetEventId;
    const QString roomId = arguments_.roomId;
    const QString rootId = arguments_.threadRootId;
    std::shared_ptr<ThreadViewAccess> access = deps_.access;
    auto cancelled = [this, alive, generation] {
        return alive.expired() || locateGeneration_ != generation
            || deps_.access->sessionGeneration() != navigationSession_;
    };
    auto present = [this, alive, target, roomId, rootId] {
        if (alive.expired())
            return false;
        for (const TimelineMessage& message : deps_.access->timelineState(roomId).messages)
            if (message.eventId == target && message.threadRootId == rootId)
                return true;
        for (const TimelineMessage& reply : deps_.access->cachedThreadReplies(rootId))
            if (reply.eventId == target)
                return true;
        return false;
    };
    auto page = [access, roomId]() -> QCoro::Task<bool> {
        const bool loaded = co_await access->loadMoreMessages(roomId);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return loaded;
    };

    bool found = false;
    try {
        found = co_await MessageHistoryLocator::find(present, cancelled, page);
    } catch (...) {
        if (!cancelled())
            showSnack(u"Không thể tải phản hồi. Vui lòng thử lại."_s, 4000);
        co_return;
    }
    if (cancelled())
        co_return;
    if (!found) {
        showSnack(u"Không tìm thấy phản hồi trong lịch sử đã tải"_s, 4000);
        co_return;
    }
    highlightTimer_.reset();
    targetLocated_ = true;
    setHighlight(target);
    highlightTimer_ = deps_.clock->startTimer(kHighlight, [this, alive] {
        if (!alive.expired())
            setHighlight(std::nullopt);
    });
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (cancelled())
        co_return;
    const QRect row = list_->rowRect(target);
    if (!row.isEmpty()) {
        const QPoint inPage = list_->viewport()->mapTo(scroll_->widget(), row.topLeft());
        const int goal = std::clamp(inPage.y() - int(scroll_->viewport()->height() * 0.3), 0,
            scroll_->verticalScrollBar()->maximum());
        auto* animation = new QPropertyAnimation(scroll_->verticalScrollBar(), "value", this);
        animation->setDuration(300);
        animation->setEndValue(goal);
        animation->setEasingCurve(QEasingCurve::InOutCubic);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void ThreadViewScreen::setHighlight(std::optional<QString> eventId)
{
    highlightedEventId_ = std::move(eventId);
    const bool sameSession = deps_.access->sessionGeneration() == navigationSession_;
    list_->setHighlight(highlightedEventId_,
        highlightedEventId_ && sameSession ? arguments_.searchQuery : std::optional<QString>());
}

// -- reading --

void ThreadViewScreen::scheduleMarkRead()
{
    if (markScheduled_)
        return;
    markScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, alive] {
        if (alive.expired())
            return;
        markScheduled_ = false;
        markVisibleRepliesAsRead();
    });
}

void ThreadViewScreen::markVisibleRepliesAsRead()
{
    // Nothing counts as seen while the view is not on screen.
    if (alive_ == nullptr || !isVisible())
        return;
    if (deps_.access->roomServiceExists() && !deps_.access->isReadSurfaceActive())
        return;
    const std::vector<TimelineMessage> replies = currentReplies();
    if (replies.empty())
        return;
    const QRect visible = scroll_->viewport()->rect().adjusted(0, -kCacheExtent, 0, kCacheExtent);
    std::optional<QString> chosen;
    if (list_->isVisible()) {
        for (auto it = replies.rbegin(); it != replies.rend(); ++it) {
            const QRect row = list_->rowRect(it->eventId);
            if (row.isEmpty())
                continue;
            const QRect inViewport(list_->viewport()->mapTo(scroll_->viewport(), row.topLeft()), row.size());
            if (inViewport.intersects(visible)) {
                chosen = it->eventId;
                break;
            }
        }
    }
    if (!chosen) {
        const QScrollBar* bar = scroll_->verticalScrollBar();
        const int toEnd = std::max(0, bar->maximum() - bar->value());
        chosen = (bar->maximum() <= 0 || toEnd <= kNearEnd) ? replies.back().eventId : replies.front().eventId;
    }
    deps_.access->markThreadOpened(arguments_.roomId, arguments_.threadRootId, chosen);
}

// -- changes --

void ThreadViewScreen::onTimelineChanged(const QString& roomId)
{
    if (roomId != arguments_.roomId)
        return;
    bindDraft();
    refresh();
    if (!deps_.access->timelineState(roomId).isLoading)
        scheduleMarkRead();
}

void ThreadViewScreen::onSignedInUserChanged()
{
    const QString user = deps_.access->signedInUserId();
    if (user == signedInUser_)
        return;
    signedInUser_ = user;
    deps_.access->watchTimeline(arguments_.roomId);
    ++locateGeneration_;
    highlightTimer_.reset();
    setHighlight(std::nullopt);
    bindDraft();
    refresh();
}

void ThreadViewScreen::setArguments(Arguments arguments)
{
    const bool threadChanged =
        arguments.roomId != arguments_.roomId || arguments.threadRootId != arguments_.threadRootId;
    const bool targetChanged =
        threadChanged || arguments.targetEventId != arguments_.targetEventId || arguments.searchQuery != arguments_.searchQuery;
    if (threadChanged) {
        OpenThreadRegistry::close(arguments_.roomId, arguments_.threadRootId);
        OpenThreadRegistry::open(arguments.roomId, arguments.threadRootId);
    }
    arguments.embedded = arguments_.embedded;
    arguments_ = std::move(arguments);
    if (threadChanged) {
        disposeDraft();
        controller_->clear();
        sender_->setTarget(arguments_.roomId, arguments_.threadRootId);
        actions_->setRoomId(arguments_.roomId);
        list_->setRoom(arguments_.roomId, arguments_.threadRootId);
        composer_->setRoomId(arguments_.roomId);
        deps_.access->watchTimeline(arguments_.roomId);
        bindDraft();
        refresh();
    }
    if (!targetChanged)
        return;
    highlightTimer_.reset();
    targetLocated_ = false;
    setHighlight(std::nullopt);
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, alive] {
        if (!alive.expired())
            locateTarget();
    });
}

// -- drawing --

void ThreadViewScreen::refresh()
{
    refreshRoot();
    std::vector<TimelineMessage> replies = currentReplies();
    countLabel_->setText(u"%1 phản hồi"_s.arg(replies.size()));
    const bool hasToken = deps_.access->threadRepliesNextBatch(arguments_.roomId, arguments_.threadRootId).has_value();
    loadMoreButton_->setVisible(hasToken);
    loadMoreButton_->setEnabled(!loading_);
    loadMoreButton_->setText(loading_ ? u"Đang tải..."_s : u"Tải phản hồi cũ hơn"_s);
    const bool hasPending = pendingMedia_ && pendingMedia_->hasPending();
    loadingView_->setVisible(replies.empty() && !hasPending && loading_);
    emptyView_->setVisible(replies.empty() && !hasPending && !loading_);
    list_->setVisible(!replies.empty());
    list_->setMessages(std::move(replies));
}

void ThreadViewScreen::refreshRoot()
{
    const std::optional<TimelineMessage> root = rootMessage();
    rootCard_->setVisible(root.has_value());
    placeholder_->setVisible(!root);
    if (root) {
        rootCard_->setRoot(*root, deps_.access->senderAccountStatusLabel(arguments_.roomId, root->senderId));
        return;
    }
    const bool showFailure = !loading_ && rootFailed_;
    QFont font = placeholderText_->font();
    font.setItalic(!showFailure);
    placeholderText_->setFont(font);
    placeholderText_->setText(showFailure ? u"Không tải được tin gốc"_s : u"Đang tải tin nhắn gốc..."_s);
    retryButton_->setVisible(showFailure);
}

void ThreadViewScreen::refreshPending()
{
    for (PendingMediaBubble* bubble : pendingBubbles_)
        bubble->deleteLater();
    pendingBubbles_.clear();
    auto* layout = static_cast<QVBoxLayout*>(pendingColumn_->layout());
    for (const PendingMediaMessage& pending : pendingMedia_->pending()) {
        const QString jobId = pending.job.id;
        QPointer<ThreadPendingMediaController> controller(pendingMedia_);
        auto* bubble = new PendingMediaBubble(
            pending,
            [controller, jobId] {
                if (controller)
                    controller->retry(jobId);
            },
            [controller, jobId] {
                if (controller)
                    controller->cancel(jobId);
            },
            pendingMedia_->previewBytesFor(jobId), pendingColumn_);
        bubble->setObjectName(u"vanu.pending."_s + jobId);
        layout->addWidget(bubble, 0, Qt::AlignRight);
        pendingBubbles_.push_back(bubble);
    }
    pendingColumn_->setVisible(!pendingBubbles_.empty());
    refresh();
}

void ThreadViewScreen::scrollToBottomAlways()
{
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(100, this, [this, alive] {
        if (alive.expired())
            return;
        QScrollBar* bar = scroll_->verticalScrollBar();
        auto* animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(300);
        animation->setEndValue(bar->maximum());
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void ThreadViewScreen::showSnack(const QString& text, int durationMs)
{
    SnackBarOverlay::show(this, text, durationMs);
}

void ThreadViewScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!firstShown_) {
        firstShown_ = true;
        scheduleMarkRead();
    }
}


} // namespace zv
