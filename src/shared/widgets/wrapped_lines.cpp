#include "shared/widgets/wrapped_lines.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace zv {

QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    QString flowing = text;
    flowing.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && maxLines > 0; line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            QString rest = flowing.mid(line.textStart());
            // Lines broken off after this one leave a mark that more follows.
            const qsizetype lineBreak = rest.indexOf(QChar::LineSeparator);
            if (lineBreak >= 0 && !rest.mid(lineBreak + 1).trimmed().isEmpty())
                rest = rest.left(lineBreak).trimmed() + u'…';
            lines << QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width);
            break;
        }
        QString part = flowing.mid(line.textStart(), line.textLength());
        part.remove(QChar::LineSeparator);
        lines << part.trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace zv
