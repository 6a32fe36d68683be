#include "features/social/post_detail/post_comments_screen.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/theme/icon_glyph.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/social/post_detail/comment_list_view.h"
#include "features/social/post_detail/comment_threads.h"
#include "features/social/post_detail/post_screen_parts.h"
#include "features/social/state/feed_notifier.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/first_frame.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {


} // namespace

PostCommentsScreen::PostCommentsScreen(PostScreenDependencies dependencies, QString postId, QWidget* parent)
    : QWidget(parent)
    , deps_(std::move(dependencies))
    , postId_(std::move(postId))
    , sortLabel_(postdetail::kOrderRelevant)
{
    avatars_ = new ListAvatarPainter(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(u"postScreenTopBar"_s);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 16, 4);
    if (deps_.pop) {
        auto* close = new GlyphButton(glyph::close, u"Đóng"_s, bar);
        connect(close, &QAbstractButton::clicked, this, [this] { deps_.pop(); });
        row->addWidget(close);
    }
    title_ = postscreens::plainLabel(QString(QChar(0xe8dc)), 700, 15, bar);
    title_->setFont(iconGlyphFont(18));
    title_->setObjectName(u"postPrimary"_s);
    row->addWidget(title_);
    heart_ = postscreens::plainLabel(QString(QChar(0xe87d)), 700, 15, bar);
    heart_->setFont(iconGlyphFont(18));
    heart_->setStyleSheet(u"color: #E53935;"_s);
    row->addWidget(heart_);
    likes_ = postscreens::plainLabel(QString(), 700, 15, bar);
    row->addWidget(likes_);
    row->addStretch(1);
    count_ = postscreens::plainLabel(QString(), 600, 14, bar);
    row->addWidget(count_);
    column->addWidget(bar);

    auto* orderArea = new QWidget(this);
    orderArea->setMaximumWidth(PlainPostCardPainter::kMaxWidth);
    auto* orderBar = new QHBoxLayout(orderArea);
    orderBar->setContentsMargins(8, 6, 8, 0);
    order_ = new QToolButton(orderArea);
    order_->setToolTip(u"Sắp xếp bình luận"_s);
    order_->setAutoRaise(true);
    order_->setPopupMode(QToolButton::InstantPopup);
    order_->setFont(WidgetTheme::font(700, 13.5));
    order_->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
    auto* menu = new QMenu(order_);
    for (const QString& label : {postdetail::kOrderRelevant, postdetail::kOrderNewest}) {
        QAction* action = menu->addAction(label);
        connect(action, &QAction::triggered, this, [this, label] { setSortLabel(label); });
    }
    order_->setMenu(menu);
    orderBar->addWidget(order_);
    orderBar->addStretch(1);
    auto* orderRow = new QHBoxLayout;
    orderRow->addStretch(1);
    orderRow->addWidget(orderArea, 100);
    orderRow->addStretch(1);
    column->addLayout(orderRow);

    list_ = new CommentListView(avatars_, nullptr, deps_.nowMs, this);
    list_->commentModel()->setEmptyText(u"Chưa có bình luận nào. Hãy là người đầu tiên!"_s);
    PostReadingServices* services = deps_.services.get();
    if (services) {
        list_->rowDelegate()->setNameLookup([services](const QString& id) { return services->cachedDisplayName(id); });
        list_->rowDelegate()->setAvatarLookup([services](const QString& id) { return services->cachedAvatarUrl(id); });
    }
    connect(list_, &CommentListView::hit, this,
        [this](int at, CommentRowDelegate::Hit which) { onListHit(at, int(which)); });
    connect(list_, &CommentListView::pulledAtTop, this, [this] { runQuietly(feed().fetchCommentsForPost(postId_)); });
    column->addWidget(list_, 1);

    auto* composerArea = new QWidget(this);
    composerArea->setObjectName(u"postComposer"_s);
    composerArea->setMaximumWidth(PlainPostCardPainter::kMaxWidth);
    auto* composerColumn = new QVBoxLayout(composerArea);
    composerColumn->setContentsMargins(12, 8, 12, 8);
    replyBanner_ = postscreens::replyBanner(composerArea, &replyLabel_, [this] { clearReply(); });
    composerColumn->addWidget(replyBanner_);
    auto* input = new QHBoxLayout;
    ownAvatar_ = new VanuAvatar(36, composerArea);
    input->addWidget(ownAvatar_, 0, Qt::AlignTop);
    composer_ = new CommentComposerEdit(composerArea);
    composer_->setFont(WidgetTheme::font(400, 14));
    connect(composer_, &CommentComposerEdit::submitRequested, this, &PostCommentsScreen::submitComment);
    connect(composer_, &QPlainTextEdit::textChanged, this, &PostCommentsScreen::updateComposer);
    input->addWidget(composer_, 1);
    auto* send = new ComposerChip(postscreens::kSendGlyph, u"Gửi"_s, composerArea);
    send->setFilled(true);
    send_ = send;
    connect(send, &QAbstractButton::clicked, this, &PostCommentsScreen::submitComment);
    input->addWidget(send, 0, Qt::AlignBottom);
    composerColumn->addLayout(input);
    auto* composerRow = new QHBoxLayout;
    composerRow->setContentsMargins(0, 6, 0, 8);
    composerRow->addStretch(1);
    composerRow->addWidget(composerArea, 100);
    composerRow->addStretch(1);
    column->addLayout(composerRow);

    postscreens::styleScreen(this);
    deps_.providers.listen(feedProvider, this, [this] { applyState(); });
    applyState();
    updateComposer();
    runAfterFirstFrame(this, this, [this] {
        runQuietly(feed().fetchCommentsForPost(postId_));
        runQuietly(profileFlow(this));
    });
}

