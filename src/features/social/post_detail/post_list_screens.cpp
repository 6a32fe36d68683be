#include "features/social/post_detail/post_list_screens.h"
#include "features/social/social_routes.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/social/models/feed_list_model.h"
#include "features/social/post_detail/post_screen_parts.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/widgets/feed_post_delegate.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QDateTime>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr char16_t kHeartOutline = 0xe87e;
constexpr char16_t kHeart = 0xe87d;
constexpr char16_t kBookmarkOutline = 0xe867;
constexpr int kLikerCardHeight = 72;

// One liker card: avatar, bold name over the id, the reaction at the end (a red heart on the placeholder).
class LikerDelegate final : public QStyledItemDelegate
{
public:
    LikerDelegate(ListAvatarPainter* avatars, QObject* parent) : QStyledItemDelegate(parent), avatars_(avatars) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), kLikerCardHeight + 8};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = static_cast<const LikerListModel*>(index.model());
        const postdetail::LikerEntry& entry = model->entries().at(index.row());
        const AppThemeData theme = WidgetTheme::of(option.widget);
        const int width = std::min(option.rect.width() - 24, PostLikesScreen::kMaxWidth);
        const QRect card(option.rect.left() + (option.rect.width() - width) / 2, option.rect.top() + 4, width,
            kLikerCardHeight);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(card), 14, 14);
        painter->fillPath(shape, AppColors::surface(theme));
        painter->setPen(QPen(AppColors::border(theme), 1));
        painter->drawPath(shape);
        const QRectF avatar(card.left() + 14, card.center().y() - 22, 44, 44);
        if (avatars_)
            avatars_->paint(*painter, avatar, entry.avatarUrl, entry.name, theme,
                option.widget ? option.widget->devicePixelRatioF() : 1.0);
        const int textLeft = card.left() + 14 + 44 + 12;
        const int textWidth = card.right() - 56 - textLeft;
        painter->setPen(AppColors::textPrimary(theme));
        const QFont nameFont = WidgetTheme::font(700, 14);
        painter->setFont(nameFont);
        const QString title = entry.placeholder ? u"Thành viên đã bày tỏ cảm xúc"_s : entry.name;
        const int titleTop = entry.placeholder ? card.top() : card.top() + 14;
        const int titleHeight = entry.placeholder ? card.height() : 22;
        painter->drawText(QRect(textLeft, titleTop, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(nameFont).elidedText(title, Qt::ElideRight, textWidth));
        if (!entry.placeholder) {
            const QFont idFont = WidgetTheme::font(400, 12);
            painter->setFont(idFont);
            painter->setPen(AppColors::textSecondary(theme));
            painter->drawText(QRect(textLeft, card.top() + 38, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(idFont).elidedText(entry.userId, Qt::ElideMiddle, textWidth));
        }
        const QRect end(card.right() - 52, card.top(), 40, card.height());
        if (entry.placeholder) {
            painter->setFont(iconGlyphFont(24));
            painter->setPen(QColor(0xE5, 0x39, 0x35));
            painter->drawText(end, Qt::AlignCenter, QString(QChar(kHeart)));
        } else {
            painter->setFont(WidgetTheme::font(400, 20));
            painter->setPen(AppColors::textPrimary(theme));
            painter->drawText(end, Qt::AlignCenter, entry.reactionKey);
        }
        painter->restore();
    }

private:
    ListAvatarPainter* avatars_;
};

QListView* paintedList(QAbstractItemModel& model, QAbstractItemDelegate* delegate, ListAvatarPainter& avatars,
    QWidget* parent)
{
    QListView* list = createPaintedList(model, delegate, avatars, parent);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    WidgetTheme::useThinScrollBar(list->verticalScrollBar());
    return list;
}

} // namespace

// -- likes ------------------------------------------------------------------------------------------------------

LikerListModel::LikerListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int LikerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant LikerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= entries_.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return entries_.at(index.row()).name;
    return {};
}

