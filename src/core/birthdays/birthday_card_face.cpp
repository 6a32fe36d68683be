#include "core/birthdays/birthday_card_face.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QtMath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv::birthdays {

namespace {

QColor argb(quint32 value) { return QColor::fromRgba(value); }

QFont cardFont(double pixelSize, int weight, bool italic = false)
{
    QFont font;
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(italic);
    return font;
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(opacity);
    return color;
}

void paintDecoration(QPainter& painter, BirthdayCardTemplate cardTemplate, double w, double h, double s)
{
    CardRandom random(static_cast<std::uint64_t>(static_cast<int>(cardTemplate) + 7));
    painter.save();
    painter.setPen(Qt::NoPen);
    switch (cardTemplate) {
    case BirthdayCardTemplate::balloons: {
        const std::array<QColor, 4> colours{argb(0xCCFFFFFF), argb(0xAAFFE066), argb(0xAA74C0FC), argb(0xAAB2F2BB)};
        for (int i = 0; i < 7; ++i) {
            const double x = random.next() * w;
            const double y = random.next() * h;
            const double o = (random.next() * 14 + 14) * s;
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(colours[static_cast<size_t>(i % 4)], 0.35));
            painter.drawEllipse(QPointF(x, y), 1.7 * o / 2, o);
            painter.setPen(QPen(withOpacity(Qt::white, 0.35), 1.2 * s));
            painter.drawLine(QPointF(x, y + o), QPointF(x + 4 * s, y + o + 26 * s));
        }
        break;
    }
    case BirthdayCardTemplate::confetti: {
        const std::array<QColor, 4> colours{argb(0xFFFFD43B), argb(0xFFFF6B6B), argb(0xFF63E6BE), argb(0xFFFFFFFF)};
        for (int i = 0; i < 46; ++i) {
            painter.save();
            painter.setBrush(withOpacity(colours[static_cast<size_t>(i % 4)], 0.55));
            const double x = random.next() * w;
            const double y = random.next() * h;
            painter.translate(x, y);
            painter.rotate(qRadiansToDegrees(random.next() * M_PI));
            painter.drawRoundedRect(QRectF(-4.5 * s, -2 * s, 9 * s, 4 * s), 1.5 * s, 1.5 * s);
            painter.restore();
        }
        break;
    }
    case BirthdayCardTemplate::cake:
        painter.setBrush(argb(0x22C2410C));
        for (int i = 0; i < 22; ++i) {
            const double x = random.next() * w;
            const double y = random.next() * h;
            const double r = (random.next() * 5 + 2) * s;
            painter.drawEllipse(QPointF(x, y), r, r);
        }
        break;
    case BirthdayCardTemplate::minimal:
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(argb(0xFFD4A017), 2 * s));
        painter.drawRoundedRect(QRectF(10 * s, 10 * s, w - 20 * s, h - 20 * s), 12 * s, 12 * s);
        break;
    }
    painter.restore();
}

// Draws the lines centred in the column from `top`, each `lineHeight` apart, as outlines: the raster engine draws
// large glyphs one way on first use and another once cached, and outlines scale alike at every card size. The emoji
// (a colour bitmap font with no outlines) is drawn as text.
void drawLines(QPainter& painter, const QStringList& lines, const QFont& font, const QColor& colour, double left,
               double top, double width, double lineHeight, bool shadow, double s, bool asText = false)
{
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double baselineOffset = (lineHeight - metrics.height()) / 2 + metrics.ascent();
    for (int i = 0; i < lines.size(); ++i) {
        const double textWidth = metrics.horizontalAdvance(lines[i]);
        const QPointF at(left + (width - textWidth) / 2, top + i * lineHeight + baselineOffset);
        if (asText) {
            painter.setPen(colour);
            painter.drawText(at, lines[i]);
            continue;
        }
        QPainterPath outline;
        outline.addText(at, font, lines[i]);
        if (shadow) {
            // A soft dark halo: offset copies at a quarter of the shadow's strength stand in for the blur.
            QColor halo = argb(0x8A000000);
            halo.setAlphaF(halo.alphaF() / 4);
            const double r = 1.5 * s;
            for (const QPointF d : {QPointF(-r, 0), QPointF(r, 0), QPointF(0, -r), QPointF(0, r)})
                painter.fillPath(outline.translated(d), halo);
        }
        painter.fillPath(outline, colour);
    }
}

} // namespace

