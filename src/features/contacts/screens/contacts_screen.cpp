#include "features/contacts/screens/contacts_screen.h"

#include "core/l10n/l10n.h"
#include "core/l10n/l10n_providers.h"
#include "core/matrix/contacts/invite_room_actions.h"
#include "core/matrix/contacts/matrix_directory_search.h"
#include "core/matrix/presence/matrix_presence_repository.h"
#include "core/matrix/providers/company_directory.h"
#include "core/matrix/providers/known_contacts.h"
#include "core/matrix/providers/matrix_user_provider.h"
#include "core/matrix/providers/member_providers.h"
#include "core/matrix/providers/presence_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/utils/vietnamese_text.h"
#include "features/contacts/logic/contact_sort_preference.h"
#include "features/contacts/screens/contacts_rules.h"
#include "features/contacts/screens/contacts_theme.h"
#include "features/contacts/user_profile_modal.h"
#include "features/navigation/vanu_bottom_nav.h"
#include "platform/matrix/client/client.h"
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
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kContactsGreen(0x2E, 0x7D, 0x32);

QString contactsPick(platform::state::ProviderContainer& providers, const char* vi, const char* en, const char* zh,
             const char* km)
{
    const L10n* l10n = nullptr;
    try {
        l10n = providers.read(l10nProvider);
    } catch (...) {
        l10n = nullptr;
    }
    const auto language = l10n ? l10n->language() : L10n::Language::vi;
    return L10n::pickFor(language, QString::fromUtf8(vi), QString::fromUtf8(en), QString::fromUtf8(km),
                         QString::fromUtf8(zh));
}

MatrixRoomServiceImpl* contactsRoomService(platform::state::ProviderContainer& providers)
{
    try {
        return qobject_cast<MatrixRoomServiceImpl*>(providers.read(matrixRoomServiceProvider));
    } catch (...) {
        return nullptr;
    }
}

MatrixPresenceRepository* contactsPresenceRepository(platform::state::ProviderContainer& providers)
{
    try {
        return providers.read(matrixPresenceRepositoryProvider);
    } catch (...) {
        return nullptr;
    }
}

QString contactsErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return u"unknown"_s;
}

ContactRow headerRow(const QString& title, bool createGroup)
{
    ContactRow row;
    row.kind = ContactRowKind::tabHeader;
    row.title = title;
    if (createGroup)
        row.buttons = {u"Tạo nhóm"_s};
    return row;
}

ContactRow statusRow(const QString& text, bool spinner)
{
    ContactRow row;
    row.kind = ContactRowKind::status;
    row.title = text;
    row.spinner = spinner;
    return row;
}

ContactRow retryRow(const QString& text)
{
    ContactRow row;
    row.kind = ContactRowKind::retry;
    row.title = text;
    row.buttons = {u"Thử lại"_s};
    return row;
}

// A flat button of an icon and a label on one line.
QPushButton* quickButton(char16_t icon, const QString& label, const QColor& colour, QWidget* parent)
{
    auto* button = new QPushButton(glyphIcon(icon, colour, 20), label, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    button->setFont(WidgetTheme::font(600, 13));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

ContactsEmptyDetail::ContactsEmptyDetail(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"ContactsEmptyDetail"_s);
}

void ContactsEmptyDetail::setCounts(int total, int online)
{
    if (total == total_ && online == online_)
        return;
    total_ = total;
    online_ = online;
    setAccessibleName(u"%1 liên hệ, %2 đang trực tuyến"_s.arg(total).arg(online));
    update();
}

void ContactsEmptyDetail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QPoint centre = rect().center();
    drawIconGlyph(painter, QRectF(centre.x() - 32, centre.y() - 110, 64, 64), contacts_glyph::personSearch,
                  AppColors::primaryOf(theme), 64);
    painter.setPen(AppColors::textPrimary(theme));
    painter.setFont(WidgetTheme::font(700, 24));
    painter.drawText(QRect(0, centre.y() - 36, width(), 34), Qt::AlignCenter, u"%1 liên hệ"_s.arg(total_));
    painter.setPen(AppColors::textSecondary(theme));
    painter.setFont(WidgetTheme::font(500, 15));
    painter.drawText(QRect(0, centre.y() + 2, width(), 24), Qt::AlignCenter,
                     u"%1 đang trực tuyến"_s.arg(online_));
    painter.setFont(WidgetTheme::font(400, 14));
    painter.drawText(QRect(0, centre.y() + 34, width(), 24), Qt::AlignCenter, u"Chọn một người để xem hồ sơ"_s);
}

