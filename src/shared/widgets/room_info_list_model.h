#pragma once

#include "core/matrix/rooms/room_info.h"

#include <QAbstractListModel>
#include <QStyleOptionViewItem>

#include <vector>

class QPainter;

namespace zv {

class ListAvatarPainter;

// Rooms as the rows of a painted list: their id, name, avatar and whether they are encrypted.
class RoomInfoListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { RoomIdRole = Qt::UserRole + 1, NameRole, AvatarUrlRole, EncryptedRole, FirstFreeRole };

    using QAbstractListModel::QAbstractListModel;

    void setRooms(std::vector<RoomInfo> rooms);
    const RoomInfo& roomAt(int row) const { return rooms_.at(size_t(row)); }
    const std::vector<RoomInfo>& rooms() const { return rooms_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<RoomInfo> rooms_;
};

// What a room row of such a list starts with: the hover fill, the room's 40 px avatar 16 px from the start (the
// name's initials without a picture) and its name on one line cut with an ellipsis before `nameEnd` (plain text).
void paintRoomRow(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                  ListAvatarPainter* avatars, qreal nameEnd);

} // namespace zv
