#include "features/social/video/social_video_player_widget.h"

#include "core/matrix/rooms/detached_work.h"
#include "features/social/video/social_video_services.h"
#include "platform/video_player/video_player_service.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QFileInfo>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

#include <chrono>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

namespace {

constexpr auto kPollInterval = 30ms;
constexpr int kButtonSize = 34;

// Waits until `done` holds for the player or it reports an error (thrown); false when the attempt lost its
// player meanwhile.
QCoro::Task<bool> waitFor(QPointer<SocialVideoPlayerWidget> self, quint64 attempt, platform::VideoPlayer* player,
                          bool (*done)(const platform::VideoPlayerValue&),
                          std::function<bool(quint64, const platform::VideoPlayer*)> owns)
{
    for (;;) {
        if (!self || !owns(attempt, player))
            co_return false;
        const platform::VideoPlayerValue value = player->value();
        if (value.error)
            throw std::runtime_error(value.error->toStdString());
        if (done(value))
            co_return true;
        co_await QCoro::sleepFor(kPollInterval);
    }
}

QString twoDigits(qint64 value)
{
    return u"%1"_s.arg(value, 2, 10, QChar(u'0'));
}

QString clockText(qint64 ms)
{
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    return twoDigits((seconds / 60) % 60) + u':' + twoDigits(seconds % 60);
}

QToolButton* roundButton(const QString& glyph, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(glyphIcon(glyph, Qt::white, 20));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QToolButton { background: rgba(0,0,0,140); border: none; border-radius: %1px; }"_s
                              .arg(kButtonSize / 2));
    button->hide();
    return button;
}

} // namespace

SocialVideoPlayerWidget::SocialVideoPlayerWidget(std::shared_ptr<SocialVideoServices> services, Config config,
                                                 QWidget* parent)
    : QWidget(parent), services_(std::move(services)), config_(std::move(config))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    spinner_ = new BusySpinner(22, Qt::white, this);
    retry_ = new QPushButton(glyphIcon(u"refresh"_s, Qt::white, 18), u"Thử lại"_s, this);
    retry_->setCursor(Qt::PointingHandCursor);
    retry_->setStyleSheet(u"QPushButton { color: white; background: rgba(255,255,255,40); border: 1px solid "
                          "rgba(255,255,255,90); border-radius: 16px; padding: 6px 16px; }"_s);
    connect(retry_, &QPushButton::clicked, this, [this] {
        // A retry releases the failed player exactly as a source change does.
        disposeController();
        initController();
    });
    mute_ = roundButton(u"volume_up"_s, u"Tắt tiếng"_s, this);
    connect(mute_, &QToolButton::clicked, this, &SocialVideoPlayerWidget::toggleMute);
    fullscreen_ = roundButton(u"fullscreen"_s, u"Toàn màn hình"_s, this);
    connect(fullscreen_, &QToolButton::clicked, this, [this] {
        if (config_.onFullscreen)
            config_.onFullscreen();
    });
    initController();
}

SocialVideoPlayerWidget::~SocialVideoPlayerWidget()
{
    disposeController();
}

void SocialVideoPlayerWidget::setConfig(Config config)
{
    const bool reopen = config.videoUrl != config_.videoUrl;
    config_ = std::move(config);
    if (reopen) {
        disposeController();
        initController();
    } else {
        refreshChildren();
        updateGeometry();
        update();
    }
}

SocialVideoPlayerWidget::Face SocialVideoPlayerWidget::face() const
{
    if (hasError_)
        return Face::error;
    if (initialized_ && controller_)
        return Face::ready;
    return Face::loading;
}

void SocialVideoPlayerWidget::initController()
{
    hasError_ = false;
    initialized_ = false;
    const quint64 attempt = ++attempt_;
    refreshChildren();
    updateGeometry();
    update();
    emit faceChanged();
    runQuietly(open(QPointer<SocialVideoPlayerWidget>(this), attempt, services_, config_));
}

void SocialVideoPlayerWidget::disposeController()
{
    // A pending attempt sees that its player is gone and does nothing more.
    ++attempt_;
    std::unique_ptr<platform::VideoPlayer> player = std::move(controller_);
    initialized_ = false;
    if (player && listenerId_)
        player->removeListener(listenerId_);
    listenerId_ = 0;
    player.reset();
}

bool SocialVideoPlayerWidget::owns(quint64 attempt, const platform::VideoPlayer* player) const
{
    return attempt == attempt_ && player == controller_.get();
}

