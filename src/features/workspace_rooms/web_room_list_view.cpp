#include "features/workspace_rooms/web_room_list_view.h"

#include "features/workspace_rooms/web_room_list_model.h"
#include "features/workspace_rooms/web_room_row_delegate.h"
#include "shared/widgets/list_avatar_painter.h"

namespace zv {

WebRoomListView::WebRoomListView(WebRoomListModel& model, WebRoomRowDelegate* delegate, ListAvatarPainter& avatars,
                                 QWidget* parent)
    : QListView(parent)
{
    setModel(&model);
    delegate->setParent(this);
    setItemDelegate(delegate);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    viewport()->setAutoFillBackground(false);
    connect(&avatars, &ListAvatarPainter::pictureArrived, viewport(), qOverload<>(&QWidget::update));
}

void WebRoomListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

} // namespace zv
