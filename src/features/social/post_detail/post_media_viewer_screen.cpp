#include "features/social/post_detail/post_media_viewer_screen.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/social/stored_posts.h"
#include "core/theme/icon_glyph.h"
#include "features/social/post_detail/post_screen_parts.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/video/social_video_player_widget.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr char16_t kChevronLeft = 0xe5cb;
constexpr char16_t kChevronRight = 0xe5cc;
constexpr char16_t kHourglass = 0xe88b;

GlyphButton* whiteButton(char16_t glyph, const QString& tip, QWidget* parent)
{
    auto* button = new GlyphButton(glyph, tip, parent, 28);
    button->setColor(QColor(Qt::white));
    return button;
}

} // namespace

// -- zoomable picture -------------------------------------------------------------------------------------------

ZoomableImageView::ZoomableImageView(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
}

void ZoomableImageView::setImage(const QImage& image)
{
    image_ = image;
    failed_ = false;
    update();
}

void ZoomableImageView::setFailed()
{
    failed_ = true;
    update();
}

void ZoomableImageView::zoomBy(double factor)
{
    scale_ = std::clamp(scale_ * factor, kMinScale, kMaxScale);
    if (scale_ <= 1.0)
        offset_ = {};
    update();
}

void ZoomableImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (image_.isNull()) {
        painter.setFont(iconGlyphFont(64));
        QColor dim(Qt::white);
        dim.setAlphaF(failed_ ? 0.54 : 0.8);
        painter.setPen(dim);
        painter.drawText(rect(), Qt::AlignCenter, QString(QChar(failed_ ? glyph::brokenImage : kHourglass)));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * scale_;
    const QPointF topLeft = QPointF(width() - fitted.width(), height() - fitted.height()) / 2 + offset_;
    painter.drawImage(QRectF(topLeft, fitted), image_);
}

void ZoomableImageView::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomBy(std::pow(1.15, steps));
    event->accept();
}

void ZoomableImageView::mousePressEvent(QMouseEvent* event)
{
    dragFrom_ = event->position() - offset_;
}

void ZoomableImageView::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && scale_ > 1.0) {
        offset_ = event->position() - dragFrom_;
        update();
    }
}

void ZoomableImageView::mouseDoubleClickEvent(QMouseEvent*)
{
    scale_ = scale_ > 1.0 ? 1.0 : 2.0;
    offset_ = {};
    update();
}

// -- viewer -----------------------------------------------------------------------------------------------------

PostMediaViewerScreen::PostMediaViewerScreen(PostScreenDependencies dependencies, QString postId, int initialIndex,
    QWidget* parent)
    : QWidget(parent)
    , deps_(std::move(dependencies))
    , postId_(std::move(postId))
    , currentIndex_(std::max(0, initialIndex))
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new QWidget(this);
    bar_->setFixedHeight(56);
    bar_->setAutoFillBackground(true);
    QPalette veil = bar_->palette();
    veil.setColor(QPalette::Window, QColor(0, 0, 0, 128));
    bar_->setPalette(veil);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(8, 4, 8, 4);
    if (deps_.pop) {
        GlyphButton* back = whiteButton(glyph::arrowBack, u"Quay lại"_s, bar_);
        connect(back, &QAbstractButton::clicked, this, [this] { deps_.pop(); });
        row->addWidget(back);
    }
    title_ = postscreens::plainLabel(QString(), 700, 16, bar_);
    title_->setStyleSheet(u"color: white;"_s);
    row->addWidget(title_, 1);
    column->addWidget(bar_);

    stack_ = new QStackedWidget(this);
    empty_ = new QLabel(stack_);
    auto* emptyLabel = static_cast<QLabel*>(empty_);
    emptyLabel->setTextFormat(Qt::PlainText);
    emptyLabel->setText(u"Không có nội dung đa phương tiện để hiển thị"_s);
    emptyLabel->setAlignment(Qt::AlignCenter);
    emptyLabel->setFont(WidgetTheme::font(500, 15));
    emptyLabel->setStyleSheet(u"color: rgba(255,255,255,0.7);"_s);
    pager_ = new QWidget(stack_);
    auto* pagerRow = new QHBoxLayout(pager_);
    pagerRow->setContentsMargins(0, 0, 0, 0);
    GlyphButton* previous = whiteButton(kChevronLeft, u"Trước"_s, pager_);
    connect(previous, &QAbstractButton::clicked, this, &PostMediaViewerScreen::previous);
    prev_ = previous;
    pagerRow->addWidget(previous);
    pagerRow->addStretch(1);
    GlyphButton* following = whiteButton(kChevronRight, u"Tiếp"_s, pager_);
    connect(following, &QAbstractButton::clicked, this, &PostMediaViewerScreen::next);
    next_ = following;
    pagerRow->addWidget(following);
    stack_->addWidget(empty_);
    stack_->addWidget(pager_);
    column->addWidget(stack_, 1);

    deps_.providers.listen(feedProvider, this, [this] { applyState(); });
    applyState();
}

