#include "shared/widgets/scaffold/workspace_divider.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/widget_theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace zv {

WorkspaceDivider::WorkspaceDivider(QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(kWidth);
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_Hover);
}

void WorkspaceDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor color;
    if (hovered_ || dragging_) {
        color = AppColors::primaryOf(WidgetTheme::of(this));
        color.setAlphaF(0.6);
    } else if (WidgetTheme::isDark(this)) {
        color = QColor(255, 255, 255);
        color.setAlphaF(0.05);
    } else {
        color = QColor(0, 0, 0);
        color.setAlphaF(0.06);
    }
    painter.fillRect(rect(), color);
}

void WorkspaceDivider::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void WorkspaceDivider::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

void WorkspaceDivider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    lastX_ = event->globalPosition().x();
    update();
}

void WorkspaceDivider::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    const double x = event->globalPosition().x();
    const double dx = x - lastX_;
    lastX_ = x;
    if (dx != 0)
        emit dragged(dx);
}

void WorkspaceDivider::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
    update();
}

void WorkspaceDivider::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit resetRequested();
}

} // namespace zv
