#pragma once

#include "core/matrix/rooms/room_info.h"

#include <QAbstractListModel>
#include <QSet>
#include <QStyledItemDelegate>

#include <vector>

namespace zv {

class ListAvatarPainter;

// The conversations a message can be forwarded to, with whether each is chosen.
class ForwardRoomModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { RoomIdRole = Qt::UserRole + 1, NameRole, AvatarUrlRole, ChosenRole };

    using QAbstractListModel::QAbstractListModel;

    void setRooms(std::vector<RoomInfo> rooms, const QSet<QString>& chosen);
    void setChosen(const QSet<QString>& chosen);
    const RoomInfo& roomAt(int row) const { return rooms_.at(size_t(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<RoomInfo> rooms_;
    QSet<QString> chosen_;
};

// Paints one conversation: its avatar, its name on one line cut with an ellipsis (plain text), and a check box.
class ForwardRoomDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 60;

    explicit ForwardRoomDelegate(ListAvatarPainter* avatars, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ListAvatarPainter* avatars_;
};

} // namespace zv
