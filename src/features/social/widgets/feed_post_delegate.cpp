#include "features/social/widgets/feed_post_delegate.h"

#include "features/social/models/feed_list_model.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>

namespace zv {

namespace {

const FeedListModel* feedModel(const QModelIndex& index)
{
    return qobject_cast<const FeedListModel*>(index.model());
}

const QAbstractItemView* viewOf(const QStyleOptionViewItem& option)
{
    return qobject_cast<const QAbstractItemView*>(option.widget);
}

} // namespace

FeedPostDelegate::FeedPostDelegate(PostCardPainter& painter, std::function<qint64()> nowMs, QObject* parent)
    : QStyledItemDelegate(parent)
    , painter_(painter)
    , nowMs_(std::move(nowMs))
{
    if (!nowMs_)
        nowMs_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

void FeedPostDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const FeedListModel* model = feedModel(index);
    const PostDto* post = model ? model->postAt(index.row()) : nullptr;
    if (!post)
        return;
    const QWidget* view = option.widget;
    const PostCardPaintContext context{
        .theme = WidgetTheme::of(view),
        .nowMs = nowMs_(),
        .devicePixelRatio = view ? view->devicePixelRatioF() : 1.0,
        .hovered = bool(option.state & QStyle::State_MouseOver),
    };
    painter_.paint(*painter, option.rect, *post, model->revisionAt(index.row()), context);
}

QSize FeedPostDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const FeedListModel* model = feedModel(index);
    const QAbstractItemView* view = viewOf(option);
    const int width = view ? view->viewport()->width() : option.rect.width();
    if (!model)
        return {width, 0};
    switch (model->kindAt(index.row())) {
    case FeedListModel::RowKind::post:
        return {width, painter_.heightFor(*model->postAt(index.row()), model->revisionAt(index.row()), width)};
    case FeedListModel::RowKind::spacer:
        return {width, kSpacerHeight};
    case FeedListModel::RowKind::block:
    case FeedListModel::RowKind::skeleton:
    case FeedListModel::RowKind::emptyState:
        break;
    }
    // A row under a live widget is as tall as the widget wants to be at the row's width.
    if (view) {
        if (QWidget* widget = view->indexWidget(index)) {
            const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
            return {width, std::max(0, height)};
        }
    }
    return {width, 0};
}

bool FeedPostDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const FeedListModel* feed = feedModel(index);
    const PostDto* post = feed ? feed->postAt(index.row()) : nullptr;
    if (!post || mouse->button() != Qt::LeftButton)
        return false;
    const PostCardPainter::Hit hit =
        painter_.hitTest(option.rect, *post, feed->revisionAt(index.row()), mouse->position().toPoint());
    if (hit == PostCardPainter::Hit::none)
        return false;
    emit postClicked(post->id, hit);
    return true;
}

} // namespace zv
