#include "features/chat_room/typing/typing_indicator_row.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/typing_indicator.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kSidePadding = 16;
constexpr QRgb kLightAccent = 0xFF2563EB;
constexpr QRgb kDarkAccent = 0xFF60A5FA;

QFont rowFont()
{
    QFont font = WidgetTheme::font(QFont::DemiBold, 12);
    font.setItalic(true);
    return font;
}

} // namespace

TypingIndicatorRow::TypingIndicatorRow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"typing_indicator_row"_s);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(rowFont());
    applyTheme();
}

QColor TypingIndicatorRow::accentColor(bool dark)
{
    return QColor::fromRgba(dark ? kDarkAccent : kLightAccent);
}

void TypingIndicatorRow::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    // The row is a live region: the new text becomes its name, and setting the name sends assistive technology
    // the name-changed event (one event per change; a second one would be read twice).
    setAccessibleName(text_);
    update();
}

QString TypingIndicatorRow::shownText() const
{
    return fontMetrics().elidedText(text_, Qt::ElideRight, qMax(0, textRect().width()));
}

QSize TypingIndicatorRow::sizeHint() const
{
    const int dots = dots_ ? dots_->sizeHint().width() : 0;
    return {kSidePadding * 2 + dots + kDotsGap + fontMetrics().horizontalAdvance(text_), kHeight};
}

QSize TypingIndicatorRow::minimumSizeHint() const
{
    const int dots = dots_ ? dots_->sizeHint().width() : 0;
    return {kSidePadding * 2 + dots, kHeight};
}

QRect TypingIndicatorRow::textRect() const
{
    const int left = kSidePadding + (dots_ ? dots_->sizeHint().width() : 0) + kDotsGap;
    return QRect(left, 1, width() - left - kSidePadding, height() - 1);
}

void TypingIndicatorRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppThemeData theme = WidgetTheme::of(this);
    painter.setPen(AppColors::border(theme));
    painter.drawLine(0, 0, width(), 0);
    painter.setFont(font());
    painter.setPen(accentColor(dark_));
    painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

void TypingIndicatorRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && WidgetTheme::isDark(this) != dark_)
        applyTheme();
}

void TypingIndicatorRow::applyTheme()
{
    dark_ = WidgetTheme::isDark(this);
    // The dots take their colour once; a theme change gives the row new ones. The old ones go on the next turn:
    // the theme change reaches the row while the application is still walking its widgets.
    if (dots_) {
        dots_->hide();
        dots_->deleteLater();
    }
    dots_ = new TypingIndicator(accentColor(dark_), this);
    const QSize dots = dots_->sizeHint();
    dots_->setGeometry(kSidePadding, (kHeight - dots.height()) / 2 + 1, dots.width(), dots.height());
    dots_->show();
    update();
}

} // namespace zv
