#include "features/social/post_detail/post_detail_screen.h"
#include "features/social/social_routes.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/social/post_detail/comment_list_view.h"
#include "features/social/post_detail/comment_threads.h"
#include "features/social/post_detail/post_screen_parts.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/widgets/post_card_painter.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/first_frame.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <QImage>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr char16_t kSyncGlyph = 0xe627;
constexpr char16_t kArticleGlyph = 0xef42;

QString authorIdOf(const PostDto& post)
{
    return post.author.matrixId.isEmpty() ? post.author.id : post.author.matrixId;
}

} // namespace

// -- screen -----------------------------------------------------------------------------------------------------

PostDetailScreen::PostDetailScreen(PostScreenDependencies dependencies, QString postId,
    std::optional<QString> commentId, std::optional<QString> roomId, QWidget* parent)
    : QWidget(parent)
    , deps_(std::move(dependencies))
    , postId_(std::move(postId))
    , commentId_(std::move(commentId))
    , roomId_(std::move(roomId))
    , sortLabel_(postdetail::kOrderRelevant)
{
    avatars_ = new ListAvatarPainter(this);
    pictures_ = new FeedPictures(deps_.fetchPicture, this);
    painter_ = std::make_unique<PlainPostCardPainter>(avatars_, pictures_);
    buildUi();
    postscreens::styleScreen(this);
    adoptArguments();
    deps_.providers.listen(feedProvider, this, [this] { applyState(); });
    connect(pictures_, &FeedPictures::pictureReady, list_->viewport(), qOverload<>(&QWidget::update));
    applyState();
    runAfterFirstFrame(this, this, [this] { runQuietly(resolveFlow(this, false)); });
}

PostDetailScreen::~PostDetailScreen()
{
    // The banner bus forgets the post only when it still names this screen's post.
    if (deps_.services) {
        const std::optional<QString> active = deps_.services->activePostId();
        if (active && (*active == effectivePostId_ || *active == postId_))
            deps_.services->setActivePostId(std::nullopt);
    }
}

FeedNotifier& PostDetailScreen::feed() const
{
    return deps_.providers.read(feedProvider);
}

