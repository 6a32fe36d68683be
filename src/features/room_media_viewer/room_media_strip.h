#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

namespace zv {

class RoomMediaList;
class RoomMediaViewerServices;

// The rows of the viewer's thumbnail strip: one per item of the media list, with the item's 48-px thumbnail
// decoded on first paint (from the memory cache, else the homeserver's thumbnail) and kept small, so that a
// room with thousands of media keeps a strip of a few megabytes.
class RoomMediaStripModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { MessageRole = Qt::UserRole + 1, ThumbnailRole, CurrentRole, VideoRole };

    RoomMediaStripModel(const RoomMediaList& list, std::shared_ptr<RoomMediaViewerServices> services,
                        QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void reload();
    // While paused no thumbnail is decoded (the shown picture decodes first); resuming asks for the visible ones.
    void setPaused(bool paused);
    void setCurrentRow(int row);
    int currentRow() const { return currentRow_; }
    // The thumbnail decoded for the event, null when none was yet (or none can be).
    QImage thumbnail(const QString& eventId) const { return thumbnails_.value(eventId); }
    // The bytes the decoded thumbnails take.
    qint64 thumbnailBytes() const;
    // Decodes the thumbnail of one row now (the strip does it on first paint).
    void requestThumbnail(int row) const;

    // Tries an item without a thumbnail again (its bytes may have reached the memory cache since).
    void refreshThumbnail(const QString& eventId);
    // Keeps a decoded thumbnail and repaints its row.
    void storeThumbnail(const QString& eventId, const QImage& image);
    // The room of the list: with it, an item's thumbnail is asked of the room service before its address.
    void setRoomId(QString roomId);

signals:
    void thumbnailReady(const QString& eventId);

private:

    const RoomMediaList& list_;
    std::shared_ptr<RoomMediaViewerServices> services_;
    QString roomId_;
    int currentRow_ = -1;
    bool paused_ = false;
    mutable QHash<QString, QImage> thumbnails_;
    mutable QSet<QString> requested_;
};

// Paints one strip cell: a 48 × 48 rounded thumbnail, its border the primary colour (2.5 wide) for the current
// item, translucent white otherwise, a play mark over videos, a dark placeholder without a thumbnail.
class RoomMediaStripDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    RoomMediaStripDelegate(QColor primary, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QColor primary_;
};

} // namespace zv