ContactsScreen::ContactsScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                               ContactsScreenServices services, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , services_(std::move(services))
    , avatars_(new ListAvatarPainter(this))
{
    setObjectName(u"ContactsScreen"_s);
    colours_ = std::make_unique<ContactsThemeColours>(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    listColumn_ = new QWidget(body);
    auto* column = new QVBoxLayout(listColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(listColumn_);
    buildQuickAccess(listColumn_);
    buildTabs(listColumn_);
    row->addWidget(listColumn_);
    divider_ = new QWidget(body);
    divider_->setFixedWidth(1);
    divider_->setObjectName(u"contacts_divider"_s);
    colours_->styled(divider_, [](const AppThemeData& theme) {
        return u"#contacts_divider { background: %1; }"_s.arg(AppColors::border(theme).name());
    });
    row->addWidget(divider_);
    buildDetailPane();
    row->addWidget(detailPane_, 1);
    outer->addWidget(body, 1);

    bottomNav_ = new VanuBottomNav(providers_, services_.badges, 1, [this](int index) {
        routeBottomNavTap(router_, 1, index);
    }, this);
    outer->addWidget(bottomNav_);

    listenToState();
    followRepository();
    refreshAll();
    updateLayout();
    colours_->apply();
}

ContactsScreen::~ContactsScreen()
{
    *alive_ = false;
    QObject::disconnect(presenceChanges_);
}

void ContactsScreen::buildHeader(QWidget* column)
{
    auto* header = new QWidget(column);
    header->setObjectName(u"contacts_header"_s);
    header->setFixedHeight(56);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(16, 0, 8, 0);
    layout->setSpacing(4);
    auto* title = WidgetTheme::plainLabel(contactsPick(providers_, "Danh bạ", "Contacts", "联系人", "ទំនាក់ទំនង"), 700, 22,
                                          AppColors::textPrimary(WidgetTheme::of(this)), header);
    title->setObjectName(u"contacts_title"_s);
    colours_->text(title, ContactsThemeColours::Tone::primaryText);
    layout->addWidget(title, 1);

    auto has = [this](const QString& screen) { return services_.hasScreen && services_.hasScreen(screen); };
    auto* ai = new QToolButton(header);
    ai->setObjectName(u"contacts_ai_chip"_s);
    ai->setText(u"AI"_s);
    ai->setIcon(glyphIcon(glyph::sparkles, AppColors::primaryOf(WidgetTheme::of(this)), 18));
    ai->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ai->setAutoRaise(true);
    ai->setVisible(has(u"AIAssistantScreen"_s));
    connect(ai, &QToolButton::clicked, this, [this] { push(u"/ai"_s); });
    layout->addWidget(ai);
    headerButtons_.insert(u"ai"_s, ai);

    auto* birthdays = new GlyphButton(contacts_glyph::cake, u"Sinh nhật đồng nghiệp"_s, header);
    birthdays->setObjectName(u"contacts_birthdays_button"_s);
    birthdays->setVisible(has(u"BirthdaysScreen"_s));
    connect(birthdays, &QAbstractButton::clicked, this, [this] { push(u"/ai/birthdays"_s); });
    layout->addWidget(birthdays);
    headerButtons_.insert(u"birthdays"_s, birthdays);

    auto* friends = new GlyphButton(contacts_glyph::people, u"Bạn bè"_s, header);
    friends->setObjectName(u"contacts_friends_button"_s);
    connect(friends, &QAbstractButton::clicked, this, [this] { push(u"/friends"_s); });
    layout->addWidget(friends);
    headerButtons_.insert(u"friends"_s, friends);

    auto* add = new GlyphButton(contacts_glyph::personAdd, u"Thêm bạn mới"_s, header);
    add->setObjectName(u"contacts_add_friend_button"_s);
    connect(add, &QAbstractButton::clicked, this, [this] { push(u"/add-friend"_s); });
    layout->addWidget(add);
    headerButtons_.insert(u"addFriend"_s, add);
    column->layout()->addWidget(header);

    auto* searchRow = new QWidget(column);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 4, 16, 8);
    search_ = new QLineEdit(searchRow);
    search_->setObjectName(u"contacts_search"_s);
    search_->setPlaceholderText(u"Tìm kiếm bạn bè, đồng nghiệp, Matrix ID..."_s);
    search_->addAction(glyphIcon(glyph::search, AppColors::textSecondary(WidgetTheme::of(this)), 20),
                       QLineEdit::LeadingPosition);
    search_->setMinimumHeight(40);
    auto* clear = search_->addAction(glyphIcon(glyph::close, AppColors::textSecondary(WidgetTheme::of(this)), 18),
                                     QLineEdit::TrailingPosition);
    clear->setObjectName(u"contacts_search_clear"_s);
    clear->setToolTip(u"Xóa"_s);
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, [this] {
        search_->clear();
        try {
            providers_.read(userSearchProvider).clear();
        } catch (...) {
        }
    });
    connect(search_, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        clear->setVisible(!text.isEmpty());
        onSearchChanged(text);
    });
    searchLayout->addWidget(search_);
    column->layout()->addWidget(searchRow);
}

