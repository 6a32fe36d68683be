#include "features/social/post_detail/post_detail_screen.h"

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
constexpr char16_t kAtGlyph = 0xe0e6;
constexpr char16_t kMoodGlyph = 0xea22;
constexpr int kColumnWidth = 720;

// One row of the mention suggestions: a flat row that lights up under the pointer.
class SuggestionRow final : public QAbstractButton
{
public:
    explicit SuggestionRow(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(33);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, AppColors::border(WidgetTheme::of(this)));
    }
};

QString authorIdOf(const PostDto& post)
{
    return post.author.matrixId.isEmpty() ? post.author.id : post.author.matrixId;
}

} // namespace

// -- composer field ---------------------------------------------------------------------------------------------

CommentComposerEdit::CommentComposerEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
}

QSize CommentComposerEdit::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int lines = std::clamp(int(document()->size().height()), 1, maxLines_);
    return {QPlainTextEdit::sizeHint().width(), lines * metrics.lineSpacing() + 22};
}

QSize CommentComposerEdit::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {80, metrics.lineSpacing() + 22};
}

void CommentComposerEdit::keyPressEvent(QKeyEvent* event)
{
    // The main Enter key sends; the keypad's Enter and Shift+Enter stay with the field.
    if (event->key() == Qt::Key_Return && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        if (!event->isAutoRepeat())
            emit submitRequested();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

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

QWidget* PostDetailScreen::buildComposer()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(u"postComposer"_s);
    panel->setMaximumWidth(kColumnWidth);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    suggestions_ = new QWidget(panel);
    suggestions_->setMaximumHeight(165);
    new QVBoxLayout(suggestions_);
    suggestions_->layout()->setContentsMargins(0, 0, 0, 0);
    suggestions_->layout()->setSpacing(2);
    suggestions_->hide();
    column->addWidget(suggestions_);

    replyBanner_ = new QWidget(panel);
    auto* reply = new QHBoxLayout(replyBanner_);
    reply->setContentsMargins(4, 0, 0, 0);
    auto* replyMark = new QLabel(replyBanner_);
    replyMark->setFont(iconGlyphFont(18));
    replyMark->setText(QString(QChar(postscreens::kReplyGlyph)));
    replyMark->setObjectName(u"postPrimary"_s);
    reply->addWidget(replyMark);
    replyLabel_ = postscreens::plainLabel(QString(), 500, 13, replyBanner_);
    replyLabel_->setMinimumWidth(40);
    reply->addWidget(replyLabel_, 1);
    auto* closeReply = new GlyphButton(glyph::close, u"Hủy trả lời"_s, replyBanner_, 18);
    connect(closeReply, &QAbstractButton::clicked, this, &PostDetailScreen::clearReply);
    reply->addWidget(closeReply);
    replyBanner_->hide();
    column->addWidget(replyBanner_);

    imagePreview_ = new QWidget(panel);
    auto* preview = new QHBoxLayout(imagePreview_);
    preview->setContentsMargins(0, 0, 0, 0);
    imageThumb_ = new QLabel(imagePreview_);
    imageThumb_->setFixedSize(48, 48);
    imageThumb_->setScaledContents(false);
    preview->addWidget(imageThumb_);
    auto* attached = postscreens::plainLabel(u"Đã đính kèm hình ảnh"_s, 500, 13, imagePreview_);
    preview->addWidget(attached, 1);
    auto* removeImage = new GlyphButton(glyph::close, u"Gỡ hình ảnh"_s, imagePreview_, 18);
    connect(removeImage, &QAbstractButton::clicked, this, &PostDetailScreen::removeAttachment);
    preview->addWidget(removeImage);
    imagePreview_->hide();
    column->addWidget(imagePreview_);

    emojiRow_ = new QScrollArea(panel);
    auto* emojiArea = static_cast<QScrollArea*>(emojiRow_);
    emojiArea->setFixedHeight(44);
    emojiArea->setFrameShape(QFrame::NoFrame);
    emojiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    emojiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    emojiArea->setWidgetResizable(true);
    auto* emojis = new QWidget(emojiArea);
    emojis->setAutoFillBackground(false);
    auto* emojiLine = new QHBoxLayout(emojis);
    emojiLine->setContentsMargins(0, 0, 0, 0);
    emojiLine->setSpacing(2);
    for (const QString& emoji : postdetail::quickEmojis()) {
        auto* button = new QToolButton(emojis);
        button->setObjectName(u"postEmoji"_s);
        button->setText(emoji);
        button->setFixedSize(40, 40);
        button->setFocusPolicy(Qt::NoFocus);
        if (emoji.contains(u"❤"_s)) {
            // The heart is drawn as the red glyph.
            button->setFont(iconGlyphFont(22));
            button->setText(QString(QChar(0xe87d)));
            button->setStyleSheet(u"color: #E53935;"_s);
        }
        connect(button, &QToolButton::clicked, this, [this, emoji] { insertEmoji(emoji); });
        emojiLine->addWidget(button);
    }
    emojiLine->addStretch(1);
    emojiArea->setWidget(emojis);
    emojiArea->viewport()->setAutoFillBackground(false);
    emojiRow_->hide();
    column->addWidget(emojiRow_);

    auto* input = new QHBoxLayout;
    input->setSpacing(8);
    ownAvatar_ = new VanuAvatar(36, panel);
    input->addWidget(ownAvatar_, 0, Qt::AlignTop);
    composer_ = new CommentComposerEdit(panel);
    composer_->setFont(WidgetTheme::font(400, 14));
    composer_->setPlaceholderText(u"Viết bình luận... (Enter để gửi, Ctrl+V dán ảnh)"_s);
    connect(composer_, &CommentComposerEdit::submitRequested, this, &PostDetailScreen::submitComment);
    connect(composer_, &QPlainTextEdit::textChanged, this, [this] {
        updateSendButton();
        handleMentionChange();
    });
    connect(composer_, &QPlainTextEdit::cursorPositionChanged, this, &PostDetailScreen::handleMentionChange);
    input->addWidget(composer_, 1);
    column->addLayout(input);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    auto* image = new ComposerChip(glyph::photoLibrary, u"Ảnh"_s, panel);
    imageChip_ = image;
    connect(image, &QAbstractButton::clicked, this, [this] {
        if (!deps_.services)
            return;
        const QPointer<PostDetailScreen> self(this);
        deps_.services->pickImage([self](std::optional<PickedCommentImage> picked) {
            if (!self || !picked)
                return;
            self->attachImage(picked->path, picked->name, picked->bytes);
        });
    });
    chips->addWidget(image);
    auto* mention = new ComposerChip(kAtGlyph, u"Nhắc tên"_s, panel);
    mentionChip_ = mention;
    connect(mention, &QAbstractButton::clicked, this, &PostDetailScreen::pressMentionChip);
    chips->addWidget(mention);
    auto* emoji = new ComposerChip(kMoodGlyph, u"Emoji"_s, panel);
    emojiChip_ = emoji;
    connect(emoji, &QAbstractButton::clicked, this, &PostDetailScreen::toggleEmojiRow);
    chips->addWidget(emoji);
    chips->addStretch(1);
    auto* send = new ComposerChip(postscreens::kSendGlyph, u"Gửi"_s, panel);
    send->setFilled(true);
    send_ = send;
    connect(send, &QAbstractButton::clicked, this, &PostDetailScreen::submitComment);
    chips->addWidget(send);
    column->addLayout(chips);
    updateSendButton();
    return panel;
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
            QImage scaled = thumb.scaled(QSize(48, 48) * ratio, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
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
    emoji->setGlyph(showEmoji_ ? glyph::keyboard : kMoodGlyph);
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
                    const QString location = u"/user/"_s + QString::fromUtf8(QUrl::toPercentEncoding(profile));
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

// -- composer ---------------------------------------------------------------------------------------------------

void PostDetailScreen::startReply(const PostComment& comment)
{
    replyTo_ = comment;
    updateComposerChrome();
    composer_->setFocus();
}

void PostDetailScreen::clearReply()
{
    replyTo_.reset();
    updateComposerChrome();
}

std::optional<QString> PostDetailScreen::mentionRoom() const
{
    if (shownPost_) {
        if (shownPost_->groupId && !shownPost_->groupId->isEmpty())
            return shownPost_->groupId;
        if (shownPost_->roomId && !shownPost_->roomId->isEmpty())
            return shownPost_->roomId;
    }
    return roomId_;
}

void PostDetailScreen::handleMentionChange()
{
    const QTextCursor cursor = composer_->textCursor();
    const std::optional<postdetail::MentionQuery> match =
        postdetail::mentionQueryAt(composer_->toPlainText(), cursor.position());
    if (!match) {
        if (mentionQuery_) {
            mentionQuery_.reset();
            candidates_.clear();
            showMentionSuggestions();
            updateComposerChrome();
        }
        return;
    }
    QList<MatrixProfile> found;
    if (deps_.services) {
        const std::vector<MatrixProfile> people = deps_.services->knownColleagues(mentionRoom(), match->query);
        for (std::size_t i = 0; i < people.size() && found.size() < 5; ++i)
            found.append(people[i]);
    }
    mentionQuery_ = match->query;
    mentionStart_ = match->start;
    candidates_ = found;
    showMentionSuggestions();
    updateComposerChrome();
}

void PostDetailScreen::showMentionSuggestions()
{
    QLayout* rows = suggestions_->layout();
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool shown = mentionQuery_ && !candidates_.isEmpty();
    suggestions_->setVisible(shown);
    if (!shown)
        return;
    for (const MatrixProfile& person : std::as_const(candidates_)) {
        auto* row = new SuggestionRow(suggestions_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 1, 6, 1);
        line->setSpacing(8);
        auto* avatar = new VanuAvatar(28, row);
        const QString name = DisplayNameSanitizer::cleanMatrixId(person.displayName.value_or(person.userId),
            u"Thành viên"_s);
        avatar->setName(name);
        avatar->setAvatarUrl(person.avatarUrl);
        line->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->setContentsMargins(0, 0, 0, 0);
        auto* shownName = postscreens::plainLabel(name, 600, 12.5, row);
        shownName->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(shownName);
        auto* id = postscreens::plainLabel(person.userId, 400, 10.5, row);
        id->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        id->setObjectName(u"postSecondary"_s);
        texts->addWidget(id);
        line->addLayout(texts, 1);
        const MatrixProfile chosen = person;
        connect(row, &QAbstractButton::clicked, this, [this, chosen] { applyMention(chosen); });
        rows->addWidget(row);
    }
}

void PostDetailScreen::applyMention(const MatrixProfile& profile)
{
    const QString text = composer_->toPlainText();
    const QString name = DisplayNameSanitizer::cleanMatrixId(profile.displayName.value_or(profile.userId),
        u"Thành viên"_s);
    const std::optional<postdetail::TextEdit> edit =
        postdetail::applyMention(text, mentionStart_, composer_->textCursor().position(), name);
    if (!edit)
        return;
    const QString id = profile.userId.trimmed();
    if (!id.isEmpty() && !mentioned_.contains(id))
        mentioned_.append(id);
    composer_->setPlainText(edit->text);
    QTextCursor cursor = composer_->textCursor();
    cursor.setPosition(edit->caret);
    composer_->setTextCursor(cursor);
    mentionQuery_.reset();
    candidates_.clear();
    showMentionSuggestions();
    updateComposerChrome();
}

void PostDetailScreen::insertEmoji(const QString& emoji)
{
    const QTextCursor current = composer_->textCursor();
    const postdetail::TextEdit edit = postdetail::insertEmoji(composer_->toPlainText(), current.selectionStart(),
        current.selectionEnd(), emoji);
    composer_->setPlainText(edit.text);
    QTextCursor cursor = composer_->textCursor();
    cursor.setPosition(edit.caret);
    composer_->setTextCursor(cursor);
}

void PostDetailScreen::pressMentionChip()
{
    const postdetail::TextEdit edit = postdetail::mentionChip(composer_->toPlainText());
    composer_->setPlainText(edit.text);
    QTextCursor cursor = composer_->textCursor();
    cursor.setPosition(edit.caret);
    composer_->setTextCursor(cursor);
    composer_->setFocus();
    handleMentionChange();
}

void PostDetailScreen::toggleEmojiRow()
{
    showEmoji_ = !showEmoji_;
    updateComposerChrome();
}

void PostDetailScreen::attachImage(QString path, QString name, QByteArray bytes)
{
    imagePath_ = path.isEmpty() ? name : path;
    imageName_ = name;
    imageBytes_ = std::move(bytes);
    updateComposerChrome();
}

void PostDetailScreen::removeAttachment()
{
    imagePath_.clear();
    imageName_.clear();
    imageBytes_.clear();
    updateComposerChrome();
}

void PostDetailScreen::setSortLabel(const QString& label)
{
    sortLabel_ = label;
    rebuildRows();
}

void PostDetailScreen::toggleReplies(const QString& rootId)
{
    if (expanded_.contains(rootId))
        expanded_.remove(rootId);
    else
        expanded_.insert(rootId);
    rebuildRows();
}

void PostDetailScreen::submitComment()
{
    runQuietly(submitFlow(this));
}

void PostDetailScreen::showSnack(const QString& text)
{
    SnackBarOverlay::show(this, text);
}

QCoro::Task<void> PostDetailScreen::submitFlow(QPointer<PostDetailScreen> screen)
{
    if (!screen || screen->submitting_)
        co_return;
    const QString text = screen->composer_->toPlainText().trimmed();
    if (text.isEmpty() && !screen->hasAttachment())
        co_return;
    screen->submitting_ = true;
    screen->updateSendButton();

    std::optional<QString> imageUrl;
    if (screen->hasAttachment()) {
        const QString path = screen->imagePath_.trimmed();
        const bool upload = !screen->imageBytes_.isEmpty() || (!path.isEmpty() && !path.startsWith(u"http"_s));
        if (!upload) {
            imageUrl = path;
        } else {
            QByteArray bytes = screen->imageBytes_;
            QString fileName = screen->imageName_;
            if (bytes.isEmpty()) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    bytes = file.readAll();
            }
            if (fileName.isEmpty() && !path.isEmpty() && !path.startsWith(u"blob:"_s))
                fileName = QFileInfo(path).fileName();
            const QString uploadName = postdetail::commentUploadName(fileName, screen->nowMs());
            // A picture that did not reach the homeserver is never sent as a local name others cannot open.
            std::optional<QString> failure;
            try {
                if (bytes.isEmpty())
                    throw std::runtime_error("Không đọc được tệp hình ảnh.");
                std::shared_ptr<PostReadingServices> services = screen->deps_.services;
                if (!services)
                    throw std::runtime_error("Not logged in");
                auto uploading = services->uploadFile(bytes, uploadName);
                const QString mxc = co_await std::move(uploading);
                if (!screen)
                    co_return;
                imageUrl = screen->deps_.services->mxcToHttpUrl(mxc);
            } catch (const std::exception& error) {
                failure = postscreens::errorText(error);
            }
            if (!screen)
                co_return;
            if (failure || !imageUrl || imageUrl->isEmpty()) {
                const QString reason = failure.value_or(u"Không tải được hình ảnh lên."_s);
                qDebug().noquote() << u"⚠️ PostDetail comment image upload note: "_s + reason;
                screen->showSnack(u"Lỗi gửi bình luận: "_s + reason);
                screen->submitting_ = false;
                screen->updateSendButton();
                emit screen->submitFinished(false);
                co_return;
            }
        }
    }

    std::optional<QString> replyName;
    std::optional<QString> replyId;
    if (screen->replyTo_) {
        const PostComment target = *screen->replyTo_;
        screen->expanded_.insert(postdetail::findRootCommentId(target.id, screen->currentComments()));
        screen->rebuildRows();
        replyName = postdetail::resolveCleanName(target.authorId, target.authorName, [screen](const QString& id) {
            return screen && screen->deps_.services ? screen->deps_.services->cachedDisplayName(id)
                                                    : std::optional<QString>();
        });
        replyId = target.id;
    }
    const QStringList mentions = screen->mentioned_;
    const QString postId = screen->effectivePostId_;
    std::optional<QString> failure;
    try {
        FeedNotifier& holder = screen->feed();
        auto sending = holder.addComment(postId, text, replyName, replyId, imageUrl, mentions);
        co_await std::move(sending);
    } catch (const std::exception& error) {
        failure = postscreens::errorText(error);
    }
    if (!screen)
        co_return;
    if (failure) {
        screen->showSnack(u"Lỗi gửi bình luận: "_s + *failure);
    } else {
        screen->composer_->clear();
        screen->mentioned_.clear();
        screen->replyTo_.reset();
        screen->imagePath_.clear();
        screen->imageName_.clear();
        screen->imageBytes_.clear();
        screen->showEmoji_ = false;
        screen->mentionQuery_.reset();
        screen->candidates_.clear();
        screen->showMentionSuggestions();
    }
    screen->submitting_ = false;
    screen->updateComposerChrome();
    emit screen->submitFinished(!failure);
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
            deps_.router->push(u"/post/"_s + QString::fromUtf8(QUrl::toPercentEncoding(shownPost_->id)) + u"/likes"_s,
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
