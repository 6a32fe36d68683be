#pragma once

#include "core/theme/app_theme.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QStyledItemDelegate>

namespace zv {

// The user ids of a group's member snapshot, in the snapshot's order.
class GroupMemberModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setUserIds(QStringList userIds);
    const QStringList& userIds() const { return userIds_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList userIds_;
};

// A member row: a person icon in a plain circle, the user id over "Thành viên".
class GroupMemberDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 56;

    // Painted in the colours of `theme`, the theme of the screen that shows the list.
    GroupMemberDelegate(AppThemeData theme, QObject* parent) : QStyledItemDelegate(parent), theme_(std::move(theme)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    AppThemeData theme_;
};

} // namespace zv