void ContactsScreen::buildQuickAccess(QWidget* column)
{
    auto* row = new QWidget(column);
    row->setObjectName(u"contacts_quick_access"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 4);
    layout->setSpacing(8);
    const QColor primary = AppColors::primaryOf(WidgetTheme::of(this));
    struct Item
    {
        char16_t icon;
        QString label;
        QColor colour;
        QString route;
    };
    const QList<Item> items{
        {contacts_glyph::personAdd, contactsPick(providers_, "Thêm bạn", "Add friend", "添加好友", "បន្ថែមមិត្តភក្តិ"), primary,
         u"/add-friend"_s},
        {contacts_glyph::groups, contactsPick(providers_, "Tạo nhóm mới", "Create new group", "新建群组", "បង្កើតក្រុមថ្មី"),
         QColor(0x16, 0xa3, 0x4a), u"/create-group"_s},
        {contacts_glyph::qrCodeScanner, contactsPick(providers_, "Mã QR", "QR Code", "二维码", "កូដ QR"), QColor(0x9333ea),
         u"/add-friend"_s},
    };
    for (const Item& item : items) {
        QPushButton* button = quickButton(item.icon, item.label, item.colour, row);
        colours_->styled(button, [](const AppThemeData& theme) {
            return u"QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                   " padding: 0 6px; min-height: 40px; }"_s.arg(AppColors::surface(theme).name(), AppColors::textPrimary(theme).name(),
                                              AppColors::border(theme).name());
        });
        const QString route = item.route;
        connect(button, &QPushButton::clicked, this, [this, route] { push(route); });
        layout->addWidget(button);
    }
    column->layout()->addWidget(row);
}

void ContactsScreen::buildTabs(QWidget* column)
{
    tabs_ = new QTabBar(column);
    tabs_->setObjectName(u"contacts_tabs"_s);
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->addTab(contactsPick(providers_, "Trò chuyện 1-1", "Direct Messages", "私聊会话", "ការសន្ទនាផ្ទាល់ខ្លួន"));
    tabs_->addTab(contactsPick(providers_, "Danh bạ", "Company Directory", "企业通讯录", "បញ្ជីទំនាក់ទំនងក្រុមហ៊ុន"));
    tabs_->addTab(contactsPick(providers_, "Nhóm chat", "Group Chats", "群聊", "ក្រុមជជែក"));
    column->layout()->addWidget(tabs_);
    pages_ = new QStackedWidget(column);
    for (int i = 0; i < 3; ++i) {
        auto* list = new ContactRowsView(*avatars_, pages_);
        const auto tab = ContactsTab(i);
        list->setObjectName(u"contacts_list_"_s + toString(tab));
        connect(list, &ContactRowsView::rowTapped, this,
                [this, tab](int row, ContactRowHit hit) { rowTapped(tab, row, hit); });
        connect(list, &ContactRowsView::rowsSeen, this, [this, tab](const QList<int>& rows) { rowsSeen(tab, rows); });
        list->setReportGate([this, list] { return !tabChanging_ && pages_->currentWidget() == list; });
        lists_[size_t(i)] = list;
        pages_->addWidget(list);
    }
    column->layout()->addWidget(pages_);
    connect(tabs_, &QTabBar::currentChanged, this, &ContactsScreen::onTabChanged);
}

void ContactsScreen::buildDetailPane()
{
    detailPane_ = new QWidget(this);
    detailPane_->setObjectName(u"contacts_detail_pane"_s);
    auto* layout = new QVBoxLayout(detailPane_);
    layout->setContentsMargins(0, 0, 0, 0);
    detailStack_ = new QStackedWidget(detailPane_);
    emptyDetail_ = new ContactsEmptyDetail(detailStack_);
    detailStack_->addWidget(emptyDetail_);
    detailHost_ = new QWidget(detailStack_);
    auto* hostLayout = new QVBoxLayout(detailHost_);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(0);
    auto* bar = new QWidget(detailHost_);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 0);
    barLayout->addStretch(1);
    // The embedded view has no close button; its place offers the contact's own page.
    auto* details = new GlyphButton(glyph::openInNew, u"Thông tin liên hệ"_s, bar);
    details->setObjectName(u"contacts_detail_open"_s);
    connect(details, &QAbstractButton::clicked, this, [this] {
        if (selection_)
            push(u"/contact-detail/"_s + QString::fromLatin1(QUrl::toPercentEncoding(selection_->userId)));
    });
    barLayout->addWidget(details);
    headerButtons_.insert(u"contactDetail"_s, details);
    hostLayout->addWidget(bar);
    detailStack_->addWidget(detailHost_);
    layout->addWidget(detailStack_);
}

QWidget* ContactsScreen::headerButton(const QString& name) const
{
    return headerButtons_.value(name);
}

