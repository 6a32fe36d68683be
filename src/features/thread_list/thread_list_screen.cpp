#include "features/thread_list/thread_list_screen.h"

#include "features/thread_list/thread_list_glyphs.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/matrix/threads/thread_providers.h"
#include "features/thread_list/thread_list_pages.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kEndlessScrollMargin = 200;

std::optional<QString> statusOfMembership(const std::optional<QString>& membership)
{
    if (!membership)
        return std::nullopt;
    if (*membership == u"deactivated"_s)
        return u"Đã khóa"_s;
    if (*membership == u"leave"_s)
        return u"Đã rời phòng"_s;
    if (*membership == u"ban"_s)
        return u"Đã bị chặn"_s;
    return std::nullopt;
}

QPushButton* loadMoreButton(const QColor& primary, QWidget* parent)
{
    auto* button = new QPushButton(glyphIcon(threadglyph::history, primary, 18), u"Tải thêm luồng cũ hơn"_s, parent);
    button->setObjectName(u"thread_list_load_more"_s);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(WidgetTheme::font(QFont::DemiBold, 13));
    button->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 6px 10px; }"_s.arg(primary.name()));
    return button;
}

} // namespace

ThreadListScreen::ThreadListScreen(platform::state::ProviderContainer& providers, QString roomId,
                                   ThreadFilter initialFilter, Options options, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , roomId_(std::move(roomId))
    , options_(std::move(options))
    , filter_(initialFilter)
{
    setObjectName(u"ThreadListScreen"_s);
    build();
    fetchThreads();
}

ThreadListScreen::~ThreadListScreen()
{
    *alive_ = false;
    follows_.clear();
}

QDateTime ThreadListScreen::now() const
{
    return options_.now ? options_.now() : QDateTime::currentDateTime();
}

// -- building --

void ThreadListScreen::build()
{
    const AppThemeData theme = WidgetTheme::of(this);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, AppColors::background(theme));
    setPalette(background);
    const QColor primary = AppColors::primaryOf(theme);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* markAll = new GlyphButton(threadglyph::doneAll, u"Đánh dấu tất cả luồng đã đọc"_s, this);
    markAll->setObjectName(u"thread_list_mark_all"_s);
    markAll_ = markAll;
    connect(markAll_, &QAbstractButton::clicked, this, [this] { markAllRead(); });
    filterButton_ = new QToolButton(this);
    filterButton_->setObjectName(u"thread_list_filter"_s);
    filterButton_->setIcon(glyphIcon(threadglyph::filterList, AppColors::textPrimary(theme), 22));
    filterButton_->setIconSize(QSize(22, 22));
    filterButton_->setAutoRaise(true);
    filterButton_->setToolTip(u"Lọc luồng"_s);
    filterButton_->setPopupMode(QToolButton::InstantPopup);
    filterButton_->setStyleSheet(u"QToolButton { border: none; background: transparent; padding: 6px; }"
                                 " QToolButton::menu-indicator { image: none; width: 0; }"_s);
    filterMenu_ = new QMenu(filterButton_);
    filterMenu_->setObjectName(u"thread_list_filter_menu"_s);
    filterButton_->setMenu(filterMenu_);
    connect(filterMenu_, &QMenu::aboutToShow, this, [this] { buildFilterMenu(); });
    buildFilterMenu();

    bar_ = new VanuAppBar(u"Luồng thảo luận"_s, {markAll_, filterButton_}, this);
    bar_->setCanGoBack(bool(options_.onBack));
    connect(bar_, &VanuAppBar::backRequested, this, [this] {
        if (options_.onBack)
            options_.onBack();
    });
    column->addWidget(bar_);
    column->addWidget(buildSearchBox());
    column->addWidget(buildFilterStrip());

    body_ = new QStackedWidget(this);
    auto* spinnerPage = new QWidget(body_);
    auto* spinnerColumn = new QVBoxLayout(spinnerPage);
    spinnerColumn->addStretch(1);
    spinnerColumn->addWidget(new BusySpinner(28, primary, spinnerPage), 0, Qt::AlignHCenter);
    spinnerColumn->addStretch(1);
    body_->addWidget(spinnerPage);

    avatars_ = new ListAvatarPainter(this);
    model_ = new ThreadListModel(this);
    ThreadListDelegate* delegate = nullptr;
    list_ = createThreadList(*model_, *avatars_, &delegate, body_);
    list_->setObjectName(u"thread_list"_s);
    list_->viewport()->installEventFilter(this);
    connect(delegate, &ThreadListDelegate::cardClicked, this, [this](const QString& root) { openThread(root); });
    connect(delegate, &ThreadListDelegate::unreadMarkClicked, this,
            [this](const QString& root) { markThreadRead(root); });
    connect(delegate, &ThreadListDelegate::loadMoreClicked, this, [this] { fetchThreads(true); });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScrolled(); });
    connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { onScrolled(); });
    body_->addWidget(list_);
    body_->addWidget(buildEmptyState());
    column->addWidget(body_, 1);

    const auto follow = [this](const platform::state::ProviderBase& provider) {
        try {
            follows_.push_back(providers_.listen(provider, [this] { rebuild(); }));
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ Thread list: "_s + QString::fromUtf8(error.what());
        }
    };
    follow(threadSummariesProvider(roomId_));
    follow(unreadThreadCountProvider(roomId_));
    follow(threadProjectionsProvider(roomId_));
    rebuild();
}

