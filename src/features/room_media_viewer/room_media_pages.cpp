#include "features/room_media_viewer/room_media_pages.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/media/upload_transport/media_upload_preflight.h"
#include "core/theme/icon_glyph.h"
#include "features/room_media_viewer/room_media_glyphs.h"
#include "core/media/image_decoding.h"
#include "features/room_media_viewer/room_media_rules.h"
#include "features/room_media_viewer/room_media_viewer_services.h"
#include "features/video_view/video_playback.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {


QToolButton* glyphButton(char16_t glyph, int pixelSize, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setFont(iconGlyphFont(pixelSize));
    button->setText(QString(QChar(glyph)));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    return button;
}

QImage decodedPicture(const QByteArray& bytes, int widthLimit)
{
    const std::optional<QSize> size = ImageDecoding::probeSize(bytes);
    if (!size || size->isEmpty())
        return {};
    return ImageDecoding::decode(bytes, std::min(size->width(), widthLimit));
}

} // namespace

// ---- RoomMediaPage ----

RoomMediaPage::RoomMediaPage(TimelineMessage message, QWidget* parent)
    : QWidget(parent)
    , message_(std::move(message))
{
    tapTimer_.setSingleShot(true);
    tapTimer_.setInterval(QApplication::doubleClickInterval());
    connect(&tapTimer_, &QTimer::timeout, this, &RoomMediaPage::tapped);
}

void RoomMediaPage::setQuarterTurns(int quarterTurns)
{
    quarterTurns_ = ((quarterTurns % 4) + 4) % 4;
    update();
}

void RoomMediaPage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    dragged_ = false;
    pressAt_ = lastAt_ = event->position();
}

void RoomMediaPage::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    const QPointF at = event->position();
    if ((at - pressAt_).manhattanLength() > QApplication::startDragDistance())
        dragged_ = true;
    if (dragged_ && dragsContent())
        dragContent(at - lastAt_);
    lastAt_ = at;
}

void RoomMediaPage::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_ || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    if (!dragged_) {
        tapTimer_.start();
        return;
    }
    const double dx = event->position().x() - pressAt_.x();
    if (!dragsContent() && std::abs(dx) >= kSwipeDistance)
        emit swiped(dx < 0 ? 1 : -1);
}

void RoomMediaPage::mouseDoubleClickEvent(QMouseEvent* event)
{
    tapTimer_.stop();
    pressed_ = false;
    if (event->button() == Qt::LeftButton)
        doubleTapped(event->position());
}

void RoomMediaPage::reportFailure()
{
    if (failureReported_)
        return;
    failureReported_ = true;
    emit loadFailed();
}

QRectF RoomMediaPage::fittedBox(QSizeF size) const
{
    if (quarterTurns_ % 2 == 1)
        size.transpose();
    if (size.isEmpty())
        return {};
    const QSizeF fitted = size.scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void RoomMediaPage::drawTurned(QPainter& painter, const QImage& image) const
{
    const QRectF box = fittedBox(image.size());
    if (box.isEmpty())
        return;
    painter.save();
    painter.translate(box.center());
    painter.rotate(90.0 * quarterTurns_);
    QSizeF drawn = box.size();
    if (quarterTurns_ % 2 == 1)
        drawn.transpose();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), image);
    painter.restore();
}

// ---- RoomImagePage ----

RoomImagePage::RoomImagePage(std::shared_ptr<RoomMediaViewerServices> services, QString roomId,
                             TimelineMessage message, int quarterTurns, bool current, QWidget* parent)
    : RoomMediaPage(std::move(message), parent)
    , services_(std::move(services))
    , roomId_(std::move(roomId))
{
    setObjectName(u"image_"_s + message_.eventId);
    quarterTurns_ = ((quarterTurns % 4) + 4) % 4;
    current_ = current;
    spinner_ = new BusySpinner(36, Qt::white, this);
    spinner_->hide();
    // Started once the viewer has connected to the page, so that even an at-once failure reaches it.
    QMetaObject::invokeMethod(this, &RoomImagePage::start, Qt::QueuedConnection);
}

void RoomImagePage::start()
{
    std::optional<QByteArray> bytes;
    if (services_)
        bytes = services_->memoryMedia(message_.eventId);
    if (bytes && !bytes->isEmpty()) {
        // A page made again (a neighbour that became current) draws in its first frame when it can.
        runQuietly(decode(QPointer<RoomImagePage>(this), *bytes));
        return;
    }
    runQuietly(loadImage(QPointer<RoomImagePage>(this), services_, roomId_, message_));
}

