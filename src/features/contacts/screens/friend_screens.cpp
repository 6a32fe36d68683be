#include "features/contacts/screens/friend_screens.h"

#include "core/matrix/contacts/friends_repository.h"
#include "core/matrix/presence/matrix_presence_repository.h"
#include "core/matrix/providers/presence_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "core/time/relative_time.h"
#include "features/contacts/screens/contacts_rules.h"
#include "features/contacts/screens/contacts_theme.h"
#include "features/contacts/user_profile_modal.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/error_snackbar.h"
#include "shared/widgets/glyph_button.h"
#include "features/contacts/screens/contacts_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kFriendsGreen(0x2E, 0x7D, 0x32);
const QColor kFriendsOrange(0xF5, 0x7C, 0x00);

MatrixRoomServiceImpl* friendsRoomService(platform::state::ProviderContainer& providers)
{
    try {
        return qobject_cast<MatrixRoomServiceImpl*>(providers.read(matrixRoomServiceProvider));
    } catch (...) {
        return nullptr;
    }
}

QString friendsErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return u"unknown"_s;
}

QLabel* centredText(const QString& text, QWidget* parent)
{
    auto* label = WidgetTheme::plainLabel(text, 500, 15, AppColors::textSecondary(WidgetTheme::of(parent)), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QString relativeTimeOf(const MicroDateTime& time)
{
    return formatRelativeTime(time.toQDateTime().toMSecsSinceEpoch(), QDateTime::currentMSecsSinceEpoch(),
                              RelativeTimeStyle::vi);
}

} // namespace

QWidget* friendScreenBar(QWidget* screen, platform::router::Router* router, QLabel** title,
                         const QList<QWidget*>& actions)
{
    auto* bar = new QWidget(screen);
    bar->setFixedHeight(56);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 0, 8, 0);
    auto* back = new GlyphButton(glyph::arrowBack, u"Back"_s, bar);
    back->setObjectName(u"friends_back"_s);
    QPointer<platform::router::Router> target = router;
    QObject::connect(back, &QAbstractButton::clicked, bar, [target] {
        if (target && target->canPop())
            target->pop();
    });
    layout->addWidget(back);
    *title = WidgetTheme::plainLabel(QString(), 700, 18, AppColors::textPrimary(WidgetTheme::of(screen)), bar);
    layout->addWidget(*title, 1);
    for (QWidget* action : actions) {
        action->setParent(bar);
        layout->addWidget(action);
    }
    return bar;
}

// --- friend list ---

FriendListScreen::FriendListScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                                   QWidget* parent)
    : QWidget(parent), providers_(providers), router_(router), avatars_(new ListAvatarPainter(this))
{
    setObjectName(u"FriendListScreen"_s);
    colours_ = std::make_unique<ContactsThemeColours>(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* add = new GlyphButton(contacts_glyph::personAdd, u"Thêm bạn mới"_s, this);
    add->setObjectName(u"friends_add"_s);
    connect(add, &QAbstractButton::clicked, this, [this] {
        if (router_)
            router_->push(u"/add-friend"_s);
    });
    auto* requests = new GlyphButton(glyph::mail, u"Lời mời kết bạn"_s, this);
    requests->setObjectName(u"friends_requests"_s);
    connect(requests, &QAbstractButton::clicked, this, [this] {
        if (router_)
            router_->push(u"/friend-requests"_s);
    });
    layout->addWidget(friendScreenBar(this, router, &title_, {add, requests}));
    title_->setText(u"Bạn bè"_s);
    colours_->text(title_, ContactsThemeColours::Tone::primaryText);

    stack_ = new QStackedWidget(this);
    stack_->addWidget(centredText(u"Đang tải..."_s, stack_));
    auto* errorPage = new QWidget(stack_);
    auto* errorLayout = new QVBoxLayout(errorPage);
    errorLayout->addStretch(1);
    error_ = centredText(QString(), errorPage);
    colours_->text(error_, ContactsThemeColours::Tone::secondaryText);
    errorLayout->addWidget(error_);
    auto* retry = new QPushButton(u"Thử lại"_s, errorPage);
    retry->setObjectName(u"friends_retry"_s);
    connect(retry, &QPushButton::clicked, this, [this] { providers_.invalidate(friendsListProvider); });
    errorLayout->addWidget(retry, 0, Qt::AlignCenter);
    errorLayout->addStretch(1);
    stack_->addWidget(errorPage);

    auto* listsPage = new QWidget(stack_);
    auto* listsLayout = new QVBoxLayout(listsPage);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    listsLayout->setSpacing(0);
    tabs_ = new QTabBar(listsPage);
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->addTab(u"Tất cả (0)"_s);
    tabs_->addTab(u"Đang online"_s);
    listsLayout->addWidget(tabs_);
    auto* searchRow = new QWidget(listsPage);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 8, 16, 8);
    search_ = new QLineEdit(searchRow);
    search_->setObjectName(u"friends_search"_s);
    search_->setPlaceholderText(u"Tìm kiếm bạn bè..."_s);
    search_->setMinimumHeight(40);
    search_->addAction(glyphIcon(glyph::search, AppColors::textSecondary(WidgetTheme::of(this)), 20),
                       QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text.trimmed().toLower();
        refresh();
    });
    searchLayout->addWidget(search_);
    listsLayout->addWidget(searchRow);
    tabPages_ = new QStackedWidget(listsPage);
    for (int i = 0; i < 2; ++i) {
        auto* list = new ContactRowsView(*avatars_, tabPages_);
        list->setObjectName(i == 0 ? u"friends_all"_s : u"friends_online"_s);
        const bool onlineOnly = i == 1;
        connect(list, &ContactRowsView::rowTapped, this,
                [this, onlineOnly](int row, ContactRowHit hit) { rowTapped(onlineOnly, row, hit); });
        lists_[size_t(i)] = list;
        tabPages_->addWidget(list);
    }
    connect(tabs_, &QTabBar::currentChanged, tabPages_, &QStackedWidget::setCurrentIndex);
    listsLayout->addWidget(tabPages_, 1);
    stack_->addWidget(listsPage);
    layout->addWidget(stack_, 1);

    providers_.listen(friendsListProvider, this, [this] { refresh(); });
    providers_.listen(matrixPresenceRepositoryProvider, this, [this] {
        followRepository();
        refresh();
    });
    followRepository();
    refresh();
    colours_->apply();
}

