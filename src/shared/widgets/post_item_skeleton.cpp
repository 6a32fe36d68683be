#include "shared/widgets/post_item_skeleton.h"

#include "shared/widgets/shimmer_box.h"

#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace zv {

PostItemSkeleton::PostItemSkeleton(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto* author = new QHBoxLayout();
    author->setSpacing(12);
    author->addWidget(new ShimmerCircle(this));
    auto* names = new QVBoxLayout();
    names->setSpacing(4);
    names->addWidget(new ShimmerBox(120, 14, 8, this));
    names->addWidget(new ShimmerBox(80, 12, 4, this));
    names->addStretch(1);
    author->addLayout(names, 1);
    author->addWidget(new ShimmerBox(24, 24, 12, this), 0, Qt::AlignTop);
    column->addLayout(author);

    column->addSpacing(12);
    column->addWidget(new ShimmerBox(std::nullopt, 14, 8, this));
    column->addSpacing(8);
    shortLine_ = new ShimmerBox(200, 14, 8, this);
    column->addWidget(shortLine_);
    column->addSpacing(12);
    column->addWidget(new ShimmerBox(std::nullopt, 200, 12, this));
    column->addSpacing(12);

    auto* actions = new QHBoxLayout();
    for (int i = 0; i < 4; ++i) {
        auto* cell = new QHBoxLayout();
        cell->setSpacing(4);
        cell->addStretch(1);
        cell->addWidget(new ShimmerBox(20, 20, 10, this));
        cell->addWidget(new ShimmerBox(24, 12, 4, this));
        cell->addStretch(1);
        actions->addLayout(cell, 1);
    }
    column->addLayout(actions);
}

void PostItemSkeleton::showEvent(QShowEvent* event)
{
    const int windowWidth = window() ? window()->width() : width();
    shortLine_->setFixedWidth(std::max(1, int(0.7 * windowWidth)));
    QWidget::showEvent(event);
}

} // namespace zv
