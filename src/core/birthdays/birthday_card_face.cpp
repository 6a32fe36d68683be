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
#include <deque>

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

// Paints one line with its baseline's start at the painter's origin: the outline of its glyphs (under the halo when
// `shadow`), or, for `asText`, the text itself.
void paintLine(QPainter& painter, const QString& text, const QFont& font, const QColor& colour, bool shadow, double s,
               bool asText)
{
    if (asText) {
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QPointF(0, 0), text);
        return;
    }
    QPainterPath outline;
    outline.addText(QPointF(0, 0), font, text);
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

// A line painted once into a picture of its own, at a position's fraction of a device pixel.
struct PaintedLine
{
    QImage image;
    QPoint offset;  // of the picture's top-left corner from the line's whole-pixel origin
};

struct LineKey
{
    QString text;
    QString font;
    QRgb colour;
    bool shadow;
    bool asText;
    int fractionX;  // in 1/64 of a device pixel
    int fractionY;
    int scale;      // device pixels per unit, in 1/1000

    bool operator==(const LineKey&) const = default;
};

// Filling large glyph outlines takes milliseconds a line, and a card is painted again on every keystroke in one of
// its texts, at the widget's size and the sent picture's, mostly with the same lines: each line is painted once
// into a picture of its own and drawn from it after that. The most recent lines are kept (per thread), up to a
// budget of pixels.
struct KeptLine
{
    LineKey key;
    PaintedLine line;
};
thread_local std::deque<KeptLine> keptLines;
thread_local qsizetype keptLineBytes = 0;

const PaintedLine& paintedLine(const LineKey& key, const QFont& font, const QColor& colour, double s)
{
    using Entry = KeptLine;
    static constexpr qsizetype kBudgetBytes = 12 * 1024 * 1024;
    std::deque<Entry>& kept = keptLines;
    qsizetype& keptBytes = keptLineBytes;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->key == key) {
            if (it != kept.begin()) {
                Entry found = std::move(*it);
                kept.erase(it);
                kept.push_front(std::move(found));
            }
            return kept.front().line;
        }
    }
    const double scale = key.scale / 1000.0;
    const QPointF fraction(key.fractionX / 64.0, key.fractionY / 64.0);
    const QFontMetricsF metrics(font);
    // The line's extent in its own units: the ink, the halo and a margin for antialiasing.
    QRectF bounds(0, -metrics.ascent(), std::max(1.0, metrics.horizontalAdvance(key.text)), metrics.height());
    if (!key.asText) {
        QPainterPath outline;
        outline.addText(QPointF(0, 0), font, key.text);
        bounds = bounds.united(outline.boundingRect());
    }
    const double margin = 1.5 * s + 2;
    bounds.adjust(-margin, -margin, margin, margin);
    const QRect box = QRectF(bounds.topLeft() * scale + fraction, bounds.size() * scale).toAlignedRect();
    PaintedLine line{QImage(box.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied), box.topLeft()};
    line.image.fill(Qt::transparent);
    QPainter painter(&line.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(-QPointF(box.topLeft()) + fraction);
    painter.scale(scale, scale);
    paintLine(painter, key.text, font, colour, key.shadow, s, key.asText);
    painter.end();
    line.image.setDevicePixelRatio(scale);
    keptBytes += line.image.sizeInBytes();
    kept.push_front(Entry{key, std::move(line)});
    while (kept.size() > 1 && keptBytes > kBudgetBytes) {
        keptBytes -= kept.back().line.image.sizeInBytes();
        kept.pop_back();
    }
    return kept.front().line;
}

