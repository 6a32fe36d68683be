#include "features/chat_room/reactions/reaction_chips.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QTransform>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr char16_t kFavorite = 0xe87d;
constexpr char16_t kFavoriteBorder = 0xe87e;
constexpr qreal kHeartIcon = 14;
constexpr qreal kKeySize = 13;
constexpr qreal kCountSize = 12;
constexpr qreal kCountGap = 4;

QFont countFont()
{
    QFont font;
    font.setPixelSize(int(kCountSize));
    font.setWeight(QFont::Bold);
    return font;
}

qreal contentWidth(const ReactionChip& chip, const QFontMetricsF& count)
{
    qreal width = chip.heart ? kHeartIcon : ReactionChips::emojiAdvance(chip.key, kKeySize);
    if (chip.count > 1)
        width += kCountGap + count.horizontalAdvance(QString::number(chip.count));
    return width;
}

// The colours of the chips in one theme.
struct ChipColors
{
    bool dark = false;
    QColor primary;
    QColor text;
    // Tells kept chip pictures of different themes apart.
    quint64 fingerprint = 0;
};

ChipColors chipColorsOf(const AppThemeData& theme)
{
    ChipColors colors;
    colors.dark = theme.isDark();
    colors.primary = AppColors::primaryOf(theme);
    colors.text = AppColors::textPrimary(theme);
    colors.fingerprint = (quint64(colors.primary.rgba()) << 32) ^ quint64(colors.text.rgba()) ^ (colors.dark ? 1 : 0);
    return colors;
}

// A painted piece's look, its size and scale on the device and where it falls inside a device pixel (in 1/64
// steps, the rasteriser's own precision), so that a kept picture blitted at a whole pixel shows what direct
// painting would.
struct PictureKey
{
    QString look;
    QSizeF size;
    qreal scale = 1;
    int subX = 0;
    int subY = 0;

    bool operator==(const PictureKey&) const = default;
};

size_t qHash(const PictureKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.look, k.size.width(), k.size.height(), k.scale, k.subX, k.subY);
}

using Pictures = QHash<PictureKey, QImage>;

constexpr int kSubPixelSteps = 64;
// Room around a piece's box for its shadow and anti-aliased edges, in device pixels.
constexpr int kPictureMargin = 2;
// Looks seen while scrolling are few; the bound (a few MB of pictures at most) guards against a long session of
// ever-new counts and offsets.
constexpr qsizetype kPictureLimit = 512;

Pictures& pictures()
{
    static Pictures kept;
    return kept;
}
void paintChip(QPainter& painter, const QRectF& box, const ReactionChip& chip, const ChipColors& colors)
{
    const QColor heartRed(ReactionChips::kHeartRgb);
    const qreal radius = ReactionChips::kRadius;
    // A light shadow under the chip.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, colors.dark ? 40 : 18));
    painter.drawRoundedRect(box.translated(0, 1), radius, radius);
    QColor fill;
    QPen border;
    if (chip.mine) {
        fill = chip.heart ? heartRed : colors.primary;
        fill.setAlphaF(chip.heart ? 0.15 : 0.20);
        // Over a dark or light surface so that the tint does not show what lies beneath.
        painter.setBrush(colors.dark ? QColor(0x1E293B) : QColor(Qt::white));
        painter.drawRoundedRect(box, radius, radius);
        border = QPen(chip.heart ? heartRed : colors.primary, 1.5);
    } else {
        fill = colors.dark ? QColor(0x1E293B) : QColor(Qt::white);
        QColor line = chip.heart ? QColor(0xFECACA) : (colors.dark ? QColor(255, 255, 255, 61) : QColor(0xE2E8F0));
        border = QPen(line, 1);
    }
    painter.setBrush(fill);
    painter.setPen(border);
    const qreal inset = border.widthF() / 2;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);

    const QFont numberFont = countFont();
    const qreal width = contentWidth(chip, QFontMetricsF(numberFont));
    qreal x = box.left() + (box.width() - width) / 2;
    if (chip.heart) {
        ReactionChips::paintHeart(painter, QRectF(x, box.top(), kHeartIcon, box.height()), kHeartIcon);
        x += kHeartIcon;
    } else {
        const qreal keyWidth = ReactionChips::emojiAdvance(chip.key, kKeySize);
        painter.setPen(colors.text);
        ReactionChips::drawEmoji(painter, QRectF(x, box.top(), keyWidth, box.height()), chip.key, kKeySize);
        x += keyWidth;
    }
    if (chip.count > 1) {
        x += kCountGap;
        painter.setFont(numberFont);
        QColor countColor = chip.heart ? QColor(0xDC2626) : (chip.mine ? colors.primary : QColor(0x94A3B8));
        painter.setPen(countColor);
        painter.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QString::number(chip.count));
    }
}

