#include "features/room_media_viewer/room_media_viewer_screen.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/media/media_mime_resolver.h"
#include "core/theme/icon_glyph.h"
#include "features/room_media_viewer/room_media_glyphs.h"
#include "features/room_media_viewer/room_media_list.h"
#include "features/room_media_viewer/room_media_pages.h"
#include "features/room_media_viewer/room_media_panel.h"
#include "features/room_media_viewer/room_media_rules.h"
#include "features/room_media_viewer/room_media_strip.h"
#include "features/room_media_viewer/room_media_viewer_services.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_toast.h"
#include "shared/widgets/widget_theme.h"

#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kTopBarHeight = 64;

// The top bar's fill: dark at the top edge, clear at the bottom.
class GradientBar final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, QColor(0, 0, 0, 190));
        fill.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(rect(), fill);
    }
};

// One line of text cut with an ellipsis at whatever width the bar gives it.
class ElidedLabel final : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

QToolButton* actionButton(QWidget* parent, char16_t glyph, const QString& toolTip, const QString& key)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setFont(iconGlyphFont(22));
    button->setText(QString(QChar(glyph)));
    button->setFixedSize(40, 40);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QToolButton { color: white; border: none; border-radius: 20px; background: transparent; }"
                          "QToolButton:hover { background: rgba(255,255,255,30); }"_s);
    return button;
}

enum class PageKind { image, video, loadFailure, unsupported };

PageKind pageKindFor(const TimelineMessage& message, bool failed)
{
    if (RoomMediaRules::isUnsupported(message))
        return PageKind::unsupported;
    if (failed)
        return PageKind::loadFailure;
    if (!RoomMediaRules::playsAsVideo(message))
        return PageKind::image;
    return PageKind::video;
}

PageKind kindOfPage(const RoomMediaPage* page)
{
    if (qobject_cast<const RoomImagePage*>(page))
        return PageKind::image;
    if (qobject_cast<const RoomVideoPage*>(page))
        return PageKind::video;
    const auto* card = qobject_cast<const RoomMediaCard*>(page);
    return card && card->kind() == RoomMediaCard::Kind::unsupported ? PageKind::unsupported : PageKind::loadFailure;
}

} // namespace

RoomMediaViewerScreen* RoomMediaViewerScreen::open(QWidget* context, const QString& eventId, const QString& roomId,
                                                   std::shared_ptr<RoomMediaViewerServices> services)
{
    if (!context)
        return nullptr;
    QWidget* window = context->window();
    auto* viewer = new RoomMediaViewerScreen(std::move(services), roomId, eventId, window);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setGeometry(window->rect());
    window->installEventFilter(viewer);
    viewer->show();
    viewer->raise();
    viewer->setFocus();
    return viewer;
}

