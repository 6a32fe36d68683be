#include "shared/widgets/membership_indicator.h"

#include "core/ui_logic/shared_component_colors.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>

namespace zv {

MembershipIndicator::MembershipIndicator(MembershipPresentation presentation, QWidget* parent)
    : QWidget(parent)
    , presentation_(std::move(presentation))
{
    setAccessibleName(presentation_.label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QColor MembershipIndicator::color() const
{
    switch (presentation_.state) {
    case MembershipVisualState::banned:
        return component_colors::membershipBanned();
    case MembershipVisualState::left:
        return component_colors::membershipLeft();
    case MembershipVisualState::invited:
        return component_colors::membershipInvited();
    }
    return component_colors::membershipLeft();
}

QFont MembershipIndicator::labelFont() const
{
    return WidgetTheme::font(600, 11.5, 0);
}

QSize MembershipIndicator::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    return QSizeF(std::ceil(metrics.horizontalAdvance(presentation_.label)) + 1, std::ceil(metrics.height())).toSize();
}

QSize MembershipIndicator::minimumSizeHint() const
{
    return QSize(std::min(sizeHint().width(), 32), sizeHint().height());
}

void MembershipIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(labelFont());
    painter.setPen(color());
    const QString shown = QFontMetricsF(labelFont()).elidedText(presentation_.label, Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

} // namespace zv