FriendListScreen::~FriendListScreen()
{
    QObject::disconnect(presenceChanges_);
}

QString FriendListScreen::shownState() const
{
    switch (stack_->currentIndex()) {
    case 0:
        return u"loading"_s;
    case 1:
        return u"error"_s;
    default:
        return u"lists"_s;
    }
}

void FriendListScreen::followRepository()
{
    MatrixPresenceRepository* repository = nullptr;
    try {
        repository = providers_.read(matrixPresenceRepositoryProvider);
    } catch (...) {
    }
    if (repository == repository_ && presenceChanges_)
        return;
    QObject::disconnect(presenceChanges_);
    repository_ = repository;
    if (repository)
        presenceChanges_ = connect(repository, &MatrixPresenceRepository::changed, this,
                                   [this](const QString& userId) { refreshPresence(userId); });
}

void FriendListScreen::refreshPresence(const QString& userId)
{
    const bool listed = std::any_of(shown_.cbegin(), shown_.cend(),
                                    [&](const FriendDto& entry) { return entry.matrixId == userId; });
    if (!listed)
        return;
    const auto presence = repository_ ? repository_->cached(userId) : std::nullopt;
    lists_[0]->rowsModel()->setPresence(userId, presence.value_or(
                                                    PresencePresentation::unknown(PresenceUnknownReason::loading)));
    // The online tab's rows come and go with the presence.
    lists_[1]->rowsModel()->setRows(rowsFor(shown_, true));
}

QList<ContactRow> FriendListScreen::rowsFor(const QList<FriendDto>& friends, bool onlineOnly) const
{
    QList<ContactRow> rows;
    if (friends.isEmpty() && !onlineOnly) {
        ContactRow empty;
        empty.kind = ContactRowKind::emptyCard;
        empty.icon = contacts_glyph::people;
        empty.title = u"Chưa có bạn bè nào"_s;
        empty.buttons = {u"Tìm bạn ngay"_s};
        rows.append(empty);
        return rows;
    }
    for (const FriendDto& entry : friends) {
        std::optional<PresencePresentation> presence = repository_ ? repository_->cached(entry.matrixId)
                                                                   : std::nullopt;
        if (!presence)
            presence = PresencePresentation::unknown(PresenceUnknownReason::loading);
        if (onlineOnly && presence->kind != PresenceKind::online)
            continue;
        ContactRow row;
        row.kind = ContactRowKind::person;
        row.title = entry.displayName;
        row.userId = entry.matrixId;
        row.avatarUrl = entry.avatarUrl;
        row.presence = presence;
        row.messageButton = true;
        row.moreButton = true;
        rows.append(row);
    }
    return rows;
}