void ContactsScreen::listenToState()
{
    auto follow = [this](const platform::state::ProviderBase& provider, std::function<void()> refresh) {
        providers_.listen(provider, this, std::move(refresh));
    };
    follow(roomListStreamProvider, [this] {
        refreshDirect();
        refreshGroups();
        refreshDirectory();
    });
    follow(knownContactsProvider, [this] {
        refreshDirectory();
        refreshSummary();
    });
    follow(matrixDirectorySearchProvider, [this] { refreshDirectory(); });
    follow(contactSortModeProvider(ContactsTab::direct), [this] { refreshDirect(); });
    follow(contactSortModeProvider(ContactsTab::contacts), [this] { refreshDirectory(); });
    follow(contactSortModeProvider(ContactsTab::groups), [this] { refreshGroups(); });
    // A new presence or peer-profile store means another account: the picked person goes.
    auto accountMoved = [this] {
        int presence = 0;
        int peers = 0;
        try {
            presence = providers_.read(matrixPresenceRevisionProvider);
            peers = providers_.read(directPeerProfileRevisionProvider);
        } catch (...) {
        }
        if (presence == presenceRevision_ && peers == peerRevision_)
            return;
        presenceRevision_ = presence;
        peerRevision_ = peers;
        clearSelection();
        followRepository();
        refreshAll();
    };
    follow(matrixPresenceRevisionProvider, accountMoved);
    follow(directPeerProfileRevisionProvider, accountMoved);
    follow(matrixPresenceRepositoryProvider, accountMoved);
    try {
        presenceRevision_ = providers_.read(matrixPresenceRevisionProvider);
        peerRevision_ = providers_.read(directPeerProfileRevisionProvider);
    } catch (...) {
    }
}

void ContactsScreen::followRepository()
{
    MatrixPresenceRepository* repository = contactsPresenceRepository(providers_);
    if (repository == repository_ && presenceChanges_)
        return;
    QObject::disconnect(presenceChanges_);
    repository_ = repository;
    if (!repository)
        return;
    presenceChanges_ = connect(repository, &MatrixPresenceRepository::changed, this, [this](const QString& userId) {
        if (!repository_)
            return;
        const std::optional<PresencePresentation> presence = repository_->cached(userId);
        for (ContactRowsView* list : lists_)
            list->rowsModel()->setPresence(userId, presence);
        refreshSummary();
    });
}

void ContactsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateLayout();
}

void ContactsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateLayout();
}

void ContactsScreen::updateLayout()
{
    const bool wide = width() >= kWideBody;
    if (wide != wide_) {
        wide_ = wide;
        if (!wide_)
            selection_.reset();
        refreshAll();
    }
    listColumn_->setMaximumWidth(wide_ ? kListWidth : QWIDGETSIZE_MAX);
    listColumn_->setMinimumWidth(wide_ ? kListWidth : 0);
    divider_->setVisible(wide_);
    detailPane_->setVisible(wide_);
    const QWidget* host = window();
    bottomNav_->setVisible(host && host->width() < kBottomBarBelow);
}

ContactsTab ContactsScreen::currentTab() const
{
    return ContactsTab(qBound(0, tabs_->currentIndex(), 2));
}

void ContactsScreen::setCurrentTab(ContactsTab tab)
{
    tabs_->setCurrentIndex(int(tab));
}

QString ContactsScreen::queryFor(ContactsTab tab) const
{
    return queries_[size_t(tab)];
}

void ContactsScreen::onSearchChanged(const QString& text)
{
    const ContactsTab tab = currentTab();
    if (queries_[size_t(tab)] == text)
        return;
    queries_[size_t(tab)] = text;
    switch (tab) {
    case ContactsTab::direct:
        refreshDirect();
        break;
    case ContactsTab::contacts:
        refreshDirectory();
        break;
    case ContactsTab::groups:
        refreshGroups();
        break;
    }
}

void ContactsScreen::onTabChanged(int index)
{
    // Rows painted while the pages swap are not reported; the change settles once the new page has painted.
    tabChanging_ = true;
    pages_->setCurrentIndex(index);
    const QString query = queries_[size_t(currentTab())];
    if (search_->text() != query) {
        search_->setText(query);
        search_->setCursorPosition(int(query.size()));
    }
    QPointer<ContactsScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->tabChanging_ = false;
        self->listOf(self->currentTab())->viewport()->update();
    });
}

void ContactsScreen::refreshAll()
{
    refreshDirect();
    refreshDirectory();
    refreshGroups();
    refreshSummary();
}

ContactSortMode ContactsScreen::sortModeOf(ContactsTab tab) const
{
    try {
        return providers_.read(contactSortModeProvider(tab)).value();
    } catch (...) {
        return defaultSortMode(tab);
    }
}

RoomInfoList ContactsScreen::filteredDirectRoomsFor(const RoomInfoList& rooms, const QString& query)
{
    if (memoValid_ && rooms.isSameList(memoRooms_) && query == memoQuery_)
        return memoResult_;
    const QString folded = VietnameseText::fold(query);
    std::vector<RoomInfoList::Record> kept;
    for (const RoomInfoList::Record& record : rooms.records()) {
        if (record->isDirect && record->membership == matrix::Membership::Join
            && VietnameseText::fold(record->name).contains(folded))
            kept.push_back(record);
    }
    memoRooms_ = rooms;
    memoQuery_ = query;
    memoResult_ = RoomInfoList(std::move(kept));
    memoValid_ = true;
    return memoResult_;
}

