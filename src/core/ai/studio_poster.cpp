#include "core/ai/direct_ai_client.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>

#include <cmath>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr QRgb kPalettes[6][3] = {
    {0xFF1E3A8A, 0xFF3B82F6, 0xFF8B5CF6}, {0xFF7C2D12, 0xFFEA580C, 0xFFF43F5E}, {0xFF064E3B, 0xFF059669, 0xFF0EA5E9},
    {0xFF311042, 0xFF7E22CE, 0xFFEC4899}, {0xFF0F172A, 0xFF1E293B, 0xFF3B82F6}, {0xFF881337, 0xFFE11D48, 0xFFF59E0B},
};

// A filled circle under a normal blur of `sigma`: its edge fades by the Gaussian's integral.
void drawGlow(QPainter& painter, QPointF centre, qreal radius, QRgb argb, qreal sigma)
{
    const qreal outer = radius + 3 * sigma;
    QRadialGradient glow(centre, outer);
    const QColor base = QColor::fromRgba(argb);
    constexpr int kStops = 24;
    for (int i = 0; i <= kStops; ++i) {
        const qreal r = outer * i / kStops;
        const qreal coverage = 0.5 * std::erfc((r - radius) / (sigma * std::sqrt(2.0)));
        QColor colour = base;
        colour.setAlphaF(float(base.alphaF() * coverage));
        glow.setColorAt(qreal(i) / kStops, colour);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, outer, outer);
}

struct LaidOut
{
    std::vector<std::pair<QString, qreal>> lines; // text and width
    qreal width = 0;
    qreal height = 0;
};

// Lines of `text` within `maxWidth`, at most `maxLines`, the last one ending in "..." when text is left over.
LaidOut layOut(const QString& text, const QFont& font, qreal maxWidth, int maxLines, qreal lineHeight)
{
    LaidOut out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetricsF metrics(font);
    while (int(out.lines.size()) < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(maxWidth);
        QString piece = text.mid(line.textStart(), line.textLength()).trimmed();
        if (int(out.lines.size()) == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
            // The last line shows what fits of the rest, ended by "...".
            QString rest = metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight,
                                              maxWidth - metrics.horizontalAdvance(u"..."_s));
            if (rest.endsWith(u'…'))
                rest.chop(1);
            piece = rest + u"..."_s;
        }
        const qreal width = std::min(maxWidth, metrics.horizontalAdvance(piece));
        out.lines.emplace_back(piece, width);
        out.width = std::max(out.width, width);
    }
    layout.endLayout();
    out.height = qreal(out.lines.size()) * lineHeight;
    return out;
}

void drawCentred(QPainter& painter, const LaidOut& laid, QPointF topLeft, qreal lineHeight, qreal ascentOffset)
{
    for (std::size_t i = 0; i < laid.lines.size(); ++i) {
        const auto& [piece, width] = laid.lines[i];
        const qreal x = topLeft.x() + (laid.width - width) / 2;
        painter.drawText(QPointF(x, topLeft.y() + qreal(i) * lineHeight + ascentOffset), piece);
    }
}

} // namespace

QByteArray DirectAIClient::renderStudioPosterPng(int seed, const QString& text, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    const qreal w = width;
    const qreal h = height;
    const QRgb* palette = kPalettes[(std::abs(qint64(seed)) + text.size()) % 6];
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient background(0, 0, w, h);
    background.setColorAt(0.0, QColor::fromRgba(palette[0]));
    background.setColorAt(0.52, QColor::fromRgba(palette[1]));
    background.setColorAt(1.0, QColor::fromRgba(palette[2]));
    painter.fillRect(QRectF(0, 0, w, h), background);

    drawGlow(painter, QPointF(0.85 * w, 0.18 * h), 0.28 * w, 0x26FFFFFF, 60);
    drawGlow(painter, QPointF(0.15 * w, 0.84 * h), 0.32 * w, 0x1FFFFFFF, 70);

    QPainterPath card;
    card.addRoundedRect(QRectF(0.08 * w, 0.12 * h, 0.84 * w, 0.76 * h), 42, 42);
    painter.fillPath(card, QColor::fromRgba(0x22000000));
    painter.strokePath(card, QPen(QColor::fromRgba(0x40FFFFFF), 2.5));

    const QString title = text.size() > 260 ? text.left(257) + u"..."_s : text;
    QFont titleFont;
    titleFont.setPixelSize(std::max(1, int(std::lround((title.size() < 60 ? 0.056 : title.size() < 130 ? 0.044 : 0.035) * w))));
    titleFont.setWeight(QFont::ExtraBold);
    const qreal titleLine = titleFont.pixelSize() * 1.38;
    const LaidOut laidTitle = layOut(title, titleFont, 0.72 * w, 9, titleLine);
    const QPointF titleAt((w - laidTitle.width) / 2, (h - laidTitle.height) / 2 - 0.02 * h);
    const QFontMetricsF titleMetrics(titleFont);
    const qreal titleAscent = (titleLine - titleMetrics.height()) / 2 + titleMetrics.ascent();
    painter.setFont(titleFont);
    painter.setPen(QColor::fromRgba(0x66000000));
    drawCentred(painter, laidTitle, titleAt + QPointF(0, 4), titleLine, titleAscent);
    painter.setPen(Qt::white);
    drawCentred(painter, laidTitle, titleAt, titleLine, titleAscent);

    QFont captionFont;
    captionFont.setPixelSize(std::max(1, int(std::lround(0.024 * w))));
    captionFont.setWeight(QFont::DemiBold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    const QFontMetricsF captionMetrics(captionFont);
    const LaidOut caption = layOut(u"✨ i-Zentrivo@QVR • Mạng xã hội nội bộ"_s, captionFont, 0.76 * w, 1,
                                   captionMetrics.height());
    painter.setFont(captionFont);
    painter.setPen(QColor::fromRgba(0xCCFFFFFF));
    drawCentred(painter, caption, QPointF((w - caption.width) / 2, 0.81 * h), captionMetrics.height(),
                captionMetrics.ascent());
    painter.end();

    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return png;
}

} // namespace zv
