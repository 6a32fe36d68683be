#include "features/workspace_rooms/web_room_list_pane.h"

#include "core/l10n/l10n.h"
#include "core/l10n/l10n_catalogues.h"
#include "core/l10n/l10n_providers.h"
#include "core/matrix/accounts/matrix_service_state.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/server/error_description.h"
#include "core/matrix/threads/thread_providers.h"
#include "core/services/app_log_service.h"
#include "core/shortcuts/chat_shortcut_bus.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/room_list/room_list_glyphs.h"
#include "features/room_list/room_list_services.h"
#include "features/room_list/room_tile.h"
#include "features/room_list_controls/chat_room_sort_button.h"
#include "features/room_list_controls/chat_room_sort_menu.h"
#include "features/room_list_controls/quick_room_filter_bar.h"
#include "features/workspace_rooms/web_room_list_model.h"
#include "features/workspace_rooms/web_room_list_view.h"
#include "features/workspace_rooms/web_room_row_delegate.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/message_search_results.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr char16_t kSearchGlyph = 0xe8b6;
constexpr char16_t kCancelGlyph = 0xe5c9;
constexpr char16_t kAddCircleGlyph = 0xe147;

const L10n& catalogueOf(platform::state::ProviderContainer& providers)
{
    return paneCatalogue(providers.read(l10nProvider));
}

QLabel* panePlainLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void paneTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

} // namespace

QuickRoomFilter WebRoomListPane::filterForSection(WebNavSection section)
{
    switch (section) {
    case WebNavSection::directMessages:
        return QuickRoomFilter::direct;
    case WebNavSection::groups:
        return QuickRoomFilter::groups;
    default:
        return QuickRoomFilter::all;
    }
}