qint64 PostDetailScreen::nowMs() const
{
    return deps_.nowMs ? deps_.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

std::optional<PostDto> PostDetailScreen::currentPost() const
{
    return deps_.providers.read(postDetailProvider(effectivePostId_));
}

QList<PostComment> PostDetailScreen::currentComments() const
{
    return feed().state().commentsByPost.value(effectivePostId_);
}

void PostDetailScreen::adoptArguments()
{
    effectivePostId_ = postId_;
    highlightId_ = commentId_.value_or(QString());
    if (deps_.services)
        deps_.services->setActivePostId(effectivePostId_);
    if (!highlightId_.trimmed().isEmpty())
        sortLabel_ = postdetail::kOrderAll;
    if (!currentPost())
        resolving_ = true;
}

void PostDetailScreen::setArguments(QString postId, std::optional<QString> commentId, std::optional<QString> roomId)
{
    if (postId == postId_ && commentId == commentId_ && roomId == roomId_)
        return;
    postId_ = std::move(postId);
    commentId_ = std::move(commentId);
    roomId_ = std::move(roomId);
    didScroll_ = false;
    adoptArguments();
    applyState();
    runAfterFirstFrame(this, this, [this] { runQuietly(resolveFlow(this, false)); });
}

// -- layout -----------------------------------------------------------------------------------------------------

void PostDetailScreen::buildUi()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* refresh = new GlyphButton(kSyncGlyph, u"Làm mới bài viết & bình luận"_s, this);
    refresh_ = refresh;
    connect(refresh_, &QAbstractButton::clicked, this, &PostDetailScreen::refreshPost);
    column->addWidget(postscreens::topBar(this, deps_.pop, &title_, &subtitle_, {refresh}));
    subtitle_->setObjectName(u"postSecondary"_s);

    stack_ = new QStackedWidget(this);
    loadingCard_ = postscreens::stateCard(stack_, 0, u"Đang tải bài viết Dadu vu..."_s,
        u"Đang đồng bộ bài viết & bình luận từ máy chủ Matrix"_s, 360, new BusySpinner(28));
    auto* retry = new VanuButton(u"Tải lại Dadu vu"_s, [this] { runQuietly(resolveFlow(this, true)); },
        VanuButtonVariant::primary);
    retry->setMinimumWidth(220);
    retry_ = retry;
    notFoundCard_ = postscreens::stateCard(stack_, kArticleGlyph, u"Không tìm thấy bài viết"_s,
        u"Bài viết có thể đã bị xóa hoặc bạn không có quyền xem nội dung này."_s, 420, retry);

    postView_ = new QWidget(stack_);
    auto* postColumn = new QVBoxLayout(postView_);
    postColumn->setContentsMargins(0, 8, 0, 0);
    postColumn->setSpacing(6);
    list_ = new CommentListView(avatars_, painter_.get(), deps_.nowMs, postView_);
    list_->commentModel()->setEmptyText(u"Chưa có bình luận nào. Hãy là người đầu tiên bình luận!"_s);
    PostReadingServices* services = deps_.services.get();
    if (services) {
        list_->rowDelegate()->setNameLookup([services](const QString& id) { return services->cachedDisplayName(id); });
        list_->rowDelegate()->setAvatarLookup([services](const QString& id) { return services->cachedAvatarUrl(id); });
    }
    connect(list_, &CommentListView::hit, this,
        [this](int row, CommentRowDelegate::Hit which) { onListHit(row, int(which)); });
    // Pulling the list loads the comments again.
    connect(list_, &CommentListView::pulledAtTop, this,
        [this] { runQuietly(feed().fetchCommentsForPost(effectivePostId_, roomId_)); });
    postColumn->addWidget(list_, 1);
    auto* composerRow = new QHBoxLayout;
    composerRow->addStretch(1);
    composerRow->addWidget(buildComposer(), 100);
    composerRow->addStretch(1);
    postColumn->addLayout(composerRow);

    stack_->addWidget(loadingCard_);
    stack_->addWidget(notFoundCard_);
    stack_->addWidget(postView_);
    column->addWidget(stack_, 1);
}

QAbstractButton* PostDetailScreen::chip(const QString& label) const
{
    for (QAbstractButton* button : {imageChip_, mentionChip_, emojiChip_, send_}) {
        if (button && button->text() == label)
            return button;
    }
    return nullptr;
}

// -- state ------------------------------------------------------------------------------------------------------

PostDetailScreen::View PostDetailScreen::view() const
{
    if (stack_->currentWidget() == postView_)
        return View::post;
    if (stack_->currentWidget() == notFoundCard_)
        return View::notFound;
    return View::loading;
}

QString PostDetailScreen::title() const
{
    return titleText_;
}

void PostDetailScreen::showTitle()
{
    const QFontMetrics metrics(title_->font());
    title_->setText(metrics.elidedText(titleText_, Qt::ElideRight, std::max(120, width() - 140)));
}

void PostDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showTitle();
}

QString PostDetailScreen::subtitle() const
{
    return subtitle_->isHidden() ? QString() : subtitle_->text();
}

bool PostDetailScreen::hasAttachment() const
{
    return !imageBytes_.isEmpty() || !imagePath_.trimmed().isEmpty();
}

void PostDetailScreen::applyState()
{
    const std::optional<PostDto> post = currentPost();
    const bool loading = feed().state().isLoading;
    if (post) {
        stack_->setCurrentWidget(postView_);
        const QString name = postdetail::resolveCleanName(authorIdOf(*post), post->author.displayName,
            [this](const QString& id) {
                return deps_.services ? deps_.services->cachedDisplayName(id) : std::optional<QString>();
            });
        titleText_ = u"Bài viết của "_s + name;
        const QString group = post->groupName.value_or(QString()).trimmed();
        subtitle_->setText(u"👥 "_s + group);
        subtitle_->setVisible(!group.isEmpty());
    } else {
        titleText_ = u"Chi tiết bài viết"_s;
        subtitle_->hide();
        stack_->setCurrentWidget(resolving_ || loading ? loadingCard_ : notFoundCard_);
    }
    if (post != shownPost_) {
        shownPost_ = post;
        list_->commentModel()->setPost(post);
    }
    const QList<PostComment> comments = currentComments();
    if (comments != shownComments_ || list_->commentModel()->header() != sortLabel_)
        rebuildRows();
    showTitle();
    updateComposerChrome();
    scheduleHighlight();
}

