#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

class QListView;

namespace zv {

class ListAvatarPainter;

// What one message card shows: the sender's avatar and name, a time, an action button at the top right, up to
// four lines of the body and a footer link.
struct MessageCardRow
{
    QString eventId;
    std::optional<QString> avatarUrl;
    QString senderName;
    QString timeText;
    QString actionIcon;
    std::optional<QColor> actionColor; // the primary colour without one
    QString actionTip;
    QString body;
    QString footer;
};

// The cards of one list, then a centred note when there is one; Qt::DisplayRole is a card's body or the note,
// Qt::UserRole a card's event id.
class MessageCardModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<MessageCardRow> rows, QString note = {});
    const std::vector<MessageCardRow>& rows() const { return rows_; }
    const QString& note() const { return note_; }
    bool isNote(const QModelIndex& index) const { return index.row() >= static_cast<int>(rows_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<MessageCardRow> rows_;
    QString note_;
};

// Paints the cards of a MessageCardModel. A press on the action button emits actionClicked, a tap anywhere else
// on a card cardClicked; the button's tooltip shows over it.
class MessageCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    MessageCardDelegate(const MessageCardModel& model, ListAvatarPainter& avatars);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the action button of the card drawn in `item` is.
    static QRect actionRect(const QRect& item);

signals:
    void actionClicked(const QString& eventId);
    void cardClicked(const QString& eventId);

private:
    friend QListView* createMessageCardList(MessageCardModel&, ListAvatarPainter&, MessageCardDelegate**, QWidget*);

    const MessageCardModel& model_;
    ListAvatarPainter& avatars_;
    QListView* list_ = nullptr;
};

// A painted, scrolling list of message cards over `model` (the list owns the delegate it returns through `delegate`).
QListView* createMessageCardList(MessageCardModel& model, ListAvatarPainter& avatars, MessageCardDelegate** delegate,
                                 QWidget* parent);

} // namespace zv