ContactRow ContactsScreen::inviteRow(const RoomInfo& room) const
{
    ContactRow row;
    row.kind = ContactRowKind::invite;
    row.title = room.name;
    row.roomId = room.roomId;
    row.avatarUrl = room.avatarUrl;
    const std::optional<QString> last = room.lastMessage;
    if (last && !last->trimmed().isEmpty())
        row.subtitle = *last;
    else
        row.subtitle = room.isDirect ? u"Đã gửi lời mời trò chuyện"_s : u"Đã mời bạn tham gia nhóm"_s;
    row.buttons = {u"Từ chối"_s, room.isDirect ? u"Đồng ý"_s : u"Tham gia"_s};
    row.enabled = !invitesInFlight_.contains(room.roomId);
    return row;
}

ContactRow ContactsScreen::directRoomRow(const RoomInfo& room, const QString& myId)
{
    MatrixRoomServiceImpl* rooms = contactsRoomService(providers_);
    QString peerId = room.directPeerUserId.value_or(QString());
    if (peerId.isEmpty() && rooms) {
        if (const std::shared_ptr<matrix::Room> object = rooms->getRoomById(room.roomId))
            peerId = rooms->getOtherUserIdInRoom(*object, myId).value_or(QString());
    }
    DirectPeerProfileRepository* peers = nullptr;
    try {
        peers = providers_.read(directPeerProfileRepositoryProvider);
    } catch (...) {
    }
    std::optional<DirectPeerProfile> profile;
    if (peers && !peerId.isEmpty())
        profile = peers->cached(peerId);
    const bool unavailable = room.peerAvailability != PeerAvailabilityStatus::active;
    if (peers && !unavailable && !peerId.isEmpty() && !profile) {
        // Answered from the cache or queued once; the row redraws with the room list once it is known.
        auto requesting = peers->requestVisible(peerId);
        Q_UNUSED(requesting);
    }
    ContactRow row;
    row.kind = ContactRowKind::person;
    row.title = directPeerProfileDisplayName(profile, room.name);
    row.avatarUrl = profile && profile->avatarUrl ? profile->avatarUrl : room.avatarUrl;
    row.userId = peerId;
    row.roomId = room.roomId;
    row.messageButton = true;
    row.dimmed = unavailable;
    row.unavailable = unavailable;
    row.selectedTint = 8;
    row.selected = wide_ && selection_ && !peerId.isEmpty() && selection_->userId == peerId;
    if (unavailable) {
        row.fixedSubtitle = true;
        row.subtitle = room.peerAvailability == PeerAvailabilityStatus::deactivated ? u"Tài khoản đã vô hiệu hóa"_s
                                                                                     : u"Không hoạt động"_s;
        row.presence = std::nullopt;
    } else if (peerId.isEmpty()) {
        row.fixedSubtitle = true;
        row.subtitle = u"Không rõ trạng thái"_s;
    } else {
        row.presence = repository_ ? repository_->cached(peerId) : std::nullopt;
        if (!row.presence)
            row.presence = PresencePresentation::unknown(PresenceUnknownReason::loading);
        row.reportsVisibility = true;
    }
    return row;
}

void ContactsScreen::refreshDirect()
{
    ContactRowsView* list = listOf(ContactsTab::direct);
    const auto state = providers_.read(roomListStreamProvider).value();
    QList<ContactRow> rows;
    if (state.isLoading()) {
        rows = {headerRow(u"Trò chuyện 1-1"_s, false), statusRow(u"Đang tải cuộc trò chuyện..."_s, true)};
        list->rowsModel()->setRows(std::move(rows));
        return;
    }
    if (state.hasError()) {
        rows = {headerRow(u"Trò chuyện 1-1"_s, false), retryRow(u"Không thể tải danh bạ"_s)};
        list->rowsModel()->setRows(std::move(rows));
        return;
    }
    const RoomInfoList& all = state.value();
    const ContactSortMode mode = sortModeOf(ContactsTab::direct);
    QList<const RoomInfo*> invites;
    for (const RoomInfo& room : all) {
        if (room.membership == matrix::Membership::Invite)
            invites.append(&room);
    }
    const RoomInfoList listed = filteredDirectRoomsFor(all, queries_[size_t(ContactsTab::direct)]);
    PresenceByUserId presence;
    if (repository_) {
        for (const RoomInfo& room : listed) {
            if (room.directPeerUserId) {
                if (auto cached = repository_->cached(*room.directPeerUserId))
                    presence.insert(*room.directPeerUserId, *cached);
            }
        }
    }
    RoomInfoList sorted;
    if (mode == ContactSortMode::onlineFirst) {
        const auto& member = debouncedOnlineFirstDirectRoomsProvider(RoomListKey{listed});
        onlineFirstRooms_ = providers_.listen(member, [this] { refreshDirect(); });
        sorted = providers_.read(member).value();
        if (sorted.empty() && !listed.empty())
            sorted = sortDirectRooms(listed, mode, presence);
    } else {
        onlineFirstRooms_ = {};
        sorted = sortDirectRooms(listed, mode, presence);
    }
    const QString count = u"Trò chuyện 1-1 (%1)"_s.arg(sorted.size());
    if (sorted.empty() && invites.isEmpty()) {
        ContactRow empty;
        empty.kind = ContactRowKind::emptyCard;
        empty.icon = contacts_glyph::people;
        empty.title = u"Chưa có cuộc trò chuyện trực tiếp nào"_s;
        empty.subtitle = u"Chọn một đồng nghiệp bên dưới để bắt đầu nhắn tin ngay!"_s;
        list->rowsModel()->setRows({headerRow(count, false), empty});
        return;
    }
    rows.append(headerRow(count, false));
    if (!invites.isEmpty()) {
        ContactRow label;
        label.kind = ContactRowKind::sectionLabel;
        label.icon = contacts_glyph::personAdd;
        label.title = u"Lời mời kết nối mới (%1)"_s.arg(invites.size());
        rows.append(label);
        for (const RoomInfo* room : invites)
            rows.append(inviteRow(*room));
    }
    if (!sorted.empty()) {
        ContactRow label;
        label.kind = ContactRowKind::sectionLabel;
        label.title = u"Bạn bè & Đồng nghiệp (%1)"_s.arg(sorted.size());
        rows.append(label);
        QString myId;
        if (MatrixRoomServiceImpl* rooms = contactsRoomService(providers_))
            myId = rooms->client().userId();
        for (const RoomInfo& room : sorted)
            rows.append(directRoomRow(room, myId));
    }
    ContactRow spacer;
    spacer.kind = ContactRowKind::spacer;
    rows.append(spacer);
    list->rowsModel()->setRows(std::move(rows));
}

