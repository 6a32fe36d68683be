#pragma once

#include "features/media_gallery/media_gallery_model.h"

#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>

namespace zv {

class MediaGalleryCellImages;

// What a press on an archive row asks for.
enum class MediaGalleryHit { none, openViewer, jump, copyLink, openLink, toggleTask, loadMore };

// Where the parts of one archive row lie inside its item rectangle; painting and presses use the same places.
struct MediaGalleryRowLayout
{
    QRect card;
    // "Xem" on a photo cell, "Xem gốc", "Xem & Biểu quyết", "Xem tin" or a load-more button.
    QRect button;
    QRect copy;
    QRect open;
    QRect toggle;
};

// Paints the rows of one archive tab (photo cells, file and link rows, poll and task cards, load-more buttons)
// from the tab's model, and turns presses into MediaGalleryHit. Photo cells draw their picture from the cell
// images once it is ready and ask for it the first time they are painted. Never a widget per row.
class MediaGalleryDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kGap = 8;
    static constexpr int kListRowHeight = 68;
    static constexpr int kMoreRowHeight = 52;
    static constexpr int kTaskCardHeight = 92;

    MediaGalleryDelegate(MediaGalleryTab tab, MediaGalleryCellImages* images, QObject* parent = nullptr);

    // The side of a photo cell without its gaps.
    void setCellSide(int side) { cellSide_ = side; }
    int cellSide() const { return cellSide_; }
    // The time relative texts are measured from; the current time when not set.
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    MediaGalleryRowLayout layout(const MediaGalleryModel& model, int row, const QRect& itemRect) const;
    MediaGalleryHit hitAt(const MediaGalleryModel& model, int row, const QRect& itemRect, const QPoint& point) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void activated(int row, zv::MediaGalleryHit hit);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    QDateTime now() const;
    int pollCardHeight(const TimelineMessage& message) const;
    void paintPhoto(QPainter& painter, const QWidget* view, const MediaGalleryModel& model, int row, const QRect& rect) const;
    void paintFile(QPainter& painter, const QWidget* view, const MediaGalleryModel& model, int row, const QRect& rect) const;
    void paintLink(QPainter& painter, const QWidget* view, const MediaGalleryModel& model, int row, const QRect& rect) const;
    void paintPoll(QPainter& painter, const QWidget* view, const MediaGalleryModel& model, int row, const QRect& rect) const;
    void paintTask(QPainter& painter, const QWidget* view, const MediaGalleryModel& model, int row, const QRect& rect) const;
    void paintMore(QPainter& painter, const QWidget* view, const MediaGalleryModel& model, int row, const QRect& rect) const;

    MediaGalleryTab tab_;
    QPointer<MediaGalleryCellImages> images_;
    int cellSide_ = 200;
    std::function<QDateTime()> now_;
};

// The load-more button's text of a tab: "Tải thêm", "Tải thêm tệp tin" or "Tải thêm liên kết".
QString mediaGalleryMoreText(MediaGalleryTab tab);

} // namespace zv