void RoomImagePage::setLoading(bool loading)
{
    loading_ = loading;
    spinner_->setVisible(loading_ || decoding_);
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    update();
}

QCoro::Task<void> RoomImagePage::loadImage(QPointer<RoomImagePage> self,
                                           std::shared_ptr<RoomMediaViewerServices> services, QString roomId,
                                           TimelineMessage message)
{
    self->setLoading(true);
    std::optional<QByteArray> bytes;
    bool failed = false;
    if (services && services->roomServiceExists()) {
        try {
            auto loading = services->getMediaBytes(roomId, message);
            bytes = co_await std::move(loading);
        } catch (const std::exception& error) {
            qDebug().noquote() << "RoomMediaViewer image error:" << error.what();
            failed = true;
        }
        if (!self)
            co_return;
    }
    // Without the room service's bytes, only the signed-in homeserver's own media is fetched: any other
    // address would tell a stranger's server who looks at the room.
    const QString url = message.mediaUrl.value_or(QString()).trimmed();
    if (!failed && (!bytes || bytes->isEmpty()) && services && services->roomServiceExists() && !url.isEmpty()
        && services->isHomeserverMedia(url)) {
        auto fetching = services->fetchHomeserverMedia(url);
        bytes = co_await std::move(fetching);
        if (!self)
            co_return;
        if (!bytes || bytes->isEmpty())
            failed = true;
    }
    self->setLoading(false);
    if (failed) {
        self->reportFailure();
        co_return;
    }
    if (!bytes || bytes->isEmpty()) {
        self->broken_ = true;
        self->settled_ = true;
        self->update();
        emit self->settled();
        co_return;
    }
    co_await decode(self, *bytes);
}

QCoro::Task<void> RoomImagePage::decode(QPointer<RoomImagePage> self, QByteArray bytes)
{
    self->decoding_ = true;
    self->setLoading(self->loading_);
    std::optional<QSize> size = ImageDecoding::probeSize(bytes);
    // Qt reads no HEIC or HEIF: the upload pipeline's libheif decoder turns such a photo into a JPEG first.
    if (!size && RoomMediaRules::isHeif(self->message_)) {
        auto converting = QtConcurrent::run(&ImageDecoding::pool(), [bytes] {
            return MediaUploadPreflight::compressImage(bytes, u"image/heic"_s);
        });
        const MediaImageOptimization converted = co_await std::move(converting);
        if (!self)
            co_return;
        if (converted.isOptimized()) {
            bytes = *converted.bytes;
            size = ImageDecoding::probeSize(bytes);
        }
    }
    QImage image;
    if (size && !size->isEmpty()) {
        const int width = std::min(size->width(), kDecodeWidthLimit);
        auto decoding = ImageDecoding::decodeAsync(bytes, width);
        image = co_await std::move(decoding);
        if (!self)
            co_return;
    }
    self->decoding_ = false;
    self->setLoading(self->loading_);
    if (image.isNull()) {
        self->reportFailure();
        co_return;
    }
    self->picture_ = image;
    co_await fit(self);
    if (!self)
        co_return;
    self->settled_ = true;
    self->update();
    emit self->settled();
}

QCoro::Task<void> RoomImagePage::fit(QPointer<RoomImagePage> self)
{
    const QImage picture = self->picture_;
    const QRectF box = self->fittedBox(picture.size());
    QSize size = box.size().toSize() * self->devicePixelRatioF();
    if (self->quarterTurns_ % 2 == 1)
        size.transpose();
    if (size.isEmpty() || size == picture.size()) {
        self->fitted_ = QImage();
        co_return;
    }
    auto scaling = QtConcurrent::run(&ImageDecoding::pool(), [picture, size] {
        return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });
    QImage fitted = co_await std::move(scaling);
    if (!self)
        co_return;
    fitted.setDevicePixelRatio(self->devicePixelRatioF());
    self->fitted_ = fitted;
}

void RoomImagePage::setQuarterTurns(int quarterTurns)
{
    const int previous = quarterTurns_;
    RoomMediaPage::setQuarterTurns(quarterTurns);
    if (previous != quarterTurns_ && !picture_.isNull())
        runQuietly(fit(QPointer<RoomImagePage>(this)));
}

void RoomImagePage::resizeEvent(QResizeEvent*)
{
    if (!picture_.isNull())
        runQuietly(fit(QPointer<RoomImagePage>(this)));
}

void RoomImagePage::setCurrent(bool current)
{
    const bool wasCurrent = current_;
    current_ = current;
    // A page the viewer moved away from forgets its zoom.
    if (wasCurrent && !current && zoomed_)
        setTransform(QTransform());
}