void FriendListScreen::refresh()
{
    const auto state = providers_.read(friendsListProvider);
    if (state.isLoading()) {
        title_->setText(u"Bạn bè"_s);
        stack_->setCurrentIndex(0);
        return;
    }
    if (state.hasError()) {
        title_->setText(u"Bạn bè"_s);
        error_->setText(u"Lỗi tải danh sách: "_s + friendsErrorText(state.error()));
        stack_->setCurrentIndex(1);
        return;
    }
    const QList<FriendDto>& all = state.value();
    shown_ = filterFriends(all, query_);
    title_->setText(u"Bạn bè (%1)"_s.arg(all.size()));
    tabs_->setTabText(0, u"Tất cả (%1)"_s.arg(shown_.size()));
    lists_[0]->rowsModel()->setRows(rowsFor(shown_, false));
    lists_[1]->rowsModel()->setRows(rowsFor(shown_, true));
    stack_->setCurrentIndex(2);
}

void FriendListScreen::rowTapped(bool onlineOnly, int index, ContactRowHit hit)
{
    const ContactRow row = lists_[onlineOnly ? 1 : 0]->rowsModel()->rowAt(index);
    if (row.kind == ContactRowKind::emptyCard) {
        if (router_)
            router_->push(u"/add-friend"_s);
        return;
    }
    if (row.kind != ContactRowKind::person)
        return;
    const auto found = std::find_if(shown_.cbegin(), shown_.cend(),
                                    [&](const FriendDto& entry) { return entry.matrixId == row.userId; });
    if (found == shown_.cend())
        return;
    if (hit.part == ContactRowHit::Part::more)
        showUserMenu(*found);
    else
        startChat(found->matrixId);
}

QCoro::Task<void> FriendListScreen::startChat(QString userId)
{
    MatrixRoomServiceImpl* rooms = friendsRoomService(providers_);
    if (!rooms)
        co_return;
    QPointer<FriendListScreen> self(this);
    try {
        auto creating = rooms->creation().createDM(userId);
        const QString roomId = co_await std::move(creating);
        if (!self || roomId.isEmpty())
            co_return;
        if (self->router_)
            self->router_->push(u"/chats/"_s + roomId);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        SnackBarOverlay::show(self, u"Không thể mở cuộc trò chuyện: "_s + QString::fromUtf8(error.what()));
    }
}

void FriendListScreen::showUserMenu(const FriendDto& friendEntry)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(u"friends_user_menu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const FriendDto entry = friendEntry;
    connect(menu->addAction(glyphIcon(glyph::chatBubbleOutline, AppColors::textPrimary(WidgetTheme::of(this)), 18),
                            u"Nhắn tin"_s),
            &QAction::triggered, this, [this, entry] { startChat(entry.matrixId); });
    connect(menu->addAction(glyphIcon(glyph::person, AppColors::textPrimary(WidgetTheme::of(this)), 18),
                            u"Xem trang cá nhân"_s),
            &QAction::triggered, this,
            [this, entry] { UserProfileModal::show(this, entry.matrixId, entry.displayName, entry.avatarUrl); });
    QAction* remove = menu->addAction(glyphIcon(contacts_glyph::cancel, QColor(0xE5, 0x39, 0x35), 18), u"Hủy kết nối"_s);
    connect(remove, &QAction::triggered, this, [this, entry] { confirmUnfriend(entry); });
    menu->popup(QCursor::pos());
}

