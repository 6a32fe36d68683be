#pragma once

#include "features/chat_room/members/member_snapshot_rows.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

namespace zv {

class ListAvatarPainter;

// The member rows of the section, one list entry each (headings included); the delegate paints them.
class RoomMemberListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<MemberRow> rows);
    const std::vector<MemberRow>& rows() const { return rows_; }
    const MemberRow* rowAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<MemberRow> rows_;
};

// Paints a member row: 38 px picture, the name (struck through when banned) with "(Bạn)" and the role pill,
// the status line, and the options button at the end; headings and the hint as text lines.
class RoomMemberDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kMemberHeight = 60;
    static constexpr int kHeadingHeight = 36;
    static constexpr int kHintHeight = 40;
    static constexpr int kMenuButtonSize = 36;

    RoomMemberDelegate(ListAvatarPainter& avatars, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The options button of a member row drawn in `rowRect`.
    static QRect menuButtonRect(const QRect& rowRect);
    // "Tùy chọn" over the options button.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    ListAvatarPainter& avatars_;
};

} // namespace zv
