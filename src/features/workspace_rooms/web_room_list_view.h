#pragma once

#include <QListView>

namespace zv {

class ListAvatarPainter;
class WebRoomListModel;
class WebRoomRowDelegate;

// The painted list of the workspace's room column. A line keeps its kind, hence its height, while its key stays,
// so a changed line is repainted in place: the list is not laid out again as QListView does for every change of
// data (which repaints every visible line).
class WebRoomListView final : public QListView
{
    Q_OBJECT

public:
    // The view takes `delegate`; a picture arriving for the avatars repaints the visible lines.
    WebRoomListView(WebRoomListModel& model, WebRoomRowDelegate* delegate, ListAvatarPainter& avatars,
                    QWidget* parent = nullptr);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};

} // namespace zv