PostMediaViewerScreen::~PostMediaViewerScreen() = default;

FeedNotifier& PostMediaViewerScreen::feed() const
{
    return deps_.providers.read(feedProvider);
}

QString PostMediaViewerScreen::title() const
{
    return title_->text();
}

bool PostMediaViewerScreen::showsEmptyState() const
{
    return stack_->currentWidget() == empty_;
}

bool PostMediaViewerScreen::currentIsVideo() const
{
    return qobject_cast<SocialVideoPlayerWidget*>(page_) != nullptr;
}

void PostMediaViewerScreen::applyState()
{
    const std::optional<PostDto> post = feed().state().postById(postId_);
    const QStringList urls = post ? post->mediaUrls : QStringList();
    const QStringList types = post ? post->mediaTypes : QStringList();
    if (urls == urls_ && types == types_ && (page_ || urls.isEmpty()))
        return;
    urls_ = urls;
    types_ = types;
    if (urls_.isEmpty()) {
        delete page_;
        page_ = nullptr;
        builtFor_.clear();
        title_->clear();
        stack_->setCurrentWidget(empty_);
        return;
    }
    currentIndex_ = std::clamp(currentIndex_, 0, int(urls_.size()) - 1);
    stack_->setCurrentWidget(pager_);
    builtFor_.clear();
    buildPage();
}

void PostMediaViewerScreen::showPage(int index)
{
    if (urls_.isEmpty() || index < 0 || index >= urls_.size() || index == currentIndex_)
        return;
    currentIndex_ = index;
    buildPage();
}

void PostMediaViewerScreen::buildPage()
{
    title_->setText(QString::number(currentIndex_ + 1) + u"/"_s + QString::number(urls_.size()));
    prev_->setEnabled(currentIndex_ > 0);
    next_->setEnabled(currentIndex_ + 1 < urls_.size());
    const QString url = urls_.at(currentIndex_);
    std::optional<QString> hint;
    if (currentIndex_ < types_.size())
        hint = types_.at(currentIndex_);
    const QString key = QString::number(currentIndex_) + u"|"_s + url;
    if (key == builtFor_ && page_)
        return;
    builtFor_ = key;
    // The previous page goes with its player: a video plays only while its page is shown.
    delete page_;
    page_ = nullptr;
    auto* row = static_cast<QHBoxLayout*>(pager_->layout());
    if (isVideoMediaUrl(url, hint) && deps_.videos) {
        SocialVideoPlayerWidget::Config config;
        config.videoUrl = url;
        config.autoPlay = true;
        config.showControls = true;
        page_ = new SocialVideoPlayerWidget(deps_.videos, config, pager_);
    } else {
        auto* view = new ZoomableImageView(pager_);
        page_ = view;
        QString address = url;
        if (const qsizetype cut = address.indexOf(u'#'); cut >= 0)
            address = address.left(cut);
        if (deps_.fetchPicture && !isVideoMediaUrl(url, hint))
            runQuietly(loadImage(view, deps_.fetchPicture, address));
        else
            view->setFailed();
    }
    row->insertWidget(1, page_, 100);
    page_->show();
}

QCoro::Task<void> PostMediaViewerScreen::loadImage(QPointer<ZoomableImageView> view, FeedPictures::Fetch fetch,
    QString url)
{
    auto fetching = fetch(url);
    const std::optional<QByteArray> bytes = co_await std::move(fetching);
    if (!view)
        co_return;
    QImage image;
    if (bytes)
        image.loadFromData(*bytes);
    if (image.isNull())
        view->setFailed();
    else
        view->setImage(image);
}

void PostMediaViewerScreen::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        previous();
        return;
    case Qt::Key_Right:
        next();
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        if (auto* view = qobject_cast<ZoomableImageView*>(page_))
            view->zoomBy(1.25);
        return;
    case Qt::Key_Minus:
        if (auto* view = qobject_cast<ZoomableImageView*>(page_))
            view->zoomBy(0.8);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace zv
