#include "features/social/walls/group_social_feed_screen.h"
#include "features/social/social_routes.h"

#include "core/matrix/social_service/matrix_social_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/social/models/feed_list_model.h"
#include "features/social/notifications/social_notification_rules.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/walls/group_wall_rules.h"
#include "features/social/walls/group_wall_sheets.h"
#include "features/social/walls/social_sheet_widgets.h"
#include "features/social/widgets/feed_blocks.h"
#include "features/social/widgets/feed_pictures.h"
#include "features/social/widgets/feed_post_delegate.h"
#include "features/social/widgets/post_card_painter.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/first_frame.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QToolButton* barButton(const QString& ligature, const QString& toolTip, QWidget* parent)
{
    QToolButton* button = glyphToolButton(ligature, AppColors::textPrimary(WidgetTheme::of(parent)), toolTip, parent, 22);
    button->setFixedSize(38, 38);
    return button;
}

// The wall's list, with room below its last card so that the floating button never covers it.
class WallListView final : public QListView
{
public:
    explicit WallListView(QWidget* parent) : QListView(parent) { setViewportMargins(0, 0, 0, 64); }
};


} // namespace

// -- the services --

MatrixSocialService& SocialWallServices::service() const
{
    return social ? *social : MatrixSocialService::instance();
}

void SocialWallServices::openProfile(QWidget* context, const QString& userId) const
{
    if (!userId.trimmed().isEmpty() && can(u"SocialProfileScreen"_s))
        openScreen(context, u"SocialProfileScreen"_s, {{u"userId"_s, userId.trimmed()}});
}

void SocialWallServices::openWall(QWidget* context, const QString& roomId, const QString& name,
    const std::optional<QString>& avatarUrl) const
{
    if (!can(u"GroupSocialFeedScreen"_s))
        return;
    QVariantMap arguments{{u"groupId"_s, roomId}, {u"groupName"_s, name}, {u"openedFromChat"_s, false}};
    if (avatarUrl)
        arguments.insert(u"avatarUrl"_s, *avatarUrl);
    openScreen(context, u"GroupSocialFeedScreen"_s, arguments);
}

// -- the wall --

GroupSocialFeedScreen::GroupSocialFeedScreen(std::shared_ptr<SocialWallServices> services,
    GroupWallArguments arguments, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
    , args_(std::move(arguments))
{
    setObjectName(u"GroupSocialFeedScreen"_s);
    args_.groupId = args_.groupId.trimmed();
    model_ = new FeedListModel(this);
    avatars_ = new ListAvatarPainter(this);
    pictures_ = new FeedPictures(services_->fetchPicture, this);
    painter_ = std::make_unique<PlainPostCardPainter>(avatars_, pictures_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());

    list_ = new WallListView(this);
    list_->setObjectName(u"groupWallList"_s);
    auto now = services_->nowMs;
    delegate_ = new FeedPostDelegate(*painter_, [now] { return now ? now() : QDateTime::currentMSecsSinceEpoch(); },
                                     list_);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(60);
    list_->setMouseTracking(true);
    list_->verticalScrollBar()->setSingleStep(48);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->viewport()->installEventFilter(this);
    WidgetTheme::useThinScrollBar(list_->verticalScrollBar());
    // The wall's column is at most kMaxWidth wide (plus the cards' side margins), centred.
    list_->setMaximumWidth(kMaxWidth + 24);
    auto* centre = new QHBoxLayout;
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    centre->addWidget(list_, 100);
    centre->addStretch(1);
    column->addLayout(centre, 1);

    floating_ = new QPushButton(this);
    floating_->setObjectName(u"wallFloatingPost"_s);
    floating_->setCursor(Qt::PointingHandCursor);
    floating_->setIcon(glyphIcon(u"edit"_s, Qt::white, 18));
    floating_->setFont(WidgetTheme::font(QFont::Bold, 14));
    floating_->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 24px; padding: 12px 20px; }"_s
                                 .arg(AppColors::primaryOf(WidgetTheme::of(this)).name()));
    floating_->hide();
    connect(floating_, &QPushButton::clicked, this, [this] { openComposer({}); });

    connect(avatars_, &ListAvatarPainter::pictureArrived, list_->viewport(), qOverload<>(&QWidget::update));
    connect(pictures_, &FeedPictures::pictureReady, list_->viewport(), qOverload<>(&QWidget::update));
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &GroupSocialFeedScreen::onScrollChanged);
    connect(delegate_, &FeedPostDelegate::postClicked, this, [this](const QString& postId, PostCardPainter::Hit hit) {
        if (hit == PostCardPainter::Hit::author) {
            const PostDto* post = model_->postAt(model_->rowOfPost(postId));
            if (post)
                services_->openProfile(this, post->author.matrixId.isEmpty() ? post->author.id : post->author.matrixId);
            return;
        }
        // The post opens as a page over the wall, as the wall itself is a page.
        const PostDto* post = model_->postAt(model_->rowOfPost(postId));
        QVariantMap arguments{{u"postId"_s, postId}};
        if (post && post->roomId && !post->roomId->isEmpty())
            arguments.insert(u"roomId"_s, *post->roomId);
        if (services_->can(u"PostDetailScreen"_s))
            services_->openScreen(this, u"PostDetailScreen"_s, arguments);
    });

    services_->providers->listen(feedProvider, this, [this] { rebuild(); });
    rebuild();
    runAfterFirstFrame(this, this, [this] { refreshGroupWall(); });
}

