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

void paintReplyThumbnail(QPainter& painter, const QRectF& box, const ReplyThumbnailFace& face, bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    if (!face.picture.isNull()) {
        painter.save();
        painter.setClipPath(path, Qt::IntersectClip);
        drawPictureCropped(painter, box, face.picture);
        painter.restore();
        if (face.isVideo) {
            const qreal badge = 22;
            const QRectF circle(box.center().x() - badge / 2, box.center().y() - badge / 2, badge, badge);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 140));
            painter.drawEllipse(circle);
            drawIconGlyph(painter, circle, media_send_glyph::playArrow, Qt::white, 14);
        }
        painter.restore();
        return;
    }
    painter.fillPath(path, dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 13));
    if (face.loading) {
        const QRectF ring(box.center().x() - 6, box.center().y() - 6, 12, 12);
        QPen pen(dark ? QColor(0xCB, 0xD5, 0xE1) : QColor(0x64, 0x74, 0x8B), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(ring.adjusted(0.75, 0.75, -0.75, -0.75), -face.spinAngle * 16, 270 * 16);
    } else {
        drawIconGlyph(painter, box, face.isVideo ? media_send_glyph::videocam : media_send_glyph::image,
            QColor(0x94, 0xA3, 0xB8), 18);
    }
    painter.restore();
}

QImage decodeReplyThumbnail(const QByteArray& bytes, qreal side)
{
    const int width = int(2 * side);
    return decodePicture(bytes, QSize(width, 50 * width)).image;
}

QCoro::Task<std::optional<QByteArray>> ReplyThumbnailSource::getThumbnailBytes(QString, TimelineMessage, QSize)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> fetchReplyThumbnailBytes(std::shared_ptr<ReplyThumbnailSource> source,
    QString roomId, TimelineMessage message)
{
    if (!source || !source->roomServiceExists())
        co_return std::nullopt;
    std::optional<QByteArray> fetched;
    try {
        fetched = co_await source->getThumbnailBytes(roomId, message, kReplyThumbnailRequest);
    } catch (const std::exception&) {
        fetched.reset();  // the whole file next
    }
    if (fetched && !fetched->isEmpty())
        co_return fetched;
    try {
        fetched = co_await source->getMediaBytes(std::move(roomId), std::move(message));
    } catch (const std::exception&) {
        fetched.reset();
    }
    if (fetched && fetched->isEmpty())
        fetched.reset();
    co_return fetched;
}

ReplyMediaThumbnail::ReplyMediaThumbnail(std::shared_ptr<ReplyThumbnailSource> source, qreal size, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), side_(size)
{
    setObjectName(u"reply_media_thumbnail"_s);
    setFixedSize(int(std::ceil(side_)), int(std::ceil(side_)));
    spin_.setInterval(50);
    connect(&spin_, &QTimer::timeout, this, [this] {
        face_.spinAngle = (face_.spinAngle + 30) % 360;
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
    face_.picture = QImage();
    face_.loading = false;
    spin_.stop();
    update();
}

void ReplyMediaThumbnail::setMessage(const QString& roomId, const TimelineMessage& message)
{
    if (!eventId_.isEmpty() && message.eventId == eventId_)
        return;
    const quint64 generation = ++generation_;
    eventId_ = message.eventId;
    face_.isVideo = message.type == MessageType::video;
    face_.picture = QImage();
    face_.loading = false;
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
    if (source->roomServiceExists()) {
        face_.loading = true;
        spin_.start();
        update();
    }
    std::optional<QByteArray> fetched = co_await fetchReplyThumbnailBytes(source, roomId, message);
    // Gone, or given another message meanwhile: the result is not this view's any more.
    if (!self || generation != self->generation_)
        co_return;
    face_.loading = false;
    spin_.stop();
    if (fetched) {
        showBytes(*fetched);
        co_return;
    }
    update();
    emit stateChanged();
}

void ReplyMediaThumbnail::showBytes(const QByteArray& bytes)
{
    face_.picture = decodeReplyThumbnail(bytes, side_);
    face_.loading = false;
    spin_.stop();
    update();
    emit stateChanged();
}

void ReplyMediaThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintReplyThumbnail(painter, QRectF(0, 0, side_, side_), face_, WidgetTheme::isDark(this));
}

} // namespace zv