// The piece drawn on a transparent picture in device pixels, its box starting `kPictureMargin` pixels in plus the
// key's sub-pixel offset; one pixel taller for a shadow under the box.
QImage renderPicture(const PictureKey& key, const std::function<void(QPainter&, const QRectF&)>& paint)
{
    const QSize size(int(std::ceil(key.size.width() * key.scale)) + 2 * kPictureMargin + 1,
        int(std::ceil((key.size.height() + 1) * key.scale)) + 2 * kPictureMargin + 1);
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    // Painted at the device's scale, so that emoji pictures inside are made at that resolution too; blitted
    // pixel for pixel.
    picture.setDevicePixelRatio(key.scale);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate((kPictureMargin + qreal(key.subX) / kSubPixelSteps) / key.scale,
        (kPictureMargin + qreal(key.subY) / kSubPixelSteps) / key.scale);
    paint(p, QRectF(QPointF(), key.size));
    p.end();
    picture.setDevicePixelRatio(1);
    return picture;
}

} // namespace

bool ReactionChips::isHeart(const QString& key)
{
    return key == u"❤️"_s || key == u"❤"_s || key.contains(u"❤"_s);
}

QString ReactionChips::toolTipFor(const QString& key, int count, bool mine, const QStringList& names)
{
    if (!names.isEmpty())
        return key + u"  "_s + names.join(u", "_s);
    if (mine)
        return key + u"  Bạn"_s;
    return key + u"  "_s + QString::number(count) + u" người"_s;
}

QFont ReactionChips::emojiFont(qreal pixelSize, int weight)
{
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    families << u"Noto Color Emoji"_s << u"Apple Color Emoji"_s << u"Segoe UI Emoji"_s;
    font.setFamilies(families);
    return font;
}

const QStringList& ReactionChips::quickReactions()
{
    static const QStringList list{u"👍"_s, u"❤️"_s, u"😂"_s, u"😮"_s, u"😢"_s, u"🙏"_s, u"🔥"_s, u"🎉"_s};
    return list;
}

const QStringList& ReactionChips::contextMenuReactions()
{
    static const QStringList list{u"👍"_s, u"❤️"_s, u"😂"_s, u"😮"_s, u"😢"_s, u"🔥"_s};
    return list;
}

const QStringList& ReactionChips::optionsReactions()
{
    static const QStringList list{u"❤️"_s, u"👍"_s, u"😆"_s, u"😲"_s, u"😭"_s, u"😡"_s};
    return list;
}

ReactionChipRow ReactionChips::layout(const TimelineMessage& message, qreal maxWidth)
{
    ReactionChipRow row;
    if (message.reactions.isEmpty())
        return row;
    const QFontMetricsF countMetrics(countFont());
    qreal x = 0;
    qreal y = 0;
    qreal widest = 0;
    for (auto it = message.reactions.cbegin(); it != message.reactions.cend(); ++it) {
        ReactionChip chip;
        chip.key = it.key();
        chip.count = it.value();
        chip.mine = message.myReactions.contains(chip.key);
        chip.heart = isHeart(chip.key);
        chip.toolTip = toolTipFor(chip.key, chip.count, chip.mine, message.reactionUsers.value(chip.key));
        const qreal width = std::ceil(contentWidth(chip, countMetrics) + 2 * kPaddingH);
        if (x > 0 && x + width > maxWidth) {
            x = 0;
            y += kHeight + kRunSpacing;
        }
        chip.rect = QRectF(x, y, width, kHeight);
        x += width + kSpacing;
        widest = std::max(widest, chip.rect.right());
        row.chips.push_back(std::move(chip));
    }
    row.size = QSizeF(widest, y + kHeight);
    return row;
}

