#include "features/room_list/room_list_view.h"

#include "features/room_list/room_list_model.h"
#include "features/room_list/room_tile_delegate.h"
#include "shared/widgets/list_avatar_painter.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace zv {

RoomListView::RoomListView(RoomListModel* model, QWidget* parent)
    : QListView(parent), model_(model), delegate_(new RoomTileDelegate(this))
{
    setObjectName(QStringLiteral("room_list_view"));
    setModel(model_);
    setItemDelegate(delegate_);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);

    longPress_.setSingleShot(true);
    longPress_.setInterval(kLongPressMs);
    connect(&longPress_, &QTimer::timeout, this, [this] {
        if (pressedRow_ < 0 || model_->kindAt(pressedRow_) != RoomListModel::RowKind::room)
            return;
        longPressed_ = true;
        emit optionsRequested(pressedRow_, viewport()->mapToGlobal(pressedAt_));
    });

    // A room picture the rows asked for repaints them.
    connect(&delegate_->avatars(), &ListAvatarPainter::pictureArrived, viewport(), qOverload<>(&QWidget::update));

    const auto follow = [this] { updateWatchWindow(); };
    connect(model_, &QAbstractItemModel::modelReset, this, follow);
    connect(model_, &QAbstractItemModel::layoutChanged, this, follow);
    connect(model_, &QAbstractItemModel::rowsInserted, this, follow);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(model_, &QAbstractItemModel::rowsMoved, this, follow);
}

double RoomListView::scrollFraction() const
{
    const QScrollBar* bar = verticalScrollBar();
    return bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 0.0;
}

void RoomListView::updateWatchWindow()
{
    const int rowHeight = RoomTileDelegate::kRowHeight;
    const int offset = verticalScrollBar()->value();
    const int top = std::max(0, offset - kWatchMargin);
    const int bottom = offset + viewport()->height() + kWatchMargin;
    const int first = top / rowHeight;
    const int last = std::min(model_->rowCount() - 1, bottom / rowHeight);
    model_->setWatchWindow(first, last);
}

void RoomListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    updateWatchWindow();
}

void RoomListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    updateWatchWindow();
    emit scrolled(scrollFraction(), verticalScrollBar()->maximum());
}

void RoomListView::mousePressEvent(QMouseEvent* event)
{
    QListView::mousePressEvent(event);
    longPressed_ = false;
    pressedRow_ = -1;
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    pressedRow_ = index.isValid() ? index.row() : -1;
    pressedAt_ = event->position().toPoint();
    if (pressedRow_ >= 0)
        longPress_.start();
}

void RoomListView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    if (longPress_.isActive() && (event->position().toPoint() - pressedAt_).manhattanLength() > 8) {
        longPress_.stop();
        pressedRow_ = -1;
    }
}

void RoomListView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    longPress_.stop();
    if (event->button() != Qt::LeftButton || longPressed_) {
        longPressed_ = false;
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.row() == pressedRow_
        && model_->kindAt(index.row()) != RoomListModel::RowKind::inviteHeader)
        emit rowTapped(index.row());
    pressedRow_ = -1;
}

void RoomListView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || model_->kindAt(index.row()) != RoomListModel::RowKind::room)
        return;
    longPress_.stop();
    emit optionsRequested(index.row(), event->globalPos());
}

} // namespace zv