void PostDetailScreen::rebuildRows()
{
    shownComments_ = currentComments();
    QString authorId;
    if (shownPost_)
        authorId = authorIdOf(*shownPost_);
    list_->commentModel()->setHeader(sortLabel_);
    list_->commentModel()->setHighlightedId(highlightId_.trimmed());
    list_->commentModel()->setRows(postdetail::detailThreadRows(shownComments_, sortLabel_, expanded_, authorId));
}

void PostDetailScreen::updateComposerChrome()
{
    QString ownId;
    std::optional<MatrixProfile> profile;
    if (deps_.services) {
        ownId = deps_.services->viewerId();
        profile = deps_.services->cachedOwnProfile();
    }
    std::optional<QString> ownName;
    std::optional<QString> ownAvatar;
    if (profile) {
        ownName = profile->displayName;
        ownAvatar = profile->avatarUrl;
    }
    const QString name = postdetail::resolveCleanName(ownId, ownName, [this](const QString& id) {
        return deps_.services ? deps_.services->cachedDisplayName(id) : std::optional<QString>();
    });
    if ((!ownAvatar || ownAvatar->isEmpty()) && deps_.services && !ownId.isEmpty())
        ownAvatar = deps_.services->cachedAvatarUrl(ownId);
    ownAvatar_->setName(name);
    ownAvatar_->setAvatarUrl(ownAvatar);

    replyBanner_->setVisible(replyTo_.has_value());
    if (replyTo_) {
        const QString target = postdetail::resolveCleanName(replyTo_->authorId, replyTo_->authorName,
            [this](const QString& id) {
                return deps_.services ? deps_.services->cachedDisplayName(id) : std::optional<QString>();
            });
        const QFontMetrics metrics(replyLabel_->font());
        replyLabel_->setText(metrics.elidedText(u"Đang trả lời "_s + target, Qt::ElideRight,
            std::max(80, replyBanner_->width() - 60)));
    }
    composer_->setPlaceholderText(replyTo_ ? u"Viết câu trả lời... (Enter để gửi, Ctrl+V dán ảnh)"_s
                                           : u"Viết bình luận... (Enter để gửi, Ctrl+V dán ảnh)"_s);
    imagePreview_->setVisible(hasAttachment());
    if (hasAttachment()) {
        QImage thumb;
        if (!imageBytes_.isEmpty())
            thumb.loadFromData(imageBytes_);
        else if (!imagePath_.startsWith(u"http"_s) && !imagePath_.startsWith(u"blob:"_s))
            thumb.load(imagePath_);
        if (!thumb.isNull()) {
            const qreal ratio = devicePixelRatioF();
            QImage scaled =
                thumb.scaled(QSize(48, 48) * ratio, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            scaled = scaled.copy((scaled.width() - int(48 * ratio)) / 2, (scaled.height() - int(48 * ratio)) / 2,
                int(48 * ratio), int(48 * ratio));
            QPixmap pixmap = QPixmap::fromImage(scaled);
            pixmap.setDevicePixelRatio(ratio);
            imageThumb_->setPixmap(pixmap);
        } else {
            imageThumb_->setPixmap({});
        }
    }
    emojiRow_->setVisible(showEmoji_);
    static_cast<ComposerChip*>(imageChip_)->setActive(hasAttachment());
    static_cast<ComposerChip*>(mentionChip_)->setActive(mentionQuery_.has_value());
    auto* emoji = static_cast<ComposerChip*>(emojiChip_);
    emoji->setActive(showEmoji_);
    emoji->setGlyph(showEmoji_ ? glyph::keyboard : postscreens::kMoodGlyph);
    updateSendButton();
}

void PostDetailScreen::updateSendButton()
{
    auto* send = static_cast<ComposerChip*>(send_);
    send->setEnabled(!submitting_ && (!composer_->toPlainText().trimmed().isEmpty() || hasAttachment()));
    send->setBusy(submitting_);
}

// -- highlight --------------------------------------------------------------------------------------------------

void PostDetailScreen::scheduleHighlight()
{
    if (highlightQueued_ || didScroll_ || highlightId_.trimmed().isEmpty() || shownComments_.isEmpty())
        return;
    highlightQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        highlightQueued_ = false;
        tryExpandAndScrollToHighlightedComment();
    });
}

