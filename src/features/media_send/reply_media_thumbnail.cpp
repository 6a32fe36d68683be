#include "features/media_send/reply_media_thumbnail.h"

#include "features/media_send/media_send_glyphs.h"
#include "features/media_send/media_send_pictures.h"

#include "core/theme/icon_glyph.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

ReplyMediaThumbnail::ReplyMediaThumbnail(std::shared_ptr<ReplyThumbnailSource> source, qreal size, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), side_(size)
{
    setObjectName(u"reply_media_thumbnail"_s);
    setFixedSize(int(std::ceil(side_)), int(std::ceil(side_)));
    spin_.setInterval(50);
    connect(&spin_, &QTimer::timeout, this, [this] {
        spinAngle_ = (spinAngle_ + 30) % 360;
        update();
    });
}

void ReplyMediaThumbnail::setSide(qreal size)
{
    side_ = size;
    setFixedSize(int(std::ceil(side_)), int(std::ceil(side_)));
    update();
}

void ReplyMediaThumbnail::clear()
{
    ++generation_;
    eventId_.clear();
    picture_ = QImage();
    loading_ = false;
    spin_.stop();
    update();
}

void ReplyMediaThumbnail::setMessage(const QString& roomId, const TimelineMessage& message)
{
    if (!eventId_.isEmpty() && message.eventId == eventId_)
        return;
    const quint64 generation = ++generation_;
    eventId_ = message.eventId;
    isVideo_ = message.type == MessageType::video;
    picture_ = QImage();
    loading_ = false;
    spin_.stop();
    load(generation, roomId, message);
}

QCoro::Task<void> ReplyMediaThumbnail::load(quint64 generation, QString roomId, TimelineMessage message)
{
    QPointer<ReplyMediaThumbnail> self(this);
    std::shared_ptr<ReplyThumbnailSource> source = source_;
    if (!source) {
        update();
        emit stateChanged();
        co_return;
    }
    std::optional<QByteArray> cached = source->memoryMedia(message.eventId);
    if (cached && !cached->isEmpty()) {
        showBytes(*cached);
        co_return;
    }
    loading_ = true;
    spin_.start();
    update();
    if (!source->roomServiceExists()) {
        loading_ = false;
        spin_.stop();
        update();
        emit stateChanged();
        co_return;
    }
    std::optional<QByteArray> fetched;
    try {
        fetched = co_await source->getMediaBytes(roomId, message);
    } catch (const std::exception&) {
        fetched.reset();
    }
    // Gone, or given another message meanwhile: the result is not this view's any more.
    if (!self || generation != self->generation_)
        co_return;
    loading_ = false;
    spin_.stop();
    if (fetched && !fetched->isEmpty()) {
        showBytes(*fetched);
        co_return;
    }
    update();
    emit stateChanged();
}

void ReplyMediaThumbnail::showBytes(const QByteArray& bytes)
{
    // Decoded twice the side wide: sharp on high-density screens, small in memory.
    const int width = int(2 * side_);
    picture_ = decodePicture(bytes, QSize(width, 50 * width)).image;
    loading_ = false;
    spin_.stop();
    update();
    emit stateChanged();
}

void ReplyMediaThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, side_, side_);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    const bool dark = WidgetTheme::isDark(this);
    if (!picture_.isNull()) {
        painter.save();
        painter.setClipPath(path);
        drawPictureCropped(painter, box, picture_);
        painter.restore();
        if (isVideo_) {
            const qreal badge = 22;
            const QRectF circle(box.center().x() - badge / 2, box.center().y() - badge / 2, badge, badge);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 140));
            painter.drawEllipse(circle);
            drawIconGlyph(painter, circle, media_send_glyph::playArrow, Qt::white, 14);
        }
        return;
    }
    painter.fillPath(path, dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 13));
    if (loading_) {
        const QRectF ring(box.center().x() - 6, box.center().y() - 6, 12, 12);
        QPen pen(dark ? QColor(0xCB, 0xD5, 0xE1) : QColor(0x64, 0x74, 0x8B), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawArc(ring.adjusted(0.75, 0.75, -0.75, -0.75), -spinAngle_ * 16, 270 * 16);
        return;
    }
    drawIconGlyph(painter, box, isVideo_ ? media_send_glyph::videocam : media_send_glyph::image,
        QColor(0x94, 0xA3, 0xB8), 18);
}

} // namespace zv
