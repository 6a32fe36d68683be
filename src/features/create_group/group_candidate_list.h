#pragma once

#include "core/matrix/accounts/matrix_profile.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>

namespace zv {

class ListAvatarPainter;

// The colleagues the group creation screen offers, with whether each is chosen.
class GroupCandidateModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { UserIdRole = Qt::UserRole + 1, ShownNameRole, AvatarUrlRole, ChosenRole };

    using QAbstractListModel::QAbstractListModel;

    void setCandidates(QList<MatrixProfile> candidates, const QSet<QString>& chosen);
    void setChosen(const QSet<QString>& chosen);
    const QList<MatrixProfile>& candidates() const { return candidates_; }
    const MatrixProfile& profileAt(int row) const { return candidates_.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<MatrixProfile> candidates_;
    QSet<QString> chosen_;
};

// Paints one candidate: the avatar, the shown name (bolder when chosen) over the user id, and a round check box;
// a chosen row sits on an accent tint with an accent border. Names are drawn as plain text.
class GroupCandidateDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 68;
    static constexpr int kFooter = 84;

    explicit GroupCandidateDelegate(ListAvatarPainter* avatars, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ListAvatarPainter* avatars_;
};

} // namespace zv
