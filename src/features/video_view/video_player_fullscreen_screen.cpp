#include "features/video_view/video_player_fullscreen_screen.h"

#include "core/theme/icon_glyph.h"
#include "features/video_view/video_playback.h"
#include "features/video_view/video_view_rules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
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
    if (player_) {
        player_->setPlaybackSpeed(speed_);
        listenerId_ = player_->addListener([this] { refresh(); });
    }
    refresh();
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
    bottom_->setVisible(overlaysShown_);
}

void VideoPlayerFullscreenScreen::refresh()
{
    platform::VideoPlayerValue value;
    if (player_)
        value = player_->value();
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
    if (!player_)
        return;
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
