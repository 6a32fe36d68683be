#include "shared/widgets/peer_availability_badge.h"

#include "core/ui_logic/shared_component_colors.h"
#include "shared/widgets/shared_icons.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr qreal kPeerPaddingX = 6;
constexpr qreal kPeerPaddingY = 2;
constexpr qreal kPeerIcon = 11;
constexpr qreal kPeerGap = 4;

} // namespace

PeerAvailabilityBadge::PeerAvailabilityBadge(PeerAvailabilityStatus status, QWidget* parent)
    : QWidget(parent)
    , status_(status)
{
    refresh();
}

QString PeerAvailabilityBadge::textFor(PeerAvailabilityStatus status)
{
    switch (status) {
    case PeerAvailabilityStatus::active:
        return {};
    case PeerAvailabilityStatus::unavailable:
        return u"Không hoạt động"_s;
    case PeerAvailabilityStatus::deactivated:
        return u"Tài khoản đã vô hiệu hóa"_s;
    }
    return {};
}

QString PeerAvailabilityBadge::text() const
{
    return textFor(status_);
}

void PeerAvailabilityBadge::setStatus(PeerAvailabilityStatus status)
{
    if (status_ == status)
        return;
    status_ = status;
    refresh();
}

void PeerAvailabilityBadge::refresh()
{
    setAccessibleName(text());
    if (status_ == PeerAvailabilityStatus::active)
        setFixedSize(0, 0);
    else {
        setMinimumSize(minimumSizeHint());
        setMaximumSize(QWIDGETSIZE_MAX, sizeHint().height());
    }
    updateGeometry();
    update();
}

QFont PeerAvailabilityBadge::labelFont() const
{
    return WidgetTheme::font(600, 10.5, 0);
}

QSize PeerAvailabilityBadge::sizeHint() const
{
    if (status_ == PeerAvailabilityStatus::active)
        return QSize(0, 0);
    const QFontMetricsF metrics(labelFont());
    const qreal width = 2 * kPeerPaddingX + kPeerIcon + kPeerGap + metrics.horizontalAdvance(text()) + 2;
    const qreal height = 2 * kPeerPaddingY + std::max(kPeerIcon, metrics.height()) + 2;
    return QSizeF(width, height).toSize() + QSize(1, 0);
}

QSize PeerAvailabilityBadge::minimumSizeHint() const
{
    if (status_ == PeerAvailabilityStatus::active)
        return QSize(0, 0);
    return QSize(int(2 * kPeerPaddingX + kPeerIcon + kPeerGap + 24), sizeHint().height());
}

void PeerAvailabilityBadge::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

void PeerAvailabilityBadge::paintEvent(QPaintEvent*)
{
    if (status_ == PeerAvailabilityStatus::active)
        return;
    namespace cc = component_colors;
    const bool dark = WidgetTheme::isDark(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(cc::peerBadgeBorder(dark), 1));
    painter.setBrush(cc::peerBadgeBackground(dark));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);

    const QColor content = cc::peerBadgeContent(dark);
    const QRectF icon(kPeerPaddingX + 1, (height() - kPeerIcon) / 2, kPeerIcon, kPeerIcon);
    SharedIcons::pauseCircleOutline(painter, icon, content);
    painter.setFont(labelFont());
    painter.setPen(content);
    const QRectF label(icon.right() + kPeerGap, 0, width() - icon.right() - kPeerGap - kPeerPaddingX - 1, height());
    const QString shown = QFontMetricsF(labelFont()).elidedText(text(), Qt::ElideRight, label.width());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

} // namespace zv
