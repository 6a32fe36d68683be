#include "features/media_gallery/media_gallery_dialog.h"

#include "core/matrix/providers/room_providers.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/room_service.h"
#include "core/theme/app_colors.h"
#include "features/media_gallery/media_gallery_glyphs.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace glyph = media_gallery::glyph;

constexpr int kHeaderHeight = 56;
constexpr int kTabBarHeight = 44;
constexpr int kWindowMargin = 16;

QString objectNameOf(MediaGalleryTab tab)
{
    static const char* const names[] = {"photos", "files", "links", "polls", "tasks"};
    return QString::fromLatin1(names[int(tab)]);
}

// The room service's task update, started and left to run: the card changes when the room's messages are
// re-emitted, and a failure only leaves a log line.
QCoro::Task<void> updateTaskQuietly(QPointer<MatrixRoomService> service, TaskStatus status, QString roomId,
    QString eventId, QString taskId)
{
    if (!service)
        co_return;
    try {
        auto updating = service->updateTaskStatus(status, std::move(roomId), std::move(eventId), std::move(taskId));
        co_await std::move(updating);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [MediaGallery] task status not updated: "_s + QString::fromUtf8(error.what());
    }
}

} // namespace

MediaGalleryDialog* MediaGalleryDialog::open(QWidget* context, Dependencies dependencies, QString roomId,
    int initialTabIndex)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    auto* dialog = new MediaGalleryDialog(window, std::move(dependencies), std::move(roomId),
        media_gallery::tabForIndex(initialTabIndex));
    dialog->QWidget::show();
    dialog->raise();
    dialog->setFocus(Qt::PopupFocusReason);
    return dialog;
}

QCoro::Task<void> MediaGalleryDialog::show(QWidget* context, Dependencies dependencies, QString roomId,
    int initialTabIndex)
{
    QPointer<MediaGalleryDialog> dialog = open(context, std::move(dependencies), std::move(roomId), initialTabIndex);
    if (!dialog)
        co_return;
    co_await qCoro(dialog.data(), &MediaGalleryDialog::closed);
}

MediaGalleryDialog::MediaGalleryDialog(QWidget* window, Dependencies dependencies, QString roomId, MediaGalleryTab tab)
    : QWidget(window)
    , window_(window)
    , dependencies_(std::move(dependencies))
    , roomId_(std::move(roomId))
{
    setObjectName(u"media_gallery_dialog"_s);
    setFocusPolicy(Qt::StrongFocus);
    MediaGalleryCellImages::Environment cells = dependencies_.cellImages;
    cells.roomId = roomId_;
    images_ = new MediaGalleryCellImages(std::move(cells), this);
    build(tab);
    followWindow();
    // Holding the room's timeline notifier keeps the room's timeline open while the archive shows.
    dependencies_.providers.listen(timelineNotifierProvider(roomId_), this, [this] { redraw(); });
    redraw();
}

MediaGalleryDialog::~MediaGalleryDialog()
{
    if (window_)
        window_->removeEventFilter(this);
}

// -- building --

void MediaGalleryDialog::build(MediaGalleryTab tab)
{
    card_ = new QWidget(this);
    card_->setObjectName(u"media_gallery_card"_s);
    card_->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    tabBar_ = new QTabBar(card_);
    tabBar_->setObjectName(u"media_gallery_tabs"_s);
    tabBar_->setExpanding(false);
    tabBar_->setUsesScrollButtons(true);
    tabBar_->setDrawBase(false);
    tabBar_->setElideMode(Qt::ElideNone);
    tabBar_->setFixedHeight(kTabBarHeight);
    tabBar_->setFont(WidgetTheme::font(600, 13));
    tabs_ = new QStackedWidget(card_);
    tabs_->setObjectName(u"media_gallery_pages"_s);
    for (int i = 0; i < media_gallery::kTabCount; ++i) {
        tabBar_->addTab(QString());
        buildPage(MediaGalleryTab(i));
    }
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(12, 0, 12, 0);
    tabRow->addWidget(tabBar_);
    tabRow->addStretch(1);
    column->addLayout(tabRow);
    auto* rule = new QWidget(card_);
    rule->setObjectName(u"media_gallery_rule"_s);
    rule->setAttribute(Qt::WA_StyledBackground);
    rule->setFixedHeight(1);
    column->addWidget(rule);
    column->addWidget(tabs_, 1);

    connect(tabBar_, &QTabBar::currentChanged, tabs_, &QStackedWidget::setCurrentIndex);
    tabBar_->setCurrentIndex(int(tab));
    tabs_->setCurrentIndex(int(tab));
    applyColors();
}

