#pragma once

#include "core/matrix/rooms/room_info.h"
#include "shared/widgets/room_info_list_model.h"

#include <QSet>
#include <QStyledItemDelegate>

#include <vector>

namespace zv {

class ListAvatarPainter;

// The conversations a message can be forwarded to, with whether each is chosen.
class ForwardRoomModel : public RoomInfoListModel
{
    Q_OBJECT

public:
    static constexpr int ChosenRole = FirstFreeRole;

    using RoomInfoListModel::RoomInfoListModel;

    void setRooms(std::vector<RoomInfo> rooms, const QSet<QString>& chosen);
    void setChosen(const QSet<QString>& chosen);

    QVariant data(const QModelIndex& index, int role) const override;

private:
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