PostCommentsScreen::~PostCommentsScreen() = default;

FeedNotifier& PostCommentsScreen::feed() const
{
    return deps_.providers.read(feedProvider);
}

QString PostCommentsScreen::titleText() const
{
    return likes_->text();
}

QString PostCommentsScreen::countText() const
{
    return count_->text();
}

QString PostCommentsScreen::displayName(const PostComment& comment) const
{
    return list_->rowDelegate()->displayName(comment);
}

void PostCommentsScreen::applyState()
{
    const FeedState& state = feed().state();
    const std::optional<PostDto> post = state.postById(postId_);
    const QList<PostComment> comments = state.commentsByPost.value(postId_);
    if (post && post->likesCount > 0) {
        // Thumbs-up and red heart glyphs, then the count.
        likes_->setText(QString::number(post->likesCount));
        title_->show();
        heart_->show();
        likes_->show();
    } else {
        title_->hide();
        heart_->hide();
        likes_->setText(QString());
        likes_->hide();
    }
    count_->setText(QString::number(comments.size()) + u" bình luận"_s);
    order_->setText(sortLabel_ + u"  ▾"_s);
    const QString authorId = post ? post->author.id : QString();
    list_->commentModel()->setRows(postdetail::commentsPageRows(comments, sortLabel_, expanded_, authorId));
}

void PostCommentsScreen::updateComposer()
{
    QString ownId;
    std::optional<QString> name;
    std::optional<QString> avatar;
    if (deps_.services) {
        ownId = deps_.services->viewerId();
        if (const std::optional<MatrixProfile> profile = deps_.services->cachedOwnProfile()) {
            name = profile->displayName;
            if (profile->avatarUrl && !profile->avatarUrl->trimmed().isEmpty())
                avatar = deps_.services->mxcToHttpUrl(*profile->avatarUrl);
        }
        if (!name)
            name = deps_.services->cachedDisplayName(ownId);
        if (!avatar)
            avatar = deps_.services->cachedAvatarUrl(ownId);
    }
    QString shown;
    if (name && !name->trimmed().isEmpty() && name->trimmed() != u"Tôi"_s
        && !DisplayNameSanitizer::isRawOrInvalid(name->trimmed()))
        shown = name->trimmed();
    else
        shown = DisplayNameSanitizer::cleanMatrixId(ownId, u"Thành viên"_s);
    ownAvatar_->setName(shown);
    ownAvatar_->setAvatarUrl(avatar);
    composer_->setPlaceholderText(replyTo_ ? u"Viết câu trả lời..."_s : u"Viết bình luận..."_s);
    replyBanner_->setVisible(replyTo_.has_value());
    if (replyTo_) {
        const QFontMetrics metrics(replyLabel_->font());
        replyLabel_->setText(metrics.elidedText(u"Đang trả lời "_s + displayName(*replyTo_), Qt::ElideRight,
            std::max(80, replyBanner_->width() - 60)));
    }
    auto* send = static_cast<ComposerChip*>(send_);
    send->setEnabled(!submitting_ && !composer_->toPlainText().trimmed().isEmpty());
    send->setBusy(submitting_);
}