WebRoomListPane::WebRoomListPane(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), providers_(dependencies.providers), controller_(&dependencies.controller),
      services_(std::move(dependencies.services)), push_(std::move(dependencies.push)),
      options_(std::move(dependencies.options))
{
    setObjectName(u"web_room_list_pane"_s);
    if (!options_.services)
        options_.services = services_;
    if (!options_.providers)
        options_.providers = &providers_;
    section_ = controller_->activeSection();
    filter_ = filterForSection(section_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);
    column->addWidget(buildSearchBox());
    column->addWidget(buildHeader());
    filterBar_ = new QuickRoomFilterBar(providers_, filter_, QuickRoomFilterCounts::from(providers_.read(roomListProvider)),
                                        [this](QuickRoomFilter filter) { setCurrentFilter(filter); }, this);
    column->addWidget(filterBar_);
    column->addWidget(new ActiveChatSortBanner(
        providers_, [this] { ChatRoomSortMenu::showPopover(providers_, this, this); }, this));
    column->addSpacing(6);

    content_ = new QStackedWidget(this);
    spinnerPage_ = new QWidget(content_);
    auto* spinnerColumn = new QVBoxLayout(spinnerPage_);
    spinnerColumn->addStretch(1);
    spinnerColumn->addWidget(new BusySpinner(28, spinnerPage_), 0, Qt::AlignCenter);
    spinnerColumn->addStretch(1);
    content_->addWidget(spinnerPage_);
    failure_ = panePlainLabel(content_, u"web_room_list_failure"_s);
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    failure_->setFont(WidgetTheme::font(QFont::Normal, 12, 0));
    paneTextColour(failure_, QColor(0xEF, 0x44, 0x44));
    content_->addWidget(failure_);

    listPage_ = new QWidget(content_);
    auto* listColumn = new QVBoxLayout(listPage_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    roomsHeading_ = panePlainLabel(listPage_, u"web_room_list_rooms_heading"_s);
    roomsHeading_->setText(u"Phòng"_s);
    roomsHeading_->setFont(WidgetTheme::font(QFont::Bold, 12, 0));
    roomsHeading_->setContentsMargins(16, 4, 16, 4);
    roomsHeading_->hide();
    listColumn->addWidget(roomsHeading_);
    rooms_ = new QStackedWidget(listPage_);
    avatars_ = new ListAvatarPainter(this);
    model_ = new WebRoomListModel(this);
    delegate_ = new WebRoomRowDelegate(*avatars_, this);
    if (dependencies.now)
        delegate_->setClock(std::move(dependencies.now));
    // A peer's profile that arrives repaints the rows on screen in place; the lines stay as they are.
    auto* peers = new DirectPeerListProfile(providers_, this);
    delegate_->setDirectPeers(peers);
    list_ = new WebRoomListView(*model_, delegate_, *avatars_, rooms_);
    list_->setObjectName(u"web_room_list"_s);
    connect(peers, &DirectPeerListProfile::changed, list_->viewport(), qOverload<>(&QWidget::update));
    list_->setContentsMargins(0, 4, 0, 4);
    list_->setUniformItemSizes(false);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    rooms_->addWidget(list_);
    empty_ = panePlainLabel(rooms_, u"web_room_list_empty"_s);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setMargin(20);
    empty_->setFont(WidgetTheme::font(QFont::Normal, 13, 0));
    rooms_->addWidget(empty_);
    listColumn->addWidget(rooms_, 1);
    content_->addWidget(listPage_);
    column->addWidget(content_, 1);

    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!std::exchange(longPressed_, false))
            onRowClicked(index);
    });
    longPress_ = new QTimer(this);
    longPress_->setSingleShot(true);
    longPress_->setInterval(kLongPressMs);
    connect(longPress_, &QTimer::timeout, this, [this] {
        const RoomPaneEntry* entry = model_->entryAt(list_->indexAt(pressedAt_).row());
        if (!entry || !entry->room)
            return;
        longPressed_ = true;
        openRoomOptions(entry->room->roomId, list_->viewport()->mapToGlobal(pressedAt_));
    });
    list_->viewport()->installEventFilter(this);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = list_->indexAt(at);
        const RoomPaneEntry* entry = model_->entryAt(index.row());
        if (entry && entry->room)
            openRoomOptions(entry->room->roomId, list_->viewport()->mapToGlobal(at));
    });
    connect(controller_, &WebWorkspaceController::roomChanged, this, [this] { followSelection(); });
    connect(controller_, &WebWorkspaceController::sectionChanged, this, [this] {
        if (!controller_ || controller_->activeSection() == section_)
            return;
        section_ = controller_->activeSection();
        showTitle();
        setCurrentFilter(filterForSection(section_));
    });
    connect(controller_, &WebWorkspaceController::spaceChanged, this, [this] { refresh(); });
    providers_.listen(roomListProvider, this, [this] { refresh(); });
    providers_.listen(roomListStreamProvider, this, [this] { refresh(); });
    providers_.listen(matrixCurrentStateProvider, this, [this] { refresh(); });
    providers_.listen(l10nProvider, this, [this] {
        delegate_->setL10n(providers_.read(l10nProvider));
        showTitle();
        search_->setPlaceholderText(catalogueOf(providers_).pick(u"Tìm kiếm phòng, tin nhắn..."_s,
                                                                  u"Search rooms, messages..."_s,
                                                                  u"ស្វែងរកបន្ទប់, សារ..."_s, u"搜索房间、消息..."_s));
        refresh();
    });
    delegate_->setL10n(providers_.read(l10nProvider));
    if (auto bus = providers_.read(chatShortcutBusProvider)) {
        connect(bus.get(), &ChatShortcutBus::eventDispatched, this, [this](const ChatShortcutEvent& event) {
            if (event.action == ChatShortcutAction::focusRoomSearch)
                focusSearch();
        });
    }
    applyTheme();
    new ThemeChangeWatcher(this, [this] { applyTheme(); });
    followSelection();
    refresh();
}

WebRoomListPane::~WebRoomListPane() = default;