void ContactsScreen::refreshGroups()
{
    ContactRowsView* list = listOf(ContactsTab::groups);
    const auto state = providers_.read(roomListStreamProvider).value();
    if (state.isLoading()) {
        list->rowsModel()->setRows({headerRow(u"Nhóm chat"_s, true), statusRow(u"Đang tải nhóm chat..."_s, true)});
        return;
    }
    if (state.hasError()) {
        list->rowsModel()->setRows({headerRow(u"Nhóm chat"_s, true), retryRow(u"Không thể tải nhóm chat"_s)});
        return;
    }
    const QString folded = VietnameseText::fold(queries_[size_t(ContactsTab::groups)]);
    std::vector<RoomInfoList::Record> kept;
    for (const RoomInfoList::Record& record : state.value().records()) {
        if (!record->isDirect && record->membership == matrix::Membership::Join
            && VietnameseText::fold(record->name).contains(folded))
            kept.push_back(record);
    }
    const RoomInfoList sorted = sortGroupRooms(RoomInfoList(std::move(kept)), sortModeOf(ContactsTab::groups));
    QList<ContactRow> rows{headerRow(u"Nhóm chat (%1)"_s.arg(sorted.size()), true)};
    if (sorted.empty()) {
        ContactRow empty;
        empty.kind = ContactRowKind::emptyCard;
        empty.icon = contacts_glyph::groups;
        empty.title = u"Chưa tham gia nhóm chat nào"_s;
        empty.buttons = {u"Tạo nhóm mới"_s};
        rows.append(empty);
    }
    for (const RoomInfo& room : sorted) {
        ContactRow row;
        row.kind = ContactRowKind::group;
        row.title = room.name;
        row.roomId = room.roomId;
        row.avatarUrl = room.avatarUrl;
        row.subtitle = room.memberCount ? u"%1 thành viên"_s.arg(*room.memberCount) : u"Chưa rõ số thành viên"_s;
        rows.append(row);
    }
    list->rowsModel()->setRows(std::move(rows));
}