void PostCommentsScreen::setSortLabel(const QString& label)
{
    sortLabel_ = label;
    applyState();
}

void PostCommentsScreen::startReply(const PostComment& comment)
{
    replyTo_ = comment;
    updateComposer();
    composer_->setFocus();
}

void PostCommentsScreen::clearReply()
{
    replyTo_.reset();
    updateComposer();
}

void PostCommentsScreen::toggleReplies(const QString& rootId)
{
    if (expanded_.contains(rootId))
        expanded_.remove(rootId);
    else
        expanded_.insert(rootId);
    applyState();
}

void PostCommentsScreen::submitComment()
{
    runQuietly(submitFlow(this));
}

QCoro::Task<void> PostCommentsScreen::profileFlow(QPointer<PostCommentsScreen> screen)
{
    if (!screen || !screen->deps_.services)
        co_return;
    std::shared_ptr<PostReadingServices> services = screen->deps_.services;
    auto reading = services->fetchOwnProfile();
    co_await std::move(reading);
    if (screen)
        screen->updateComposer();
}

QCoro::Task<void> PostCommentsScreen::submitFlow(QPointer<PostCommentsScreen> screen)
{
    if (!screen)
        co_return;
    const QString text = screen->composer_->toPlainText().trimmed();
    if (text.isEmpty() || screen->submitting_)
        co_return;
    const std::optional<PostComment> target = screen->replyTo_;
    // The field is emptied in the same step that marks the send, so a second Enter finds nothing to send.
    screen->composer_->clear();
    screen->submitting_ = true;
    screen->replyTo_.reset();
    screen->updateComposer();
    std::optional<QString> replyName;
    std::optional<QString> replyId;
    if (target) {
        replyName = target->authorName;
        replyId = target->id;
    }
    const QString postId = screen->postId_;
    std::optional<QString> failure;
    try {
        FeedNotifier& holder = screen->feed();
        auto sending = holder.addComment(postId, text, replyName, replyId);
        co_await std::move(sending);
    } catch (const std::exception& error) {
        failure = postscreens::errorText(error);
    }
    if (!screen)
        co_return;
    if (failure) {
        screen->composer_->setPlainText(text);
        QTextCursor cursor = screen->composer_->textCursor();
        cursor.movePosition(QTextCursor::End);
        screen->composer_->setTextCursor(cursor);
        screen->replyTo_ = target;
        SnackBarOverlay::show(screen, u"Không gửi được bình luận: "_s + *failure);
    }
    screen->submitting_ = false;
    screen->updateComposer();
    emit screen->submitFinished(!failure);
}

void PostCommentsScreen::onListHit(int row, int hit)
{
    using Hit = CommentRowDelegate::Hit;
    const CommentRow* comment = list_->commentModel()->commentRowAt(row);
    if (!comment)
        return;
    switch (Hit(hit)) {
    case Hit::reply:
        startReply(comment->comment);
        break;
    case Hit::react: {
        // The viewer's own reaction again takes it away; none gives a like.
        const ReactionType reaction = comment->comment.userReaction.value_or(ReactionType::like);
        runQuietly(feed().reactComment(postId_, comment->comment.id, reaction));
        break;
    }
    case Hit::link:
        toggleReplies(comment->rootId);
        break;
    case Hit::author:
        if (deps_.openScreen && deps_.canOpen && deps_.canOpen(u"SocialProfileScreen"_s))
            deps_.openScreen(this, u"SocialProfileScreen"_s, {{u"userId"_s, comment->comment.authorId}});
        break;
    default:
        break;
    }
}

} // namespace zv