QWidget* ThreadListScreen::buildSearchBox()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(12, 8, 12, 8);
    search_ = new QLineEdit(holder);
    search_->setObjectName(u"thread_list_search"_s);
    search_->setPlaceholderText(u"Tìm kiếm luồng thảo luận..."_s);
    search_->addAction(glyphIcon(glyph::search, AppColors::textSecondary(theme), 20), QLineEdit::LeadingPosition);
    search_->setFont(WidgetTheme::font(QFont::Normal, 14));
    search_->setStyleSheet(u"QLineEdit#thread_list_search { background: %1; color: %2; border: 1px solid %3; border-radius: 18px;"
                           " padding: 6px 12px; min-height: 24px; }"_s
                               .arg(AppColors::surface(theme).name(), AppColors::textPrimary(theme).name(),
                                    AppColors::border(theme).name()));
    search_->installEventFilter(this);
    row->addWidget(search_);
    auto* clear = new GlyphButton(glyph::close, u"Xóa"_s, holder);
    clear->setObjectName(u"thread_list_search_clear"_s);
    clearSearch_ = clear;
    clearSearch_->hide();
    row->addWidget(clearSearch_);
    connect(clearSearch_, &QAbstractButton::clicked, this, [this] { clearSearchText(); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clearSearch_->setVisible(!text.isEmpty());
        showRows();
    });
    return holder;
}

QWidget* ThreadListScreen::buildFilterStrip()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    strip_ = new QWidget(this);
    strip_->setObjectName(u"thread_list_filter_strip"_s);
    QColor tint = primary;
    tint.setAlphaF(0.10);
    strip_->setAttribute(Qt::WA_StyledBackground);
    strip_->setStyleSheet(u"#thread_list_filter_strip { background: %1; }"_s.arg(tint.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(strip_);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    auto* icon = new QLabel(strip_);
    icon->setPixmap(glyphIcon(threadglyph::filterList, primary, 18).pixmap(18, 18));
    row->addWidget(icon);
    stripText_ = WidgetTheme::plainLabel(QString(), QFont::Normal, 13, primary, strip_);
    row->addWidget(stripText_, 1);
    auto* clear = new QPushButton(u"Bỏ lọc"_s, strip_);
    clear->setObjectName(u"thread_list_clear_filter"_s);
    clear->setFlat(true);
    clear->setCursor(Qt::PointingHandCursor);
    clear->setFont(WidgetTheme::font(QFont::Bold, 13));
    clear->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 0; }"_s.arg(primary.name()));
    clearFilter_ = clear;
    connect(clearFilter_, &QAbstractButton::clicked, this, [this] { clearFilter(); });
    row->addWidget(clearFilter_);
    return strip_;
}

QWidget* ThreadListScreen::buildEmptyState()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor muted = AppColors::textSecondary(theme);
    auto* page = new QWidget(body_);
    page->setObjectName(u"thread_list_empty"_s);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(10);
    column->addStretch(1);
    auto* icon = new QLabel(page);
    QColor faint = muted;
    faint.setAlphaF(0.5);
    icon->setPixmap(glyphIcon(threadglyph::forum, faint, 64).pixmap(64, 64));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    emptyTitle_ = WidgetTheme::plainLabel(QString(), QFont::DemiBold, 16, AppColors::textPrimary(theme), page);
    emptyTitle_->setObjectName(u"thread_list_empty_title"_s);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyTitle_->setWordWrap(true);
    column->addWidget(emptyTitle_);
    emptyHint_ = WidgetTheme::plainLabel(QString(), QFont::Normal, 13, muted, page);
    emptyHint_->setObjectName(u"thread_list_empty_hint"_s);
    emptyHint_->setAlignment(Qt::AlignCenter);
    emptyHint_->setWordWrap(true);
    column->addWidget(emptyHint_);
    emptySpinner_ = new BusySpinner(18, AppColors::primaryOf(theme), page);
    column->addWidget(emptySpinner_, 0, Qt::AlignHCenter);
    emptyLoadMore_ = loadMoreButton(AppColors::primaryOf(theme), page);
    connect(emptyLoadMore_, &QAbstractButton::clicked, this, [this] { fetchThreads(true); });
    column->addWidget(emptyLoadMore_, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return page;
}

