#include "features/calls/call_name_label.h"

#include "shared/widgets/widget_theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace zv {

CallNameLabel::CallNameLabel(const QString& text, int pixelSize, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), pixelSize_(pixelSize), maxLines_(maxLines)
{
    setFont(WidgetTheme::font(QFont::Bold, pixelSize_));
    setAccessibleName(text_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CallNameLabel::setText(const QString& text)
{
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QStringList CallNameLabel::linesFor(int width) const
{
    QStringList lines;
    if (text_.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics metrics(font());
    QTextLayout layout(text_, font());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines_ - 1) {
            // The last line takes the rest of the text, cut with an ellipsis.
            lines.append(metrics.elidedText(text_.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList CallNameLabel::shownLines() const
{
    return linesFor(width());
}

QSize CallNameLabel::sizeHint() const
{
    return {240, heightForWidth(240)};
}

int CallNameLabel::heightForWidth(int width) const
{
    const int lines = std::max<int>(1, int(linesFor(width).size()));
    return lines * QFontMetrics(font()).lineSpacing();
}

void CallNameLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Qt::white);
    const int spacing = QFontMetrics(font()).lineSpacing();
    int y = 0;
    for (const QString& line : shownLines()) {
        painter.drawText(QRect(0, y, width(), spacing), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += spacing;
    }
}

} // namespace zv