QWidget* WebRoomListPane::buildSearchBox()
{
    auto* inset = new QWidget(this);
    auto* insetRow = new QHBoxLayout(inset);
    insetRow->setContentsMargins(12, 10, 12, 6);
    searchBox_ = new QWidget(inset);
    searchBox_->setObjectName(u"web_room_search_box"_s);
    searchBox_->setFixedHeight(38);
    searchBox_->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(searchBox_);
    row->setContentsMargins(12, 0, 10, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(searchBox_);
    icon->setFont(iconGlyphFont(18));
    icon->setText(QString(QChar(kSearchGlyph)));
    icon->setObjectName(u"web_room_search_icon"_s);
    row->addWidget(icon);
    search_ = new QLineEdit(searchBox_);
    search_->setObjectName(u"web_room_search_field"_s);
    search_->setFrame(false);
    search_->setFont(WidgetTheme::font(QFont::Normal, 13, 0));
    search_->setPlaceholderText(catalogueOf(providers_).pick(u"Tìm kiếm phòng, tin nhắn..."_s,
                                                              u"Search rooms, messages..."_s,
                                                              u"ស្វែងរកបន្ទប់, សារ..."_s, u"搜索房间、消息..."_s));
    search_->installEventFilter(this);
    row->addWidget(search_, 1);
    clear_ = new QToolButton(searchBox_);
    clear_->setObjectName(u"web_room_search_clear"_s);
    clear_->setAutoRaise(true);
    clear_->setFont(iconGlyphFont(16));
    clear_->setText(QString(QChar(kCancelGlyph)));
    clear_->setCursor(Qt::PointingHandCursor);
    clear_->hide();
    row->addWidget(clear_);
    keyHint_ = panePlainLabel(searchBox_, u"web_room_search_key_hint"_s);
    keyHint_->setText(u"Ctrl K"_s);
    keyHint_->setFont(WidgetTheme::font(QFont::Bold, 10, 0));
    keyHint_->setContentsMargins(6, 2, 6, 2);
    row->addWidget(keyHint_, 0, Qt::AlignVCenter);
    insetRow->addWidget(searchBox_);

    connect(search_, &QLineEdit::textChanged, this, &WebRoomListPane::onQueryEdited);
    connect(clear_, &QToolButton::clicked, this, [this] {
        search_->clear();
        search_->clearFocus();
    });
    return inset;
}

QWidget* WebRoomListPane::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(2);
    title_ = panePlainLabel(header, u"web_room_list_title"_s);
    title_->setFont(WidgetTheme::font(QFont::Bold, 15, 0));
    showTitle();
    title_->setMinimumWidth(40);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_->installEventFilter(this);
    row->addWidget(title_, 1);
    auto* sort = new ChatRoomSortButton(providers_, header);
    sort->setObjectName(u"web_room_list_sort"_s);
    row->addWidget(sort);
    auto* markAll = new GlyphButton(glyph::doneAll, u"Đánh dấu tất cả đã đọc"_s, header, 20, 32);
    markAll->setObjectName(u"web_room_list_mark_all_read"_s);
    connect(markAll, &QAbstractButton::clicked, this, [this] { markAllAsRead(); });
    row->addWidget(markAll);
    auto* newGroup = new GlyphButton(glyph::groupAdd, u"Tạo nhóm trò chuyện mới"_s, header, 20, 32);
    newGroup->setObjectName(u"web_room_list_new_group"_s);
    connect(newGroup, &QAbstractButton::clicked, this, [this] {
        if (push_)
            push_(u"/create-group"_s);
    });
    row->addWidget(newGroup);
    newChat_ = new QToolButton(header);
    newChat_->setObjectName(u"web_room_list_new_chat"_s);
    newChat_->setToolTip(u"Tạo cuộc trò chuyện mới"_s);
    newChat_->setAutoRaise(true);
    newChat_->setFont(iconGlyphFont(20));
    newChat_->setText(QString(QChar(kAddCircleGlyph)));
    newChat_->setFixedSize(32, 32);
    newChat_->setPopupMode(QToolButton::InstantPopup);
    newChat_->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
    auto* menu = new QMenu(newChat_);
    menu->setMinimumWidth(210);
    const auto item = [this, menu](const QString& key, const QString& text, std::function<void()> action) {
        QAction* entry = menu->addAction(text);
        entry->setObjectName(key);
        connect(entry, &QAction::triggered, this, std::move(action));
    };
    item(u"group"_s, u"Tạo nhóm trò chuyện mới"_s, [this] {
        if (push_)
            push_(u"/create-group"_s);
    });
    item(u"dm"_s, u"Trò chuyện 1-1 mới"_s, [this] {
        if (push_)
            push_(u"/contacts"_s);
    });
    item(u"friend"_s, u"Thêm bạn bè"_s, [this] {
        if (push_)
            push_(u"/add-friend"_s);
    });
    newChat_->setMenu(menu);
    row->addWidget(newChat_);
    return header;
}