QWidget* MediaGalleryDialog::buildHeader()
{
    auto* header = new QWidget(card_);
    header->setObjectName(u"media_gallery_header"_s);
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 12, 0);
    row->setSpacing(10);
    icon_ = new QLabel(header);
    icon_->setFixedSize(26, 26);
    row->addWidget(icon_);
    title_ = new QLabel(QString::fromUtf8(kTitle), header);
    title_->setObjectName(u"media_gallery_title"_s);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(WidgetTheme::font(700, 17));
    row->addWidget(title_, 1);
    close_ = new GlyphButton(glyph::close, u"Đóng"_s, header, 22);
    close_->setObjectName(u"media_gallery_close"_s);
    connect(close_, &QAbstractButton::clicked, this, &MediaGalleryDialog::dismiss);
    row->addWidget(close_);
    return header;
}

void MediaGalleryDialog::buildPage(MediaGalleryTab tab)
{
    Page& page = pages_[size_t(tab)];
    page.stack = new QStackedWidget(tabs_);
    page.stack->setObjectName(u"media_gallery_page_"_s + objectNameOf(tab));
    page.model = new MediaGalleryModel(tab, this);
    page.delegate = new MediaGalleryDelegate(tab, images_, this);
    if (dependencies_.now)
        page.delegate->setClock(dependencies_.now);
    page.view = new QListView(page.stack);
    page.view->setObjectName(u"media_gallery_list_"_s + objectNameOf(tab));
    page.view->setModel(page.model);
    page.view->setItemDelegate(page.delegate);
    page.view->setFrameShape(QFrame::NoFrame);
    page.view->setSelectionMode(QAbstractItemView::NoSelection);
    page.view->setFocusPolicy(Qt::NoFocus);
    page.view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    page.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page.view->viewport()->setAutoFillBackground(false);
    page.view->setAutoFillBackground(false);
    page.view->setStyleSheet(u"QListView { background: transparent; }"_s);
    page.view->setMouseTracking(true);
    page.view->viewport()->installEventFilter(this);
    if (tab == MediaGalleryTab::photos) {
        page.view->setViewMode(QListView::IconMode);
        page.view->setMovement(QListView::Static);
        page.view->setResizeMode(QListView::Adjust);
        page.view->setWrapping(true);
        page.view->setSpacing(0);
        page.stack->setContentsMargins(MediaGalleryDelegate::kGap / 2, MediaGalleryDelegate::kGap / 2,
            MediaGalleryDelegate::kGap / 2, MediaGalleryDelegate::kGap / 2);
    } else {
        page.view->setResizeMode(QListView::Adjust);
        page.view->setSpacing(0);
        page.stack->setContentsMargins(0, 6, 0, 6);
    }
    page.view->setUniformItemSizes(tab == MediaGalleryTab::photos || tab == MediaGalleryTab::files
                                   || tab == MediaGalleryTab::links || tab == MediaGalleryTab::tasks);
    connect(page.delegate, &MediaGalleryDelegate::activated, this,
        [this, tab](int row, MediaGalleryHit hit) { activate(tab, row, hit); });
    connect(page.view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, tab] { onScrolled(tab); });
    connect(page.view->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this, tab] { onScrolled(tab); });
    page.empty = buildEmptyState(tab);
    page.stack->addWidget(page.view);
    page.stack->addWidget(page.empty);
    tabs_->addWidget(page.stack);
}

