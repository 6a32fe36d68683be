#pragma once

#include "features/workspace_rooms/room_pane_pipeline.h"

#include <QAbstractListModel>
#include <QHash>

#include <vector>

namespace zv {

// The lines of the workspace's room list (rooms, bucket titles, gaps), each keyed as RoomPaneEntry says. A new
// list is told as narrowly as it differs: the same keys in the same order repaint only the lines whose room
// record or title changed; the same number of lines in another order is a new layout (persistent indexes
// follow their keys); only another number of lines resets the model.
class WebRoomListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { KeyRole = Qt::UserRole + 1, RoomIdRole, KindRole };

    explicit WebRoomListModel(QObject* parent = nullptr);

    void setEntries(std::vector<RoomPaneEntry> entries);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The line of `row`; null out of range.
    const RoomPaneEntry* entryAt(int row) const;
    QString keyAt(int row) const;
    int rowOfKey(const QString& key) const;
    static QString keyOf(const QString& roomId) { return QStringLiteral("room:") + roomId; }

private:
    void reindex();

    std::vector<RoomPaneEntry> entries_;
    QHash<QString, int> rowOfKey_;
};

} // namespace zv
