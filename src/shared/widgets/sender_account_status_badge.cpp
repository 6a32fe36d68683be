#include "shared/widgets/sender_account_status_badge.h"

#include "core/ui_logic/shared_component_colors.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr qreal kBadgePaddingX = 5;
constexpr qreal kBadgePaddingY = 1;
constexpr qreal kBadgeBorder = 0.8;

} // namespace

SenderAccountStatusBadge::SenderAccountStatusBadge(const std::optional<QString>& text, QWidget* parent)
    : QWidget(parent)
{
    setText(text);
}

bool SenderAccountStatusBadge::isAlertText(const QString& trimmedText)
{
    return trimmedText == u"Đã khóa"_s || trimmedText == u"Đã bị chặn"_s;
}

bool SenderAccountStatusBadge::isAlert() const
{
    return isAlertText(text_);
}

void SenderAccountStatusBadge::setText(const std::optional<QString>& text)
{
    text_ = text ? text->trimmed() : QString();
    setAccessibleName(text_);
    setFixedSize(sizeHint());
    update();
}

QFont SenderAccountStatusBadge::labelFont() const
{
    return WidgetTheme::font(600, 9.5, 0);
}

QSize SenderAccountStatusBadge::sizeHint() const
{
    if (text_.isEmpty())
        return QSize(0, 0);
    const QFontMetricsF metrics(labelFont());
    const qreal lineHeight = std::max(metrics.height(), QFontInfo(labelFont()).pixelSize() * 1.15);
    return QSizeF(std::ceil(2 * (kBadgePaddingX + kBadgeBorder) + metrics.horizontalAdvance(text_)),
                  std::ceil(2 * (kBadgePaddingY + kBadgeBorder) + lineHeight))
        .toSize();
}

void SenderAccountStatusBadge::paintEvent(QPaintEvent*)
{
    if (text_.isEmpty())
        return;
    namespace cc = component_colors;
    const bool dark = WidgetTheme::isDark(this);
    const bool alert = isAlert();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kBadgeBorder / 2, kBadgeBorder / 2, -kBadgeBorder / 2, -kBadgeBorder / 2);
    painter.setPen(QPen(cc::senderBadgeBorder(dark, alert), kBadgeBorder));
    painter.setBrush(cc::senderBadgeBackground(dark, alert));
    painter.drawRoundedRect(box, 4, 4);
    painter.setFont(labelFont());
    painter.setPen(cc::senderBadgeText(dark, alert));
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

} // namespace zv