void RoomImagePage::setTransform(const QTransform& transform)
{
    transform_ = transform;
    onTransformChanged();
    update();
}

double RoomImagePage::scale() const
{
    const double sx = std::hypot(transform_.m11(), transform_.m12());
    const double sy = std::hypot(transform_.m21(), transform_.m22());
    return std::max(sx, sy);
}

void RoomImagePage::onTransformChanged()
{
    const bool zoomed = scale() > kZoomedAbove;
    if (zoomed == zoomed_)
        return;
    zoomed_ = zoomed;
    emit zoomChanged(zoomed_);
}

void RoomImagePage::handleDoubleTap(std::optional<QPointF> at)
{
    if (!transform_.isIdentity()) {
        setTransform(QTransform());
        return;
    }
    const QPointF point = at.value_or(QPointF());
    // The point under the pointer stays where it is at 2.5 times.
    setTransform(QTransform().translate(-1.5 * point.x(), -1.5 * point.y()).scale(kDoubleTapScale, kDoubleTapScale));
}

void RoomImagePage::zoomBy(double factor, const QPointF& around)
{
    const double current = scale();
    const double target = std::clamp(current * factor, kMinScale, kMaxScale);
    if (current <= 0 || qFuzzyCompare(target, current))
        return;
    const double step = target / current;
    QTransform around0 = QTransform::fromTranslate(-around.x(), -around.y());
    QTransform scaled = around0 * QTransform::fromScale(step, step) * QTransform::fromTranslate(around.x(), around.y());
    setTransform(transform_ * scaled);
}

void RoomImagePage::dragContent(const QPointF& delta)
{
    setTransform(transform_ * QTransform::fromTranslate(delta.x(), delta.y()));
}

void RoomImagePage::wheelEvent(QWheelEvent* event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    zoomBy(std::pow(kWheelStep, notches), event->position());
    event->accept();
}

void RoomImagePage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!picture_.isNull()) {
        painter.setTransform(transform_);
        // Unzoomed, the picture scaled ahead is copied as it is; otherwise the decoded picture is scaled.
        QSize wanted = fittedBox(picture_.size()).size().toSize() * devicePixelRatioF();
        if (quarterTurns_ % 2 == 1)
            wanted.transpose();
        const bool fitted = transform_.isIdentity() && !fitted_.isNull() && fitted_.size() == wanted;
        drawTurned(painter, fitted ? fitted_ : picture_);
        return;
    }
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    if (loading_ || decoding_)
        return;
    if (broken_) {
        painter.translate(rect().center());
        painter.rotate(90.0 * quarterTurns_);
        drawIconGlyph(painter, QRectF(-48, -48, 96, 96), glyph::brokenImage, QColor(255, 255, 255, 150), 96);
    }
}

// ---- RoomVideoPage ----

RoomVideoPage::RoomVideoPage(std::shared_ptr<RoomMediaViewerServices> services, QString roomId,
                             TimelineMessage message, int quarterTurns, QWidget* parent)
    : RoomMediaPage(std::move(message), parent)
    , services_(std::move(services))
{
    setObjectName(u"video_"_s + message_.eventId);
    quarterTurns_ = ((quarterTurns % 4) + 4) % 4;
    playback_ = new VideoPlayback(services_, std::move(roomId), message_, this);
    connect(playback_, &VideoPlayback::changed, this, &RoomVideoPage::refresh);
    buildControls();
    refresh();
    runQuietly(loadPoster(QPointer<RoomVideoPage>(this), services_, message_));
}

RoomVideoPage::~RoomVideoPage()
{
    playback_->release();
}