void ContactsScreen::refreshDirectory()
{
    ContactRowsView* list = listOf(ContactsTab::contacts);
    const auto known = providers_.read(knownContactsProvider);
    if (known.isLoading()) {
        list->rowsModel()->setRows({statusRow(u"Đang tải danh bạ..."_s, true)});
        return;
    }
    if (known.hasError()) {
        list->rowsModel()->setRows({retryRow(u"Không thể tải danh bạ công ty"_s)});
        return;
    }
    const QList<ContactEntry>& contacts = known.value();
    const QString query = queries_[size_t(ContactsTab::contacts)];
    // The local list is kept while the contacts and the query are the same, so the online-first order keeps one
    // stream across redraws.
    if (!directoryLocalValid_ || directoryQuery_ != query || directoryKnown_.constData() != contacts.constData()
        || directoryKnown_.size() != contacts.size()) {
        directoryKnown_ = contacts;
        directoryQuery_ = query;
        directoryLocal_ = filterContacts(contacts, query);
        directoryLocalValid_ = true;
    }
    const ContactSortMode mode = sortModeOf(ContactsTab::contacts);
    PresenceByUserId presence;
    if (repository_) {
        for (const ContactEntry& contact : std::as_const(directoryLocal_)) {
            if (auto cached = repository_->cached(contact.userId))
                presence.insert(contact.userId, *cached);
        }
    }
    DirectoryRowsInput input;
    if (mode == ContactSortMode::onlineFirst) {
        const auto& member = debouncedOnlineFirstContactsProvider(ContactListKey{directoryLocal_});
        onlineFirstContacts_ = providers_.listen(member, [this] { refreshDirectory(); });
        input.sorted = providers_.read(member).value();
    } else {
        onlineFirstContacts_ = {};
        std::vector<RoomInfoList::Record> direct;
        const auto rooms = providers_.read(roomListStreamProvider).value();
        if (rooms.hasValue()) {
            for (const RoomInfoList::Record& record : rooms.value().records()) {
                if (record->isDirect && record->membership == matrix::Membership::Join)
                    direct.push_back(record);
            }
        }
        // The keys are read again only when the contacts or the direct rooms changed: a mode change only sorts.
        RoomInfoList directRooms(std::move(direct));
        if (!directorySortKeys_.readFrom(directoryLocal_, directRooms))
            directorySortKeys_ = ContactSortKeys(directoryLocal_, std::move(directRooms));
        input.sorted = directorySortKeys_.sorted(mode, presence);
    }
    input.knownCount = contacts.size();
    input.query = query;
    try {
        input.search = providers_.read(matrixDirectorySearchProvider).value();
    } catch (...) {
    }
    if (wide_ && selection_)
        input.selectedUserId = selection_->userId;
    input.presence = [&presence](const QString& userId) -> std::optional<PresencePresentation> {
        const auto found = presence.constFind(userId);
        if (found == presence.constEnd())
            return std::nullopt;
        return *found;
    };
    QList<ContactRow> rows = directoryRows(input);
    // The local rows took their presence from the map above; the server's results after them read the cache.
    if (repository_) {
        for (qsizetype i = 1 + input.sorted.size(); i < rows.size(); ++i) {
            ContactRow& row = rows[i];
            if (row.kind == ContactRowKind::person && !row.presence)
                row.presence = repository_->cached(row.userId);
        }
    }
    list->rowsModel()->setRows(std::move(rows));
}

void ContactsScreen::refreshSummary()
{
    const auto known = providers_.read(knownContactsProvider);
    int total = 0;
    int online = 0;
    if (known.hasValue()) {
        total = int(known.value().size());
        if (repository_) {
            for (const ContactEntry& contact : known.value()) {
                const auto presence = repository_->cached(contact.userId);
                if (presence && presence->kind == PresenceKind::online)
                    ++online;
            }
        }
    }
    emptyDetail_->setCounts(total, online);
}

void ContactsScreen::clearSelection()
{
    selection_.reset();
    if (detailView_) {
        detailView_->deleteLater();
        detailView_ = nullptr;
    }
    detailStack_->setCurrentWidget(emptyDetail_);
    refreshDirect();
    refreshDirectory();
}

void ContactsScreen::openContactProfile(const QString& userId, const std::optional<QString>& avatarUrl,
                                        const std::optional<QString>& displayName,
                                        const std::optional<QString>& roomId)
{
    if (userId.isEmpty())
        return;
    if (!wide_) {
        UserProfileModal::show(this, userId, displayName, avatarUrl, roomId);
        return;
    }
    const bool samePerson = selection_ && selection_->userId == userId && detailView_;
    selection_ = Selection{userId, displayName, avatarUrl, roomId};
    if (!samePerson) {
        // Another person builds the view afresh.
        if (detailView_)
            detailView_->deleteLater();
        detailView_ = new UserProfileView(providers_, router_, services_.profile,
                                          {.userId = userId,
                                           .displayName = displayName,
                                           .avatarUrl = avatarUrl,
                                           .roomId = roomId,
                                           .showCloseButton = false,
                                           .host = UserProfileHost::embedded},
                                          detailHost_);
        detailHost_->layout()->addWidget(detailView_);
    }
    detailStack_->setCurrentWidget(detailHost_);
    refreshDirect();
    refreshDirectory();
}

