#include "features/video_view/video_player_fullscreen_screen.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/video_view/video_playback.h"
#include "features/video_view/video_view_rules.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kSeekSteps = 1000;

QToolButton* iconButton(QWidget* parent, char16_t glyph, const QString& toolTip, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setFont(iconGlyphFont(24));
    button->setText(QString(QChar(glyph)));
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(40, 40);
    return button;
}

} // namespace

VideoPlayerFullscreenScreen::VideoPlayerFullscreenScreen(std::shared_ptr<platform::VideoPlayer> player, QString title,
                                                         Action download, Action share, QWidget* parent)
    : QWidget(parent), player_(std::move(player)), title_(std::move(title)), download_(std::move(download)),
      share_(std::move(share))
{
    setObjectName(u"videoPlayerFullscreenScreen"_s);
    setAttribute(Qt::WA_OpaquePaintEvent);
    build();
    buildFailurePanel();
    spin_.setInterval(50);
    connect(&spin_, &QTimer::timeout, this, [this] {
        spinAngle_ = (spinAngle_ + 24) % 360;
        update(videoRect());
    });
    if (player_) {
        player_->setPlaybackSpeed(speed_);
        listenerId_ = player_->addListener([this] { refresh(); });
    }
    refresh();
}

void VideoPlayerFullscreenScreen::buildFailurePanel()
{
    failurePanel_ = new QWidget(this);
    failurePanel_->setObjectName(u"videoPageFailure"_s);
    auto* column = new QVBoxLayout(failurePanel_);
    column->setSpacing(8);
    auto* icon = new QLabel(QString(QChar(0xe002)), failurePanel_);
    icon->setFont(iconGlyphFont(40));
    icon->setStyleSheet(u"color: #FBBF24;"_s);
    icon->setAlignment(Qt::AlignCenter);
    auto* headline = new QLabel(u"Không thể phát trực tiếp"_s, failurePanel_);
    headline->setObjectName(u"videoPageFailureText"_s);
    QFont headlineFont = headline->font();
    headlineFont.setPixelSize(16);
    headlineFont.setWeight(QFont::DemiBold);
    headline->setFont(headlineFont);
    headline->setStyleSheet(u"color: white;"_s);
    headline->setAlignment(Qt::AlignCenter);
    failureDetails_ = new QLabel(u"Chi tiết lỗi"_s, failurePanel_);
    failureDetails_->setObjectName(u"videoPageFailureDetails"_s);
    QFont detailsFont = failureDetails_->font();
    detailsFont.setPixelSize(12);
    detailsFont.setItalic(true);
    detailsFont.setUnderline(true);
    failureDetails_->setFont(detailsFont);
    failureDetails_->setStyleSheet(u"color: rgba(255,255,255,190);"_s);
    failureDetails_->setAlignment(Qt::AlignCenter);
    failureDownload_ = new QPushButton(QString(QChar(0xf090)) + u"  Tải về máy để xem"_s, failurePanel_);
    failureDownload_->setObjectName(u"videoPageFailureDownload"_s);
    failureDownload_->setCursor(Qt::PointingHandCursor);
    connect(failureDownload_, &QPushButton::clicked, this, [this] {
        if (download_)
            download_(this);
    });
    column->addWidget(icon);
    column->addWidget(headline);
    column->addWidget(failureDetails_);
    column->addWidget(failureDownload_, 0, Qt::AlignHCenter);
    failurePanel_->hide();
}