RoomMediaViewerScreen::RoomMediaViewerScreen(std::shared_ptr<RoomMediaViewerServices> services, QString roomId,
                                             QString initialEventId, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
    , roomId_(std::move(roomId))
{
    setObjectName(u"room_media_viewer"_s);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (services_)
        list_ = services_->openMediaList(roomId_);
    if (!list_)
        list_ = std::make_unique<HeldRoomMediaList>();
    connect(list_.get(), &RoomMediaList::changed, this, &RoomMediaViewerScreen::onListChanged);

    // An event the list does not hold opens the newest item until the event arrives.
    const int size = int(list_->items().size());
    const int initialIndex = list_->indexOfEvent(initialEventId);
    if (initialIndex < 0)
        awaitedEventId_ = initialEventId;
    currentIndex_ = std::max(0, initialIndex);
    if (size > 0 && currentIndex_ >= size)
        currentIndex_ = size - 1;
    if (size > 0)
        shownEventId_ = list_->items()[size_t(currentIndex_)].eventId;

    pageArea_ = new QWidget(this);
    pageArea_->setObjectName(u"room_media_pages"_s);
    empty_ = new QLabel(u"Không có tệp hình ảnh hoặc video trong phòng này"_s, this);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setFont(WidgetTheme::font(QFont::Normal, 15));
    empty_->setStyleSheet(u"color: rgba(255,255,255,180);"_s);
    buildStrip();
    buildTopBar();
    messages_ = new SnackBarOverlay(this);
    syncPages();
    updateChrome();

    // After the first frame: the strip shows the current thumbnail and older media load when near the end.
    QMetaObject::invokeMethod(this, [self = QPointer<RoomMediaViewerScreen>(this)] {
        if (!self)
            return;
        if (self->isVisible())
            self->setFocus();
        self->scrollToThumbnail(self->currentIndex_);
        self->list_->checkAndLoadMoreIfNeeded(self->currentIndex_);
    }, Qt::QueuedConnection);
}

RoomMediaViewerScreen::~RoomMediaViewerScreen()
{
    // Pages (and their players) go before the list they show.
    qDeleteAll(pages_);
    pages_.clear();
}

void RoomMediaViewerScreen::buildTopBar()
{
    topBar_ = new GradientBar(this);
    topBar_->setObjectName(u"room_media_top_bar"_s);
    auto* row = new QHBoxLayout(topBar_);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    auto* back = actionButton(topBar_, glyph::arrowBack, u"Quay lại"_s, u"room_media_back_button"_s);
    connect(back, &QToolButton::clicked, this, &RoomMediaViewerScreen::closeViewer);
    row->addWidget(back);

    auto* title = new QWidget(topBar_);
    auto* titleColumn = new QVBoxLayout(title);
    titleColumn->setContentsMargins(4, 0, 4, 0);
    titleColumn->setSpacing(2);
    senderName_ = new ElidedLabel(title);
    senderName_->setObjectName(u"room_media_sender"_s);
    senderName_->setTextFormat(Qt::PlainText);
    senderName_->setFont(WidgetTheme::font(QFont::Bold, 15));
    QPalette white = senderName_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    senderName_->setPalette(white);
    senderName_->setMinimumWidth(40);
    senderName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* timeRow = new QHBoxLayout;
    timeRow->setSpacing(8);
    time_ = new QLabel(title);
    time_->setTextFormat(Qt::PlainText);
    time_->setFont(WidgetTheme::font(QFont::Normal, 12));
    time_->setStyleSheet(u"color: rgba(255,255,255,180);"_s);
    badge_ = new QLabel(title);
    badge_->setObjectName(u"room_media_badge"_s);
    badge_->setTextFormat(Qt::PlainText);
    badge_->setFont(WidgetTheme::font(QFont::DemiBold, 11));
    badge_->setStyleSheet(u"color: white; background: rgba(255,255,255,40); border-radius: 8px; padding: 1px 8px;"_s);
    timeRow->addWidget(time_);
    timeRow->addWidget(badge_);
    timeRow->addStretch();
    titleColumn->addWidget(senderName_);
    titleColumn->addLayout(timeRow);
    row->addWidget(title, 1);

    auto* rotate = actionButton(topBar_, media_glyph::rotateRight, u"Xoay 90°"_s, u"room_media_rotate_button"_s);
    connect(rotate, &QToolButton::clicked, this, &RoomMediaViewerScreen::rotateCurrent);
    auto* ai = actionButton(topBar_, glyph::sparkles, u"Hỏi AI"_s, u"room_media_ai_button"_s);
    connect(ai, &QToolButton::clicked, this, [this] { runQuietly(askAiCurrent()); });
    copyButton_ = actionButton(topBar_, media_glyph::contentCopy, u"Sao chép (Ctrl+C)"_s, u"room_media_copy_button"_s);
    connect(copyButton_, &QToolButton::clicked, this, [this] { runQuietly(copyCurrent()); });
    auto* download = actionButton(topBar_, media_glyph::download, u"Tải về máy"_s, u"room_media_download_button"_s);
    connect(download, &QToolButton::clicked, this, &RoomMediaViewerScreen::downloadCurrent);
    auto* share = actionButton(topBar_, media_glyph::share, u"Chia sẻ"_s, u"room_media_share_button"_s);
    connect(share, &QToolButton::clicked, this, [this] { runQuietly(shareCurrent()); });
    auto* info = actionButton(topBar_, glyph::infoOutline, u"Thông tin chi tiết"_s, u"room_media_info_button"_s);
    connect(info, &QToolButton::clicked, this, &RoomMediaViewerScreen::showInfoModal);
    for (QToolButton* button : {rotate, ai, copyButton_, download, share, info})
        row->addWidget(button);
}

void RoomMediaViewerScreen::buildStrip()
{
    stripModel_ = new RoomMediaStripModel(*list_, services_, this);
    stripModel_->setRoomId(roomId_);
    strip_ = new QListView(this);
    strip_->setObjectName(u"room_media_bottom_strip"_s);
    strip_->setFlow(QListView::LeftToRight);
    strip_->setWrapping(false);
    strip_->setUniformItemSizes(true);
    strip_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setSelectionMode(QAbstractItemView::NoSelection);
    strip_->setFocusPolicy(Qt::NoFocus);
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setAutoFillBackground(false);
    strip_->viewport()->setAutoFillBackground(false);
    strip_->setAttribute(Qt::WA_TranslucentBackground);
    stripModel_->setPaused(true);
    strip_->setModel(stripModel_);
    strip_->setItemDelegate(new RoomMediaStripDelegate(WidgetTheme::of(this).colorScheme.primary, strip_));
    stripModel_->setCurrentRow(currentIndex_);
    connect(strip_, &QListView::clicked, this, [this](const QModelIndex& index) { slideToPage(index.row()); });
    stripScroll_ = new QPropertyAnimation(strip_->horizontalScrollBar(), "value", this);
    stripScroll_->setDuration(kScrollMs);
    stripScroll_->setEasingCurve(QEasingCurve::OutCubic);
}

std::optional<TimelineMessage> RoomMediaViewerScreen::currentMessage() const
{
    const std::vector<TimelineMessage>& items = list_->items();
    if (currentIndex_ < 0 || currentIndex_ >= int(items.size()))
        return std::nullopt;
    return items[size_t(currentIndex_)];
}

RoomMediaPage* RoomMediaViewerScreen::currentPage() const
{
    return pages_.value(shownEventId_);
}

void RoomMediaViewerScreen::onListChanged()
{
    const int previous = currentIndex_;
    const QString previousEventId = shownEventId_;
    if (!awaitedEventId_.isEmpty()) {
        if (const int arrived = list_->indexOfEvent(awaitedEventId_); arrived >= 0) {
            currentIndex_ = arrived;
            shownEventId_ = std::exchange(awaitedEventId_, QString());
        }
    }
    currentIndex_ = RoomMediaRules::followShownItem(list_->items(), shownEventId_, currentIndex_);
    const std::optional<TimelineMessage> shown = currentMessage();
    shownEventId_ = shown ? shown->eventId : QString();
    if (shownEventId_ != previousEventId)
        zoomLocked_ = false;
    stripModel_->reload();
    stripModel_->setCurrentRow(currentIndex_);
    syncPages();
    updateChrome();
    if (previous != currentIndex_) {
        scrollToThumbnail(currentIndex_);
        emit currentChanged(currentIndex_);
    }
}

RoomMediaPage* RoomMediaViewerScreen::makePage(int index)
{
    const TimelineMessage& message = list_->items()[size_t(index)];
    const QString eventId = message.eventId;
    const int turns = quarterTurns_.value(eventId, 0);
    RoomMediaPage* page = nullptr;
    switch (pageKindFor(message, failedEventIds_.contains(eventId))) {
    case PageKind::unsupported: {
        auto* card = new RoomMediaCard(RoomMediaCard::Kind::unsupported, message, pageArea_);
        connect(card, &RoomMediaCard::downloadRequested, this, &RoomMediaViewerScreen::downloadCurrent);
        connect(card, &RoomMediaCard::openOutsideRequested, this,
                [this, message] { runQuietly(openOutside(message)); });
        page = card;
        break;
    }
    case PageKind::loadFailure: {
        auto* card = new RoomMediaCard(RoomMediaCard::Kind::loadFailure, message, pageArea_);
        connect(card, &RoomMediaCard::retryRequested, this, [this, eventId] { retry(eventId); });
        page = card;
        break;
    }
    case PageKind::image: {
        auto* image = new RoomImagePage(services_, roomId_, message, turns, eventId == shownEventId_, pageArea_);
        connect(image, &RoomImagePage::zoomChanged, this, [this, image](bool zoomed) { onZoomReported(image, zoomed); });
        connect(image, &RoomImagePage::settled, this, [this, eventId] {
            // A picture fetched for its page is in the memory cache now: its thumbnail can be drawn.
            stripModel_->refreshThumbnail(eventId);
            // The shown picture is drawn: the neighbours and the strip may decode now.
            if (eventId == shownEventId_) {
                stripModel_->setPaused(false);
                syncPages();
            }
        });
        page = image;
        break;
    }
    case PageKind::video:
        page = new RoomVideoPage(services_, roomId_, message, turns, pageArea_);
        break;
    }
    connect(page, &RoomMediaPage::tapped, this, &RoomMediaViewerScreen::toggleChrome);
    connect(page, &RoomMediaPage::swiped, this, [this](int direction) {
        if (!zoomLocked_)
            slideToPage(currentIndex_ + direction);
    });
    connect(page, &RoomMediaPage::loadFailed, this, [this, eventId] { onLoadFailed(eventId); });
    page->setGeometry(pageArea_->rect());
    return page;
}

void RoomMediaViewerScreen::syncPages()
{
    const std::vector<TimelineMessage>& items = list_->items();
    const int size = int(items.size());
    // The shown page and its neighbours, so that a page turn shows a picture already decoded. New neighbours
    // wait until the shown picture is drawn: its decoding comes first.
    QHash<QString, int> wanted;
    for (int i = currentIndex_ - 1; i <= currentIndex_ + 1; ++i) {
        if (i >= 0 && i < size)
            wanted.insert(items[size_t(i)].eventId, i);
    }
    for (auto it = pages_.begin(); it != pages_.end();) {
        const auto want = wanted.constFind(it.key());
        const bool keep = want != wanted.constEnd()
            && kindOfPage(it.value()) == pageKindFor(items[size_t(*want)], failedEventIds_.contains(it.key()));
        if (keep) {
            ++it;
            continue;
        }
        it.value()->hide();
        it.value()->deleteLater();
        it = pages_.erase(it);
    }
    if (currentIndex_ >= 0 && currentIndex_ < size && !pages_.contains(shownEventId_))
        pages_.insert(shownEventId_, makePage(currentIndex_));
    auto* shownImage = qobject_cast<RoomImagePage*>(pages_.value(shownEventId_));
    const bool shownSettled = !shownImage || shownImage->isSettled();
    if (shownSettled)
        stripModel_->setPaused(false);
    for (auto it = wanted.constBegin(); shownSettled && it != wanted.constEnd(); ++it) {
        if (!pages_.contains(it.key()))
            pages_.insert(it.key(), makePage(it.value()));
    }
    for (auto it = pages_.constBegin(); it != pages_.constEnd(); ++it) {
        const bool current = it.key() == shownEventId_;
        it.value()->setCurrent(current);
        it.value()->setQuarterTurns(quarterTurns_.value(it.key(), 0));
        it.value()->setVisible(current || (slide_ && it.value() == slidingOut_));
    }
    empty_->setVisible(size == 0);
    pageArea_->setVisible(size > 0);
}

void RoomMediaViewerScreen::goToPage(int index)
{
    const int size = int(list_->items().size());
    if (index < 0 || index >= size)
        return;
    currentIndex_ = index;
    shownEventId_ = list_->items()[size_t(index)].eventId;
    awaitedEventId_.clear();
    zoomLocked_ = false;
    stripModel_->setCurrentRow(index);
    syncPages();
    updateChrome();
    scrollToThumbnail(index);
    list_->checkAndLoadMoreIfNeeded(index);
    emit currentChanged(index);
}

void RoomMediaViewerScreen::slideToPage(int index)
{
    if (slide_)
        slide_->stop();
    slidingOut_ = nullptr;
    const int from = currentIndex_;
    QPointer<RoomMediaPage> leaving = currentPage();
    goToPage(index);
    RoomMediaPage* shown = currentPage();
    if (!leaving || !shown || leaving == shown || from == currentIndex_)
        return;
    // Older items stand to the right: moving to one slides the pages to the left.
    const int width = pageArea_->width();
    const int direction = currentIndex_ > from ? 1 : -1;
    slidingOut_ = leaving;
    leaving->show();
    shown->move(direction * width, 0);
    auto* group = new QParallelAnimationGroup(this);
    auto* in = new QPropertyAnimation(shown, "pos", group);
    in->setEndValue(QPoint(0, 0));
    auto* out = new QPropertyAnimation(leaving, "pos", group);
    out->setEndValue(QPoint(-direction * width, 0));
    for (QPropertyAnimation* step : {in, out}) {
        step->setDuration(kSlideMs);
        step->setEasingCurve(QEasingCurve::InOutCubic);
    }
    connect(group, &QAbstractAnimation::finished, this, [this, leaving, shownPage = QPointer<RoomMediaPage>(shown)] {
        if (shownPage)
            shownPage->move(0, 0);
        slidingOut_ = nullptr;
        if (leaving) {
            leaving->move(0, 0);
            leaving->setVisible(leaving == currentPage());
        }
    });
    slide_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void RoomMediaViewerScreen::onZoomReported(RoomMediaPage* page, bool zoomed)
{
    // Only the shown page locks the pager: a neighbour resetting its zoom says nothing of the shown one.
    if (!page || page->eventId() != shownEventId_ || !page->isCurrent() || zoomed == zoomLocked_)
        return;
    zoomLocked_ = zoomed;
}

void RoomMediaViewerScreen::onLoadFailed(const QString& eventId)
{
    if (failedEventIds_.contains(eventId))
        return;
    failedEventIds_.insert(eventId);
    // The page that reported is still on the stack: its replacement comes after it returns.
    QMetaObject::invokeMethod(this, [self = QPointer<RoomMediaViewerScreen>(this)] {
        if (self)
            self->syncPages();
    }, Qt::QueuedConnection);
}

void RoomMediaViewerScreen::retry(const QString& eventId)
{
    failedEventIds_.remove(eventId);
    QMetaObject::invokeMethod(this, [self = QPointer<RoomMediaViewerScreen>(this)] {
        if (self)
            self->syncPages();
    }, Qt::QueuedConnection);
}

void RoomMediaViewerScreen::toggleChrome()
{
    showChrome_ = !showChrome_;
    updateChrome();
}

void RoomMediaViewerScreen::updateChrome()
{
    const std::optional<TimelineMessage> message = currentMessage();
    const int size = int(list_->items().size());
    topBar_->setVisible(showChrome_ && message.has_value());
    strip_->setVisible(showChrome_ && size > 0);
    if (message) {
        senderName_->setText(message->senderName);
        senderName_->setToolTip(message->senderName);
        time_->setText(RoomMediaRules::titleTimeText(message->timestamp));
        badge_->setText(u"%1 / %2"_s.arg(currentIndex_ + 1).arg(size));
        copyButton_->setVisible(message->type == MessageType::image);
        topBar_->layout()->activate();
    }
    layoutChildren();
}

void RoomMediaViewerScreen::layoutChildren()
{
    pageArea_->setGeometry(rect());
    for (RoomMediaPage* page : std::as_const(pages_))
        page->setGeometry(pageArea_->rect());
    empty_->setGeometry(rect().adjusted(24, 0, -24, 0));
    topBar_->setGeometry(0, 0, width(), kTopBarHeight);
    strip_->setGeometry(8, height() - kStripHeight - 12, std::max(0, width() - 16), kStripHeight);
    topBar_->raise();
    strip_->raise();
    if (messages_)
        messages_->raise();
    if (panel_)
        panel_->raise();
}

void RoomMediaViewerScreen::scrollToThumbnail(int index)
{
    QScrollBar* bar = strip_->horizontalScrollBar();
    if (!strip_->isVisible() || !bar)
        return;
    const int target = RoomMediaRules::stripOffsetFor(index, width(), bar->maximum());
    stripScroll_->stop();
    stripScroll_->setStartValue(bar->value());
    stripScroll_->setEndValue(target);
    stripScroll_->start();
}

void RoomMediaViewerScreen::rotateCurrent()
{
    const std::optional<TimelineMessage> message = currentMessage();
    if (!message)
        return;
    const int turns = (quarterTurns_.value(message->eventId, 0) + 1) % 4;
    quarterTurns_.insert(message->eventId, turns);
    if (RoomMediaPage* page = pages_.value(message->eventId))
        page->setQuarterTurns(turns);
}

QCoro::Task<void> RoomMediaViewerScreen::copyCurrent()
{
    const std::optional<TimelineMessage> message = currentMessage();
    if (!message)
        co_return;
    QPointer<RoomMediaViewerScreen> self(this);
    if (message->type != MessageType::image) {
        VanuToast::show(this, u"Chỉ hỗ trợ sao chép hình ảnh"_s);
        co_return;
    }
    std::shared_ptr<RoomMediaViewerServices> services = services_;
    const QString roomId = roomId_;
    std::optional<QByteArray> bytes;
    if (services)
        bytes = services->memoryMedia(message->eventId);
    if ((!bytes || bytes->isEmpty()) && services && services->roomServiceExists()) {
        try {
            auto loading = services->getMediaBytes(roomId, *message);
            bytes = co_await std::move(loading);
        } catch (const std::exception&) {
            bytes.reset();
        }
    }
    if (!self)
        co_return;
    if (!bytes || bytes->isEmpty()) {
        VanuToast::show(this, u"Không thể lấy dữ liệu ảnh để sao chép"_s);
        co_return;
    }
    // Only the name: the picture itself never goes to the clipboard.
    QGuiApplication::clipboard()->setText(RoomMediaRules::shownName(*message));
    VanuToast::show(this, u"📋 Đã sao chép tên hình ảnh"_s);
}

QCoro::Task<void> RoomMediaViewerScreen::shareCurrent()
{
    const std::optional<TimelineMessage> message = currentMessage();
    if (!message || !services_)
        co_return;
    QPointer<RoomMediaViewerScreen> self(this);
    std::shared_ptr<RoomMediaViewerServices> services = services_;
    const QString fileName = RoomMediaRules::shareFileName(*message);
    const QString mimeType = RoomMediaRules::shareMimeType(*message);
    SnackBarOverlay::show(this, u"Đang chuẩn bị tệp để chia sẻ..."_s, 2000);
    MediaDownloadResult prepared;
    try {
        auto preparing = services->prepareDecryptedFileForShare(message->eventId, fileName, roomId_, mimeType);
        prepared = co_await std::move(preparing);
    } catch (const std::exception&) {
        prepared.isSuccess = false;
    }
    if (!self)
        co_return;
    if (!prepared.isSuccess) {
        SnackBarOverlay::show(this, u"Không thể chia sẻ tệp media này."_s, 4000);
        co_return;
    }
    if (prepared.hasFile()) {
        auto sharing = services->shareDecryptedFile(prepared.filename, prepared.mimeType, *prepared.path);
        co_await std::move(sharing);
    } else if (prepared.hasBytes()) {
        auto sharing = services->shareDecryptedBytes(*prepared.bytes, prepared.filename, prepared.mimeType);
        co_await std::move(sharing);
    }
}

void RoomMediaViewerScreen::downloadCurrent()
{
    const std::optional<TimelineMessage> message = currentMessage();
    if (!message || !services_)
        return;
    services_->downloadAndSave(message->eventId, RoomMediaRules::downloadFileName(*message), message->mediaUrl,
                               roomId_, messages_->host(), message->mimetype.value_or(QString()));
}

QCoro::Task<void> RoomMediaViewerScreen::askAiCurrent()
{
    const std::optional<TimelineMessage> message = currentMessage();
    if (!message || !services_)
        co_return;
    std::shared_ptr<RoomMediaViewerServices> services = services_;
    const QString fileName = RoomMediaRules::shareFileName(*message);
    QString provided = u"image/jpeg"_s;
    if (message->type == MessageType::video)
        provided = u"video/mp4"_s;
    const QString mimeType = MediaMimeResolver::resolve(fileName, provided);
    const bool encrypted = services->isRoomEncrypted(roomId_);
    auto flow = services->askAi(this, message->eventId, fileName, encrypted, roomId_, mimeType);
    co_await std::move(flow);
}

void RoomMediaViewerScreen::showInfoModal()
{
    const std::optional<TimelineMessage> message = currentMessage();
    if (!message)
        return;
    showPanel(RoomMediaPanel::info(this, *message));
}

void RoomMediaViewerScreen::showPanel(RoomMediaPanel* panel)
{
    if (panel_)
        panel_->finish(false);
    panel_ = panel;
    connect(panel, &RoomMediaPanel::finished, this, [self = QPointer<RoomMediaViewerScreen>(this), panel] {
        if (!self)
            return;
        if (self->panel_ == panel)
            self->panel_ = nullptr;
        if (self->isVisible())
            self->setFocus();
    });
    panel->show();
    panel->raise();
    panel->setFocus();
}

QCoro::Task<void> RoomMediaViewerScreen::openOutside(TimelineMessage message)
{
    if (!services_)
        co_return;
    QPointer<RoomMediaViewerScreen> self(this);
    std::shared_ptr<RoomMediaViewerServices> services = services_;
    const QString roomId = roomId_;
    const QString fileName = message.filename.value_or(u"file.bin"_s);
    // A program or script from a room member is never handed to the system to run: it is saved instead.
    if (RoomMediaRules::isRunnable(fileName, message.mimetype)) {
        downloadCurrent();
        co_return;
    }
    auto* confirm = RoomMediaPanel::confirmOpenOutside(this, RoomMediaRules::shownName(message));
    showPanel(confirm);
    QCoro::Task<bool> answer = [](QPointer<RoomMediaPanel> panel) -> QCoro::Task<bool> {
        const bool accepted = co_await qCoro(panel.data(), &RoomMediaPanel::finished);
        co_return accepted;
    }(confirm);
    const bool accepted = co_await std::move(answer);
    if (!self || !accepted)
        co_return;
    MediaDownloadResult prepared;
    try {
        auto preparing = services->prepareDecryptedFileForShare(message.eventId, fileName, roomId,
                                                                 message.mimetype.value_or(QString()));
        prepared = co_await std::move(preparing);
    } catch (const std::exception&) {
        prepared.isSuccess = false;
    }
    if (!self)
        co_return;
    // The name the saver wrote may differ from the message's: it is checked again.
    const bool opens = prepared.isSuccess && prepared.hasFile() && !RoomMediaRules::isRunnable(*prepared.path, message.mimetype);
    if (opens) {
        auto opening = services->openFile(*prepared.path);
        const bool opened = co_await std::move(opening);
        if (opened)
            co_return;
    }
    if (self)
        downloadCurrent();
}

void RoomMediaViewerScreen::closeViewer()
{
    if (closing_)
        return;
    closing_ = true;
    hide();
    emit closed();
    close();
}

void RoomMediaViewerScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void RoomMediaViewerScreen::resizeEvent(QResizeEvent*)
{
    layoutChildren();
}

void RoomMediaViewerScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        closeViewer();
        return;
    }
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_C && command) {
        runQuietly(copyCurrent());
        return;
    }
    QWidget::keyPressEvent(event);
}

bool RoomMediaViewerScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The viewer follows the window it covers.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace zv