// Draws the lines centred in the column from `top`, each `lineHeight` apart, as outlines: the raster engine draws
// large glyphs one way on first use and another once cached, and outlines scale alike at every card size. The emoji
// (a colour bitmap font with no outlines) is drawn as text. Under a painter that only moves, each line comes from
// its painted picture, placed on whole device pixels.
void drawLines(QPainter& painter, const QStringList& lines, const QFont& font, const QColor& colour, double left,
               double top, double width, double lineHeight, bool shadow, double s, bool asText = false)
{
    const QTransform base = painter.transform();
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const bool moved = base.type() <= QTransform::TxTranslate;
    const QString fontKey = font.toString();
    const QFontMetricsF metrics(font);
    const double baselineOffset = (lineHeight - metrics.height()) / 2 + metrics.ascent();
    for (int i = 0; i < lines.size(); ++i) {
        const double textWidth = metrics.horizontalAdvance(lines[i]);
        const QPointF at(left + (width - textWidth) / 2, top + i * lineHeight + baselineOffset);
        if (!moved) {
            painter.setTransform(QTransform(base).translate(at.x(), at.y()));
            paintLine(painter, lines[i], font, colour, shadow, s, asText);
            painter.setTransform(base);
            continue;
        }
        const QPointF device = base.map(at) * scale;
        const QPointF whole(std::floor(device.x()), std::floor(device.y()));
        const LineKey key{lines[i], fontKey, colour.rgba(), shadow, asText,
                          qRound((device.x() - whole.x()) * 64), qRound((device.y() - whole.y()) * 64),
                          qRound(scale * 1000)};
        const PaintedLine& line = paintedLine(key, font, colour, s);
        painter.setTransform(QTransform());
        painter.drawImage((whole + QPointF(line.offset)) / scale, line.image);
        painter.setTransform(base);
    }
}

// The card's background at `side` pixels, clipped to its rounded square: the picture scaled to cover it under the
// veil, or the template's gradient and decoration.
QImage paintBackground(const BirthdayCardContent& content, int side)
{
    QImage layer(side, side, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double w = side;
    const double s = w / 360.0;
    const QRectF card(0, 0, w, w);
    QPainterPath clip;
    clip.addRoundedRect(card, 18 * s, 18 * s);
    painter.setClipPath(clip);
    if (!content.background.isNull()) {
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
        const BirthdayCardStyle& style = birthdayCardStyle(content.cardTemplate);
        QLinearGradient gradient(0, 0, w, w);
        gradient.setColorAt(0, style.from);
        gradient.setColorAt(1, style.to);
        painter.fillRect(card, gradient);
        paintDecoration(painter, content.cardTemplate, w, w, s);
    }
    painter.end();
    return layer;
}

// The background of `content` at `side` pixels. It depends on the template (or the picture) and the size alone, while
// the card is painted again on every keystroke in its texts: the last few are kept, per thread.
struct KeptLayer
{
    BirthdayCardTemplate cardTemplate;
    qint64 picture;
    int side;
    QImage layer;
};
thread_local std::deque<KeptLayer> keptLayers;

const QImage& backgroundLayer(const BirthdayCardContent& content, int side)
{
    using Entry = KeptLayer;
    // The widget's size, the sent picture's, and one more for a resize in between.
    static constexpr std::size_t kKept = 3;
    std::deque<Entry>& kept = keptLayers;
    const qint64 picture = content.background.isNull() ? 0 : content.background.cacheKey();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        const bool same = it->side == side && it->picture == picture
            && (picture != 0 || it->cardTemplate == content.cardTemplate);
        if (same) {
            if (it != kept.begin()) {
                Entry found = std::move(*it);
                kept.erase(it);
                kept.push_front(std::move(found));
            }
            return kept.front().layer;
        }
    }
    kept.push_front(Entry{content.cardTemplate, picture, side, paintBackground(content, side)});
    if (kept.size() > kKept)
        kept.pop_back();
    return kept.front().layer;
}

} // namespace

void releaseBirthdayCardPictures()
{
    keptLines.clear();
    keptLineBytes = 0;
    keptLayers.clear();
}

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
    // The background in device pixels, with its rounded corners; the texts stay inside the inset, so nothing else
    // needs the clip.
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int side = std::max(1, qRound(w * scale * std::sqrt(std::abs(painter.transform().determinant()))));
    painter.drawImage(card, backgroundLayer(content, side));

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