GroupSocialFeedScreen::~GroupSocialFeedScreen() = default;

FeedNotifier& GroupSocialFeedScreen::feed() const
{
    return services_->providers->read(feedProvider);
}

MatrixSocialService& GroupSocialFeedScreen::social() const
{
    return services_->service();
}

GroupWallValues GroupSocialFeedScreen::computeValues() const
{
    MatrixSocialService& service = social();
    const FeedState& state = feed().state();
    GroupWallValues values;
    const QString& id = args_.groupId;
    matrix::Client* client = service.client();
    const std::shared_ptr<matrix::Room> room = client ? client->room(id) : nullptr;
    std::optional<RoomInfo> record;
    if (services_->rooms) {
        for (RoomInfo& row : services_->rooms()) {
            if (row.roomId == id) {
                record = std::move(row);
                break;
            }
        }
    }
    values.config = service.getRoomSocialConfig(id);
    values.isPage = values.config.isStandalonePage || service.isSocialPageRoomId(id);
    values.ownLevel = service.getMyPowerLevelInRoom(id);
    values.joined = room && room->membership() == matrix::Membership::Join;
    values.canManage = values.joined && values.ownLevel >= 50;
    values.canPost = service.canUserPostToSocialWall(id);
    values.wallName = groupWallName(args_.groupName, record ? std::optional<QString>(record->name) : std::nullopt,
                                    room ? std::optional<QString>(room->displayName()) : std::nullopt, values.isPage);
    if (args_.avatarUrl && !args_.avatarUrl->isEmpty())
        values.avatarUrl = args_.avatarUrl;
    else if (record && record->avatarUrl)
        values.avatarUrl = record->avatarUrl;
    else if (room && !room->avatarUrl().isEmpty())
        values.avatarUrl = services_->mxcToHttp ? services_->mxcToHttp(room->avatarUrl())
                                                : std::optional<QString>(room->avatarUrl());
    values.members = service.getGroupRoomMembers(id);
    std::optional<int> recordCount;
    if (record)
        recordCount = record->memberCount.value_or(0);
    std::optional<qint64> summaryCount;
    if (!record && room)
        summaryCount = room->joinedMemberCount().value_or(0);
    values.memberCount = groupWallMemberCount(recordCount, summaryCount, int(values.members.size()));
    values.topic = room ? room->topic().trimmed() : QString();
    values.description = groupWallDescription(values.topic);
    values.posts = std::make_shared<const QList<PostDto>>(groupWallPosts(state.posts, id));
    return values;
}