QWidget* MediaGalleryDialog::buildEmptyState(MediaGalleryTab tab)
{
    auto* empty = new QWidget;
    empty->setObjectName(u"media_gallery_empty_"_s + objectNameOf(tab));
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);
    column->addStretch(1);
    auto* icon = new QLabel(empty);
    icon->setObjectName(u"media_gallery_empty_icon"_s);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    static const char16_t* const texts[] = {u"Chưa có hình ảnh hoặc video nào", u"Chưa có tệp tin nào",
        u"Chưa có liên kết nào", u"Chưa có cuộc bình chọn nào trong phòng",
        u"Chưa có nhiệm vụ hoặc lịch hẹn nào trong phòng"};
    const QString text = QString::fromUtf16(texts[int(tab)]);
    auto* label = new QLabel(text, empty);
    label->setObjectName(u"media_gallery_empty_text"_s);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(WidgetTheme::font(500, 14));
    column->addWidget(label);
    if (tab == MediaGalleryTab::polls || tab == MediaGalleryTab::tasks) {
        const bool polls = tab == MediaGalleryTab::polls;
        auto* create = new QPushButton(polls ? u"Tạo bình chọn mới"_s : u"Tạo nhiệm vụ mới"_s, empty);
        create->setObjectName(polls ? u"media_gallery_create_poll"_s : u"media_gallery_create_task"_s);
        create->setCursor(Qt::PointingHandCursor);
        create->setFont(WidgetTheme::font(600, 13));
        create->setFixedHeight(38);
        create->setEnabled(polls ? bool(dependencies_.showCreatePollDialog) : bool(dependencies_.showCreateTaskDialog));
        connect(create, &QPushButton::clicked, this, [this, polls] {
            closeThenCreate(polls ? dependencies_.showCreatePollDialog : dependencies_.showCreateTaskDialog);
        });
        column->addWidget(create, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return empty;
}

// -- the overlay over the window --

void MediaGalleryDialog::followWindow()
{
    if (window_)
        window_->installEventFilter(this);
    placeCard();
}

void MediaGalleryDialog::placeCard()
{
    if (!window_)
        return;
    setGeometry(window_->rect());
    const int width = std::min(kContentWidth, std::max(320, window_->width() - 2 * kWindowMargin));
    const int height = std::min(kContentHeight + kHeaderHeight + kTabBarHeight + 1,
        std::max(320, window_->height() - 2 * kWindowMargin));
    card_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
    updateCellSide();
}

void MediaGalleryDialog::updateCellSide()
{
    Page& page = pages_[size_t(MediaGalleryTab::photos)];
    if (!page.view)
        return;
    const int available = page.view->viewport()->width();
    if (available <= 0)
        return;
    const int itemSide = available / 3;
    const int side = itemSide - MediaGalleryDelegate::kGap;
    if (side == page.delegate->cellSide() && page.view->gridSize() == QSize(itemSide, itemSide))
        return;
    page.delegate->setCellSide(side);
    page.view->setGridSize(QSize(itemSide, itemSide));
    page.view->doItemsLayout();
}

bool MediaGalleryDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Resize) {
        placeCard();
    } else if (watched == pages_[size_t(MediaGalleryTab::photos)].view->viewport() && event->type() == QEvent::Resize) {
        updateCellSide();
    } else if (event->type() == QEvent::MouseMove) {
        // A pointing hand over whatever a press would act on.
        for (const Page& page : pages_) {
            if (watched != page.view->viewport())
                continue;
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = page.view->indexAt(at);
            const bool acts = index.isValid()
                              && page.delegate->hitAt(*page.model, index.row(), page.view->visualRect(index), at)
                                     != MediaGalleryHit::none;
            page.view->viewport()->setCursor(acts ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MediaGalleryDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, WidgetTheme::isDark(this) ? 150 : 110));
}

void MediaGalleryDialog::mousePressEvent(QMouseEvent* event)
{
    // A press outside the card closes the archive.
    if (!card_->geometry().contains(event->position().toPoint()))
        dismiss();
}

void MediaGalleryDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MediaGalleryDialog::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && card_)
        applyColors();
}