void RoomVideoPage::buildControls()
{
    play_ = glyphButton(media_glyph::playArrow, 44, this);
    play_->setObjectName(u"room_media_video_play"_s);
    play_->setFixedSize(72, 72);
    play_->setStyleSheet(u"QToolButton { color: white; background: rgba(0,0,0,140); border: 2px solid white;"
                         " border-radius: 36px; }"_s);
    connect(play_, &QToolButton::clicked, this, &RoomVideoPage::initVideo);

    spinner_ = new BusySpinner(40, Qt::white, this);
    spinner_->hide();

    bar_ = new QWidget(this);
    bar_->setObjectName(u"room_media_video_bar"_s);
    bar_->setAttribute(Qt::WA_StyledBackground);
    bar_->setStyleSheet(u"QWidget#room_media_video_bar { background: rgba(0,0,0,150); border-radius: 12px; }"
                        "QToolButton { color: white; border: none; }"_s);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(8, 4, 12, 4);
    playPause_ = glyphButton(media_glyph::pause, 26, bar_);
    connect(playPause_, &QToolButton::clicked, this, [this] {
        if (playback_->isInitialized())
            playback_->togglePlayPause();
        refresh();
    });
    mute_ = glyphButton(media_glyph::volumeUp, 24, bar_);
    mute_->setObjectName(u"room_media_video_mute"_s);
    connect(mute_, &QToolButton::clicked, this, &RoomVideoPage::toggleMute);
    progress_ = new QSlider(Qt::Horizontal, bar_);
    progress_->setRange(0, 1000);
    connect(progress_, &QSlider::sliderPressed, this, [this] { seeking_ = true; });
    connect(progress_, &QSlider::sliderReleased, this, [this] {
        seeking_ = false;
        playback_->seekTo(progress_->value() / 1000.0);
    });
    row->addWidget(playPause_);
    row->addWidget(mute_);
    row->addWidget(progress_, 1);
    bar_->hide();
}

void RoomVideoPage::initVideo()
{
    playback_->initializeVideo();
    refresh();
}

void RoomVideoPage::toggleMute()
{
    if (!playback_->player())
        return;
    playback_->toggleMute();
    refresh();
}

void RoomVideoPage::refresh()
{
    if (playback_->hasFailed()) {
        qDebug().noquote() << "RoomMediaViewer Video Error:" << playback_->failureText().value_or(QString());
        reportFailure();
    }
    const bool initialised = playback_->isInitialized();
    const bool loading = playback_->isLoading();
    spinner_->setVisible(loading);
    play_->setVisible(!loading && (!initialised || !playback_->isPlaying()));
    bar_->setVisible(initialised);
    playPause_->setText(QString(QChar(playback_->isPlaying() ? media_glyph::pause : media_glyph::playArrow)));
    mute_->setText(QString(QChar(playback_->isMuted() ? media_glyph::volumeOff : media_glyph::volumeUp)));
    if (initialised && !seeking_) {
        const VideoViewSnapshot snapshot = playback_->snapshot();
        const int value = snapshot.durationMs > 0 ? int(1000 * snapshot.positionMs / snapshot.durationMs) : 0;
        const QSignalBlocker block(progress_);
        progress_->setValue(value);
    }
    placeControls();
    update();
}

void RoomVideoPage::placeControls()
{
    play_->move((width() - play_->width()) / 2, (height() - play_->height()) / 2);
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    bar_->setGeometry(16, height() - 60 - 48, std::max(0, width() - 32), 48);
    play_->raise();
    spinner_->raise();
    bar_->raise();
}

void RoomVideoPage::resizeEvent(QResizeEvent*)
{
    placeControls();
}

QCoro::Task<void> RoomVideoPage::loadPoster(QPointer<RoomVideoPage> self,
                                            std::shared_ptr<RoomMediaViewerServices> services, TimelineMessage message)
{
    if (!services)
        co_return;
    // The memory cache may hold the video itself under its event id: only a picture is a poster.
    const std::optional<QByteArray> cached = services->memoryMedia(message.eventId);
    if (cached && !cached->isEmpty()) {
        const QImage image = decodedPicture(*cached, 1280);
        if (!image.isNull()) {
            self->poster_ = image;
            self->update();
            co_return;
        }
    }
    QString url = message.thumbnailUrl.value_or(QString()).trimmed();
    if (url.isEmpty())
        url = message.mediaUrl.value_or(QString()).trimmed();
    if (url.isEmpty() || !services->roomServiceExists() || !services->isHomeserverMedia(url))
        co_return;
    auto fetching = services->fetchHomeserverMedia(url);
    const std::optional<QByteArray> bytes = co_await std::move(fetching);
    if (!self || !bytes || bytes->isEmpty())
        co_return;
    auto decoding = ImageDecoding::decodeAsync(*bytes, 1280);
    const QImage image = co_await std::move(decoding);
    if (!self || image.isNull())
        co_return;
    self->poster_ = image;
    self->update();
}

void RoomVideoPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (playback_->isInitialized()) {
        const QImage frame = playback_->player() ? playback_->player()->currentFrame() : QImage();
        if (!frame.isNull()) {
            drawTurned(painter, frame);
            return;
        }
    }
    if (!poster_.isNull()) {
        drawTurned(painter, poster_);
        return;
    }
    // The poster's fallback: a dark box with a large movie icon.
    painter.translate(rect().center());
    painter.rotate(90.0 * quarterTurns_);
    const QRectF box(-120, -80, 240, 160);
    QPainterPath path;
    path.addRoundedRect(box, 16, 16);
    painter.fillPath(path, QColor(255, 255, 255, 24));
    drawIconGlyph(painter, box, media_glyph::movie, QColor(255, 255, 255, 120), 72);
}

