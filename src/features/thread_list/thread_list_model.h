#pragma once

#include "features/thread_list/thread_list_rows.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

class QListView;

namespace zv {

class ListAvatarPainter;

// One card of the thread list with what is drawn beside the row: the root sender's account status ("Đã khóa",
// "Đã rời phòng", "Đã bị chặn") and the time label.
struct ThreadListCard
{
    ThreadInfo info;
    std::optional<QString> senderStatus;
    QString timeLabel;
    // The root's sender left, was banned or is locked: the avatar is dimmed and the name struck through in grey.
    bool senderInactive = false;
    // The sender's name colour; the theme's text colour without one.
    std::optional<QColor> nameColor;
};

// The cards of the thread list, then one trailing item while more can be loaded: a spinner while a further page
// is fetched, else the "Tải thêm luồng cũ hơn" button. Qt::DisplayRole is a card's root text, Qt::UserRole its
// root id.
class ThreadListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Trailer { none, loadMoreButton, loadingMore };

    using QAbstractListModel::QAbstractListModel;

    // Rows whose content did not change keep their layout; only the changed range is announced.
    void setCards(std::vector<ThreadListCard> cards, Trailer trailer);
    const std::vector<ThreadListCard>& cards() const { return cards_; }
    Trailer trailer() const { return trailer_; }
    bool isTrailer(const QModelIndex& index) const { return index.row() >= static_cast<int>(cards_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ThreadListCard> cards_;
    Trailer trailer_ = Trailer::none;
};

// Paints the thread cards: the header (avatar, bold name, account status, time), two lines of the root text and
// the footer ("<n> phản hồi", the "Mới" mark when unread, the latest preview, a check when the user took part).
// Every text is drawn as plain text.
class ThreadListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ThreadListDelegate(const ThreadListModel& model, ListAvatarPainter& avatars);
    // The list the delegate paints into (its theme and pixel ratio).
    void setList(QListView* list) { list_ = list; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the "Mới" mark of the card drawn in `item` is (empty when the card is read).
    QRect unreadMarkRect(const QRect& item, const ThreadListCard& card) const;

signals:
    void cardClicked(const QString& threadRootId);
    void unreadMarkClicked(const QString& threadRootId);
    void loadMoreClicked();

private:
    const ThreadListModel& model_;
    ListAvatarPainter& avatars_;
    QListView* list_ = nullptr;
};

// A painted, scrolling list of thread cards over `model`; the list owns the delegate it hands back.
QListView* createThreadList(ThreadListModel& model, ListAvatarPainter& avatars, ThreadListDelegate** delegate,
                            QWidget* parent);

} // namespace zv