void LikerListModel::setEntries(QList<postdetail::LikerEntry> entries)
{
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

PostLikesScreen::PostLikesScreen(PostScreenDependencies dependencies, QString postId, std::optional<PostDto> post,
    QWidget* parent)
    : QWidget(parent), deps_(std::move(dependencies)), postId_(std::move(postId)), post_(std::move(post))
{
    avatars_ = new ListAvatarPainter(this);
    model_ = new LikerListModel(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(postscreens::topBar(this, deps_.pop, &title_, nullptr));
    column->addSpacing(8);
    stack_ = new QStackedWidget(this);
    empty_ = postscreens::stateCard(stack_, kHeartOutline, u"Chưa có lượt thích nào"_s, QString(), 420);
    list_ = paintedList(*model_, new LikerDelegate(avatars_, this), *avatars_, stack_);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { openEntry(index.row()); });
    stack_->addWidget(empty_);
    stack_->addWidget(list_);
    column->addWidget(stack_, 1);
    postscreens::styleScreen(this);
    deps_.providers.listen(feedProvider, this, [this] { applyState(); });
    applyState();
}

PostLikesScreen::~PostLikesScreen() = default;

FeedNotifier& PostLikesScreen::feed() const
{
    return deps_.providers.read(feedProvider);
}

QString PostLikesScreen::title() const
{
    return title_->text();
}

bool PostLikesScreen::showsEmptyState() const
{
    return stack_->currentWidget() == empty_;
}

void PostLikesScreen::applyState()
{
    std::optional<PostDto> post = post_;
    if (!post)
        post = feed().state().postById(postId_);
    const qint64 likes = post ? post->likesCount : 0;
    title_->setText(u"Lượt thích ("_s + QString::number(likes) + u")"_s);
    if (likes <= 0) {
        model_->setEntries({});
        stack_->setCurrentWidget(empty_);
        return;
    }
    QList<std::pair<QString, QString>> reactors;
    std::optional<QString> roomId;
    if (post && post->roomId && !post->roomId->isEmpty())
        roomId = post->roomId;
    postdetail::LikerLookups lookups;
    PostReadingServices* services = deps_.services.get();
    if (services) {
        const QMap<QString, QString> map = services->postReactors(postId_);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            reactors.append({it.key(), it.value()});
        if (roomId) {
            const QString room = *roomId;
            lookups.member = [services, room](const QString& userId) { return services->memberOf(room, userId); };
        }
        lookups.resolveUserDisplayName = [services](const QString& userId) {
            return services->resolveUserDisplayName(userId);
        };
        lookups.cachedAvatarUrl = [services](const QString& userId) { return services->cachedAvatarUrl(userId); };
        lookups.mxcToHttp = [services](const QString& mxc) -> std::optional<QString> {
            const QString url = services->mxcToHttpUrl(mxc).trimmed();
            if (url.isEmpty())
                return std::nullopt;
            return url;
        };
    }
    model_->setEntries(postdetail::likerEntries(likes, reactors, lookups));
    stack_->setCurrentWidget(list_);
}

void PostLikesScreen::openEntry(int row)
{
    if (row < 0 || row >= model_->entries().size())
        return;
    const postdetail::LikerEntry& entry = model_->entries().at(row);
    if (entry.placeholder || !deps_.openScreen || !deps_.canOpen || !deps_.canOpen(u"SocialProfileScreen"_s))
        return;
    deps_.openScreen(this, u"SocialProfileScreen"_s, {{u"userId"_s, entry.userId}});
}

// -- saved posts ------------------------------------------------------------------------------------------------

SavedPostsScreen::SavedPostsScreen(PostScreenDependencies dependencies, QWidget* parent)
    : QWidget(parent), deps_(std::move(dependencies))
{
    avatars_ = new ListAvatarPainter(this);
    pictures_ = new FeedPictures(deps_.fetchPicture, this);
    painter_ = std::make_unique<PlainPostCardPainter>(avatars_, pictures_);
    model_ = new FeedListModel(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(postscreens::topBar(this, deps_.pop, &title_, &subtitle_));
    column->addSpacing(8);
    title_->setText(u"Bài viết đã lưu & Bộ sưu tập"_s);
    subtitle_->setObjectName(u"postSecondary"_s);
    subtitle_->show();
    stack_ = new QStackedWidget(this);
    empty_ = postscreens::stateCard(stack_, kBookmarkOutline, u"Chưa có bài viết nào trong Bộ sưu tập"_s,
        u"Nhấn biểu tượng ⋯ ở góc bài viết bất kỳ trên Dadu vu và chọn \"Lưu bài viết\" để xem lại "
        u"tại đây trên mọi thiết bị."_s,
        460);
    std::function<qint64()> now = deps_.nowMs;
    if (!now)
        now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    delegate_ = new FeedPostDelegate(*painter_, now, this);
    list_ = paintedList(*model_, delegate_, *avatars_, stack_);
    connect(pictures_, &FeedPictures::pictureReady, list_->viewport(), qOverload<>(&QWidget::update));
    connect(delegate_, &FeedPostDelegate::postClicked, this, [this](const QString& postId, PostCardPainter::Hit hit) {
        const PostDto* post = model_->postAt(model_->rowOfPost(postId));
        if (post)
            openPostCardTarget(this, deps_.router, deps_.canOpen, deps_.openScreen, *post, hit);
    });
    stack_->addWidget(empty_);
    stack_->addWidget(list_);
    column->addWidget(stack_, 1);
    postscreens::styleScreen(this);
    deps_.providers.listen(feedProvider, this, [this] { applyState(); });
    applyState();
}

SavedPostsScreen::~SavedPostsScreen() = default;

FeedNotifier& SavedPostsScreen::feed() const
{
    return deps_.providers.read(feedProvider);
}

QString SavedPostsScreen::subtitle() const
{
    return subtitle_->text();
}

bool SavedPostsScreen::showsEmptyState() const
{
    return stack_->currentWidget() == empty_;
}

void SavedPostsScreen::applyState()
{
    auto posts = std::make_shared<const QList<PostDto>>(feed().getSavedPosts());
    subtitle_->setText(QString::number(posts->size()) + u" bài viết • Đồng bộ tài khoản Matrix"_s);
    model_->apply({}, posts, FeedListModel::Tail::none);
    stack_->setCurrentWidget(posts->isEmpty() ? empty_ : list_);
}

void openPostCardTarget(QWidget* from, platform::router::Router* router,
    const std::function<bool(const QString& screen)>& canOpen,
    const std::function<void(QWidget* context, const QString& screen, const QVariantMap& arguments)>& openScreen,
    const PostDto& post, PostCardPainter::Hit hit)
{
    const auto can = [&canOpen](const QString& screen) { return canOpen && canOpen(screen); };
    switch (hit) {
    case PostCardPainter::Hit::author:
        if (openScreen && can(u"SocialProfileScreen"_s)) {
            const QString userId = post.author.matrixId.isEmpty() ? post.author.id : post.author.matrixId;
            openScreen(from, u"SocialProfileScreen"_s, {{u"userId"_s, userId}});
        }
        return;
    case PostCardPainter::Hit::picture:
        if (openScreen && can(u"PostMediaViewerScreen"_s))
            openScreen(from, u"PostMediaViewerScreen"_s, {{u"postId"_s, post.id}, {u"initialIndex"_s, 0}});
        return;
    case PostCardPainter::Hit::likes:
        if (router && can(u"PostLikesScreen"_s))
            router->push(u"/post/"_s + social::routeSegment(post.id) + u"/likes"_s, QVariant::fromValue(post));
        return;
    case PostCardPainter::Hit::comments:
        if (router && can(u"PostCommentsScreen"_s))
            router->push(u"/post/"_s + social::routeSegment(post.id) + u"/comments"_s);
        return;
    case PostCardPainter::Hit::card:
        if (router && can(u"PostDetailScreen"_s))
            router->push(u"/posts/"_s + social::routeSegment(post.id));
        return;
    case PostCardPainter::Hit::none:
        return;
    }
}

} // namespace zv