void FriendListScreen::confirmUnfriend(const FriendDto& friendEntry)
{
    auto* box = new QMessageBox(this);
    box->setObjectName(u"friends_unfriend_dialog"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(u"Hủy kết nối bạn bè?"_s);
    box->setText(u"Hủy kết nối bạn bè?"_s);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(u"Bạn có chắc chắn muốn hủy kết nối với %1?"_s.arg(friendEntry.displayName));
    box->addButton(u"Hủy"_s, QMessageBox::RejectRole);
    QPushButton* yes = box->addButton(u"Hủy kết nối"_s, QMessageBox::AcceptRole);
    yes->setObjectName(u"friends_unfriend_yes"_s);
    yes->setStyleSheet(u"color: #E53935;"_s);
    const QString userId = friendEntry.matrixId;
    QPointer<FriendListScreen> self(this);
    connect(box, &QMessageBox::buttonClicked, this, [self, yes, userId](QAbstractButton* button) {
        if (self && button == yes)
            self->unfriend(userId);
    });
    box->open();
}

QCoro::Task<void> FriendListScreen::unfriend(QString userId)
{
    QPointer<FriendListScreen> self(this);
    auto removing = providers_.read(friendsActionsProvider).unfriend(userId);
    co_await std::move(removing);
    if (!self)
        co_return;
    self->providers_.invalidate(friendsListProvider);
    emit self->unfriendSettled();
}

// --- friend requests ---

FriendRequestsScreen::FriendRequestsScreen(platform::state::ProviderContainer& providers,
                                           platform::router::Router* router, QWidget* parent)
    : QWidget(parent), providers_(providers), router_(router), avatars_(new ListAvatarPainter(this))
{
    setObjectName(u"FriendRequestsScreen"_s);
    colours_ = std::make_unique<ContactsThemeColours>(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* reload = new GlyphButton(glyph::refresh, u"Làm mới"_s, this);
    reload->setObjectName(u"friend_requests_refresh"_s);
    connect(reload, &QAbstractButton::clicked, this, [this] { refreshTab(tabs_->currentIndex() == 1); });
    QLabel* title = nullptr;
    layout->addWidget(friendScreenBar(this, router, &title, {reload}));
    title->setText(u"Lời mời kết bạn"_s);
    colours_->text(title, ContactsThemeColours::Tone::primaryText);
    tabs_ = new QTabBar(this);
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->addTab(u"Đã nhận"_s);
    tabs_->addTab(u"Đã gửi"_s);
    layout->addWidget(tabs_);
    tabPages_ = new QStackedWidget(this);
    for (int i = 0; i < 2; ++i) {
        auto* stack = new QStackedWidget(tabPages_);
        texts_[size_t(i)] = centredText(QString(), stack);
        colours_->text(texts_[size_t(i)], ContactsThemeColours::Tone::secondaryText);
        stack->addWidget(texts_[size_t(i)]);
        auto* list = new ContactRowsView(*avatars_, stack);
        list->setObjectName(i == 0 ? u"friend_requests_received"_s : u"friend_requests_sent"_s);
        stack->addWidget(list);
        lists_[size_t(i)] = list;
        stacks_[size_t(i)] = stack;
        tabPages_->addWidget(stack);
    }
    connect(lists_[0], &ContactRowsView::rowTapped, this, &FriendRequestsScreen::rowTapped);
    connect(tabs_, &QTabBar::currentChanged, tabPages_, &QStackedWidget::setCurrentIndex);
    layout->addWidget(tabPages_, 1);
    providers_.listen(pendingRequestsProvider, this, [this] { refresh(false); });
    providers_.listen(sentRequestsProvider, this, [this] { refresh(true); });
    refresh(false);
    refresh(true);
    colours_->apply();
}

FriendRequestsScreen::~FriendRequestsScreen() = default;

QString FriendRequestsScreen::shownState(bool sent) const
{
    if (stacks_[sent ? 1 : 0]->currentIndex() == 1)
        return u"list"_s;
    const auto state = sent ? providers_.read(sentRequestsProvider) : providers_.read(pendingRequestsProvider);
    if (state.isLoading())
        return u"loading"_s;
    return state.hasError() ? u"error"_s : u"empty"_s;
}

QString FriendRequestsScreen::stateText(bool sent) const
{
    return texts_[sent ? 1 : 0]->text();
}

void FriendRequestsScreen::refreshTab(bool sent)
{
    // Only a shown list can be pulled; the error view needs the screen opened again.
    if (stacks_[sent ? 1 : 0]->currentIndex() != 1 && shownState(sent) == u"error"_s)
        return;
    providers_.invalidate(sent ? sentRequestsProvider : pendingRequestsProvider);
}

FriendRequestsScreen::ResolvedUser FriendRequestsScreen::resolveUser(const QString& userId,
                                                                    const QString& roomId) const
{
    MatrixRoomServiceImpl* rooms = friendsRoomService(providers_);
    const std::shared_ptr<matrix::Room> room = rooms ? rooms->getRoomById(roomId) : nullptr;
    if (!room)
        return {std::nullopt, FriendsRepository::localpartOf(userId)};
    const matrix::Member member = rooms->safeGetUserFromMemory(*room, userId);
    ResolvedUser user;
    if (!member.avatarUrl().isEmpty())
        user.avatarUrl = rooms->mxcToHttpUrl(member.avatarUrl());
    const QString name = member.displayName();
    if (!name.isEmpty() && !name.startsWith(u'@') && !name.contains(u'='))
        user.displayName = name;
    else
        user.displayName = FriendsRepository::localpartOf(userId);
    return user;
}

void FriendRequestsScreen::refresh(bool sent)
{
    const int slot = sent ? 1 : 0;
    const auto state = sent ? providers_.read(sentRequestsProvider) : providers_.read(pendingRequestsProvider);
    QStackedWidget* stack = stacks_[size_t(slot)];
    QLabel* text = texts_[size_t(slot)];
    if (state.isLoading()) {
        text->setText(u"Đang tải..."_s);
        stack->setCurrentIndex(0);
        return;
    }
    if (state.hasError()) {
        text->setText(u"Lỗi: "_s + friendsErrorText(state.error()));
        stack->setCurrentIndex(0);
        return;
    }
    const QList<FriendRequestDto>& requests = state.value();
    if (requests.isEmpty()) {
        text->setText(sent ? u"Chưa gửi lời mời nào"_s : u"Không có lời mời nào đang chờ"_s);
        stack->setCurrentIndex(0);
        return;
    }
    QList<ContactRow> rows;
    for (const FriendRequestDto& request : requests) {
        const ResolvedUser user = resolveUser(sent ? request.receiverId : request.senderId, request.id);
        ContactRow row;
        row.title = user.displayName;
        row.avatarUrl = user.avatarUrl;
        row.roomId = request.id;
        row.userId = sent ? request.receiverId : request.senderId;
        row.fixedSubtitle = true;
        if (sent) {
            row.kind = ContactRowKind::person;
            row.subtitle = u"Đang chờ phản hồi · "_s + relativeTimeOf(request.createdAt);
            row.subtitleColour = kFriendsOrange;
        } else {
            row.kind = ContactRowKind::invite;
            const QString message = request.message.simplified();
            row.subtitle = message.isEmpty() ? relativeTimeOf(request.createdAt)
                                             : message + u" · "_s + relativeTimeOf(request.createdAt);
            row.buttons = {u"Từ chối"_s, u"Chấp nhận"_s};
        }
        rows.append(row);
    }
    lists_[size_t(slot)]->rowsModel()->setRows(std::move(rows));
    stack->setCurrentIndex(1);
}

void FriendRequestsScreen::rowTapped(int index, ContactRowHit hit)
{
    const ContactRow row = lists_[0]->rowsModel()->rowAt(index);
    if (row.kind != ContactRowKind::invite || hit.part != ContactRowHit::Part::button)
        return;
    if (hit.button == 1)
        acceptRequest(row.roomId);
    else
        rejectRequest(row.roomId);
}

QCoro::Task<void> FriendRequestsScreen::acceptRequest(QString roomId)
{
    auto answering = answer(std::move(roomId), true);
    co_await std::move(answering);
}

QCoro::Task<void> FriendRequestsScreen::rejectRequest(QString roomId)
{
    auto answering = answer(std::move(roomId), false);
    co_await std::move(answering);
}

QCoro::Task<void> FriendRequestsScreen::answer(QString roomId, bool accept)
{
    QPointer<FriendRequestsScreen> self(this);
    FriendsActionsNotifier& actions = providers_.read(friendsActionsProvider);
    QPointer<FriendsActionsNotifier> notifier(&actions);
    if (accept) {
        auto accepting = actions.acceptRequest(roomId);
        co_await std::move(accepting);
    } else {
        auto rejecting = actions.rejectRequest(roomId);
        co_await std::move(rejecting);
    }
    if (!self)
        co_return;
    // The notifier keeps the outcome: a failure keeps the request listed and says so.
    const bool failed = !notifier || notifier->value().hasError();
    if (failed) {
        if (notifier)
            AppLogService::info(u"Friend request answer failed: "_s + friendsErrorText(notifier->value().error()),
                                u"CONTACTS"_s);
        QPointer<FriendRequestsScreen> screen = self;
        ErrorSnackbar::show(self, [screen] {
            if (screen)
                if (SnackBarOverlay* overlay = SnackBarOverlay::current(screen))
                    overlay->hideCurrent();
        });
        emit self->actionSettled();
        co_return;
    }
    SnackBarLook look;
    look.background = kFriendsGreen;
    SnackBarOverlay::show(self, accept ? u"Đã chấp nhận lời mời kết bạn"_s : u"Đã từ chối lời mời kết bạn"_s,
                          SnackBarOverlay::kDefaultDurationMs, look);
    self->providers_.invalidate(pendingRequestsProvider);
    if (accept)
        self->providers_.invalidate(friendsListProvider);
    emit self->actionSettled();
}

} // namespace zv