QWidget* GroupSocialFeedScreen::buildAppBar()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* bar = new QWidget(this);
    bar->setObjectName(u"groupWallBar"_s);
    bar->setFixedHeight(60);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 6, 10, 6);
    row->setSpacing(4);
    barAvatar_ = new VanuAvatar(38, bar);
    row->addWidget(barAvatar_);
    row->addSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    title_ = WidgetTheme::plainLabel(QString(), QFont::Bold, 16, AppColors::textPrimary(theme), bar);
    title_->setObjectName(u"wallTitle"_s);
    title_->setMinimumWidth(60);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitle_ = WidgetTheme::plainLabel(QString(), QFont::Normal, 12, AppColors::textSecondary(theme), bar);
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    row->addLayout(titles, 1);

    invite_ = barButton(u"person_add"_s, u"Mời đồng nghiệp"_s, bar);
    connect(invite_, &QAbstractButton::clicked, this, &GroupSocialFeedScreen::showInviteMembersSheet);
    row->addWidget(invite_);
    settings_ = barButton(u"tune"_s, QString(), bar);
    connect(settings_, &QAbstractButton::clicked, this, &GroupSocialFeedScreen::showWallSettingsSheet);
    row->addWidget(settings_);
    chat_ = barButton(u"chat"_s, QString(), bar);
    connect(chat_, &QAbstractButton::clicked, this, &GroupSocialFeedScreen::openChat);
    row->addWidget(chat_);
    bell_ = barButton(u"notifications"_s, u"Thông báo Dadu vu"_s, bar);
    bellBadge_ = new QLabel(bell_);
    bellBadge_->setAlignment(Qt::AlignCenter);
    bellBadge_->setTextFormat(Qt::PlainText);
    bellBadge_->setFont(WidgetTheme::font(QFont::Bold, 10));
    bellBadge_->setStyleSheet(u"QLabel { background: #EF4444; color: white; border-radius: 8px; padding: 0 4px; }"_s);
    bellBadge_->setMinimumSize(16, 16);
    bellBadge_->move(20, 1);
    bellBadge_->hide();
    connect(bell_, &QAbstractButton::clicked, this, [this] {
        if (services_->openNotifications)
            services_->openNotifications(this, bell_);
    });
    row->addWidget(bell_);
    refresh_ = barButton(u"refresh"_s, u"Làm mới"_s, bar);
    refreshSpinner_ = new BusySpinner(18, refresh_);
    refreshSpinner_->move(10, 10);
    refreshSpinner_->hide();
    connect(refresh_, &QAbstractButton::clicked, this, [this] { refreshGroupWall(); });
    row->addWidget(refresh_);
    return bar;
}

void GroupSocialFeedScreen::applyAppBar()
{
    const GroupWallTexts& texts = groupWallTexts(values_.isPage);
    barAvatar_->setAvatarUrl(values_.avatarUrl);
    barAvatar_->setName(values_.wallName);
    title_->setText(texts.titlePrefix + values_.wallName);
    title_->setToolTip(title_->text());
    subtitle_->setText(u"%1 %2 • %3 bài viết"_s.arg(values_.memberCount).arg(texts.memberWord).arg(values_.posts->size()));
    invite_->setVisible(values_.canManage);
    settings_->setVisible(values_.canManage);
    settings_->setToolTip(texts.settingsTooltip);
    settings_->setAccessibleName(texts.settingsTooltip);
    chat_->setVisible(!values_.isPage);
    const QString chatTip = args_.openedFromChat ? u"Quay lại phòng chat"_s : u"Mở phòng trò chuyện nhóm"_s;
    chat_->setToolTip(chatTip);
    chat_->setAccessibleName(chatTip);
    bell_->setVisible(bool(services_->openNotifications));
    const QString badge = socialNotificationBadge(feed().state().unreadNotificationsCount());
    bellBadge_->setText(badge);
    bellBadge_->setVisible(!badge.isEmpty());
    bellBadge_->adjustSize();
    refresh_->setEnabled(!refreshing_);
    refresh_->setIcon(refreshing_ ? QIcon() : glyphIcon(u"refresh"_s, AppColors::textPrimary(WidgetTheme::of(this)), 22));
    refreshSpinner_->setVisible(refreshing_);
}