void ThreadListScreen::buildFilterMenu()
{
    filterMenu_->clear();
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const struct
    {
        ThreadFilter filter;
        QString label;
    } entries[] = {{ThreadFilter::all, u"Tất cả các luồng"_s}, {ThreadFilter::unread, u"Chưa đọc"_s},
                   {ThreadFilter::participating, u"Luồng đã tham gia"_s}};
    for (const auto& entry : entries) {
        auto* action = new QWidgetAction(filterMenu_);
        action->setText(entry.label);
        action->setData(int(entry.filter));
        auto* row = new QWidget(filterMenu_);
        row->setObjectName(u"thread_filter_entry"_s);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 16, 8);
        line->setSpacing(8);
        auto* check = new QLabel(row);
        check->setFixedSize(18, 18);
        if (entry.filter == filter_)
            check->setPixmap(glyphIcon(glyph::check, primary, 18).pixmap(18, 18));
        line->addWidget(check);
        line->addWidget(WidgetTheme::plainLabel(entry.label, QFont::Normal, 14, AppColors::textPrimary(theme), row), 1);
        if (entry.filter == ThreadFilter::unread && unreadCount_ > 0) {
            auto* badge = WidgetTheme::plainLabel(QString::number(unreadCount_), QFont::Bold, 11, Qt::white, row);
            badge->setObjectName(u"thread_filter_unread_badge"_s);
            badge->setAlignment(Qt::AlignCenter);
            badge->setMinimumWidth(20);
            badge->setAttribute(Qt::WA_StyledBackground);
            badge->setStyleSheet(u"background: %1; border-radius: 9px; padding: 1px 6px;"_s.arg(primary.name()));
            line->addWidget(badge);
        }
        action->setDefaultWidget(row);
        row->setProperty("threadFilter", int(entry.filter));
        row->installEventFilter(this);
        filterMenu_->addAction(action);
        connect(action, &QAction::triggered, this, [this, filter = entry.filter] { selectFilter(filter); });
    }
}

// -- state --

int ThreadListScreen::bodyPage() const
{
    return body_->currentIndex();
}

void ThreadListScreen::rebuild()
{
    std::vector<ThreadProjection> projections;
    std::vector<ThreadSummary> summaries;
    try {
        projections = providers_.read(threadProjectionsProvider(roomId_));
        summaries = providers_.read(threadSummariesProvider(roomId_));
        unreadCount_ = providers_.read(unreadThreadCountProvider(roomId_));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Thread list: "_s + QString::fromUtf8(error.what());
    }
    index_ = ThreadRowIndex(threadRows(projections, summaries));
    senderStatuses_.clear();
    for (const ThreadProjection& projection : projections) {
        if (std::optional<QString> status = statusOfMembership(projection.senderMembership))
            senderStatuses_.insert(projection.rootEventId, status);
    }
    showRows();
}

void ThreadListScreen::showRows()
{
    rows_ = index_.select(search_->text(), filter_);
    const QDateTime current = now();
    std::vector<ThreadListCard> cards;
    cards.reserve(rows_.size());
    for (const ThreadInfo& row : rows_) {
        cards.push_back({.info = row,
                         .senderStatus = senderStatuses_.value(row.threadRootId),
                         .timeLabel = formatThreadListTimestamp(row.latestActivityTime, current)});
    }
    ThreadListModel::Trailer trailer = ThreadListModel::Trailer::none;
    if (loadingMore_)
        trailer = ThreadListModel::Trailer::loadingMore;
    else if (canLoadMore())
        trailer = ThreadListModel::Trailer::loadMoreButton;
    model_->setCards(std::move(cards), trailer);

    markAll_->setVisible(unreadCount_ > 0);
    strip_->setVisible(filter_ != ThreadFilter::all);
    if (filter_ == ThreadFilter::unread)
        stripText_->setText(u"Đang hiển thị luồng chưa đọc"_s);
    else if (filter_ == ThreadFilter::participating)
        stripText_->setText(u"Đang hiển thị luồng bạn đã tham gia"_s);
    showBody();
}

void ThreadListScreen::showBody()
{
    if (loading_ && rows_.empty()) {
        body_->setCurrentIndex(0);
        return;
    }
    if (!rows_.empty()) {
        body_->setCurrentIndex(1);
        return;
    }
    const bool partial = canLoadMore() || !search_->text().isEmpty()
        || (filter_ != ThreadFilter::all && !fetchedRoots_.isEmpty());
    emptyTitle_->setText(threadListEmptyTitle(filter_, partial));
    if (partial)
        emptyHint_->setText(u"Danh sách mới tải một phần; tải thêm để kiểm tra các luồng cũ hơn."_s);
    else
        emptyHint_->setText(u"Nhấn giữ tin nhắn và chọn \"Trả lời trong luồng\" để bắt đầu"_s);
    emptySpinner_->setVisible(canLoadMore() && loadingMore_);
    emptyLoadMore_->setVisible(canLoadMore() && !loadingMore_);
    body_->setCurrentIndex(2);
}

