#include "features/room_media_viewer/room_media_strip.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/theme/icon_glyph.h"
#include "features/room_media_viewer/room_media_glyphs.h"
#include "core/media/image_decoding.h"
#include "features/room_media_viewer/room_media_list.h"
#include "features/room_media_viewer/room_media_rules.h"
#include "features/room_media_viewer/room_media_viewer_services.h"

#include <QCoro/QCoroFuture>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {


QImage roundedCell(const QImage& image)
{
    const int side = std::min(image.width(), image.height());
    const QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side)
                              .scaled(RoomMediaRules::kThumbSide, RoomMediaRules::kThumbSide, Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
    QImage cell(RoomMediaRules::kThumbSide, RoomMediaRules::kThumbSide, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::transparent);
    QPainter painter(&cell);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(cell.rect()), 8, 8);
    painter.setClipPath(clip);
    painter.drawImage(0, 0, square);
    return cell;
}

QCoro::Task<void> decodeThumbnail(QPointer<RoomMediaStripModel> model, std::shared_ptr<RoomMediaViewerServices> services,
                                  QString roomId, TimelineMessage message)
{
    std::optional<QByteArray> bytes;
    if (services)
        bytes = services->memoryMedia(message.eventId);
    QImage image;
    if (bytes && !bytes->isEmpty()) {
        // For a fetched video the memory cache holds the video itself, which decodes to nothing.
        auto decoding = ImageDecoding::decodeThumbnailAsync(*bytes, RoomMediaRules::kThumbSide);
        image = co_await std::move(decoding);
        if (!model)
            co_return;
    }
    if (image.isNull() && services && services->roomServiceExists() && !roomId.isEmpty()) {
        // The message's thumbnail before its whole file; twice the cell, for high-density screens.
        const QSize wanted(2 * RoomMediaRules::kThumbSide, 2 * RoomMediaRules::kThumbSide);
        auto asking = services->getThumbnailBytes(roomId, message, wanted);
        const std::optional<QByteArray> small = co_await std::move(asking);
        if (!model)
            co_return;
        if (small && !small->isEmpty()) {
            auto decoding = ImageDecoding::decodeThumbnailAsync(*small, RoomMediaRules::kThumbSide);
            image = co_await std::move(decoding);
            if (!model)
                co_return;
        }
    }
    if (image.isNull() && services && services->roomServiceExists()) {
        QString url = message.thumbnailUrl.value_or(QString()).trimmed();
        if (url.isEmpty())
            url = message.mediaUrl.value_or(QString()).trimmed();
        if (!url.isEmpty() && services->isHomeserverMedia(url)) {
            auto fetching = services->fetchHomeserverMedia(url);
            const std::optional<QByteArray> fetched = co_await std::move(fetching);
            if (!model)
                co_return;
            if (fetched && !fetched->isEmpty()) {
                auto decoding = ImageDecoding::decodeThumbnailAsync(*fetched, RoomMediaRules::kThumbSide);
                image = co_await std::move(decoding);
                if (!model)
                    co_return;
            }
        }
    }
    if (image.isNull())
        co_return;
    // Cropped to the square cell and its corners rounded off the UI thread, so that the strip paints a copy: it
    // never holds more than 48 × 48 pixels per item.
    auto shaping = QtConcurrent::run(&ImageDecoding::pool(), [image] { return roundedCell(image); });
    image = co_await std::move(shaping);
    if (!model)
        co_return;
    if (model)
        model->storeThumbnail(message.eventId, image);
}

} // namespace

RoomMediaStripModel::RoomMediaStripModel(const RoomMediaList& list, std::shared_ptr<RoomMediaViewerServices> services,
                                         QObject* parent)
    : QAbstractListModel(parent)
    , list_(list)
    , services_(std::move(services))
{
}

int RoomMediaStripModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(list_.items().size());
}