void PostDetailScreen::tryExpandAndScrollToHighlightedComment()
{
    const QString id = highlightId_.trimmed();
    if (id.isEmpty() || didScroll_)
        return;
    const QList<PostComment> comments = currentComments();
    const bool held = std::any_of(comments.cbegin(), comments.cend(),
        [&id](const PostComment& comment) { return comment.id == id; });
    if (comments.isEmpty() || !held)
        return;
    const QString root = postdetail::findRootCommentId(id, comments);
    if (!expanded_.contains(root)) {
        expanded_.insert(root);
        rebuildRows();
    }
    // After the next frame the comment's row is laid out.
    QTimer::singleShot(0, this, [this, id] {
        if (didScroll_ || highlightId_.trimmed() != id)
            return;
        if (list_->scrollToComment(id)) {
            didScroll_ = true;
            ++highlightScrolls_;
        }
    });
}

// -- resolution -------------------------------------------------------------------------------------------------

void PostDetailScreen::refreshPost()
{
    runQuietly(resolveFlow(this, !currentPost().has_value()));
}

QCoro::Task<void> PostDetailScreen::profileFlow(QPointer<PostDetailScreen> screen)
{
    if (!screen || !screen->deps_.services)
        co_return;
    std::shared_ptr<PostReadingServices> services = screen->deps_.services;
    auto reading = services->fetchOwnProfile();
    co_await std::move(reading);
    if (screen)
        screen->updateComposerChrome();
}

QCoro::Task<void> PostDetailScreen::resolveFlow(QPointer<PostDetailScreen> screen, bool forceRefresh)
{
    if (!screen)
        co_return;
    runQuietly(profileFlow(screen));
    const QString roomHint = screen->roomId_.value_or(QString());
    std::optional<QString> roomId;
    if (!roomHint.isEmpty())
        roomId = roomHint;
    bool held = false;
    if (!forceRefresh)
        held = screen->currentPost().has_value();
    if (!held) {
        if (!screen->resolving_) {
            screen->resolving_ = true;
            screen->applyState();
        }
        bool redirected = false;
        try {
            FeedNotifier& holder = screen->feed();
            const QString id = screen->effectivePostId_;
            auto loading = holder.ensurePostLoaded(id, roomId);
            const FeedPostLookup found = co_await std::move(loading);
            if (!screen)
                co_return;
            const QString profile = found.resolvedProfileUserId.value_or(QString()).trimmed();
            if (!profile.isEmpty()) {
                redirected = true;
                if (screen->deps_.router) {
                    const QString location = u"/user/"_s + social::routeSegment(profile);
                    screen->deps_.router->pushReplacement(location);
                }
            } else if (found.post) {
                screen->effectivePostId_ = found.post->id;
                if (screen->deps_.services)
                    screen->deps_.services->setActivePostId(screen->effectivePostId_);
                const QString comment = found.resolvedCommentId.value_or(QString()).trimmed();
                if (screen->highlightId_.trimmed().isEmpty() && !comment.isEmpty()) {
                    screen->highlightId_ = comment;
                    screen->sortLabel_ = postdetail::kOrderAll;
                }
            } else if (forceRefresh) {
                FeedNotifier& again = screen->feed();
                auto refreshing = again.refresh();
                co_await std::move(refreshing);
                if (!screen)
                    co_return;
            }
        } catch (const std::exception& error) {
            qDebug().noquote() << u"⚠️ Cold-start PostDetail resolve error: "_s + QString::fromUtf8(error.what());
        }
        if (!screen)
            co_return;
        screen->resolving_ = false;
        screen->applyState();
        if (redirected) {
            emit screen->resolutionFinished();
            co_return;
        }
    }
    if (!screen)
        co_return;
    FeedNotifier& holder = screen->feed();
    const QString id = screen->effectivePostId_;
    runQuietly(holder.markPostNotificationsAsRead(id));
    auto fetching = holder.fetchCommentsForPost(id, roomId);
    co_await std::move(fetching);
    if (!screen)
        co_return;
    screen->tryExpandAndScrollToHighlightedComment();
    emit screen->resolutionFinished();
}