double CardRandom::next()
{
    // splitmix64: the whole sequence follows from the seed alone.
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

const BirthdayCardStyle& birthdayCardStyle(BirthdayCardTemplate cardTemplate)
{
    static const std::array<BirthdayCardStyle, 4> styles{
        BirthdayCardStyle{u"Bóng bay"_s, argb(0xFFFF7EB3), argb(0xFFFF9F43), argb(0xFFFFFFFF)},
        BirthdayCardStyle{u"Pháo giấy"_s, argb(0xFF4F46E5), argb(0xFF9333EA), argb(0xFFFFFFFF)},
        BirthdayCardStyle{u"Bánh kem"_s, argb(0xFFFFF4E0), argb(0xFFFFD6A5), argb(0xFF7C2D12)},
        BirthdayCardStyle{u"Tối giản"_s, argb(0xFFFFFFFF), argb(0xFFF1F5F9), argb(0xFF0F172A)},
    };
    return styles[static_cast<size_t>(cardTemplate)];
}

QString birthdayCardEmoji(const BirthdayCardContent& content)
{
    return content.cardTemplate == BirthdayCardTemplate::cake && content.background.isNull() ? u"🎂"_s : u"🎉"_s;
}

QStringList birthdayCardLines(const QString& text, const QFont& font, double width, int maxLines)
{
    const QFontMetricsF metrics(font);
    QStringList lines;
    const QStringList paragraphs = text.split(u'\n');
    bool cut = false;
    for (qsizetype p = 0; p < paragraphs.size() && !cut; ++p) {
        const QStringList words = paragraphs[p].split(u' ', Qt::SkipEmptyParts);
        QString line;
        for (qsizetype w = 0; w < words.size(); ++w) {
            const QString candidate = line.isEmpty() ? words[w] : line + u' ' + words[w];
            if (metrics.horizontalAdvance(candidate) <= width || line.isEmpty()) {
                line = candidate;
                continue;
            }
            lines.append(line);
            if (lines.size() == maxLines) {
                cut = true;
                break;
            }
            line = words[w];
        }
        if (cut)
            break;
        lines.append(line);
        if (lines.size() == maxLines && (p + 1 < paragraphs.size()))
            cut = true;
        if (lines.size() >= maxLines)
            break;
    }
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        cut = true;
    }
    for (QString& line : lines)
        if (metrics.horizontalAdvance(line) > width)
            line = metrics.elidedText(line, Qt::ElideRight, width);
    if (cut && !lines.isEmpty())
        lines.last() = metrics.elidedText(lines.last() + u"…"_s, Qt::ElideRight, width);
    return lines;
}

void paintBirthdayCard(QPainter& painter, double width, const BirthdayCardContent& content)
{
    const double w = width;
    const double s = w / 360.0;
    const QRectF card(0, 0, w, w);
    const BirthdayCardStyle& style = birthdayCardStyle(content.cardTemplate);
    const bool picture = !content.background.isNull();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(card, 18 * s, 18 * s);
    painter.setClipPath(clip);

    if (picture) {
        const QSizeF size = content.background.size();
        const double cover = std::max(w / size.width(), w / size.height());
        const QSizeF drawn = size * cover;
        painter.drawImage(QRectF((w - drawn.width()) / 2, (w - drawn.height()) / 2, drawn.width(), drawn.height()),
                          content.background);
        QLinearGradient veil(0, 0, 0, w);
        veil.setColorAt(0, argb(0x33000000));
        veil.setColorAt(1, argb(0x99000000));
        painter.fillRect(card, veil);
    } else {
        QLinearGradient gradient(0, 0, w, w);
        gradient.setColorAt(0, style.from);
        gradient.setColorAt(1, style.to);
        painter.fillRect(card, gradient);
        paintDecoration(painter, content.cardTemplate, w, w, s);
    }

    const QColor ink = picture ? QColor(Qt::white) : style.ink;
    const double left = 26 * s;
    const double inner = w - 52 * s;
    double y = 30 * s;

    const QFont emojiFont = cardFont(34 * s, QFont::Normal);
    const double emojiHeight = QFontMetricsF(emojiFont).height();
    drawLines(painter, {birthdayCardEmoji(content)}, emojiFont, ink, left, y, inner, emojiHeight, false, s, true);
    y += emojiHeight + 6 * s;

    QFont titleFont = cardFont(26 * s, QFont::ExtraBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    const double titleHeight = QFontMetricsF(titleFont).height();
    drawLines(painter, {u"Chúc mừng sinh nhật"_s}, titleFont, ink, left, y, inner, titleHeight, picture, s);
    y += titleHeight + 4 * s;

    const QFont nameFont = cardFont(21 * s, QFont::DemiBold);
    const QStringList nameLines = birthdayCardLines(content.name, nameFont, inner, 2);
    const double nameLine = QFontMetricsF(nameFont).height();
    drawLines(painter, nameLines, nameFont, ink, left, y, inner, nameLine, picture, s);
    y += nameLine * nameLines.size();

    const QFont signatureFont = cardFont(13 * s, QFont::Normal, true);
    const QString signature = content.signature.trimmed();
    const double signatureHeight = signature.isEmpty() ? 0 : QFontMetricsF(signatureFont).height();
    const double bottom = w - 22 * s - signatureHeight;

    const QFont wishFont = cardFont(14.5 * s, QFont::Normal);
    const QStringList wishLines = birthdayCardLines(content.wish, wishFont, inner, 6);
    const double wishLine = 14.5 * s * 1.45;
    const double wishHeight = wishLine * wishLines.size();
    // Two equal flexible gaps: the wish sits halfway between the name and the bottom.
    const double gap = std::max(0.0, (bottom - y - wishHeight) / 2);
    drawLines(painter, wishLines, wishFont, withOpacity(ink, 0.95), left, y + gap, inner, wishLine, picture, s);

    if (!signature.isEmpty()) {
        const QString line = QFontMetricsF(signatureFont).elidedText(u"— "_s + signature, Qt::ElideRight, inner);
        drawLines(painter, {line}, signatureFont, withOpacity(ink, 0.85), left, bottom, inner, signatureHeight,
                  picture, s);
    }
    painter.restore();
}

QImage renderBirthdayCard(const BirthdayCardContent& content, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintBirthdayCard(painter, side, content);
    painter.end();
    return image;
}

QByteArray encodeCardPng(const QImage& card)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt's PNG quality maps to zlib's level: a fast level, the card is mostly flat colour.
    writer.setQuality(80);
    writer.write(card);
    return bytes;
}

} // namespace zv::birthdays