qreal ReactionChips::emojiAdvance(const QString& text, qreal pixelSize)
{
    static QHash<QString, qreal> advances;
    const QString key = QString::number(pixelSize) + u'|' + text;
    auto it = advances.constFind(key);
    if (it != advances.constEnd())
        return *it;
    const qreal advance = QFontMetricsF(emojiFont(pixelSize)).horizontalAdvance(text);
    advances.insert(key, advance);
    return advance;
}

void ReactionChips::drawEmoji(QPainter& painter, const QRectF& box, const QString& text, qreal pixelSize,
    Qt::Alignment alignment)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal width = std::ceil(emojiAdvance(text, pixelSize)) + 2;
    const qreal height = std::ceil(QFontMetricsF(emojiFont(pixelSize)).height());
    // Glyphs without colour of their own take the painter's pen.
    const QColor color = painter.pen().color();
    const QString cacheKey = u"zv-emoji|"_s + QString::number(pixelSize) + u'|' + QString::number(ratio) + u'|'
        + QString::number(color.rgba(), 16) + u'|' + text;
    QPixmap picture;
    if (!QPixmapCache::find(cacheKey, &picture)) {
        picture = QPixmap(QSize(int(std::ceil(width * ratio)), int(std::ceil(height * ratio))));
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setFont(emojiFont(pixelSize));
        p.setPen(color);
        p.drawText(QRectF(0, 0, width, height), Qt::AlignCenter, text);
        p.end();
        QPixmapCache::insert(cacheKey, picture);
    }
    QRectF target(QPointF(), QSizeF(width, height));
    target.moveCenter(box.center());
    if (alignment & Qt::AlignLeft)
        target.moveLeft(box.left() - 1);
    painter.drawPixmap(target.topLeft(), picture);
}

void ReactionChips::paintHeart(QPainter& painter, const QRectF& box, qreal pixelSize, bool filled, const QColor& color)
{
    drawIconGlyph(painter, box, filled ? kFavorite : kFavoriteBorder, color, int(std::lround(pixelSize)));
}

void ReactionChips::paint(QPainter& painter, const QPointF& origin, const ReactionChipRow& row,
    const AppThemeData& theme)
{
    if (row.isEmpty())
        return;
    const ChipColors colors = chipColorsOf(theme);
    const QString themeLook = QString::number(colors.fingerprint, 16);
    for (const ReactionChip& chip : row.chips) {
        const QString look = u"chip|"_s + chip.key + u'|' + QString::number(chip.count) + u'|'
            + QChar(chip.mine ? u'm' : u'-') + QChar(chip.heart ? u'h' : u'-') + themeLook;
        paintCached(painter, chip.rect.translated(origin), look,
            [&chip, &colors](QPainter& p, const QRectF& box) { paintChip(p, box, chip, colors); });
    }
}

void ReactionChips::paintCached(QPainter& painter, const QRectF& box, const QString& look,
    const std::function<void(QPainter&, const QRectF&)>& paint)
{
    const QTransform& device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m11() != device.m22()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter, box);
        painter.restore();
        return;
    }
    const QPointF at = device.map(box.topLeft());
    const QPointF whole(std::floor(at.x()), std::floor(at.y()));
    const PictureKey key{look, box.size(), device.m11(), int(std::lround((at.x() - whole.x()) * kSubPixelSteps)),
        int(std::lround((at.y() - whole.y()) * kSubPixelSteps))};
    Pictures& kept = pictures();
    auto it = kept.constFind(key);
    if (it == kept.constEnd()) {
        if (kept.size() >= kPictureLimit)
            kept.clear();
        it = kept.insert(key, renderPicture(key, paint));
    }
    // Blitted through the painter's own transform: the device transform also holds what the painter was opened
    // with (a widget's offset in its window, the screen's scale), which a reset transform would keep and apply a
    // second time. The corner's point in the painter's coordinates lands on the whole device pixel, and the
    // picture's pixel ratio undoes the scale, so its pixels map one to one.
    QImage picture = *it;
    picture.setDevicePixelRatio(device.m11());
    painter.drawImage(device.inverted().map(whole - QPointF(kPictureMargin, kPictureMargin)), picture);
}

void ReactionChips::clearPictures()
{
    pictures().clear();
}

} // namespace zv