// ---- RoomMediaCard ----

RoomMediaCard::RoomMediaCard(Kind kind, TimelineMessage message, QWidget* parent)
    : RoomMediaPage(std::move(message), parent)
    , kind_(kind)
{
    const bool failure = kind_ == Kind::loadFailure;
    setObjectName((failure ? u"room_media_load_failure_"_s : u"room_media_codec_fallback_"_s) + message_.eventId);
    const QColor primary = WidgetTheme::of(parent ? parent : this).colorScheme.primary;

    card_ = new QWidget(this);
    card_->setObjectName(u"room_media_card"_s);
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(u"QWidget#room_media_card { background: #1e293b; border: 1px solid rgba(255,255,255,40);"
                         " border-radius: 16px; }"_s);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    char16_t glyph = media_glyph::cloudOff;
    if (!failure)
        glyph = message_.type == MessageType::video ? media_glyph::videoFile : glyph::brokenImage;
    auto* icon = new QLabel(QString(QChar(glyph)), card_);
    icon->setFont(iconGlyphFont(48));
    icon->setStyleSheet(u"color: rgba(255,255,255,200); background: transparent; border: none;"_s);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);

    auto* name = new QLabel(card_);
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(u"room_media_card_name"_s);
    QFont bold = WidgetTheme::font(QFont::DemiBold, 15);
    name->setFont(bold);
    name->setStyleSheet(u"color: white; background: transparent; border: none;"_s);
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    const QString shown = RoomMediaRules::shownName(message_);
    // At most two lines: a long name is cut with an ellipsis.
    const QFontMetrics metrics(bold);
    QString cut = shown;
    if (metrics.horizontalAdvance(shown) > 2 * 300)
        cut = metrics.elidedText(shown, Qt::ElideRight, 2 * 300 - metrics.averageCharWidth() * 2);
    name->setText(cut);
    name->setToolTip(shown);
    column->addWidget(name);

    auto* text = new QLabel(failure ? u"Không tải được tệp. Kiểm tra kết nối rồi thử lại."_s
                                    : u"Định dạng này không hỗ trợ hiển thị trực tiếp trong ứng dụng"_s,
                            card_);
    text->setTextFormat(Qt::PlainText);
    text->setFont(WidgetTheme::font(QFont::Normal, 14));
    text->setStyleSheet(u"color: rgba(255,255,255,190); background: transparent; border: none;"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);

    auto filled = [primary](QPushButton* button) {
        button->setStyleSheet(u"QPushButton { color: white; background: %1; border: none; border-radius: 10px;"
                              " padding: 8px 16px; font-weight: 600; }"_s.arg(primary.name()));
    };
    auto buttonWith = [this](char16_t glyph, const QString& label) {
        auto* button = new QPushButton(label, card_);
        button->setIcon(glyphIcon(glyph, Qt::white, 18));
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    if (failure) {
        auto* retry = buttonWith(glyph::refresh, u"Thử lại"_s);
        retry->setObjectName(u"room_media_retry"_s);
        filled(retry);
        connect(retry, &QPushButton::clicked, this, &RoomMediaCard::retryRequested);
        buttons->addWidget(retry);
    } else {
        auto* download = buttonWith(media_glyph::download, u"Tải về"_s);
        download->setObjectName(u"room_media_card_download"_s);
        filled(download);
        connect(download, &QPushButton::clicked, this, &RoomMediaCard::downloadRequested);
        auto* open = buttonWith(glyph::openInNew, u"Mở ngoài"_s);
        open->setObjectName(u"room_media_card_open"_s);
        open->setStyleSheet(u"QPushButton { color: white; background: transparent; border: 1px solid"
                            " rgba(255,255,255,120); border-radius: 10px; padding: 8px 16px; font-weight: 600; }"_s);
        connect(open, &QPushButton::clicked, this, &RoomMediaCard::openOutsideRequested);
        buttons->addWidget(download);
        buttons->addWidget(open);
    }
    buttons->addStretch();
    column->addLayout(buttons);
}

void RoomMediaCard::resizeEvent(QResizeEvent*)
{
    const int cardWidth = std::min(width() - 48, 420);
    card_->setFixedWidth(std::max(0, cardWidth));
    card_->adjustSize();
    card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
}

} // namespace zv
