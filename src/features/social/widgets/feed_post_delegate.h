#pragma once

#include "features/social/widgets/post_card_painter.h"

#include <QStyledItemDelegate>

#include <functional>

namespace zv {

class FeedListModel;

// Paints the post rows of the feed list through a post card painter and sizes every row: a post row by its
// card's cached height at the view's width, a block or tail row by the live widget the view shows over it.
// A release of the left button on a card reports what it landed on.
class FeedPostDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kSpacerHeight = 24;

    // The painter is shared with the screen (which keeps it alive); `now` gives the time cards count to.
    FeedPostDelegate(PostCardPainter& painter, std::function<qint64()> nowMs, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Tells the view that the row's height may have changed (a block widget that grew or shrank).
    void rowHeightChanged(const QModelIndex& index) { emit sizeHintChanged(index); }

signals:
    void postClicked(const QString& postId, PostCardPainter::Hit hit);

private:
    PostCardPainter& painter_;
    std::function<qint64()> nowMs_;
};

} // namespace zv