QCoro::Task<void> ContactsScreen::startChat(QString userId)
{
    QPointer<ContactsScreen> self(this);
    try {
        MatrixRoomServiceImpl* rooms = contactsRoomService(providers_);
        if (!rooms)
            throw std::runtime_error("Room service not available");
        auto creating = rooms->creation().createDM(userId);
        const QString roomId = co_await std::move(creating);
        if (!self)
            co_return;
        self->push(u"/chats/"_s + roomId);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        AppLogService::info(u"Contacts chat failed: "_s + QString::fromUtf8(error.what()), u"CONTACTS"_s);
        SnackBarOverlay::show(self, u"Lỗi: "_s + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> ContactsScreen::handleInviteAction(QString roomId, bool accept)
{
    if (invitesInFlight_.contains(roomId))
        co_return;
    invitesInFlight_.insert(roomId);
    refreshDirect();
    QPointer<ContactsScreen> self(this);
    bool isDirect = false;
    if (MatrixRoomServiceImpl* rooms = contactsRoomService(providers_)) {
        if (const auto info = rooms->getRoomInfoById(roomId))
            isDirect = info->isDirect;
    }
    std::exception_ptr failure;
    try {
        const std::shared_ptr<InviteRoomActions> actions = providers_.read(inviteRoomActionsProvider);
        if (accept) {
            auto joining = actions->join(roomId);
            co_await std::move(joining);
        } else {
            auto rejecting = actions->reject(roomId);
            co_await std::move(rejecting);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        AppLogService::info(u"Invitation answer failed: "_s + contactsErrorText(failure), u"CONTACTS"_s);
        QPointer<ContactsScreen> screen = self;
        ErrorSnackbar::show(self, [screen] {
            if (screen)
                if (SnackBarOverlay* overlay = SnackBarOverlay::current(screen))
                    overlay->hideCurrent();
        });
    } else {
        QString text;
        if (accept)
            text = isDirect ? u"Đã đồng ý kết nối trò chuyện!"_s : u"Đã tham gia nhóm!"_s;
        else
            text = isDirect ? u"Đã từ chối lời mời kết nối"_s : u"Đã từ chối tham gia nhóm"_s;
        SnackBarLook look;
        if (accept)
            look.background = kContactsGreen;
        SnackBarOverlay::show(self, text, SnackBarOverlay::kDefaultDurationMs, look);
        if (accept)
            self->push(u"/chats/"_s + roomId);
    }
    self->invitesInFlight_.remove(roomId);
    self->refreshDirect();
    emit self->inviteSettled(roomId);
}

void ContactsScreen::rowTapped(ContactsTab tab, int index, ContactRowHit hit)
{
    ContactRowsView* list = listOf(tab);
    const ContactRow row = list->rowsModel()->rowAt(index);
    switch (row.kind) {
    case ContactRowKind::tabHeader:
        if (hit.part == ContactRowHit::Part::sort)
            showSortMenu(tab, list->partRect(index, hit));
        else if (hit.part == ContactRowHit::Part::createGroup)
            push(u"/create-group"_s);
        return;
    case ContactRowKind::person:
        if (tab == ContactsTab::direct) {
            if (hit.part == ContactRowHit::Part::message)
                push(u"/chats/"_s + row.roomId);
            else if (!row.userId.isEmpty())
                openContactProfile(row.userId, row.avatarUrl, row.title, row.roomId);
            return;
        }
        if (hit.part == ContactRowHit::Part::message)
            startChat(row.userId);
        else
            openContactProfile(row.userId, row.avatarUrl, row.title);
        return;
    case ContactRowKind::invite:
        handleInviteAction(row.roomId, hit.button == 1);
        return;
    case ContactRowKind::group:
        push(u"/chats/"_s + row.roomId);
        return;
    case ContactRowKind::action: {
        const QString query = queries_[size_t(ContactsTab::contacts)];
        auto searching = providers_.read(matrixDirectorySearchProvider).search(query);
        Q_UNUSED(searching);
        return;
    }
    case ContactRowKind::retry:
        if (tab == ContactsTab::contacts && row.title == u"Không thể tìm trên máy chủ"_s) {
            auto retrying = providers_.read(matrixDirectorySearchProvider).retry();
            Q_UNUSED(retrying);
        } else if (tab == ContactsTab::contacts) {
            providers_.invalidate(companyDirectoryProvider);
        } else {
            providers_.invalidate(roomListStreamProvider);
        }
        return;
    case ContactRowKind::emptyCard:
        push(u"/create-group"_s);
        return;
    case ContactRowKind::sectionLabel:
    case ContactRowKind::status:
    case ContactRowKind::spacer:
        return;
    }
}

void ContactsScreen::showSortMenu(ContactsTab tab, const QRect& anchor)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(u"contacts_sort_menu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTip(u"Sắp xếp"_s);
    const ContactSortMode current = sortModeOf(tab);
    for (ContactSortMode mode : allowedSortModes(tab)) {
        QAction* action = menu->addAction(contactSortModeLabel(mode));
        action->setCheckable(true);
        action->setChecked(mode == current);
        connect(action, &QAction::triggered, this, [this, tab, mode] {
            auto setting = providers_.read(contactSortModeProvider(tab)).set(mode);
            Q_UNUSED(setting);
        });
    }
    ContactRowsView* list = listOf(tab);
    menu->popup(list->viewport()->mapToGlobal(anchor.bottomLeft()));
}

void ContactsScreen::rowsSeen(ContactsTab tab, const QList<int>& rows)
{
    ContactRowsModel* model = listOf(tab)->rowsModel();
    for (int index : rows) {
        const ContactRow& row = model->rowAt(index);
        prefetchVisible(row.userId, tab, row.unavailable);
    }
}

void ContactsScreen::prefetchVisible(const QString& userId, ContactsTab tab, bool unavailable)
{
    if (!shouldPrefetchPresence(userId, unavailable, tab, currentTab(), tabChanging_))
        return;
    if (MatrixPresenceRepository* repository = contactsPresenceRepository(providers_))
        repository->prefetch(userId);
}

void ContactsScreen::push(const QString& location)
{
    if (router_)
        router_->push(location);
}

} // namespace zv