void VideoPlayerFullscreenScreen::placeFailurePanel()
{
    const QSize size = failurePanel_->sizeHint();
    failurePanel_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void VideoPlayerFullscreenScreen::showLoading()
{
    if (player_ || failed_)
        return;
    loading_ = true;
    spin_.start();
    update();
}

void VideoPlayerFullscreenScreen::setPlayer(std::shared_ptr<platform::VideoPlayer> player)
{
    if (!player || player_ == player)
        return;
    if (player_)
        player_->removeListener(listenerId_);
    player_ = std::move(player);
    loading_ = false;
    failed_ = false;
    spin_.stop();
    failurePanel_->hide();
    player_->setPlaybackSpeed(speed_);
    listenerId_ = player_->addListener([this] { refresh(); });
    refresh();
    update();
}

void VideoPlayerFullscreenScreen::showFailure(const std::optional<QString>& details)
{
    if (player_)
        return;
    loading_ = false;
    failed_ = true;
    spin_.stop();
    // The download button in the theme's accent, as the bubble's error panel has it.
    const QColor accent = AppColors::primaryOf(WidgetTheme::of(this));
    failureDownload_->setStyleSheet(u"QPushButton { color: white; background: %1; border: none; border-radius: 14px;"
                                    " padding: 6px 16px; font-weight: 600; }"
                                    "QPushButton:hover { background: %2; }"_s.arg(accent.name(), accent.darker(115).name()));
    failureDetails_->setVisible(details.has_value());
    failureDetails_->setToolTip(details.value_or(QString()));
    placeFailurePanel();
    failurePanel_->show();
    failurePanel_->raise();
    update();
}

VideoPlayerFullscreenScreen::~VideoPlayerFullscreenScreen()
{
    if (player_)
        player_->removeListener(listenerId_);
}

VideoPlayerFullscreenScreen* VideoPlayerFullscreenScreen::open(QWidget* context, std::shared_ptr<platform::VideoPlayer> player,
                                                               QString title, Action download, Action share)
{
    QWidget* window = context->window();
    auto* page = new VideoPlayerFullscreenScreen(std::move(player), std::move(title), std::move(download),
                                                 std::move(share), window);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->setGeometry(window->rect());
    window->installEventFilter(page);
    page->show();
    page->raise();
    page->setFocus();
    return page;
}

void VideoPlayerFullscreenScreen::build()
{
    const QString overlayStyle = u"QWidget#videoPageTop, QWidget#videoPageBottom { background: rgba(0,0,0,150); }"
                                 "QToolButton { color: white; border: none; border-radius: 20px; }"
                                 "QToolButton:hover { background: rgba(255,255,255,40); }"
                                 "QLabel { color: white; }"_s;
    top_ = new QWidget(this);
    top_->setObjectName(u"videoPageTop"_s);
    top_->setAttribute(Qt::WA_StyledBackground);
    top_->setStyleSheet(overlayStyle);
    auto* topRow = new QHBoxLayout(top_);
    topRow->setContentsMargins(8, 6, 8, 6);
    back_ = iconButton(top_, 0xe5c4, u"Quay lại"_s, u"videoPageBack"_s);
    titleLabel_ = new QLabel(top_);
    titleLabel_->setObjectName(u"videoPageTitle"_s);
    titleLabel_->setTextFormat(Qt::PlainText);
    QFont titleFont = titleLabel_->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel_->setFont(titleFont);
    titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* share = iconButton(top_, 0xe80d, u"Chia sẻ video"_s, u"videoPageShare"_s);
    auto* download = iconButton(top_, 0xf090, u"Tải video về máy"_s, u"videoPageDownload"_s);
    topRow->addWidget(back_);
    topRow->addWidget(titleLabel_, 1);
    topRow->addWidget(share);
    topRow->addWidget(download);
    connect(back_, &QToolButton::clicked, this, &QWidget::close);
    connect(share, &QToolButton::clicked, this, [this] {
        if (share_)
            share_(this);
    });
    connect(download, &QToolButton::clicked, this, [this] {
        if (download_)
            download_(this);
    });

    bottom_ = new QWidget(this);
    bottom_->setObjectName(u"videoPageBottom"_s);
    bottom_->setAttribute(Qt::WA_StyledBackground);
    bottom_->setStyleSheet(overlayStyle);
    auto* column = new QVBoxLayout(bottom_);
    column->setContentsMargins(16, 8, 16, 10);
    seek_ = new QSlider(Qt::Horizontal, bottom_);
    seek_->setObjectName(u"videoPageSeek"_s);
    seek_->setRange(0, kSeekSteps);
    column->addWidget(seek_);
    auto* row = new QHBoxLayout();
    playPause_ = iconButton(bottom_, 0xe037, {}, u"videoPagePlayPause"_s);
    time_ = new QLabel(bottom_);
    time_->setObjectName(u"videoPageTime"_s);
    speed_button_ = new QToolButton(bottom_);
    speed_button_->setObjectName(u"videoPageSpeed"_s);
    speed_button_->setCursor(Qt::PointingHandCursor);
    speed_button_->setMinimumSize(56, 36);
    QFont speedFont = speed_button_->font();
    speedFont.setPixelSize(14);
    speedFont.setWeight(QFont::DemiBold);
    speed_button_->setFont(speedFont);
    row->addWidget(playPause_);
    row->addWidget(time_, 1);
    row->addWidget(speed_button_);
    column->addLayout(row);

    connect(playPause_, &QToolButton::clicked, this, [this] {
        if (player_)
            togglePlaying(*player_);
    });
    connect(speed_button_, &QToolButton::clicked, this, &VideoPlayerFullscreenScreen::cycleSpeed);
    connect(seek_, &QSlider::sliderPressed, this, [this] { seeking_ = true; });
    connect(seek_, &QSlider::sliderReleased, this, [this] {
        seeking_ = false;
        if (player_)
            player_->seekTo(VideoViewRules::seekTarget(double(seek_->value()) / kSeekSteps, player_->value().durationMs));
    });
    connect(seek_, &QSlider::actionTriggered, this, [this](int action) {
        // Clicks on the groove and keys move the value without a drag.
        if (action == QAbstractSlider::SliderMove || !player_)
            return;
        player_->seekTo(VideoViewRules::seekTarget(double(seek_->sliderPosition()) / kSeekSteps, player_->value().durationMs));
    });
}

void VideoPlayerFullscreenScreen::cycleSpeed()
{
    speed_ = VideoViewRules::nextSpeed(speed_);
    if (player_)
        player_->setPlaybackSpeed(speed_);
    refresh();
}

void VideoPlayerFullscreenScreen::toggleOverlays()
{
    overlaysShown_ = !overlaysShown_;
    top_->setVisible(overlaysShown_);
    // The seek bar and its row wait for a player.
    bottom_->setVisible(overlaysShown_ && player_);
}

void VideoPlayerFullscreenScreen::refresh()
{
    platform::VideoPlayerValue value;
    if (player_)
        value = player_->value();
    bottom_->setVisible(overlaysShown_ && player_);
    titleLabel_->setText(titleLabel_->fontMetrics().elidedText(title_, Qt::ElideRight, std::max(40, titleLabel_->width())));
    playPause_->setText(QString(QChar(value.playing ? 0xe034 : 0xe037)));
    time_->setText(VideoViewRules::timeText(value.positionMs, value.durationMs));
    speed_button_->setText(VideoViewRules::speedLabel(speed_));
    if (!seeking_) {
        const QSignalBlocker blocker(seek_);
        seek_->setValue(int(std::lround(VideoViewRules::seekValue(value.positionMs, value.durationMs) * kSeekSteps)));
    }
    update(videoRect());
}

QRect VideoPlayerFullscreenScreen::videoRect() const
{
    double ratio = 16.0 / 9.0;
    if (player_ && player_->value().aspectRatio > 0)
        ratio = player_->value().aspectRatio;
    QSizeF size = QSizeF(ratio * 1000, 1000).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    return QRect(int((width() - size.width()) / 2), int((height() - size.height()) / 2), int(size.width()),
                 int(size.height()));
}

void VideoPlayerFullscreenScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!player_) {
        if (loading_) {
            painter.setRenderHint(QPainter::Antialiasing);
            const QPointF centre(width() / 2.0, height() / 2.0 - 16);
            QPen pen(Qt::white, 3);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            painter.drawArc(QRectF(centre.x() - 18, centre.y() - 18, 36, 36), -spinAngle_ * 16, 270 * 16);
            QFont font = painter.font();
            font.setPixelSize(14);
            font.setWeight(QFont::Medium);
            painter.setFont(font);
            painter.drawText(QRectF(0, centre.y() + 30, width(), 24), Qt::AlignCenter,
                             QString::fromUtf8(VideoPlayback::kLoadingText));
        }
        return;
    }
    const QImage frame = player_->currentFrame();
    if (!frame.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(videoRect(), frame);
    }
}

void VideoPlayerFullscreenScreen::resizeEvent(QResizeEvent*)
{
    const int topHeight = top_->sizeHint().height();
    const int bottomHeight = bottom_->sizeHint().height();
    top_->setGeometry(0, 0, width(), topHeight);
    bottom_->setGeometry(0, height() - bottomHeight, width(), bottomHeight);
    // The title is cut to the width its row gives it now, not the width it had before this resize.
    top_->layout()->activate();
    placeFailurePanel();
    refresh();
}

void VideoPlayerFullscreenScreen::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap on the video (the overlays take their own clicks).
    if (event->button() == Qt::LeftButton && videoRect().contains(event->position().toPoint()))
        toggleOverlays();
}

bool VideoPlayerFullscreenScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The page follows the window it covers.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace zv