void GroupSocialFeedScreen::rebuild()
{
    QElapsedTimer timer;
    timer.start();
    values_ = computeValues();
    applyAppBar();
    const QStringList blocks{u"cover"_s, u"composer"_s};
    const FeedListModel::Tail tail = values_.posts->isEmpty() ? FeedListModel::Tail::emptyState
                                                              : FeedListModel::Tail::none;
    model_->apply(blocks, values_.posts, tail);
    placeRowWidgets();
    if (cover_)
        fillCover(cover_);
    if (composer_)
        fillComposer(composer_);
    if (emptyWall_) {
        const GroupWallTexts& texts = groupWallTexts(values_.isPage);
        if (auto* button = emptyWall_->findChild<QPushButton*>(u"emptyWallButton"_s))
            button->setVisible(values_.canPost && services_->can(u"CreatePostScreen"_s));
        if (auto* title = emptyWall_->findChild<QLabel*>(u"emptyWallTitle"_s))
            title->setText(texts.emptyTitle + u" \""_s + values_.wallName + u'"');
    }
    placeFloating();
    lastApplyMs_ = double(timer.nsecsElapsed()) / 1e6;
}

void GroupSocialFeedScreen::placeRowWidgets()
{
    for (int row = 0; row < model_->rowCount(); ++row) {
        const FeedListModel::RowKind kind = model_->kindAt(row);
        if (kind != FeedListModel::RowKind::block && kind != FeedListModel::RowKind::emptyState)
            continue;
        const QModelIndex index = model_->index(row);
        if (list_->indexWidget(index))
            continue;
        QWidget* content = kind == FeedListModel::RowKind::block ? makeBlock(model_->blockAt(row))
                                                                  : makeBlock(u"empty"_s);
        auto* column = new FeedBlockColumn(content, kMaxWidth);
        content->installEventFilter(this);
        list_->setIndexWidget(index, column);
        delegate_->rowHeightChanged(index);
    }
}

QWidget* GroupSocialFeedScreen::makeBlock(const QString& block)
{
    if (block == u"cover"_s) {
        auto* card = new FeedCard(this);
        card->setObjectName(u"wallCover"_s);
        new QVBoxLayout(card);
        cover_ = card;
        connect(card, &QObject::destroyed, this, [this] { cover_ = nullptr; });
        fillCover(card);
        return card;
    }
    if (block == u"composer"_s) {
        auto* card = new FeedCard(this);
        card->setObjectName(u"wallComposer"_s);
        new QVBoxLayout(card);
        composer_ = card;
        connect(card, &QObject::destroyed, this, [this] { composer_ = nullptr; });
        fillComposer(card);
        return card;
    }
    // The empty wall.
    const GroupWallTexts& texts = groupWallTexts(values_.isPage);
    const AppThemeData theme = WidgetTheme::of(this);
    auto* card = new FeedCard(this);
    card->setObjectName(u"emptyWall"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 28, 24, 28);
    column->setSpacing(8);
    auto* icon = new QLabel(card);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(glyphIcon(values_.isPage ? u"flag"_s : u"dynamic_feed"_s, AppColors::primaryOf(theme), 56)
                        .pixmap(QSize(56, 56), devicePixelRatioF()));
    QLabel* title = WidgetTheme::plainLabel(texts.emptyTitle + u" \""_s + values_.wallName + u'"', QFont::Bold, 16,
                                            AppColors::textPrimary(theme), card);
    title->setObjectName(u"emptyWallTitle"_s);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    QLabel* text = WidgetTheme::plainLabel(texts.emptyText, QFont::Normal, 13, AppColors::textSecondary(theme), card);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    QPushButton* button = wallActionButton(texts.emptyButton, true, card);
    button->setObjectName(u"emptyWallButton"_s);
    button->setVisible(values_.canPost && services_->can(u"CreatePostScreen"_s));
    connect(button, &QPushButton::clicked, this, [this] { openComposer({}); });
    column->addWidget(icon);
    column->addWidget(title);
    column->addWidget(text);
    column->addWidget(button, 0, Qt::AlignHCenter);
    emptyWall_ = card;
    connect(card, &QObject::destroyed, this, [this] { emptyWall_ = nullptr; });
    return card;
}

