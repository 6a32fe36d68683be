#include "features/social/screens/feed_screen.h"
#include "features/social/social_routes.h"

#include "core/theme/app_colors.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/social/models/feed_list_model.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/stories/stories_bar.h"
#include "features/social/stories/story_creation_sheet.h"
#include "features/social/stories/story_services.h"
#include "features/social/widgets/feed_blocks.h"
#include "features/social/widgets/feed_post_delegate.h"
#include "features/social/widgets/post_card_painter.h"
#include "features/social/post_detail/post_list_screens.h"
#include "platform/async/background.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/first_frame.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/post_item_skeleton.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShortcut>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kFeedSnackMs = 4000;

// The feed list. QListView lays every row out again on any change of a row's data; a post that changed in place
// (a reaction, a count) keeps its card's height, so only its row is repainted.
class FeedListView final : public QListView
{
public:
    using QListView::QListView;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override
    {
        if (keepHeights(topLeft, bottomRight))
            QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        else
            QListView::dataChanged(topLeft, bottomRight, roles);
    }

private:
    // Whether every changed row is laid out and its place (from its top to the next row's) is as tall as the row
    // now wants to be. (A row's rectangle takes its height from the delegate when asked: only the next row's top
    // tells the height it was laid out with.)
    bool keepHeights(const QModelIndex& topLeft, const QModelIndex& bottomRight) const
    {
        if (!topLeft.isValid() || !bottomRight.isValid() || !model() || bottomRight.row() < topLeft.row()
            || bottomRight.row() + 1 >= model()->rowCount())
            return false;
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            const QModelIndex index = model()->index(row, 0);
            const QRect laidOut = rectForIndex(index);
            const QRect next = rectForIndex(model()->index(row + 1, 0));
            if (!laidOut.isValid() || !next.isValid())
                return false;
            option.rect = laidOut;
            if (itemDelegateForIndex(index)->sizeHint(option, index).height() != next.top() - laidOut.top())
                return false;
        }
        return true;
    }
};

// The small rounded tile of the title: the feed icon on a gradient from the primary colour to light blue.
class TitleTile : public QWidget
{
public:
    explicit TitleTile(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, AppColors::primaryOf(WidgetTheme::of(this)));
        gradient.setColorAt(1, QColor(0x38, 0xBD, 0xF8));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(path, gradient);
        painter.drawPixmap(QPoint(6, 6), glyphIcon(u"dynamic_feed"_s, Qt::white, 20).pixmap(QSize(20, 20),
                                                                                            devicePixelRatioF()));
    }
};

// The card behind a post's placeholder: the placeholder's shapes are light, so the card is a muted tone.
class SkeletonCard : public QWidget
{
public:
    SkeletonCard()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new PostItemSkeleton(this));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(WidgetTheme::isDark(this) ? QColor(0x1E, 0x29, 0x3B) : QColor(0xE2, 0xE8, 0xF0));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// The "AI" chip with a sparkle.