// -- list clicks ------------------------------------------------------------------------------------------------

void PostDetailScreen::openProfile(const QString& userId)
{
    if (deps_.openScreen && deps_.canOpen && deps_.canOpen(u"SocialProfileScreen"_s))
        deps_.openScreen(this, u"SocialProfileScreen"_s, {{u"userId"_s, userId}});
}

void PostDetailScreen::onListHit(int row, int hit)
{
    using Hit = CommentRowDelegate::Hit;
    const auto which = Hit(hit);
    const CommentRow* comment = list_->commentModel()->commentRowAt(row);
    switch (which) {
    case Hit::reply:
        if (comment)
            startReply(comment->comment);
        break;
    case Hit::react:
        if (comment) {
            const ReactionType reaction = comment->comment.userReaction.value_or(ReactionType::like);
            runQuietly(feed().reactComment(effectivePostId_, comment->comment.id, reaction));
        }
        break;
    case Hit::author:
        if (comment)
            openProfile(comment->comment.authorId);
        break;
    case Hit::link:
        if (comment)
            toggleReplies(comment->rootId);
        break;
    case Hit::header: {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QList<std::pair<QString, QString>> orders{
            {postdetail::kOrderRelevant, u"Hiển thị bình luận có nhiều tương tác nhất trước"_s},
            {postdetail::kOrderNewest, u"Hiển thị bình luận mới nhất trước"_s},
            {postdetail::kOrderAll, u"Hiển thị tất cả bình luận theo trình tự thời gian"_s}};
        for (const auto& [label, explanation] : orders) {
            QAction* action = menu->addAction(label + u"\n"_s + explanation);
            action->setCheckable(true);
            action->setChecked(label == sortLabel_);
            const QString chosen = label;
            connect(action, &QAction::triggered, this, [this, chosen] { setSortLabel(chosen); });
        }
        const QRect header = list_->visualRect(list_->commentModel()->index(row));
        menu->popup(list_->viewport()->mapToGlobal(header.bottomLeft() + QPoint(16, 0)));
        break;
    }
    case Hit::postAuthor:
        if (shownPost_)
            openProfile(authorIdOf(*shownPost_));
        break;
    case Hit::postPicture:
        if (shownPost_ && deps_.openScreen && deps_.canOpen && deps_.canOpen(u"PostMediaViewerScreen"_s))
            deps_.openScreen(this, u"PostMediaViewerScreen"_s, {{u"postId"_s, shownPost_->id}, {u"initialIndex"_s, 0}});
        break;
    case Hit::postLikes:
        if (shownPost_ && deps_.router && deps_.canOpen && deps_.canOpen(u"PostLikesScreen"_s))
            deps_.router->push(u"/post/"_s + social::routeSegment(shownPost_->id) + u"/likes"_s,
                QVariant::fromValue(*shownPost_));
        break;
    case Hit::postComments:
    case Hit::postCard:
        composer_->setFocus();
        break;
    case Hit::none:
        break;
    }
}

} // namespace zv