QString GroupSocialFeedScreen::titleText() const
{
    return title_->text();
}

QString GroupSocialFeedScreen::subtitleText() const
{
    return subtitle_->text();
}

QString GroupSocialFeedScreen::bellBadgeText() const
{
    return bellBadge_->isHidden() ? QString() : bellBadge_->text();
}

QStringList GroupSocialFeedScreen::coverActions() const
{
    QStringList labels;
    if (!cover_)
        return labels;
    if (auto* host = cover_->findChild<QWidget*>(u"coverActions"_s))
        for (QPushButton* button : host->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (!button->property("gone").toBool())
                labels << shownText(button->text());
    return labels;
}

void GroupSocialFeedScreen::triggerCoverAction(const QString& label)
{
    if (!cover_)
        return;
    if (auto* host = cover_->findChild<QWidget*>(u"coverActions"_s))
        for (QPushButton* button : host->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (shownText(button->text()) == label) {
                button->click();
                return;
            }
}

QStringList GroupSocialFeedScreen::coverChips() const
{
    QStringList texts;
    if (cover_)
        for (QLabel* label : cover_->findChildren<QLabel*>(u"wallChip"_s))
            texts << label->text();
    return texts;
}

QString GroupSocialFeedScreen::descriptionBoxText() const
{
    if (!cover_)
        return {};
    auto* text = cover_->findChild<QLabel*>(u"descriptionText"_s);
    return text ? text->text() : QString();
}

QString GroupSocialFeedScreen::membersHeading() const
{
    auto* label = cover_ ? cover_->findChild<QLabel*>(u"membersHeading"_s) : nullptr;
    return label ? label->text() : QString();
}

QString GroupSocialFeedScreen::membersLink() const
{
    auto* link = cover_ ? cover_->findChild<QPushButton*>(u"membersLink"_s) : nullptr;
    return link ? shownText(link->text()) : QString();
}

QStringList GroupSocialFeedScreen::stripMembers() const
{
    QStringList names;
    if (cover_)
        for (QPushButton* cell : cover_->findChildren<QPushButton*>(u"stripMember"_s))
            names << cell->accessibleName();
    return names;
}

bool GroupSocialFeedScreen::showsNotice() const
{
    return composer_ && composer_->findChild<QLabel*>(u"wallNotice"_s);
}

bool GroupSocialFeedScreen::showsComposer() const
{
    return composer_ && composer_->findChild<QPushButton*>(u"composerPrompt"_s);
}

QString GroupSocialFeedScreen::emptyWallTitle() const
{
    auto* title = emptyWall_ ? emptyWall_->findChild<QLabel*>(u"emptyWallTitle"_s) : nullptr;
    return title ? title->text() : QString();
}

bool GroupSocialFeedScreen::emptyWallHasButton() const
{
    auto* button = emptyWall_ ? emptyWall_->findChild<QPushButton*>(u"emptyWallButton"_s) : nullptr;
    return button && !button->isHidden();
}

void GroupSocialFeedScreen::openComposer(const QString& initialAction)
{
    if (!services_->can(u"CreatePostScreen"_s))
        return;
    QVariantMap arguments{{u"targetGroupRoomId"_s, args_.groupId}, {u"targetGroupName"_s, values_.wallName}};
    if (!initialAction.isEmpty())
        arguments.insert(u"initialAction"_s, initialAction);
    services_->openScreen(this, u"CreatePostScreen"_s, arguments);
}

void GroupSocialFeedScreen::openChat()
{
    if (args_.openedFromChat) {
        if (services_->closePage)
            services_->closePage(this);
        return;
    }
    // The chat room is a route: the wall's page gives way to it first.
    const std::shared_ptr<SocialWallServices> services = services_;
    const QString location = u"/chats/"_s + social::routeSegment(args_.groupId);
    if (services->closePage)
        services->closePage(this);
    if (services->push)
        services->push(location);
}

QCoro::Task<void> GroupSocialFeedScreen::refreshGroupWall()
{
    QPointer<GroupSocialFeedScreen> wall = this;
    refreshing_ = true;
    applyAppBar();
    MatrixSocialService* service = &social();
    FeedNotifier* holder = &feed();
    const QString roomId = args_.groupId;
    auto loading = service->loadGroupRoomMembers(roomId);
    auto syncing = holder->syncGroupWall(roomId);
    std::exception_ptr failure;
    try {
        co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await std::move(syncing);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (wall) {
        wall->refreshing_ = false;
        wall->rebuild();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> GroupSocialFeedScreen::followFlow(QPointer<GroupSocialFeedScreen> wall)
{
    MatrixSocialService* service = &wall->social();
    const QString roomId = wall->args_.groupId;
    auto following = service->followOrJoinSocialPage(roomId);
    const bool joined = co_await std::move(following);
    if (joined && wall) {
        auto refreshing = wall->refreshGroupWall();
        co_await std::move(refreshing);
    }
}

QCoro::Task<void> GroupSocialFeedScreen::leaveFlow(QPointer<GroupSocialFeedScreen> wall)
{
    MatrixSocialService* service = &wall->social();
    const QString roomId = wall->args_.groupId;
    auto leaving = service->leaveSocialPage(roomId);
    const bool left = co_await std::move(leaving);
    if (left && wall && wall->services_->closePage)
        wall->services_->closePage(wall);
}

void GroupSocialFeedScreen::onScrollChanged()
{
    const bool past = list_->verticalScrollBar()->value() > kFloatingAfter;
    if (past == showFloating_)
        return;
    showFloating_ = past;
    placeFloating();
}

void GroupSocialFeedScreen::placeFloating()
{
    const bool shown = showFloating_ && !values_.posts->isEmpty() && values_.canPost
        && services_->can(u"CreatePostScreen"_s);
    floating_->setText(groupWallTexts(values_.isPage).floatingPost);
    floating_->adjustSize();
    floating_->move(width() - floating_->width() - 24, height() - floating_->height() - 24);
    floating_->setVisible(shown);
    floating_->raise();
}

void GroupSocialFeedScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFloating();
}

bool GroupSocialFeedScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Pull-to-refresh: wheel movement past the top.
    if (watched == list_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = list_->verticalScrollBar();
        if (pull_.take(wheel->angleDelta().y(), bar->value() == bar->minimum()))
            refreshGroupWall();
    }
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == u"composerAvatar"_s) {
        matrix::Client* client = social().client();
        if (client && client->isLogged())
            services_->openProfile(this, client->userId());
        return true;
    }
    if (event->type() == QEvent::LayoutRequest) {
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

void GroupSocialFeedScreen::showAllGroupMembersSheet()
{
    GroupMembersSheet::open(this, values_.wallName, values_.members, values_.isPage);
}

void GroupSocialFeedScreen::showInviteMembersSheet()
{
    GroupInviteSheet::open(this, values_.wallName, values_.members);
}

void GroupSocialFeedScreen::showWallAboutDetailsSheet()
{
    WallAboutSheet::open(this, values_.canManage, values_);
}

void GroupSocialFeedScreen::showWallSettingsSheet()
{
    WallSettingsSheet::open(this, values_.config, values_.wallName, values_.topic, values_.isPage);
}

} // namespace zv