QCoro::Task<void> ThreadListScreen::fetchThreads(bool loadMore)
{
    if (loadMore && (loadingMore_ || !canLoadMore()))
        co_return;
    const quint64 generation = ++requestGeneration_;
    std::optional<QString> from;
    if (loadMore) {
        loadingMore_ = true;
        from = nextBatch_;
    } else {
        loading_ = true;
        fetchedRoots_.clear();
        nextBatch_.reset();
        hasMore_ = true;
    }
    showRows();

    const std::shared_ptr<bool> alive = alive_;
    const QString roomId = roomId_;
    const bool participatedOnly = filter_ == ThreadFilter::participating;
    ThreadListPages* pages = providers_.read(threadListPagesProvider);
    MatrixThreadsPage page;
    std::optional<QString> failure;
    try {
        if (!pages)
            throw std::runtime_error("Matrix room service not initialized");
        auto fetching = pages->fetchRoomThreadProjectionPage(roomId, from, participatedOnly);
        page = co_await std::move(fetching);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = u"unknown error"_s;
    }
    if (!*alive || generation != requestGeneration_)
        co_return;
    if (failure) {
        qDebug().noquote() << u"⚠️ Error fetching threads: "_s + *failure;
    } else {
        providers_.invalidate(threadProjectionsProvider(roomId));
        providers_.invalidate(threadSummariesProvider(roomId));
        QStringList roots;
        if (ThreadListPages* current = providers_.read(threadListPagesProvider))
            roots = resolvePageSenders(*current, roomId, page);
        for (const QString& root : roots) {
            if (!fetchedRoots_.contains(root))
                fetchedRoots_.append(root);
        }
        nextBatch_ = page.nextBatch;
        hasMore_ = page.nextBatch.has_value() && !page.threads.empty();
    }
    loading_ = false;
    loadingMore_ = false;
    showRows();
}

void ThreadListScreen::selectFilter(ThreadFilter filter)
{
    filter_ = filter;
    ++requestGeneration_;
    loadingMore_ = false;
    fetchThreads();
}

void ThreadListScreen::clearFilter()
{
    filter_ = ThreadFilter::all;
    showRows();
}

void ThreadListScreen::openThread(const QString& threadRootId)
{
    if (!options_.openThread)
        return;
    const std::shared_ptr<bool> alive = alive_;
    options_.openThread(roomId_, threadRootId, [this, alive] {
        if (*alive)
            rebuild();
    });
}

QCoro::Task<void> ThreadListScreen::markThreadRead(QString threadRootId)
{
    const QString roomId = roomId_;
    try {
        auto marking = markThreadOpened(providers_, roomId, threadRootId);
        co_await std::move(marking);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Thread list: "_s + QString::fromUtf8(error.what());
    }
}

QCoro::Task<void> ThreadListScreen::markAllRead()
{
    const std::shared_ptr<bool> alive = alive_;
    const QString roomId = roomId_;
    int marked = 0;
    try {
        auto marking = markAllThreadsOpened(providers_, roomId);
        marked = co_await std::move(marking);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Thread list: "_s + QString::fromUtf8(error.what());
        co_return;
    }
    if (!*alive || !isVisible())
        co_return;
    SnackBarOverlay::show(this, u"✓ Đã đánh dấu %1 luồng thảo luận là đã đọc"_s.arg(marked), 2000);
}

// -- input --

void ThreadListScreen::clearSearchText()
{
    search_->clear();
    search_->clearFocus();
    showRows();
}

void ThreadListScreen::onScrolled()
{
    QScrollBar* bar = list_->verticalScrollBar();
    if (body_->currentIndex() != 1 || bar->maximum() - bar->value() > kEndlessScrollMargin)
        return;
    if (!loadingMore_ && canLoadMore())
        fetchThreads(true);
}

bool ThreadListScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        clearSearchText();
        return true;
    }
    // A wheel turned upwards at the top of the list reloads it, as a pull-down would.
    if (list_ && watched == list_->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().y() > 0 && list_->verticalScrollBar()->value() == list_->verticalScrollBar()->minimum()
            && !loading_)
            fetchThreads();
    }
    if (event->type() == QEvent::MouseButtonRelease && watched->property("threadFilter").isValid()) {
        const auto filter = ThreadFilter(watched->property("threadFilter").toInt());
        filterMenu_->close();
        selectFilter(filter);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zv