void MediaGalleryDialog::applyColors()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    const QColor surface = AppColors::surface(theme);
    QColor rule = text;
    rule.setAlphaF(theme.isDark() ? 0.14f : 0.10f);
    card_->setStyleSheet(
        u"QWidget#media_gallery_card { background: %1; border-radius: 16px; }"
        "QWidget#media_gallery_rule { background: %2; }"
        "QLabel#media_gallery_title { color: %3; }"
        "QLabel#media_gallery_empty_text { color: %4; }"
        "QTabBar::tab { color: %4; background: transparent; padding: 10px 14px; border: none;"
        " border-bottom: 2px solid transparent; }"
        "QTabBar::tab:selected { color: %5; border-bottom: 2px solid %5; }"
        "QPushButton#media_gallery_create_poll, QPushButton#media_gallery_create_task { color: white;"
        " background: %5; border: none; border-radius: 19px; padding: 0 22px; }"
        "QPushButton#media_gallery_create_poll:disabled, QPushButton#media_gallery_create_task:disabled {"
        " background: %2; color: %4; }"_s.arg(surface.name(), rule.name(QColor::HexArgb), text.name(),
            muted.name(), primary.name()));
    icon_->setPixmap(glyphIcon(glyph::photoLibrary, primary, 24).pixmap(26, 26));
    static constexpr char16_t emptyGlyphs[] = {glyph::image, glyph::folder, glyph::linkOff, glyph::ballot, glyph::task};
    QColor faint = muted;
    faint.setAlphaF(0.7f);
    for (int i = 0; i < media_gallery::kTabCount; ++i) {
        if (auto* icon = pages_[size_t(i)].empty->findChild<QLabel*>(u"media_gallery_empty_icon"_s))
            icon->setPixmap(glyphIcon(emptyGlyphs[i], faint, 56).pixmap(60, 60));
    }
}

// -- what it shows --

QString MediaGalleryDialog::tabText(MediaGalleryTab tab) const
{
    static const char16_t* const names[] = {u"Ảnh/Video", u"Tệp tin", u"Liên kết", u"Bình chọn", u"Nhiệm vụ"};
    return u"%1 (%2)"_s.arg(QString::fromUtf16(names[int(tab)])).arg(lists_.count(tab));
}

void MediaGalleryDialog::redraw()
{
    if (dismissed_)
        return;
    auto& providers = dependencies_.providers;
    MatrixRoomService* service = providers.read(matrixRoomServiceProvider);
    std::vector<TimelineMessage> cached;
    if (service && service->roomTimelines())
        cached = service->roomTimelines()->cachedMessages(roomId_);
    const TimelineNotifier& notifier = providers.read(timelineNotifierProvider(roomId_));
    lists_ = media_gallery::buildLists(cached, notifier.value().messages);

    for (int i = 0; i < media_gallery::kTabCount; ++i) {
        const auto tab = MediaGalleryTab(i);
        Page& page = pages_[size_t(i)];
        // A redraw keeps the place the user scrolled to.
        keepScrollPosition(page, [this, tab] { fillModel(tab); });
        tabBar_->setTabText(i, tabText(tab));
        const bool empty = lists_.count(tab) == 0;
        page.stack->setCurrentWidget(empty ? page.empty : static_cast<QWidget*>(page.view));
    }
}

void MediaGalleryDialog::fillModel(MediaGalleryTab tab)
{
    MediaGalleryModel* model = pages_[size_t(tab)].model;
    switch (tab) {
    case MediaGalleryTab::photos:
        model->setMessages(lists_.photos);
        break;
    case MediaGalleryTab::files:
        model->setMessages(lists_.files);
        break;
    case MediaGalleryTab::links:
        model->setLinks(lists_.links);
        break;
    case MediaGalleryTab::polls:
        model->setMessages(lists_.polls);
        break;
    case MediaGalleryTab::tasks:
        model->setMessages(lists_.tasks);
        break;
    }
}

MediaGalleryTab MediaGalleryDialog::currentTab() const
{
    return MediaGalleryTab(tabBar_->currentIndex());
}

void MediaGalleryDialog::setCurrentTab(MediaGalleryTab tab)
{
    tabBar_->setCurrentIndex(int(tab));
}

