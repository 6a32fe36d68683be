#include "features/updates/clamped_text_label.h"

#include <QPainter>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace zv {

ClampedTextLabel::ClampedTextLabel(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedTextLabel::setText(const QString& text)
{
    text_ = text;
    updateGeometry();
    update();
}

void ClampedTextLabel::setMaxLines(int lines)
{
    maxLines_ = std::max(1, lines);
    updateGeometry();
    update();
}

ClampedTextLabel::Layout ClampedTextLabel::layoutFor(int width) const
{
    Layout layout;
    const QFontMetrics metrics(font());
    const int available = std::max(1, width);
    const QStringList paragraphs = text_.split(u'\n');
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout text(paragraph, font());
        text.beginLayout();
        QList<QPair<int, int>> spans;
        for (QTextLine line = text.createLine(); line.isValid(); line = text.createLine()) {
            line.setLineWidth(available);
            spans.append({line.textStart(), line.textLength()});
        }
        text.endLayout();
        if (spans.isEmpty())
            spans.append({0, 0});
        for (qsizetype i = 0; i < spans.size(); ++i) {
            if (layout.lines.size() + 1 == maxLines_) {
                const bool more = i + 1 < spans.size() || p + 1 < paragraphs.size();
                QString rest = paragraph.mid(spans[i].first);
                if (more) {
                    // Text goes on beyond this line: say so even when this line's own text fits.
                    rest = metrics.horizontalAdvance(rest + u"…"_s) <= available ? rest + u"…"_s
                                                                                : metrics.elidedText(rest, Qt::ElideRight, available);
                    layout.clipped = true;
                }
                layout.lines.append(rest.trimmed().isEmpty() && !more ? QString() : rest);
                if (more)
                    return layout;
                break;
            }
            layout.lines.append(paragraph.mid(spans[i].first, spans[i].second).trimmed());
        }
    }
    return layout;
}

QStringList ClampedTextLabel::visibleLines(int width) const
{
    return layoutFor(width).lines;
}

bool ClampedTextLabel::isClipped(int width) const
{
    return layoutFor(width).clipped;
}

int ClampedTextLabel::heightForWidth(int width) const
{
    return int(layoutFor(width).lines.size()) * QFontMetrics(font()).lineSpacing();
}

QSize ClampedTextLabel::sizeHint() const
{
    const int width = 320;
    return {width, heightForWidth(width)};
}

QSize ClampedTextLabel::minimumSizeHint() const
{
    return {40, QFontMetrics(font()).lineSpacing()};
}

void ClampedTextLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int spacing = QFontMetrics(font()).lineSpacing();
    const int ascent = QFontMetrics(font()).ascent();
    int y = 0;
    for (const QString& line : layoutFor(width()).lines) {
        painter.drawText(QPoint(0, y + ascent), line);
        y += spacing;
    }
}

} // namespace zv