class AiChip : public QAbstractButton
{
public:
    explicit AiChip(QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(u"AI"_s);
        setAccessibleName(u"AI"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(54, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        gradient.setColorAt(0, QColor(0x8B, 0x5C, 0xF6));
        gradient.setColorAt(1, QColor(0x3B, 0x82, 0xF6));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
        painter.fillPath(path, gradient);
        painter.drawPixmap(QPoint(8, 7), glyphIcon(u"auto_awesome"_s, Qt::white, 16).pixmap(QSize(16, 16),
                                                                                            devicePixelRatioF()));
        painter.setPen(Qt::white);
        painter.setFont(WidgetTheme::font(QFont::Bold, 13));
        painter.drawText(QRect(26, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

QAbstractButton* topBarButton(const QString& ligature, const QString& toolTip, QWidget* parent)
{
    QToolButton* button = glyphToolButton(ligature, AppColors::textPrimary(WidgetTheme::of(parent)), toolTip, parent, 24);
    button->setFixedSize(40, 40);
    return button;
}

QString feedErrorText(const std::exception& error)
{
    QString text = QString::fromUtf8(error.what());
    if (text.startsWith(u"Exception: "_s))
        text = text.mid(11);
    return text;
}

} // namespace

FeedScreen::FeedScreen(FeedScreenDependencies dependencies, QWidget* parent)
    : QWidget(parent)
    , deps_(std::move(dependencies))
{
    setObjectName(u"FeedScreen"_s);
    model_ = new FeedListModel(this);
    avatars_ = new ListAvatarPainter(this);
    pictures_ = new FeedPictures(deps_.fetchPicture, this);
    painter_ = std::make_unique<PlainPostCardPainter>(avatars_, pictures_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());

    list_ = new FeedListView(this);
    list_->setObjectName(u"feedList"_s);
    delegate_ = new FeedPostDelegate(*painter_, [this] { return nowMs(); }, list_);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    // The rows below the first screen are laid out in batches after it is painted.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(60);
    list_->setMouseTracking(true);
    list_->setFocusPolicy(Qt::StrongFocus);
    list_->verticalScrollBar()->setSingleStep(48);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->viewport()->installEventFilter(this);
    WidgetTheme::useThinScrollBar(list_->verticalScrollBar());
    column->addWidget(list_, 1);
    if (deps_.bottomBar) {
        if (QWidget* bottom = deps_.bottomBar(this))
            column->addWidget(bottom);
    }

    spinner_ = new BusySpinner(28, this);
    spinner_->hide();

    connect(avatars_, &ListAvatarPainter::pictureArrived, list_->viewport(), qOverload<>(&QWidget::update));
    connect(pictures_, &FeedPictures::pictureReady, this, &FeedScreen::repaintPicture);
    // The author opens the profile, the picture the media viewer, the counts the likes or the comments, the rest
    // the post.
    connect(delegate_, &FeedPostDelegate::postClicked, this, [this](const QString& postId, PostCardPainter::Hit hit) {
        const PostDto* post = model_->postAt(model_->rowOfPost(postId));
        if (!post)
            return;
        if (hit == PostCardPainter::Hit::card) {
            openPost(postId);
            return;
        }
        openPostCardTarget(this, deps_.router, deps_.canOpen, deps_.openScreen, *post, hit);
    });
    auto* refresh = new QShortcut(QKeySequence::Refresh, this);
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this, &FeedScreen::startRefresh);

    deps_.providers.listen(feedProvider, this, [this] { applyState(); });
    applyState();

    runAfterFirstFrame(this, this, [this] {
        FeedNotifier& holder = feed();
        holder.markFeedAsSeen();
        holder.refresh();
    });
}

FeedScreen::~FeedScreen() = default;

FeedNotifier& FeedScreen::feed() const
{
    return deps_.providers.read(feedProvider);
}

qint64 FeedScreen::nowMs() const
{
    return deps_.nowMs ? deps_.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QString FeedScreen::titleFor(const QString& languageCode)
{
    if (languageCode == u"en"_s)
        return u"Feed"_s;
    if (languageCode == u"zh"_s)
        return u"动态"_s;
    if (languageCode == u"km"_s)
        return u"ផ្ទាំងព័ត៌មាន"_s;
    return u"Dadu vu"_s;
}

QString FeedScreen::badgeText(int unread)
{
    if (unread <= 0)
        return {};
    return unread < 10 ? QString::number(unread) : u"9+"_s;
}

QString FeedScreen::bellBadgeText() const
{
    return bellBadge_->isHidden() ? QString() : bellBadge_->text();
}

QWidget* FeedScreen::buildTopBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(u"feedTopBar"_s);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 6, 10, 6);
    row->setSpacing(4);
    row->addWidget(new TitleTile(bar));
    row->addSpacing(6);
    const QString language = deps_.languageCode ? deps_.languageCode() : u"vi"_s;
    QLabel* title = WidgetTheme::plainLabel(titleFor(language), QFont::Bold, 20,
                                            AppColors::textPrimary(WidgetTheme::of(this)), bar);
    title->setObjectName(u"feedTitle"_s);
    row->addWidget(title);
    row->addStretch(1);

    auto can = [this](const QString& screen) { return deps_.canOpen && deps_.canOpen(screen); };
    if (deps_.router && can(u"AIAssistantScreen"_s)) {
        ai_ = new AiChip(bar);
        connect(ai_, &QAbstractButton::clicked, this, [this] { deps_.router->push(u"/ai"_s); });
        row->addWidget(ai_);
        row->addSpacing(4);
    }
    if (deps_.openDirectory) {
        search_ = topBarButton(u"search"_s, u"Tìm trang cá nhân đồng nghiệp & Tường nhóm"_s, bar);
        connect(search_, &QAbstractButton::clicked, this, [this] { deps_.openDirectory(this, 0); });
        row->addWidget(search_);
    }
    if (deps_.stories) {
        camera_ = topBarButton(u"photo_camera"_s, u"Đăng tin nhanh"_s, bar);
        connect(camera_, &QAbstractButton::clicked, this, [this] { StoryCreationSheet::open(this, deps_.stories); });
        row->addWidget(camera_);
    }
    // The bell shows the unread count and opens the activity list.
    bell_ = topBarButton(u"notifications"_s, u"Thông báo Dadu vu"_s, bar);
    connect(bell_, &QAbstractButton::clicked, this, [this] {
        if (deps_.openNotifications)
            deps_.openNotifications(this, bell_);
    });
    bellBadge_ = new QLabel(bell_);
    bellBadge_->setAlignment(Qt::AlignCenter);
    bellBadge_->setFont(WidgetTheme::font(QFont::Bold, 10));
    bellBadge_->setStyleSheet(u"QLabel { background: #EF4444; color: white; border-radius: 8px; padding: 0 4px; }"_s);
    bellBadge_->setMinimumSize(16, 16);
    bellBadge_->move(22, 2);
    bellBadge_->hide();
    row->addWidget(bell_);
    if (deps_.openScreen && can(u"SocialProfileScreen"_s)) {
        profile_ = topBarButton(u"account_circle"_s, u"Trang cá nhân của tôi"_s, bar);
        connect(profile_, &QAbstractButton::clicked, this, &FeedScreen::openProfile);
        row->addWidget(profile_);
    }
    menuButton_ = topBarButton(u"menu"_s, u"Tùy chọn Bảng tin"_s, bar);
    connect(menuButton_, &QAbstractButton::clicked, this, [this] {
        QMenu* menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(menuButton_->mapToGlobal(QPoint(menuButton_->width() - menu->sizeHint().width(),
                                                    menuButton_->height())));
    });
    row->addWidget(menuButton_);
    return bar;
}

QMenu* FeedScreen::buildMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(u"feedOptionsMenu"_s);
    auto can = [this](const QString& screen) { return deps_.canOpen && deps_.canOpen(screen); };
    if (deps_.createPage) {
        menu->addAction(u"Tạo Trang (Page) mới"_s, this, [this] { deps_.createPage(this); });
        menu->addSeparator();
    }
    bool any = false;
    if (deps_.router && can(u"SavedPostsScreen"_s)) {
        menu->addAction(u"Bài viết đã lưu"_s, this, [this] { deps_.router->push(u"/saved-posts"_s); });
        any = true;
    }
    if (deps_.router && can(u"SocialPrivacyScreen"_s)) {
        menu->addAction(u"Quyền riêng tư Dadu vu"_s, this,
                        [this] { deps_.router->push(u"/settings/social-privacy"_s); });
        any = true;
    }
    if (any)
        menu->addSeparator();
    if (feed().state().isPublicFeedJoined) {
        QAction* leave = menu->addAction(u"Rời Bảng tin QVR"_s, this, [this] { leaveFlow(this); });
        leave->setObjectName(u"leave"_s);
        // Drawn in red, as a way out.
        QFont font = menu->font();
        leave->setFont(font);
        menu->setStyleSheet(u"QMenu::item#leave { color: #EF4444; }"_s);
        leave->setIcon(glyphIcon(u"logout"_s, QColor(0xEF, 0x44, 0x44), 18));
    } else {
        QAction* join = menu->addAction(u"Tham gia Bảng tin QVR"_s, this,
                                        [this] { joinFlow(this, u"Đã tham gia Bảng tin Nội bộ QVR"_s); });
        join->setObjectName(u"join"_s);
        join->setIcon(glyphIcon(u"group_add"_s, AppColors::primaryOf(WidgetTheme::of(this)), 18));
    }
    return menu;
}

QStringList FeedScreen::menuEntries() const
{
    std::unique_ptr<QMenu> menu(const_cast<FeedScreen*>(this)->buildMenu());
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << (action->isSeparator() ? QString() : action->text());
    return entries;
}

void FeedScreen::triggerMenuEntry(const QString& label)
{
    std::unique_ptr<QMenu> menu(buildMenu());
    for (QAction* action : menu->actions()) {
        if (action->text() == label) {
            action->trigger();
            return;
        }
    }
}

QWidget* FeedScreen::blockWidget(const QString& block) const
{
    const int row = model_->rowOfKey(FeedListModel::blockKey(block));
    if (row < 0)
        return nullptr;
    auto* column = qobject_cast<FeedBlockColumn*>(list_->indexWidget(model_->index(row)));
    return column ? column->content() : nullptr;
}

StoriesBar* FeedScreen::storiesBar() const
{
    return qobject_cast<StoriesBar*>(blockWidget(u"stories"_s));
}

FeedEmptyState* FeedScreen::emptyState() const
{
    const int row = model_->rowOfKey(u"empty"_s);
    if (row < 0)
        return nullptr;
    auto* column = qobject_cast<FeedBlockColumn*>(list_->indexWidget(model_->index(row)));
    return column ? qobject_cast<FeedEmptyState*>(column->content()) : nullptr;
}

int FeedScreen::skeletonCount() const
{
    int count = 0;
    for (int row = 0; row < model_->rowCount(); ++row)
        if (model_->kindAt(row) == FeedListModel::RowKind::skeleton && list_->indexWidget(model_->index(row)))
            ++count;
    return count;
}

void FeedScreen::applyState()
{
    QElapsedTimer timer;
    timer.start();
    const FeedNotifier& holder = feed();
    const FeedState& state = holder.state();
    QStringList blocks;
    if (!state.isPublicFeedJoined && !state.isOptInDismissed)
        blocks << u"banner"_s;
    blocks << u"composer"_s;
    if (deps_.stories)
        blocks << u"stories"_s;
    blocks << u"filters"_s;
    if (deps_.socialStrip) {
        if (state.currentFilter == u"PAGES"_s || state.currentFilter == u"COMPANY"_s)
            blocks << u"pages"_s;
        else if (state.currentFilter == u"GROUPS"_s)
            blocks << u"groups"_s;
    }

    if (measuring_)
        return;
    auto shown = shownPosts(state);
    FeedListModel::Tail tail = FeedListModel::Tail::none;
    if (state.isLoading && state.posts.isEmpty())
        tail = FeedListModel::Tail::skeletons;
    else if (shown->isEmpty())
        tail = FeedListModel::Tail::emptyState;
    if (tail == FeedListModel::Tail::skeletons)
        shown = std::make_shared<const QList<PostDto>>();
    // Shaping the text of thousands of new cards would hold the UI thread for hundreds of milliseconds: the list
    // goes on showing what it shows until a worker has measured them, then takes the state of that moment.
    if (measureAhead_ && shown != appliedPosts_ && list_->isVisible() && list_->viewport()->width() > 0
        && shown->size() > kMeasuredInline) {
        std::vector<CardTextMeasure> jobs = painter_->unmeasured(*shown, list_->viewport()->width());
        if (int(jobs.size()) > kMeasuredInline) {
            // Nothing shown yet: the first cards are shown now, laid out here.
            if (model_->postCount() == 0) {
                model_->apply(blocks, std::make_shared<const QList<PostDto>>(shown->first(kMeasuredInline)), tail);
                appliedPosts_.reset();
                placeRowWidgets();
            }
            measuring_ = true;
            measureFlow(this, std::move(jobs));
            return;
        }
    }
    // The same rows as last time (a state that changed what the list does not show): nothing to tell the list.
    if (shown != appliedPosts_ || blocks != appliedBlocks_ || int(tail) != appliedTail_) {
        model_->apply(blocks, shown, tail);
        appliedPosts_ = shown;
        appliedBlocks_ = blocks;
        appliedTail_ = int(tail);
    }
    lastApplyMs_ = double(timer.nsecsElapsed()) / 1e6;
    placeRowWidgets();

    if (StoriesBar* stories = storiesBar(); stories && stories->stories() != state.stories)
        stories->setStories(state.stories);
    if (auto* filters = qobject_cast<FeedFilterBar*>(blockWidget(u"filters"_s)))
        filters->setState(state.currentFilter, state.sortMode);
    const int unread = state.unreadNotificationsCount();
    if (unread != lastUnread_) {
        lastUnread_ = unread;
        const QString text = badgeText(unread);
        bellBadge_->setText(text);
        bellBadge_->setVisible(!text.isEmpty());
        bellBadge_->adjustSize();
    }
}

std::shared_ptr<const QList<PostDto>> FeedScreen::shownPosts(const FeedState& state)
{
    const FeedNotifier& holder = feed();
    const QString viewer = holder.viewerId();
    // Filters that ask the social service about a post's group are computed afresh every time.
    const bool askesService = state.currentFilter == u"PAGES"_s || state.currentFilter == u"GROUPS"_s
        || state.currentFilter == u"COMPANY"_s;
    const bool ranked = state.sortMode == u"RANKED"_s;
    bool reuse = shown_.valid && !askesService && shown_.filter == state.currentFilter
        && shown_.sortMode == state.sortMode && shown_.viewer == viewer && shown_.friends == state.connectedFriendIds
        && shown_.following == state.followingUserIds && shown_.posts.size() == state.posts.size();
    // The very posts of last time (a state that changed something else): the very list of last time.
    if (reuse && shown_.shown && state.posts.isSharedWith(shown_.posts))
        return shown_.shown;
    for (qsizetype i = 0; reuse && i < state.posts.size(); ++i) {
        const PostDto& before = shown_.posts[i];
        const PostDto& now = state.posts[i];
        reuse = before.id == now.id && before.createdAt == now.createdAt && before.groupId == now.groupId
            && before.author.id == now.author.id && before.author.matrixId == now.author.matrixId
            && (!ranked || (before.likesCount == now.likesCount && before.commentsCount == now.commentsCount));
    }
    if (reuse) {
        shown_.posts = state.posts;
        // In the state's own order (every post, newest first): the state's list itself, not a copy of it.
        if (shown_.inStateOrder) {
            shown_.shown = std::make_shared<const QList<PostDto>>(state.posts);
            return shown_.shown;
        }
        auto shown = std::make_shared<QList<PostDto>>();
        shown->reserve(qsizetype(shown_.indexes.size()));
        for (int index : shown_.indexes)
            shown->push_back(state.posts[index]);
        shown_.shown = shown;
        return shown;
    }
    auto shown = std::make_shared<QList<PostDto>>();
    *shown = holder.filteredPosts();
    shown_ = {.valid = true, .posts = state.posts, .filter = state.currentFilter, .sortMode = state.sortMode,
              .viewer = viewer, .friends = state.connectedFriendIds, .following = state.followingUserIds,
              .indexes = {}, .inStateOrder = false, .shown = {}};
    QHash<QString, int> indexOf;
    indexOf.reserve(state.posts.size());
    for (qsizetype i = state.posts.size() - 1; i >= 0; --i)
        indexOf.insert(state.posts[i].id, int(i));
    shown_.indexes.reserve(shown->size());
    for (const PostDto& post : *shown) {
        const auto found = indexOf.constFind(post.id);
        if (found == indexOf.constEnd()) {
            shown_.valid = false;
            break;
        }
        shown_.indexes.push_back(*found);
    }
    shown_.inStateOrder = shown_.valid && qsizetype(shown_.indexes.size()) == state.posts.size();
    for (std::size_t i = 0; shown_.inStateOrder && i < shown_.indexes.size(); ++i)
        shown_.inStateOrder = shown_.indexes[i] == int(i);
    shown_.shown = shown;
    return shown;
}

void FeedScreen::placeRowWidgets()
{
    for (int row = 0; row < model_->rowCount(); ++row) {
        const FeedListModel::RowKind kind = model_->kindAt(row);
        if (kind == FeedListModel::RowKind::post || kind == FeedListModel::RowKind::spacer)
            continue;
        const QModelIndex index = model_->index(row);
        if (list_->indexWidget(index))
            continue;
        QWidget* content = nullptr;
        if (kind == FeedListModel::RowKind::block) {
            content = makeBlock(model_->blockAt(row));
        } else if (kind == FeedListModel::RowKind::skeleton) {
            content = new SkeletonCard;
        } else {
            const bool composer = deps_.openScreen && deps_.canOpen && deps_.canOpen(u"CreatePostScreen"_s);
            auto* empty = new FeedEmptyState(composer, this);
            connect(empty, &FeedEmptyState::composeClicked, this, [this] { openComposer({}); });
            content = empty;
        }
        if (!content)
            continue;
        auto* column = new FeedBlockColumn(content, kMaxWidth);
        watchHeight(content);
        list_->setIndexWidget(index, column);
        delegate_->rowHeightChanged(index);
    }
}

QWidget* FeedScreen::makeBlock(const QString& block)
{
    if (block == u"banner"_s) {
        auto* banner = new FeedOptInBanner(this);
        connect(banner, &FeedOptInBanner::dismissClicked, this, [this] { feed().dismissOptInBanner(); });
        connect(banner, &FeedOptInBanner::joinClicked, this,
                [this] { joinFlow(this, u"Chào mừng bạn đến với Bảng tin Nội bộ QVR!"_s); });
        return banner;
    }
    if (block == u"composer"_s) {
        const bool composer = deps_.openScreen && deps_.canOpen && deps_.canOpen(u"CreatePostScreen"_s);
        auto* quick = new FeedQuickComposer(composer, this);
        const QString viewer = feed().viewerId();
        std::pair<std::optional<QString>, QString> identity{std::nullopt,
            DisplayNameSanitizer::cleanMatrixId(viewer, u"Thành viên"_s)};
        if (deps_.viewerIdentity)
            identity = deps_.viewerIdentity();
        quick->setViewer(identity.first, identity.second);
        connect(quick, &FeedQuickComposer::promptClicked, this, [this] { openComposer({}); });
        connect(quick, &FeedQuickComposer::actionClicked, this, &FeedScreen::openComposer);
        if (deps_.createPage) {
            if (QAbstractButton* create = quick->addAction(u"Tạo Trang"_s, u"flag"_s))
                connect(create, &QAbstractButton::clicked, this, [this] { deps_.createPage(this); });
        }
        connect(quick, &FeedQuickComposer::avatarClicked, this, &FeedScreen::openProfile);
        return quick;
    }
    if (block == u"stories"_s) {
        if (!deps_.stories)
            return nullptr;
        auto* bar = new StoriesBar(deps_.stories, this);
        bar->setStories(feed().state().stories);
        return bar;
    }
    if (block == u"filters"_s) {
        auto* filters = new FeedFilterBar(this);
        connect(filters, &FeedFilterBar::filterChosen, this, [this](const QString& filter) { feed().setFilter(filter); });
        connect(filters, &FeedFilterBar::sortChosen, this, [this](const QString& mode) { feed().setSortMode(mode); });
        return filters;
    }
    if ((block == u"pages"_s || block == u"groups"_s) && deps_.socialStrip)
        return deps_.socialStrip(this, block);
    return nullptr;
}

void FeedScreen::watchHeight(QWidget* widget)
{
    widget->installEventFilter(this);
}

bool FeedScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = list_->verticalScrollBar();
        if (pull_.take(wheel->angleDelta().y(), bar->value() == bar->minimum()))
            startRefresh();
    }
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Hide || event->type() == QEvent::Show) {
        // A block that grew or shrank: its row takes the new height.
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->parentWidget()) {
            for (int row = 0; row < model_->rowCount(); ++row) {
                const QModelIndex index = model_->index(row);
                if (list_->indexWidget(index) == widget->parentWidget()) {
                    delegate_->rowHeightChanged(index);
                    break;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FeedScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSpinner();
}

void FeedScreen::placeSpinner()
{
    const QPoint top = list_->mapTo(this, QPoint(list_->width() / 2 - spinner_->width() / 2, 12));
    spinner_->move(top);
    spinner_->raise();
}

void FeedScreen::repaintPicture(const QString& url)
{
    // Only the cards on screen whose first picture this is.
    const QRect visible = list_->viewport()->rect();
    const QModelIndex first = list_->indexAt(visible.topLeft());
    int row = first.isValid() ? first.row() : 0;
    for (; row < model_->rowCount(); ++row) {
        const QModelIndex index = model_->index(row);
        const QRect rect = list_->visualRect(index);
        if (rect.top() > visible.bottom())
            break;
        const PostDto* post = model_->postAt(row);
        if (post && !post->mediaUrls.isEmpty() && post->mediaUrls.first() == url)
            list_->viewport()->update(rect);
    }
}

void FeedScreen::openComposer(const QString& initialAction)
{
    if (!deps_.openScreen || !deps_.canOpen || !deps_.canOpen(u"CreatePostScreen"_s))
        return;
    QVariantMap arguments;
    if (!initialAction.isEmpty())
        arguments.insert(u"initialAction"_s, initialAction);
    deps_.openScreen(this, u"CreatePostScreen"_s, arguments);
}

void FeedScreen::openProfile()
{
    if (!deps_.openScreen || !deps_.canOpen || !deps_.canOpen(u"SocialProfileScreen"_s))
        return;
    deps_.openScreen(this, u"SocialProfileScreen"_s, {{u"userId"_s, feed().viewerId()}});
}

void FeedScreen::openPost(const QString& postId)
{
    if (!deps_.router || !deps_.canOpen || !deps_.canOpen(u"PostDetailScreen"_s))
        return;
    deps_.router->push(u"/posts/"_s + social::routeSegment(postId));
}

void FeedScreen::startRefresh()
{
    if (refreshing_)
        return;
    refreshFlow(this);
}

QCoro::Task<void> FeedScreen::refreshFlow(QPointer<FeedScreen> screen)
{
    screen->refreshing_ = true;
    screen->placeSpinner();
    screen->spinner_->show();
    FeedNotifier* holder = &screen->feed();
    auto seeing = holder->markFeedAsSeen();
    co_await std::move(seeing);
    if (!screen)
        co_return;
    // The holder may have been rebuilt for another account while the visit was stored.
    holder = &screen->feed();
    auto refreshing = holder->refresh();
    co_await std::move(refreshing);
    if (!screen)
        co_return;
    screen->refreshing_ = false;
    screen->spinner_->hide();
}

QCoro::Task<void> FeedScreen::measureFlow(QPointer<FeedScreen> screen, std::vector<CardTextMeasure> jobs)
{
    const quint64 fontGeneration = screen->painter_->fontGeneration();
    const QFont font = screen->painter_->bodyFont();
    // In as many parts as the pool runs at once.
    const std::size_t parts = std::size_t(std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
    const std::size_t step = (jobs.size() + parts - 1) / parts;
    std::vector<QCoro::Task<std::vector<CardTextMeasure>>> running;
    for (std::size_t start = 0; start < jobs.size(); start += step) {
        std::vector<CardTextMeasure> part(std::make_move_iterator(jobs.begin() + std::ptrdiff_t(start)),
                                          std::make_move_iterator(jobs.begin()
                                              + std::ptrdiff_t(std::min(jobs.size(), start + step))));
        auto measuring = platform::async::runInBackground(&PlainPostCardPainter::measure, std::move(part), font);
        running.push_back(std::move(measuring));
    }
    std::vector<CardTextMeasure> measured;
    bool failed = false;
    for (auto& measuring : running) {
        try {
            std::vector<CardTextMeasure> part = co_await std::move(measuring);
            measured.insert(measured.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        } catch (const std::exception& error) {
            failed = true;
            qWarning().noquote() << u"Feed cards could not be measured ahead: "_s + QString::fromUtf8(error.what());
        }
    }
    if (!screen)
        co_return;
    screen->painter_->takeMeasured(measured, fontGeneration);
    screen->measuring_ = false;
    // After a failure the list lays the cards out itself rather than asking the worker again.
    screen->measureAhead_ = !failed;
    screen->applyState();
    screen->measureAhead_ = true;
}

QCoro::Task<void> FeedScreen::joinFlow(QPointer<FeedScreen> screen, QString welcome)
{
    FeedNotifier* holder = &screen->feed();
    QString failure;
    try {
        auto joining = holder->joinPublicCompanyFeed();
        co_await std::move(joining);
    } catch (const std::exception& error) {
        failure = feedErrorText(error);
    }
    if (!screen)
        co_return;
    if (failure.isEmpty())
        SnackBarOverlay::show(screen, welcome, kFeedSnackMs);
    else
        SnackBarOverlay::show(screen, u"Không thể tham gia Bảng tin: "_s + failure, kFeedSnackMs);
}

QCoro::Task<void> FeedScreen::leaveFlow(QPointer<FeedScreen> screen)
{
    FeedNotifier* holder = &screen->feed();
    auto leaving = holder->leavePublicCompanyFeed();
    co_await std::move(leaving);
    if (!screen)
        co_return;
    SnackBarOverlay::show(screen, u"Đã rời khỏi Bảng tin Nội bộ QVR"_s, kFeedSnackMs);
}

} // namespace zv