void WebRoomListPane::applyTheme()
{
    setPalette(QPalette());
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor strong = AppColors::textPrimary(theme);
    const QColor grey = AppColors::textSecondary(theme);
    setAutoFillBackground(true);
    QPalette own = palette();
    own.setColor(QPalette::Window, AppColors::surface(theme));
    setPalette(own);
    paneTextColour(title_, strong);
    paneTextColour(empty_, grey);
    paneTextColour(roomsHeading_, grey);
    const bool focused = search_->hasFocus();
    QColor field = strong;
    field.setAlphaF(theme.isDark() ? 0.06 : 0.04);
    QColor chip = strong;
    chip.setAlphaF(0.08);
    QColor hint = grey;
    hint.setAlphaF(0.8);
    // The box's own children take their colours from the same sheet: a sheet overrides their palettes.
    searchBox_->setStyleSheet(
        u"#web_room_search_box { background: %1; border-radius: 19px; border: %2px solid %3; }"
        u" #web_room_search_key_hint { background: %4; border-radius: 5px; color: %5; }"
        u" #web_room_search_icon { color: %5; }"
        u" QToolButton { color: %5; border: none; background: transparent; }"
        u" QLineEdit { color: %6; background: transparent; border: none; padding: 0; margin: 0; }"_s
            .arg(field.name(QColor::HexArgb), focused ? u"1.5"_s : u"1"_s,
                 (focused ? primary : AppColors::border(theme)).name(), chip.name(QColor::HexArgb), grey.name(),
                 strong.name()));
    QPalette placeholder = search_->palette();
    placeholder.setColor(QPalette::PlaceholderText, hint);
    search_->setPalette(placeholder);
    if (focused) {
        auto* glow = new QGraphicsDropShadowEffect(searchBox_);
        QColor soft = primary;
        soft.setAlphaF(0.25);
        glow->setColor(soft);
        glow->setBlurRadius(12);
        glow->setOffset(0, 0);
        searchBox_->setGraphicsEffect(glow);
    } else {
        searchBox_->setGraphicsEffect(nullptr);
    }
    borderColour_ = AppColors::border(theme);
    update();
    list_->viewport()->update();
}

void WebRoomListPane::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), borderColour_);
}

QString WebRoomListPane::titleText() const
{
    const L10n& texts = catalogueOf(providers_);
    switch (section_) {
    case WebNavSection::directMessages:
        return texts.pick(u"Tin nhắn cá nhân"_s, u"Direct Messages"_s, u"សារផ្ទាល់ខ្លួន"_s, u"私聊消息"_s);
    case WebNavSection::groups:
        return texts.pick(u"Nhóm trò chuyện"_s, u"Group Chats"_s, u"ក្រុមជជែក"_s, u"群聊"_s);
    default:
        return texts.pick(u"Tất cả cuộc trò chuyện"_s, u"All Conversations"_s, u"ការសន្ទនាទាំងអស់"_s, u"所有会话"_s);
    }
}