QCoro::Task<void> SocialVideoPlayerWidget::open(QPointer<SocialVideoPlayerWidget> self, quint64 attempt,
                                                std::shared_ptr<SocialVideoServices> services, Config config)
{
    try {
        // The loading face is drawn first, whatever the source turns out to be.
        co_await QCoro::sleepFor(0ms);
        if (!self || self->attempt_ != attempt)
            co_return;
        const SocialMediaAddress address = SocialMediaAddress::of(config.videoUrl, config.pickedHere);
        if (address.kind == SocialMediaAddress::Kind::refused)
            throw std::runtime_error("not a media address: " + config.videoUrl.toStdString());
        auto loading = loadSocialMedia(services.get(), address);
        std::optional<QByteArray> bytes = co_await std::move(loading);
        if (!self || self->attempt_ != attempt)
            co_return;
        if (!bytes)
            throw std::runtime_error("no bytes for " + address.address.toStdString());
        platform::VideoPlayerService* players = nullptr;
        if (services)
            players = services->videoPlayers();
        if (!players)
            throw std::runtime_error("video playback is not available");
        QString error;
        const QString fileName = QFileInfo(QUrl(address.address).path()).fileName();
        std::unique_ptr<platform::VideoPlayer> created = players->open(*bytes, fileName, &error);
        bytes.reset();
        if (!created && error.isEmpty())
            throw std::runtime_error("video playback is not available");
        if (!created)
            throw std::runtime_error(error.toStdString());
        // Kept before it is initialised: a release while it opens disposes it.
        platform::VideoPlayer* player = created.get();
        self->controller_ = std::move(created);
        // A new player takes the view's mute state, so that the button never says otherwise.
        self->applyVolume();
        self->listenerId_ = player->addListener([w = self.data()] { w->update(); });
        auto owns = [w = self](quint64 a, const platform::VideoPlayer* p) { return w && w->owns(a, p); };

        auto initialising = waitFor(self, attempt, player, [](const platform::VideoPlayerValue& v) { return v.initialized; }, owns);
        if (!co_await std::move(initialising))
            co_return;
        player->setLooping(true);
        if (config.autoPlay) {
            player->play();
            auto starting = waitFor(self, attempt, player, [](const platform::VideoPlayerValue& v) { return v.playing; }, owns);
            if (!co_await std::move(starting))
                co_return;
        }
        self->initialized_ = true;
        self->refreshChildren();
        self->updateGeometry();
        self->update();
        emit self->faceChanged();
        emit self->opened(player->value().durationMs);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        qDebug().noquote() << u"⚠️ SocialVideoPlayerWidget init error: "_s + text;
        if (self && self->attempt_ == attempt)
            self->fail(text);
    }
}

void SocialVideoPlayerWidget::fail(const QString& error)
{
    Q_UNUSED(error);
    hasError_ = true;
    refreshChildren();
    updateGeometry();
    update();
    emit faceChanged();
}

void SocialVideoPlayerWidget::togglePlay()
{
    if (!controller_ || !initialized_)
        return;
    if (controller_->value().playing)
        controller_->pause();
    else
        controller_->play();
    update();
}

void SocialVideoPlayerWidget::toggleMute()
{
    if (!controller_ || !initialized_)
        return;
    muted_ = !muted_;
    applyVolume();
    refreshChildren();
    update();
}

void SocialVideoPlayerWidget::applyVolume()
{
    if (controller_)
        controller_->setVolume(muted_ ? 0.0 : 1.0);
}

QString SocialVideoPlayerWidget::timeText(qint64 positionMs, qint64 durationMs)
{
    return clockText(positionMs) + u" / "_s + clockText(durationMs);
}

double SocialVideoPlayerWidget::frameAspect(double reported)
{
    return reported > 0 ? reported : 16.0 / 9.0;
}

QSize SocialVideoPlayerWidget::sizeHint() const
{
    const int w = config_.width.value_or(360);
    return QSize(w, heightForWidth(w));
}

int SocialVideoPlayerWidget::heightForWidth(int width) const
{
    if (config_.height)
        return *config_.height;
    if (face() != Face::ready)
        return kDefaultHeight;
    const double ratio = frameAspect(controller_->value().aspectRatio);
    return qMax(1, int(config_.width.value_or(width) / ratio));
}

void SocialVideoPlayerWidget::refreshChildren()
{
    const Face shown = face();
    spinner_->setVisible(shown == Face::loading);
    retry_->setVisible(shown == Face::error);
    const bool controls = shown == Face::ready && config_.showControls;
    mute_->setVisible(controls);
    mute_->setIcon(glyphIcon(muted_ ? u"volume_off"_s : u"volume_up"_s, Qt::white, 20));
    mute_->setToolTip(muted_ ? u"Bật tiếng"_s : u"Tắt tiếng"_s);
    fullscreen_->setVisible(controls && bool(config_.onFullscreen));
    // The buttons sit 10 from the right and 12 from the bottom, the fullscreen one rightmost.
    int right = width() - 10;
    if (fullscreen_->isVisible()) {
        fullscreen_->move(right - kButtonSize, height() - 12 - kButtonSize);
        right -= kButtonSize + 8;
    }
    mute_->move(right - kButtonSize, height() - 12 - kButtonSize);
    spinner_->move(width() / 2 - spinner_->width() / 2, height() / 2 - spinner_->height() - 5);
    retry_->adjustSize();
    retry_->move(width() / 2 - retry_->width() / 2, height() / 2 + 22);
}

void SocialVideoPlayerWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshChildren();
}

QRectF SocialVideoPlayerWidget::progressBar() const
{
    return QRectF(0, height() - 4, width(), 4);
}

void SocialVideoPlayerWidget::seekAt(qreal x)
{
    if (!controller_ || !initialized_)
        return;
    const qint64 duration = controller_->value().durationMs;
    if (duration <= 0)
        return;
    const double share = qBound(0.0, x / qMax(1, width()), 1.0);
    controller_->seekTo(qint64(share * duration));
    update();
}

void SocialVideoPlayerWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (face() == Face::ready && config_.showControls && event->position().y() >= height() - 16) {
        scrubbing_ = true;
        seekAt(event->position().x());
        return;
    }
    event->accept();
}

void SocialVideoPlayerWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (scrubbing_)
        seekAt(event->position().x());
}

void SocialVideoPlayerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    if (scrubbing_) {
        scrubbing_ = false;
        return;
    }
    if (rect().contains(event->position().toPoint()))
        togglePlay();
}

void SocialVideoPlayerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const Face shown = face();
    if (shown != Face::ready) {
        QLinearGradient shade(box.topLeft(), box.bottomRight());
        shade.setColorAt(0, QColor(0xFF0F172A));
        shade.setColorAt(1, QColor(0xFF1E293B));
        painter.fillRect(box, shade);
        painter.setPen(QColor(255, 255, 255, 220));
        painter.setFont(WidgetTheme::font(500, 13));
        if (shown == Face::loading) {
            painter.drawText(QRectF(0, box.center().y() + 5, box.width(), 24), Qt::AlignHCenter | Qt::AlignTop,
                             u"Đang tải video..."_s);
            return;
        }
        const QIcon camera = glyphIcon(u"videocam_off"_s, QColor(255, 255, 255, 200), 34);
        camera.paint(&painter, QRect(int(box.center().x()) - 17, int(box.center().y()) - 62, 34, 34));
        painter.drawText(QRectF(0, box.center().y() - 20, box.width(), 24), Qt::AlignHCenter | Qt::AlignTop,
                         u"Không thể phát video này"_s);
        return;
    }

    painter.fillRect(box, Qt::black);
    const platform::VideoPlayerValue value = controller_->value();
    const double ratio = frameAspect(value.aspectRatio);
    QSizeF surface(box.width(), box.width() / ratio);
    if (surface.height() > box.height())
        surface = QSizeF(box.height() * ratio, box.height());
    const QRectF frameBox(box.center().x() - surface.width() / 2, box.center().y() - surface.height() / 2,
                          surface.width(), surface.height());
    const QImage frame = controller_->currentFrame();
    if (!frame.isNull())
        painter.drawImage(frameBox, frame);

    if (config_.showControls) {
        const QString time = timeText(value.positionMs, value.durationMs);
        painter.setFont(WidgetTheme::font(600, 12));
        const QFontMetricsF metrics(painter.font());
        const QRectF badge(10, 10, metrics.horizontalAdvance(time) + 38, 26);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawRoundedRect(badge, 8, 8);
        glyphIcon(u"videocam"_s, QColor(0xFFEF4444), 16).paint(&painter, QRect(int(badge.left()) + 8, int(badge.top()) + 5, 16, 16));
        painter.setPen(Qt::white);
        painter.drawText(badge.adjusted(30, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, time);
    }
    if (!value.playing) {
        const QRectF hint(box.center().x() - kPlayHintSize / 2.0, box.center().y() - kPlayHintSize / 2.0,
                          kPlayHintSize, kPlayHintSize);
        painter.setBrush(QColor(0, 0, 0, 130));
        painter.setPen(QPen(QColor(255, 255, 255, 150), 1.2));
        painter.drawEllipse(hint);
        QPainterPath triangle;
        const QPointF c = hint.center();
        triangle.moveTo(c + QPointF(-8, -13));
        triangle.lineTo(c + QPointF(14, 0));
        triangle.lineTo(c + QPointF(-8, 13));
        triangle.closeSubpath();
        painter.fillPath(triangle, Qt::white);
    }
    if (config_.showControls) {
        const QRectF bar = progressBar();
        painter.fillRect(bar, QColor(255, 255, 255, 60));
        if (value.durationMs > 0) {
            const double played = qBound(0.0, double(value.positionMs) / value.durationMs, 1.0);
            painter.fillRect(QRectF(bar.left(), bar.top(), bar.width() * played, bar.height()), QColor(0xFFEF4444));
        }
    }
}

} // namespace zv