QVariant RoomMediaStripModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(list_.items().size()))
        return {};
    const TimelineMessage& message = list_.items()[size_t(index.row())];
    switch (role) {
    case ThumbnailRole: {
        if (!paused_)
            requestThumbnail(index.row());
        return thumbnails_.value(message.eventId);
    }
    case CurrentRole:
        return index.row() == currentRow_;
    case VideoRole:
        return RoomMediaRules::playsAsVideo(message);
    case Qt::ToolTipRole:
        return RoomMediaRules::shownName(message);
    case Qt::AccessibleTextRole:
        return u"room_media_thumb_"_s + message.eventId;
    default:
        return {};
    }
}

void RoomMediaStripModel::requestThumbnail(int row) const
{
    if (row < 0 || row >= int(list_.items().size()))
        return;
    const TimelineMessage& message = list_.items()[size_t(row)];
    if (requested_.contains(message.eventId))
        return;
    requested_.insert(message.eventId);
    auto* self = const_cast<RoomMediaStripModel*>(this);
    runQuietly(decodeThumbnail(QPointer<RoomMediaStripModel>(self), services_, roomId_, message));
}

void RoomMediaStripModel::setRoomId(QString roomId)
{
    roomId_ = std::move(roomId);
}

void RoomMediaStripModel::storeThumbnail(const QString& eventId, const QImage& image)
{
    thumbnails_.insert(eventId, image);
    emit thumbnailReady(eventId);
    const int row = list_.indexOfEvent(eventId);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {ThumbnailRole});
}

void RoomMediaStripModel::refreshThumbnail(const QString& eventId)
{
    if (!thumbnails_.value(eventId).isNull())
        return;
    requested_.remove(eventId);
    const int row = list_.indexOfEvent(eventId);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {ThumbnailRole});
}

qint64 RoomMediaStripModel::thumbnailBytes() const
{
    qint64 total = 0;
    for (const QImage& image : thumbnails_)
        total += image.sizeInBytes();
    return total;
}

void RoomMediaStripModel::reload()
{
    beginResetModel();
    endResetModel();
}

void RoomMediaStripModel::setPaused(bool paused)
{
    if (paused_ == paused)
        return;
    paused_ = paused;
    if (!paused_ && rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {ThumbnailRole});
}

void RoomMediaStripModel::setCurrentRow(int row)
{
    const int previous = currentRow_;
    currentRow_ = row;
    const int size = rowCount();
    if (previous >= 0 && previous < size)
        emit dataChanged(index(previous), index(previous), {CurrentRole});
    if (row >= 0 && row < size)
        emit dataChanged(index(row), index(row), {CurrentRole});
}

RoomMediaStripDelegate::RoomMediaStripDelegate(QColor primary, QObject* parent)
    : QStyledItemDelegate(parent)
    , primary_(primary)
{
}

QSize RoomMediaStripDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {RoomMediaRules::kThumbSide + RoomMediaRules::kThumbGap, RoomMediaRules::kThumbSide + 4};
}

void RoomMediaStripDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int side = RoomMediaRules::kThumbSide;
    const QRectF box(option.rect.x() + RoomMediaRules::kThumbGap / 2.0, option.rect.y() + (option.rect.height() - side) / 2.0,
                     side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    const QImage thumbnail = index.data(RoomMediaStripModel::ThumbnailRole).value<QImage>();
    const bool video = index.data(RoomMediaStripModel::VideoRole).toBool();
    if (!thumbnail.isNull()) {
        painter->drawImage(box.topLeft(), thumbnail);
    } else {
        painter->fillPath(clip, QColor(0x33, 0x41, 0x55));
        drawIconGlyph(*painter, box, video ? media_glyph::videocam : glyph::image, QColor(255, 255, 255, 150), 22);
    }
    if (video && !thumbnail.isNull())
        drawIconGlyph(*painter, box, media_glyph::playCircle, QColor(255, 255, 255, 220), 24);
    const bool current = index.data(RoomMediaStripModel::CurrentRole).toBool();
    QPen pen(current ? primary_ : QColor(255, 255, 255, 90), current ? 2.5 : 1.0);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(clip);
    painter->restore();
}

} // namespace zv