QString WebRoomListPane::emptyText() const
{
    if (content_->currentWidget() == failure_)
        return failure_->text();
    return content_->currentWidget() == listPage_ && rooms_->currentWidget() == empty_ ? empty_->text() : QString();
}

bool WebRoomListPane::showsRoomsHeading() const
{
    return !roomsHeading_->isHidden();
}

void WebRoomListPane::setCurrentFilter(QuickRoomFilter filter)
{
    if (filter_ == filter)
        return;
    filter_ = filter;
    filterBar_->setFilter(filter);
    refresh();
}

void WebRoomListPane::showTitle()
{
    const QString title = titleText();
    title_->setToolTip(title);
    title_->setAccessibleName(title);
    title_->setText(title_->fontMetrics().elidedText(title, Qt::ElideRight, title_->width()));
}

bool WebRoomListPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == title_ && event->type() == QEvent::Resize)
        showTitle();
    if (watched == list_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* press = static_cast<QMouseEvent*>(event);
            longPressed_ = false;
            if (press->button() == Qt::LeftButton) {
                pressedAt_ = press->position().toPoint();
                longPress_->start();
            }
            break;
        }
        case QEvent::MouseMove:
            if ((static_cast<QMouseEvent*>(event)->position().toPoint() - pressedAt_).manhattanLength() > 8)
                longPress_->stop();
            break;
        case QEvent::MouseButtonRelease:
            longPress_->stop();
            break;
        default:
            break;
        }
    }
    if (watched == search_) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            search_->clear();
            search_->clearFocus();
            return true;
        }
        if (event->type() == QEvent::FocusIn)
            searchIndex_.warm(providers_.read(roomListProvider));
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            QTimer::singleShot(0, this, [this] { applyTheme(); });
    }
    return QWidget::eventFilter(watched, event);
}

void WebRoomListPane::onQueryEdited(const QString& text)
{
    query_ = text.trimmed().toLower();
    clear_->setVisible(!query_.isEmpty());
    keyHint_->setVisible(query_.isEmpty());
    refresh();
    refreshSearchResults();
}

void WebRoomListPane::focusSearch()
{
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->setSelection(0, int(search_->text().size()));
}

void WebRoomListPane::refresh()
{
    const RoomInfoList rooms = providers_.read(roomListProvider);
    filterBar_->setCounts(QuickRoomFilterCounts::from(rooms));

    const MatrixServiceState state = providers_.read(matrixCurrentStateProvider);
    const auto& stream = providers_.read(roomListStreamProvider).value();
    if (state == MatrixServiceState::initializing || state == MatrixServiceState::loggingIn
        || (stream.isLoading() && rooms.empty())) {
        content_->setCurrentWidget(spinnerPage_);
        return;
    }
    if (stream.hasError()) {
        failure_->setText(u"Lỗi tải danh sách: "_s + server_detail::errorText(stream.error()));
        content_->setCurrentWidget(failure_);
        return;
    }
    content_->setCurrentWidget(listPage_);

    std::optional<QSet<QString>> space;
    if (controller_ && controller_->activeSpaceId())
        space = services_ ? services_->roomIdsInSpace(*controller_->activeSpaceId()) : QSet<QString>();
    searchIndex_.retainOnly(rooms);
    RoomPanePipelineResult result = runRoomPanePipeline({.rooms = &rooms, .filter = filter_, .query = query_,
                                                         .spaceRoomIds = &space,
                                                         .l10n = providers_.read(l10nProvider),
                                                         .searchIndex = &searchIndex_});
    roomsHeading_->setVisible(query_.size() >= 2);
    model_->setEntries(std::move(result.entries));
    if (result.roomCount == 0) {
        empty_->setText(result.emptyText);
        rooms_->setCurrentWidget(empty_);
    } else {
        rooms_->setCurrentWidget(list_);
    }
}

