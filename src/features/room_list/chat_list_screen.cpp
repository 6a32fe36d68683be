#include "features/room_list/chat_list_screen.h"

#include "core/l10n/l10n.h"
#include "core/l10n/l10n_providers.h"
#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/threads/thread_providers.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/providers/sliding_room_list_providers.h"
#include "core/matrix/accounts/matrix_service_error.h"
#include "core/notifications/room_open_mode.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/icon_glyph.h"
#include "features/room_list/room_list_glyphs.h"
#include "features/room_list/room_list_look.h"
#include "features/room_list/room_list_model.h"
#include "features/room_list/room_list_services.h"
#include "features/room_list/room_list_view.h"
#include "features/room_list/room_tile.h"
#include "features/room_list/room_tile_delegate.h"
#include "features/room_list_controls/chat_room_sort_button.h"
#include "features/room_list_controls/chat_room_sort_menu.h"
#include "features/room_list_controls/quick_room_filter_menu.h"
#include "core/matrix/providers/session_client_facts.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/message_search_results.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {


// The route extra that makes the room route show the pending room shell.
QVariant pendingRoomExtra()
{
    return QVariant::fromValue(RoomOpenMode::pending);
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A large glyph drawn centred.
class GlyphMark final : public QWidget
{
public:
    GlyphMark(char16_t glyph, std::optional<QColor> color, int size, QWidget* parent)
        : QWidget(parent), glyph_(glyph), color_(color), size_(size)
    {
        setFixedSize(size + 8, size + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor color = color_.value_or(AppColors::textSecondary(WidgetTheme::of(this)));
        if (!color_)
            color.setAlphaF(0.5);
        drawIconGlyph(painter, rect(), glyph_, color, size_);
    }

private:
    char16_t glyph_;
    std::optional<QColor> color_;
    int size_;
};

// The own avatar of the header with its connection dot: a tap opens the account switcher, a long press the
// profile.
class AccountButton final : public QWidget
{
public:
    AccountButton(VanuAvatar* avatar, QWidget* parent) : QWidget(parent), avatar_(avatar)
    {
        setObjectName(u"chat_compact_account_button"_s);
        setAccessibleName(u"Chuyển tài khoản"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(42, 42);
        avatar_->setParent(this);
        avatar_->move(2, 2);
        avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
        longPress_.setSingleShot(true);
        longPress_.setInterval(RoomListView::kLongPressMs);
        QObject::connect(&longPress_, &QTimer::timeout, this, [this] {
            longPressed_ = true;
            if (onLongPress)
                onLongPress();
        });
    }

    void setConnecting(bool connecting)
    {
        connecting_ = connecting;
        update();
    }
    bool connecting() const { return connecting_; }

    std::function<void()> onTap;
    std::function<void()> onLongPress;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF dot(width() - 13, height() - 13, 12, 12);
        painter.setPen(QPen(AppColors::appBar(WidgetTheme::of(this)), 2));
        painter.setBrush(connecting_ ? room_list_look::amber : room_list_look::green);
        painter.drawEllipse(dot);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            longPressed_ = false;
            longPress_.start();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const bool wasLong = longPressed_ || !longPress_.isActive();
        longPress_.stop();
        if (!wasLong && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }

private:
    VanuAvatar* avatar_;
    QTimer longPress_;
    bool longPressed_ = false;
    bool connecting_ = false;
};

// The own avatar's name: the profile's display name, else the local part of the user id without at signs.
QString ownName(const std::optional<QString>& displayName, const std::optional<QString>& userId)
{
    if (displayName && !displayName->isEmpty())
        return *displayName;
    if (!userId)
        return {};
    return userId->section(u':', 0, 0).remove(u'@');
}

} // namespace

ChatListScreen::ChatListScreen(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), providers_(dependencies.providers), router_(dependencies.router),
      services_(std::move(dependencies.services)), openRoomOptions_(std::move(dependencies.openRoomOptions))
{
    setObjectName(u"ChatListScreen"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    // Without a tap callback the banner opens the sort panel in a bottom sheet.
    column->addWidget(new ActiveChatSortBanner(providers_, {}, this));
    if (dependencies.birthdayBanner)
        column->addWidget(dependencies.birthdayBanner(this));
    column->addWidget(buildContent(), 1);

    providers_.listen(matrixCurrentStateProvider, this, [this] {
        const MatrixServiceState state = providers_.read(matrixCurrentStateProvider);
        if (state == MatrixServiceState::loggedIn && lastState_ != MatrixServiceState::loggedIn)
            loadUserProfile();
        lastState_ = state;
        refresh();
    });
    providers_.listen(currentUserIdProvider, this, [this] {
        const std::optional<QString> userId = providers_.read(currentUserIdProvider);
        if (userId && userId != lastUserId_)
            loadUserProfile();
        lastUserId_ = userId;
        refreshHeader();
    });
    providers_.listen(slidingRoomListProvider, this, [this] {
        items_.reset();
        refreshRows();
    });
    providers_.listen(roomListProvider, this, [this] { refreshHeader(); });
    providers_.listen(chatRoomSortOptionsProvider, this, [this] { refreshHeader(); });
    providers_.listen(slidingRoomListControllerProvider, this, [this] { nextPageRequested_ = false; });
    applyTheme();
    new ThemeChangeWatcher(this, [this] { applyTheme(); });
    // The list, not the search field, has the focus when the window comes up.
    list_->setFocus();
    lastState_ = providers_.read(matrixCurrentStateProvider);
    lastUserId_ = providers_.read(currentUserIdProvider);
    refresh();
    QTimer::singleShot(0, this, [this] { initializeMatrix(); });
}

ChatListScreen::~ChatListScreen() = default;

QWidget* ChatListScreen::buildHeader()
{
    header_ = new QWidget(this);
    header_->setObjectName(u"chat_compact_default_header"_s);
    header_->setFixedHeight(kHeaderHeight);
    header_->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(6);

    defaultLeft_ = new QWidget(header_);
    auto* left = new QHBoxLayout(defaultLeft_);
    left->setContentsMargins(0, 0, 0, 0);
    ownAvatar_ = new VanuAvatar(38);
    auto* account = new AccountButton(ownAvatar_, defaultLeft_);
    account->onTap = [this] {
        if (services_)
            services_->showAccountSwitcher(this);
    };
    account->onLongPress = [this] { push(u"/profile"_s); };
    accountButton_ = account;
    left->addWidget(account);
    row->addWidget(defaultLeft_);

    search_ = new QLineEdit(header_);
    search_->setObjectName(u"chat_compact_search_field"_s);
    search_->setPlaceholderText(u"Tìm kiếm"_s);
    search_->setFixedHeight(38);
    search_->setClearButtonEnabled(false);
    search_->addAction(glyphIcon(glyph::search, AppColors::textSecondary(WidgetTheme::of(this)), 20),
                       QLineEdit::LeadingPosition);
    QAction* clear = search_->addAction(glyphIcon(glyph::close, AppColors::textSecondary(WidgetTheme::of(this)), 18),
                                        QLineEdit::TrailingPosition);
    clear->setObjectName(u"chat_compact_search_clear"_s);
    clear->setToolTip(u"Xóa từ khóa"_s);
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, [this] { search_->clear(); });
    connect(search_, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        onSearchChanged(text);
        clear->setVisible(!query_.isEmpty());
    });
    row->addWidget(search_, 1);

    defaultRight_ = new QWidget(header_);
    auto* right = new QHBoxLayout(defaultRight_);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    const auto addButton = [&](char16_t glyph, const QString& tip, const QString& key, std::function<void()> action) {
        auto* button = new GlyphButton(glyph, tip, defaultRight_, 22, 38);
        button->setObjectName(key);
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        right->addWidget(button);
        return button;
    };
    addButton(glyph::sparkles, u"Trợ lý AI"_s, u"chat_compact_ai_button"_s, [this] { push(u"/ai"_s); });
    addButton(glyph::qrScanner, u"Mã QR"_s, u"chat_compact_qr_button"_s, [this] { push(u"/profile/qr-code"_s); });
    tasksButton_ = addButton(glyph::assignment, u"Lịch & Nhiệm vụ"_s, u"chat_compact_tasks_button"_s,
                             [this] { push(u"/tasks"_s); });
    addButton(glyph::add, u"Cuộc trò chuyện mới"_s, u"chat_compact_add_button"_s, [this] { showCreateSheet(); });
    filterMenu_ = new QuickRoomFilterMenu(
        filter_, QuickRoomFilterCounts::from(providers_.read(roomListProvider)),
        providers_.read(chatRoomSortOptionsProvider).value(),
        {.onFilterChanged = [this](QuickRoomFilter filter) { setCurrentFilter(filter); },
         .onMarkAllRead = [this] { markAllAsRead(); },
         .onOpenSort = [this] { ChatRoomSortMenu::showBottomSheet(providers_, this); }},
        defaultRight_);
    right->addWidget(filterMenu_);
    row->addWidget(defaultRight_);

    closeSearch_ = new GlyphButton(glyph::close, u"Đóng tìm kiếm"_s, header_, 22, 38);
    closeSearch_->setObjectName(u"chat_compact_search_close_button"_s);
    closeSearch_->setVisible(false);
    connect(closeSearch_, &QAbstractButton::clicked, this, [this] { collapseSearch(); });
    row->addWidget(closeSearch_);

    search_->installEventFilter(this);
    return header_;
}

QWidget* ChatListScreen::buildContent()
{
    content_ = new QStackedWidget(this);

    // Sign-in prompt.
    loginPrompt_ = new QWidget(content_);
    {
        auto* column = new QVBoxLayout(loginPrompt_);
        column->addStretch(1);
        column->addWidget(new GlyphMark(glyph::lock, std::nullopt, 64, loginPrompt_), 0, Qt::AlignHCenter);
        column->addWidget(plainLabel(u"Vui lòng đăng nhập để xem tin nhắn"_s, loginPrompt_));
        auto* signIn = new QPushButton(u"Đăng nhập Matrix"_s, loginPrompt_);
        signIn->setObjectName(u"chat_list_login_button"_s);
        connect(signIn, &QPushButton::clicked, this, [this] {
            if (router_)
                router_->go(u"/matrix-login"_s);
        });
        column->addWidget(signIn, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    content_->addWidget(loginPrompt_);

    // Sync error.
    errorView_ = new QWidget(content_);
    {
        auto* column = new QVBoxLayout(errorView_);
        column->setContentsMargins(32, 0, 32, 0);
        column->addStretch(1);
        column->addWidget(new GlyphMark(glyph::cloudOff, room_list_look::red, 64, errorView_), 0, Qt::AlignHCenter);
        auto* title = plainLabel(u"Lỗi kết nối máy chủ Matrix"_s, errorView_);
        title->setFont(WidgetTheme::font(QFont::DemiBold, 17));
        column->addWidget(title);
        errorText_ = plainLabel(QString(), errorView_);
        errorText_->setObjectName(u"chat_list_sync_error_text"_s);
        errorText_->setFont(WidgetTheme::font(QFont::Normal, 13));
        column->addWidget(errorText_);
        auto* retry = new QPushButton(u"Thử lại"_s, errorView_);
        retry->setObjectName(u"chat_list_retry_button"_s);
        retry->setIcon(glyphIcon(glyph::refresh, AppColors::primaryOf(WidgetTheme::of(this)), 18));
        connect(retry, &QPushButton::clicked, this, [this] {
            if (services_)
                services_->startSyncManually();
            providers_.invalidate(matrixServiceProvider);
            providers_.invalidate(roomListStreamProvider);
        });
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    content_->addWidget(errorView_);

    // Connecting.
    connecting_ = new QWidget(content_);
    {
        auto* column = new QVBoxLayout(connecting_);
        column->addStretch(1);
        auto* busy = plainLabel(u"Đang kết nối..."_s, connecting_);
        busy->setObjectName(u"chat_list_connecting"_s);
        column->addWidget(busy);
        column->addStretch(1);
    }
    content_->addWidget(connecting_);

    // The room list with its empty views, and the message hits under it while searching.
    listPage_ = new QWidget(content_);
    listColumn_ = new QVBoxLayout(listPage_);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(0);
    roomsHeading_ = new QLabel(u"Phòng"_s, listPage_);
    roomsHeading_->setObjectName(u"chat_list_rooms_heading"_s);
    roomsHeading_->setContentsMargins(16, 8, 16, 4);
    roomsHeading_->setFont(WidgetTheme::font(QFont::DemiBold, 13));
    roomsHeading_->setVisible(false);
    listColumn_->addWidget(roomsHeading_);
    listStack_ = new QStackedWidget(listPage_);
    listColumn_->addWidget(listStack_, 1);

    model_ = new RoomListModel(&providers_, this);
    model_->setL10n(providers_.read(l10nProvider));
    list_ = new RoomListView(model_, listStack_);
    connect(list_, &RoomListView::rowTapped, this, &ChatListScreen::onRowTapped);
    connect(list_, &RoomListView::optionsRequested, this, &ChatListScreen::onOptionsRequested);
    connect(list_, &RoomListView::scrolled, this, &ChatListScreen::onScrolled);
    listStack_->addWidget(list_);

    const L10n* l10n = providers_.read(l10nProvider);
    emptyView_ = new QWidget(listStack_);
    emptyView_->setObjectName(u"chat_list_empty"_s);
    {
        auto* column = new QVBoxLayout(emptyView_);
        column->setContentsMargins(32, 0, 32, 0);
        column->addStretch(1);
        column->addWidget(new GlyphMark(glyph::chatBubbleOutline, std::nullopt, 72, emptyView_), 0, Qt::AlignHCenter);
        auto* title = plainLabel(l10n->pick(u"Chưa có cuộc trò chuyện nào"_s, u"No conversations yet"_s,
                                            u"មិនទាន់មានការសន្ទនានៅឡើយទេ"_s, u"暂无会话"_s),
                                 emptyView_);
        title->setFont(WidgetTheme::font(QFont::DemiBold, 17));
        column->addWidget(title);
        column->addWidget(plainLabel(u"Bắt đầu trò chuyện với bạn bè hoặc tạo nhóm mới"_s, emptyView_));
        auto* start = new QPushButton(
            glyphIcon(glyph::add, Qt::white, 18),
            l10n->pick(u"Tin nhắn mới"_s, u"New Message"_s, u"សារថ្មី"_s, u"新消息"_s), emptyView_);
        start->setObjectName(u"chat_list_new_message_button"_s);
        connect(start, &QPushButton::clicked, this, [this] { showCreateSheet(); });
        column->addWidget(start, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    listStack_->addWidget(emptyView_);

    filteredEmpty_ = new QWidget(listStack_);
    {
        auto* column = new QVBoxLayout(filteredEmpty_);
        column->addStretch(1);
        filteredEmptyText_ = plainLabel(QString(), filteredEmpty_);
        filteredEmptyText_->setObjectName(u"chat_list_filtered_empty"_s);
        column->addWidget(filteredEmptyText_);
        auto* showAll = new QPushButton(u"Xem tất cả cuộc trò chuyện"_s, filteredEmpty_);
        showAll->setObjectName(u"chat_list_show_all_button"_s);
        showAll->setFlat(true);
        connect(showAll, &QPushButton::clicked, this, [this] { setCurrentFilter(QuickRoomFilter::all); });
        showAllButton_ = showAll;
        column->addWidget(showAll, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    listStack_->addWidget(filteredEmpty_);
    content_->addWidget(listPage_);
    return content_;
}

void ChatListScreen::applyTheme()
{
    // The pinned colours go first, so that the theme is read from what the application gives.
    setPalette(QPalette());
    const AppThemeData theme = WidgetTheme::of(this);
    setAutoFillBackground(true);
    QPalette own = palette();
    own.setColor(QPalette::Window, AppColors::background(theme));
    setPalette(own);
    QPalette bar = header_->palette();
    bar.setColor(QPalette::Window, AppColors::appBar(theme));
    header_->setPalette(bar);
    // Icons on the bar: white on a coloured or dark bar, the text colour on a light one.
    const QColor barColor = AppColors::appBar(theme);
    const QColor onBar = barColor.lightnessF() < 0.6 ? QColor(Qt::white) : AppColors::textPrimary(theme);
    for (GlyphButton* button : header_->findChildren<GlyphButton*>())
        button->setColor(onBar);
    QPalette secondary = errorText_->palette();
    secondary.setColor(QPalette::WindowText, AppColors::textSecondary(theme));
    errorText_->setPalette(secondary);
    search_->setFont(WidgetTheme::font(QFont::Normal, 14, 0));
    search_->setStyleSheet(u"QLineEdit { background: %1; color: %2; border: none; border-radius: 19px; "
                           "padding: 0 8px; }"_s
                               .arg(AppColors::surface(theme).name(), AppColors::textPrimary(theme).name()));
}

bool ChatListScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The field expands the search when the user puts the focus in it or clicks it.
    if (watched == search_ && !searchExpanded_) {
        if (event->type() == QEvent::MouseButtonPress)
            setSearchExpanded(true);
        if (event->type() == QEvent::FocusIn) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Only a user's move counts: the focus a window or a page switch hands back does not.
            if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                || reason == Qt::ShortcutFocusReason)
                setSearchExpanded(true);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatListScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (tasksButton_)
        tasksButton_->setVisible(!searchExpanded_ && width() >= kTasksButtonMinWidth);
}

void ChatListScreen::refresh()
{
    const MatrixServiceState state = providers_.read(matrixCurrentStateProvider);
    switch (state) {
    case MatrixServiceState::loggedOut:
    case MatrixServiceState::uninitialized:
        content_->setCurrentWidget(loginPrompt_);
        break;
    case MatrixServiceState::error: {
        MatrixSessionAccess* session = providers_.read(matrixServiceProvider);
        const QUrl homeserver = currentClientIdentity(session).homeserver;
        // Without a client there is no address to name: the sentence goes on without it.
        const QString address = homeserver.isValid() ? u" "_s + homeserver.toString() : QString();
        errorText_->setText(u"Không thể đồng bộ với server"_s + address
                            + u". Vui lòng kiểm tra lại kết nối mạng."_s);
        content_->setCurrentWidget(errorView_);
        break;
    }
    case MatrixServiceState::initializing:
    case MatrixServiceState::loggingIn:
        content_->setCurrentWidget(connecting_);
        break;
    case MatrixServiceState::loggedIn:
    case MatrixServiceState::syncing:
        content_->setCurrentWidget(listPage_);
        refreshRows();
        break;
    }
    refreshHeader();
}

void ChatListScreen::refreshRows()
{
    if (!items_)
        items_ = std::make_shared<const std::vector<SlidingRoomListItem>>(providers_.read(slidingRoomListProvider));
    const ChatListRows rows = chatListRows(*items_, query_, filter_);
    if (rows.empty) {
        model_->setItems({});
        listStack_->setCurrentWidget(emptyView_);
        return;
    }
    if (rows.filteredEmpty) {
        model_->setItems({});
        QString text;
        if (!query_.isEmpty()) {
            text = u"Không tìm thấy kết quả"_s;
        } else {
            switch (filter_) {
            case QuickRoomFilter::all: text = u"Chưa có cuộc trò chuyện nào"_s; break;
            case QuickRoomFilter::unread: text = u"Bạn đã đọc hết tin nhắn"_s; break;
            case QuickRoomFilter::direct: text = u"Chưa có cuộc trò chuyện cá nhân nào"_s; break;
            case QuickRoomFilter::groups: text = u"Chưa có nhóm nào"_s; break;
            case QuickRoomFilter::pinned: text = u"Chưa ghim cuộc trò chuyện nào"_s; break;
            case QuickRoomFilter::invites: text = u"Không có lời mời nào"_s; break;
            }
        }
        filteredEmptyText_->setText(text);
        showAllButton_->setVisible(filter_ != QuickRoomFilter::all);
        listStack_->setCurrentWidget(filteredEmpty_);
        return;
    }
    model_->setRows(items_, rows.rows, rows.inviteHeader, rows.inviteCount);
    listStack_->setCurrentWidget(list_);
}

void ChatListScreen::refreshHeader()
{
    const MatrixServiceState state = providers_.read(matrixCurrentStateProvider);
    static_cast<AccountButton*>(accountButton_)
        ->setConnecting(state == MatrixServiceState::uninitialized || state == MatrixServiceState::initializing
                        || state == MatrixServiceState::loggingIn);
    ownAvatar_->setName(ownName(ownDisplayName_, providers_.read(currentUserIdProvider)));
    ownAvatar_->setAvatarUrl(ownAvatarUrl_);
    filterMenu_->setFilter(filter_);
    filterMenu_->setCounts(QuickRoomFilterCounts::from(providers_.read(roomListProvider)));
    filterMenu_->setSortOptions(providers_.read(chatRoomSortOptionsProvider).value());
}

void ChatListScreen::setCurrentFilter(QuickRoomFilter filter)
{
    if (filter_ == filter)
        return;
    filter_ = filter;
    filterMenu_->setFilter(filter);
    refreshRows();
}

void ChatListScreen::onSearchChanged(const QString& text)
{
    const QString query = chatListQuery(text);
    if (query == query_)
        return;
    query_ = query;
    refreshRows();
    refreshSearchResults();
}

void ChatListScreen::refreshSearchResults()
{
    const bool searching = query_.size() >= 2;
    roomsHeading_->setVisible(searching);
    if (!searching) {
        if (results_) {
            results_->deleteLater();
            results_ = nullptr;
        }
        return;
    }
    if (results_) {
        results_->setQuery(query_);
        return;
    }
    QPointer<ChatListScreen> self(this);
    results_ = new MessageSearchResults(
        providers_,
        {.query = query_, .roomId = std::nullopt, .limit = kMessageHitLimit,
         .onSelect =
             [self](const MessageSearchHit& hit) {
                 if (!self)
                     return;
                 self->push(u"/chats/"_s + hit.roomId);
                 const QString query = self->query_;
                 QTimer::singleShot(0, self, [self, hit, query] {
                     if (!self)
                         return;
                     self->providers_.read(chatJumpToEventProvider)
                         .set(JumpToEventTarget{hit.roomId, hit.eventId, hit.threadRootId, query});
                 });
             }},
        listPage_);
    results_->setObjectName(u"chat_list_message_results"_s);
    listColumn_->addWidget(results_, 1);
}

void ChatListScreen::setSearchExpanded(bool expanded)
{
    if (searchExpanded_ != expanded && header_->isVisible()) {
        // The new form fades in over the old one's place.
        auto* fade = new QGraphicsOpacityEffect(header_);
        header_->setGraphicsEffect(fade);
        auto* animation = new QPropertyAnimation(fade, "opacity", fade);
        animation->setDuration(kHeaderFadeMs);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        // Removed once done (after the animation's own signal), unless a newer fade took its place.
        connect(animation, &QPropertyAnimation::finished, header_, [header = header_, done = QPointer(fade)] {
            QTimer::singleShot(0, header, [header, done] {
                if (done && header->graphicsEffect() == done)
                    header->setGraphicsEffect(nullptr);
            });
        });
        animation->start();
    }
    searchExpanded_ = expanded;
    header_->setObjectName(expanded ? u"chat_compact_expanded_search"_s : u"chat_compact_default_header"_s);
    defaultLeft_->setVisible(!expanded);
    defaultRight_->setVisible(!expanded);
    closeSearch_->setVisible(expanded);
    tasksButton_->setVisible(!expanded && width() >= kTasksButtonMinWidth);
}

void ChatListScreen::collapseSearch()
{
    search_->clear();
    search_->clearFocus();
    setSearchExpanded(false);
}

void ChatListScreen::push(const QString& location, const QVariant& extra)
{
    if (router_) {
        auto pushed = router_->push(location, extra);
        Q_UNUSED(pushed);
    }
}

void ChatListScreen::onRowTapped(int row)
{
    const SlidingRoomListItem* item = model_->itemAt(row);
    if (!item)
        return;
    if (item->isPlaceholder()) {
        push(u"/chats/"_s + item->roomId, pendingRoomExtra());
        return;
    }
    if (item->roomInfo->membership == matrix::Membership::Join && services_)
        services_->markAsReadInBackground(item->roomId);
    push(u"/chats/"_s + item->roomId);
}

void ChatListScreen::onOptionsRequested(int row, QPoint globalPos)
{
    const SlidingRoomListItem* item = model_->itemAt(row);
    if (!item || !item->roomInfo || !openRoomOptions_)
        return;
    openRoomOptions_(this, globalPos, *item->roomInfo);
}

void ChatListScreen::onScrolled(double fraction, int maximum)
{
    if (maximum <= 0 || fraction < kNextPageAt)
        return;
    auto& holder = providers_.read(slidingRoomListControllerProvider);
    SlidingRoomListController* controller = holder.controller();
    if (!controller || !controller->hasMore() || controller->state().loading)
        return;
    controller->loadNextPage();
}

void ChatListScreen::markAllAsRead()
{
    if (!services_)
        return;
    QPointer<ChatListScreen> self(this);
    std::shared_ptr<RoomListServices> services = services_;
    std::vector<RoomInfo> rooms = providers_.read(roomListProvider).toVector();
    [](QPointer<ChatListScreen> self, std::shared_ptr<RoomListServices> services,
       std::vector<RoomInfo> rooms) -> QCoro::Task<void> {
        int marked = 0;
        try {
            marked = co_await services->markAllRoomsAsRead();
        } catch (...) {
        }
        for (const RoomInfo& room : rooms)
            co_await markAllRoomThreadsOpenedDirect(room.roomId);
        if (!self)
            co_return;
        SnackBarOverlay::show(self->window(), marked < 1
                                                  ? u"Tất cả cuộc trò chuyện đã được đánh dấu đã đọc"_s
                                                  : u"✓ Đã đánh dấu "_s + QString::number(marked)
                                                        + u" cuộc trò chuyện là đã đọc"_s,
                              2000);
    }(self, services, std::move(rooms));
}

void ChatListScreen::loadUserProfile()
{
    MatrixSessionAccess* session = providers_.read(matrixServiceProvider);
    if (!session)
        return;
    QPointer<ChatListScreen> self(this);
    [](QPointer<ChatListScreen> self, MatrixSessionAccess* session) -> QCoro::Task<void> {
        std::optional<matrix::Profile> profile;
        try {
            profile = co_await session->getCurrentProfile();
        } catch (...) {
            co_return;
        }
        if (!self || !profile)
            co_return;
        self->ownDisplayName_ = profile->displayName.isEmpty() ? std::nullopt
                                                               : std::optional<QString>(profile->displayName);
        self->ownAvatarUrl_ = profile->avatarUrl.isEmpty() ? std::nullopt
                                                           : std::optional<QString>(profile->avatarUrl);
        self->refreshHeader();
    }(self, session);
}

void ChatListScreen::initializeMatrix()
{
    MatrixSessionAccess* session = providers_.read(matrixServiceProvider);
    if (!session)
        return;
    QPointer<ChatListScreen> self(this);
    [](QPointer<ChatListScreen> self, MatrixSessionAccess* session) -> QCoro::Task<void> {
        if (session->state() == MatrixServiceState::uninitialized) {
            try {
                co_await session->initialize();
            } catch (const std::exception& error) {
                AppLogService::error(u"Không khởi tạo được Matrix từ màn hình danh sách chat"_s,
                                     {.error = QString::fromUtf8(error.what()), .stackTrace = std::nullopt, .tag = u"MATRIX"_s});
                if (!self)
                    co_return;
                const auto* serviceError = dynamic_cast<const MatrixServiceError*>(&error);
                SnackBarOverlay::show(self->window(),
                                      serviceError ? QString::fromUtf8(error.what())
                                                   : u"Không thể khởi tạo kết nối bảo mật. Vui lòng tải lại ứng dụng."_s,
                                      SnackBarOverlay::kDefaultDurationMs, {.background = QColor(0x99, 0x1B, 0x1B)});
                co_return;
            }
        }
        if (self)
            self->loadUserProfile();
    }(self, session);
}

void ChatListScreen::showCreateSheet()
{
    const L10n* l10n = providers_.read(l10nProvider);
    auto* sheet = new QDialog(this);
    sheet->setObjectName(u"chat_list_create_sheet"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(l10n->pick(u"Tin nhắn mới"_s, u"New Message"_s, u"សារថ្មី"_s, u"新消息"_s));
    auto* column = new QVBoxLayout(sheet);
    struct Entry
    {
        char16_t glyph;
        QString title;
        QString subtitle;
        QString route;
        QString key;
    };
    const Entry entries[] = {
        {glyph::chatBubble, l10n->pick(u"Tin nhắn mới"_s, u"New Message"_s, u"សារថ្មី"_s, u"新消息"_s),
         l10n->pick(u"Bắt đầu cuộc trò chuyện"_s, u"Start a new conversation"_s, u"ចាប់ផ្តើមការសន្ទនាថ្មី"_s,
                    u"发起新对话"_s),
         u"/contacts"_s, u"chat_create_new_message"_s},
        {glyph::groupAdd, l10n->pick(u"Tạo nhóm mới"_s, u"Create new group"_s, u"បង្កើតក្រុមថ្មី"_s, u"新建群组"_s),
         l10n->pick(u"Tạo nhóm chat mới"_s, u"Create a new group chat"_s, u"បង្កើតក្រុមជជែកថ្មី"_s, u"创建新群聊"_s),
         u"/create-group"_s, u"chat_create_group"_s},
        {glyph::personAdd, l10n->pick(u"Thêm bạn"_s, u"Add friend"_s, u"បន្ថែមមិត្តភក្តិ"_s, u"添加好友"_s),
         l10n->pick(u"Kết bạn qua ID hoặc QR"_s, u"Add friend by ID or QR"_s,
                    u"បន្ថែមមិត្តភក្តិតាមរយៈ ID ឬ QR"_s, u"通过 ID 或二维码添加好友"_s),
         u"/add-friend"_s, u"chat_create_add_friend"_s},
        {glyph::cake, u"Sinh nhật đồng nghiệp"_s, u"Nhắc sinh nhật và gửi thiệp chúc mừng AI"_s, u"/ai/birthdays"_s,
         u"chat_create_birthdays"_s},
    };
    const QColor primary = AppColors::primaryOf(WidgetTheme::of(this));
    for (const Entry& entry : entries) {
        auto* button = new QPushButton(glyphIcon(entry.glyph, primary, 24), entry.title + u"\n"_s + entry.subtitle,
                                       sheet);
        button->setObjectName(entry.key);
        button->setFlat(true);
        button->setIconSize(QSize(28, 28));
        button->setStyleSheet(u"text-align: left; padding: 10px;"_s);
        const QString route = entry.route;
        QPointer<ChatListScreen> self(this);
        connect(button, &QPushButton::clicked, sheet, [self, sheet, route] {
            sheet->close();
            if (self)
                self->push(route);
        });
        column->addWidget(button);
    }
    sheet->open();
}

} // namespace zv