void MediaGalleryDialog::onScrolled(MediaGalleryTab tab)
{
    Page& page = pages_[size_t(tab)];
    if (media_gallery::pagingStep(tab) == 0 || !page.model->hasMore())
        return;
    const QScrollBar* bar = page.view->verticalScrollBar();
    if (bar->maximum() <= 0 || bar->maximum() - bar->value() > kNearEnd)
        return;
    // Growing from within the scroll bar's own signal would re-enter it.
    QMetaObject::invokeMethod(this, [this, tab] {
        Page& p = pages_[size_t(tab)];
        const QScrollBar* b = p.view->verticalScrollBar();
        if (!dismissed_ && p.model->hasMore() && b->maximum() > 0 && b->maximum() - b->value() <= kNearEnd)
            keepScrollPosition(p, [&p] { p.model->showMore(); });
    }, Qt::QueuedConnection);
}

void MediaGalleryDialog::keepScrollPosition(Page& page, const std::function<void()>& change)
{
    const int scrolled = page.view->verticalScrollBar()->value();
    change();
    // The view lays its items out later on its own; the range must be known before the place is set again.
    page.view->doItemsLayout();
    page.view->verticalScrollBar()->setValue(scrolled);
}

// -- what the rows do --

void MediaGalleryDialog::activate(MediaGalleryTab tab, int row, MediaGalleryHit hit)
{
    MediaGalleryModel* model = pages_[size_t(tab)].model;
    if (row < 0 || row >= model->rowCount())
        return;
    if (hit == MediaGalleryHit::loadMore) {
        keepScrollPosition(pages_[size_t(tab)], [model] { model->showMore(); });
        return;
    }
    if (model->kindAt(row) == MediaGalleryModel::RowKind::link) {
        const LinkItem link = model->linkAt(row);
        if (hit == MediaGalleryHit::copyLink)
            copyToClipboard(link.url);
        else if (hit == MediaGalleryHit::openLink)
            openLink(link.url);
        else if (hit == MediaGalleryHit::jump)
            jumpToMessage(link.eventId);
        return;
    }
    if (model->kindAt(row) != MediaGalleryModel::RowKind::message)
        return;
    const TimelineMessage message = model->messageAt(row);
    switch (hit) {
    case MediaGalleryHit::openViewer:
        // The viewer opens on top; the archive stays open beneath it.
        if (dependencies_.openRoomMediaViewer)
            dependencies_.openRoomMediaViewer(this, message.eventId, roomId_);
        break;
    case MediaGalleryHit::jump:
        jumpToMessage(message.eventId);
        break;
    case MediaGalleryHit::toggleTask:
        toggleTask(message);
        break;
    default:
        break;
    }
}

void MediaGalleryDialog::jumpToMessage(const QString& eventId)
{
    QPointer<platform::state::ProviderContainer> providers = &dependencies_.providers;
    const QString roomId = roomId_;
    dismiss();
    if (providers)
        providers->read(chatJumpToEventProvider).set(JumpToEventTarget{roomId, eventId, std::nullopt, std::nullopt});
}

void MediaGalleryDialog::copyToClipboard(const QString& url)
{
    QGuiApplication::clipboard()->setText(url);
    SnackBarOverlay::show(card_, u"Đã sao chép liên kết"_s, 2000);
}

void MediaGalleryDialog::openLink(const QString& url)
{
    // A link the system cannot open is dropped without a message.
    const QUrl target(url, QUrl::TolerantMode);
    if (!target.isValid())
        return;
    const bool opened = dependencies_.openUrl ? dependencies_.openUrl(target) : QDesktopServices::openUrl(target);
    if (!opened)
        qDebug().noquote() << u"[MediaGallery] link not opened"_s;
}

void MediaGalleryDialog::toggleTask(const TimelineMessage& message)
{
    if (!message.task)
        return;
    MatrixRoomService* service = dependencies_.providers.read(matrixRoomServiceProvider);
    if (!service)
        return;
    updateTaskQuietly(service, media_gallery::toggledStatus(message.task->status), roomId_, message.eventId,
        message.task->id);
}

void MediaGalleryDialog::closeThenCreate(const std::function<void(QWidget*, const QString&)>& create)
{
    QPointer<QWidget> window = window_;
    auto show = create;
    const QString roomId = roomId_;
    dismiss();
    if (show && window)
        show(window, roomId);
}

void MediaGalleryDialog::dismiss()
{
    if (dismissed_)
        return;
    dismissed_ = true;
    hide();
    emit closed();
    deleteLater();
}

} // namespace zv