void WebRoomListPane::refreshSearchResults()
{
    if (query_.size() < 2) {
        if (results_) {
            // Gone from the column at once; deleted once the event loop turns.
            results_->hide();
            listPage_->layout()->removeWidget(results_);
            results_->deleteLater();
            results_ = nullptr;
        }
        return;
    }
    if (results_) {
        results_->setQuery(query_);
        return;
    }
    QPointer<WebRoomListPane> self(this);
    results_ = new MessageSearchResults(providers_,
                                        {.query = query_, .roomId = std::nullopt, .limit = kMessageHitLimit,
                                         .onSelect = [self](const MessageSearchHit& hit) {
                                             if (self)
                                                 self->openSearchHit(hit);
                                         }},
                                        listPage_);
    results_->setObjectName(u"web_room_list_message_results"_s);
    static_cast<QVBoxLayout*>(listPage_->layout())->addWidget(results_, 1);
}

void WebRoomListPane::openSearchHit(const MessageSearchHit& hit)
{
    if (!controller_)
        return;
    controller_->onRoomSelected(hit.roomId);
    if (hit.threadRootId) {
        controller_->openRoomThread(hit.roomId, *hit.threadRootId, hit.eventId, query_);
        return;
    }
    QPointer<WebRoomListPane> self(this);
    const QString query = query_;
    QTimer::singleShot(0, this, [self, hit, query] {
        if (self)
            self->providers_.read(chatJumpToEventProvider).set(JumpToEventTarget{hit.roomId, hit.eventId, std::nullopt, query});
    });
}

void WebRoomListPane::followSelection()
{
    delegate_->setSelectedRoomId(controller_ ? controller_->selectedRoomId() : std::nullopt);
    list_->viewport()->update();
}

void WebRoomListPane::onRowClicked(const QModelIndex& index)
{
    const RoomPaneEntry* entry = model_->entryAt(index.row());
    if (!entry || !entry->room || !controller_)
        return;
    const QString roomId = entry->room->roomId;
    if (entry->room->membership == matrix::Membership::Join && services_)
        services_->markAsReadInBackground(roomId);
    controller_->onRoomSelected(roomId);
}

QWidget* WebRoomListPane::openRoomOptions(const QString& roomId, QPoint globalPos)
{
    const int row = model_->rowOfKey(WebRoomListModel::keyOf(roomId));
    const RoomPaneEntry* entry = model_->entryAt(row);
    if (!entry || !entry->room)
        return nullptr;
    const RoomInfo room = *entry->room;
    QPointer<WebRoomListPane> self(this);
    const RoomOptionsActions actions = options_;
    return RoomOptionsMenu::showContextMenu(
        this, globalPos,
        [self, room, actions] {
            if (self)
                RoomOptionsMenu::confirmLeaveOrDelete(self, room, actions);
        },
        [self, room] {
            if (self)
                self->openSettings(room);
        },
        room, actions);
}

void WebRoomListPane::openSettings(const RoomInfo& room)
{
    if (options_.openSettings)
        options_.openSettings(this, room);
}

void WebRoomListPane::markAllAsRead()
{
    QPointer<WebRoomListPane> self(this);
    std::shared_ptr<RoomListServices> services = services_;
    std::vector<RoomInfo> rooms;
    if (services)
        rooms = providers_.read(roomListProvider).toVector();
    [](QPointer<WebRoomListPane> self, std::shared_ptr<RoomListServices> services,
       std::vector<RoomInfo> rooms) -> QCoro::Task<void> {
        int marked = 0;
        try {
            if (services)
                marked = co_await services->markAllRoomsAsRead();
            for (const RoomInfo& room : rooms)
                co_await markAllRoomThreadsOpenedDirect(room.roomId);
        } catch (const std::exception& error) {
            AppLogService::warn(u"Đánh dấu tất cả đã đọc thất bại: "_s + QString::fromUtf8(error.what()));
            co_return;
        }
        if (!self)
            co_return;
        SnackBarOverlay::show(self->window(), markAllRoomsReadResultText(marked), 2000);
    }(self, services, std::move(rooms));
}

} // namespace zv
