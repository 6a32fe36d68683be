#include "features/social/stories/story_painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace zv {

QLinearGradient storyGradient(const QRectF& box, const StoryRules::Palette& palette, bool leftToRight)
{
    QLinearGradient gradient(box.topLeft(), leftToRight ? box.topRight() : box.bottomRight());
    gradient.setColorAt(0, palette[0]);
    gradient.setColorAt(0.5, palette[1]);
    gradient.setColorAt(1, palette[2]);
    return gradient;
}

void fillStoryShade(QPainter& painter, const QRectF& box, int topAlpha, qreal clearFrom, qreal clearTo, int bottomAlpha)
{
    QLinearGradient shade(box.topLeft(), box.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, topAlpha));
    shade.setColorAt(clearFrom, QColor(0, 0, 0, 0));
    shade.setColorAt(clearTo, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, bottomAlpha));
    painter.fillRect(box, shade);
}

void drawWrappedLines(QPainter& painter, const QRectF& box, const QString& text, int maxLines, Qt::Alignment align)
{
    const QString simplified = text.simplified();
    if (simplified.isEmpty() || maxLines <= 0)
        return;
    const QFontMetricsF metrics(painter.font());
    QTextLayout layout(simplified, painter.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        if (lines.size() == maxLines - 1) {
            // The last line takes the rest of the text, cut to the width.
            lines << metrics.elidedText(simplified.mid(line.textStart()), Qt::ElideRight, box.width());
            break;
        }
        lines << simplified.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    const qreal lineHeight = metrics.lineSpacing();
    const qreal blockHeight = lineHeight * lines.size();
    qreal y = box.top();
    if (align & Qt::AlignVCenter)
        y = box.center().y() - blockHeight / 2;
    else if (align & Qt::AlignBottom)
        y = box.bottom() - blockHeight;
    for (const QString& line : lines) {
        painter.drawText(QRectF(box.left(), y, box.width(), lineHeight),
                         int(align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

QString storyErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace zv
