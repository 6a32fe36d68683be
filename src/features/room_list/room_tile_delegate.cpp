#include "features/room_list/room_tile_delegate.h"

#include "core/l10n/l10n.h"
#include "core/matrix/presence/presence_formatter.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/icon_glyph.h"
#include "features/room_list/room_list_glyphs.h"
#include "features/room_list/room_list_look.h"
#include "features/room_list/room_list_model.h"
#include "features/room_list/room_tile.h"
#include "shared/widgets/avatar_painter.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/peer_availability_badge.h"
#include "shared/widgets/presence_indicator.h"
#include "shared/widgets/widget_theme.h"

#include <QCache>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The fonts a tile draws with.
enum class TileFont { header, tag, badge, title, titleStrong, preview, previewStrong, time, timeStrong, count };

QFont makeTileFont(TileFont which)
{
    switch (which) {
    case TileFont::header:
    case TileFont::timeStrong:
        return WidgetTheme::font(QFont::Bold, 12, which == TileFont::header ? 0.05 : 0);
    case TileFont::tag:
        return WidgetTheme::font(QFont::DemiBold, 10, 0);
    case TileFont::badge:
        return WidgetTheme::font(QFont::Bold, 10, 0);
    case TileFont::title:
        return WidgetTheme::font(QFont::Medium, 15, 0);
    case TileFont::titleStrong:
        return WidgetTheme::font(QFont::DemiBold, 15, 0);
    case TileFont::preview:
        return WidgetTheme::font(QFont::Normal, 13, 0);
    case TileFont::previewStrong:
        return WidgetTheme::font(QFont::DemiBold, 13, 0);
    case TileFont::time:
        return WidgetTheme::font(QFont::Normal, 12, 0);
    case TileFont::count:
        break;
    }
    return {};
}

// What a single text line shows: line breaks read as spaces, as a one-line label draws them.
QString singleLine(QString text)
{
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

} // namespace

// The shaped lines and drawn tags of the tiles. A line is laid out once per text, font and width and drawn
// from its layout afterwards; a tag (with the role's colour emoji, whose glyphs come from a bitmap font that
// is slow to draw) is drawn once per text, colour and pixel ratio into an image. A change of the application
// font drops everything; other changes (theme, language, width) make new keys and the old ones age out.
class RoomTileDelegate::TextCache
{
public:
    struct Line
    {
        QTextLayout layout;
        qreal width = 0;
        qreal height = 0;
    };

    // Called before each paint: follows the application font.
    void sync()
    {
        const QFont base = QGuiApplication::font();
        if (ready_ && base == base_)
            return;
        base_ = base;
        ready_ = true;
        for (int i = 0; i < int(TileFont::count); ++i) {
            fonts_[std::size_t(i)] = makeTileFont(TileFont(i));
            heights_[std::size_t(i)] = QFontMetricsF(fonts_[std::size_t(i)]).height();
        }
        lines_.clear();
        tags_.clear();
    }

    const QFont& font(TileFont which) const { return fonts_[std::size_t(which)]; }
    qreal fontHeight(TileFont which) const { return heights_[std::size_t(which)]; }

    // `text` in `font`, elided at the right to `width` (not elided with a negative width).
    const Line& line(const QString& text, TileFont which, qreal width = -1)
    {
        const Line& whole = cachedLine(LineKey{text, int(which), -1});
        if (width < 0 || whole.width <= width)
            return whole;
        return cachedLine(LineKey{text, int(which), int(std::floor(width * 64))});
    }

    qreal width(const QString& text, TileFont which) { return text.isEmpty() ? 0 : line(text, which).width; }

    // Draws `line` in `box` as a one-line label aligned `align` does: vertically centred, clipped to the box
    // when it does not fit.
    static void draw(QPainter& painter, const Line& line, const QRectF& box, Qt::Alignment align)
    {
        qreal dx = 0;
        if (align & Qt::AlignHCenter)
            dx = (box.width() - line.width) / 2;
        else if (align & Qt::AlignRight)
            dx = box.width() - line.width;
        const QPointF at(box.left() + dx, box.top() + (box.height() - line.height) / 2);
        if (line.width > box.width() || line.height > box.height()) {
            painter.save();
            painter.setClipRect(box, Qt::IntersectClip);
            line.layout.draw(&painter, at);
            painter.restore();
        } else {
            line.layout.draw(&painter, at);
        }
    }

    // A rounded tag of `text` in `color` on a light fill of it (white on a full fill when `solid`), in an
    // image of `ratio`, `quarters` quarter device pixels right of its left edge (so that it lands where a tag
    // drawn in place would).
    const QImage& tag(const QString& text, const QColor& color, bool solid, qreal ratio, int quarters)
    {
        const TagKey key{text, color.rgba(), solid, int(std::lround(ratio * 100)), quarters};
        if (const QImage* held = tags_.object(key))
            return *held;
        const qreal width = this->width(text, TileFont::tag) + 10;
        auto image = std::make_unique<QImage>(QSize(int(std::ceil(width * ratio)) + 1, int(std::ceil(18 * ratio))),
                                              QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(ratio);
        image->fill(Qt::transparent);
        {
            QPainter painter(image.get());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            const QRectF box(quarters / (4 * ratio), 0, width, 18);
            painter.setPen(Qt::NoPen);
            QColor fill = color;
            fill.setAlphaF(solid ? 1.0 : 0.15);
            painter.setBrush(fill);
            painter.drawRoundedRect(box, 9, 9);
            painter.setPen(solid ? QColor(Qt::white) : color);
            draw(painter, line(text, TileFont::tag), box, Qt::AlignCenter);
        }
        tags_.insert(key, image.release());
        return *tags_.object(key);
    }

    int lineCount() const { return int(lines_.size()); }
    int tagCount() const { return int(tags_.size()); }

private:
    struct LineKey
    {
        QString text;
        int font = 0;
        // In 1/64 px; -1 for the whole line.
        int width = -1;
        friend bool operator==(const LineKey&, const LineKey&) = default;
        friend size_t qHash(const LineKey& key, size_t seed = 0) { return qHashMulti(seed, key.text, key.font, key.width); }
    };
    struct TagKey
    {
        QString text;
        QRgb color = 0;
        bool solid = false;
        int ratio = 100;
        int quarters = 0;
        friend bool operator==(const TagKey&, const TagKey&) = default;
        friend size_t qHash(const TagKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.color, key.solid, key.ratio, key.quarters);
        }
    };

    // About ten screens of rows with their recurring labels; a line's layout is a few hundred bytes.
    static constexpr int kMaxLines = 2000;
    static constexpr int kMaxTags = 128;

    const Line& cachedLine(const LineKey& key)
    {
        if (const Line* held = lines_.object(key))
            return *held;
        const QFont& font = fonts_[std::size_t(key.font)];
        QString shown = singleLine(key.text);
        if (key.width >= 0)
            shown = QFontMetricsF(font).elidedText(shown, Qt::ElideRight, key.width / 64.0);
        auto line = std::make_unique<Line>();
        line->layout.setText(shown);
        line->layout.setFont(font);
        line->layout.setCacheEnabled(true);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        line->layout.setTextOption(option);
        line->layout.beginLayout();
        QTextLine laid = line->layout.createLine();
        if (laid.isValid()) {
            laid.setLineWidth(1e6);
            laid.setPosition(QPointF(0, 0));
        }
        line->layout.endLayout();
        if (laid.isValid()) {
            line->width = laid.naturalTextWidth();
            line->height = laid.ascent() + laid.descent();
        }
        lines_.insert(key, line.release());
        return *lines_.object(key);
    }

    bool ready_ = false;
    QFont base_;
    std::array<QFont, std::size_t(TileFont::count)> fonts_;
    std::array<qreal, std::size_t(TileFont::count)> heights_{};
    QCache<LineKey, Line> lines_{kMaxLines};
    QCache<TagKey, QImage> tags_{kMaxTags};
};

namespace {

// Draws `text` as plain text (never rich text), elided to `width`, with its baseline centred on `centreY`;
// answers the width drawn.
qreal drawLine(QPainter& painter, RoomTileDelegate::TextCache& cache, const QString& text, TileFont font,
               const QColor& color, qreal x, qreal centreY, qreal width)
{
    if (width <= 0 || text.isEmpty())
        return 0;
    const auto& line = cache.line(text, font, width);
    const qreal height = cache.fontHeight(font);
    painter.setPen(color);
    RoomTileDelegate::TextCache::draw(painter, line, QRectF(x, centreY - height / 2, width, height),
                                      Qt::AlignLeft);
    return line.width;
}

// A rounded tag with `text` in `color` on a light fill of it; answers its width.
qreal drawTag(QPainter& painter, RoomTileDelegate::TextCache& cache, const QString& text, const QColor& color,
              qreal x, qreal centreY, bool solid = false)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The image lands on a whole device pixel and carries the rest of `x` inside it.
    qreal whole = std::floor(x * ratio);
    int quarters = int(std::lround((x * ratio - whole) * 4));
    if (quarters == 4) {
        whole += 1;
        quarters = 0;
    }
    painter.drawImage(QPointF(whole / ratio, centreY - 9), cache.tag(text, color, solid, ratio, quarters));
    return cache.width(text, TileFont::tag) + 10;
}

// `text` centred in `box` in white.
void drawCentred(QPainter& painter, RoomTileDelegate::TextCache& cache, const QString& text, TileFont font,
                 const QRectF& box)
{
    painter.setPen(Qt::white);
    RoomTileDelegate::TextCache::draw(painter, cache.line(text, font), box, Qt::AlignCenter);
}

} // namespace

RoomTileDelegate::RoomTileDelegate(QObject* parent)
    : QStyledItemDelegate(parent), now_([] { return QDateTime::currentDateTime(); }),
      avatars_(new ListAvatarPainter(this)), text_(std::make_unique<TextCache>())
{
}

RoomTileDelegate::~RoomTileDelegate() = default;

int RoomTileDelegate::cachedLineCount() const
{
    return text_->lineCount();
}

int RoomTileDelegate::cachedTagCount() const
{
    return text_->tagCount();
}

QString RoomTileDelegate::inviteHeaderText(const QString& opening, int count)
{
    return opening + QString::number(count) + u")"_s;
}

QSize RoomTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    // Every row has one height, so the view lays out thousands of rows without measuring each.
    return QSize(option.rect.width(), kRowHeight);
}

void RoomTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const RoomListModel*>(index.model());
    if (!model)
        return;
    const AppThemeData theme = WidgetTheme::of(option.widget);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor textPrimary = AppColors::textPrimary(theme);
    const QColor textSecondary = AppColors::textSecondary(theme);
    const QRectF rect = option.rect;
    const int row = index.row();

    TextCache& text = *text_;
    text.sync();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);

    const RoomListModel::RowKind kind = model->kindAt(row);
    if (kind == RoomListModel::RowKind::inviteHeader) {
        const QRectF box = rect.adjusted(12, 12, -12, -12);
        QColor fill = room_list_look::amber;
        fill.setAlphaF(0.08);
        painter->setBrush(fill);
        painter->setPen(QPen(room_list_look::amber, 1));
        painter->drawRoundedRect(box, 10, 10);
        drawIconGlyph(*painter, QRectF(box.left() + 8, box.top(), 20, box.height()), glyph::mail, room_list_look::amber, 18);
        const L10n* l10n = model->l10n();
        const QString opening = l10n ? l10n->pick(u"LỜI MỜI MỚI ("_s, u"NEW INVITES ("_s, u"ការអញ្ជើញថ្មី ("_s,
                                                  u"新邀请 ("_s)
                                     : u"LỜI MỜI MỚI ("_s;
        drawLine(*painter, text, inviteHeaderText(opening, model->inviteCount()), TileFont::header,
                 room_list_look::amber, box.left() + 34, box.center().y(), box.width() - 42);
        painter->restore();
        return;
    }

    const SlidingRoomListItem* item = model->itemAt(row);
    if (!item) {
        painter->restore();
        return;
    }

    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const RoomTile tile = item->roomInfo ? model->tileAt(row, now_()) : RoomTile{};

    // Background: selection, else pinned tint, else invite amber, else hover.
    QColor background = Qt::transparent;
    if (selected) {
        background = primary;
        background.setAlphaF(0.16);
    } else if (tile.pinned) {
        background = primary;
        background.setAlphaF(0.06);
    } else if (tile.invite) {
        background = room_list_look::amber;
        background.setAlphaF(0.08);
    } else if (hovered) {
        background = textPrimary;
        background.setAlphaF(0.04);
    }
    if (background.alpha() > 0)
        painter->fillRect(rect, background);

    const QRectF avatar(rect.left() + 12, rect.center().y() - kAvatarSize / 2.0, kAvatarSize, kAvatarSize);
    const qreal textLeft = avatar.right() + 12;
    const qreal textRight = rect.right() - 12;
    const qreal line1 = rect.top() + 26;
    const qreal line2 = rect.top() + 48;

    if (item->isPlaceholder()) {
        AvatarPainter::paintPlaceholder(*painter, avatar, item->displayName, theme);
        qreal right = textRight;
        if (item->notificationCount >= 1) {
            const QString count = QString::number(item->notificationCount);
            const qreal width = std::max<qreal>(20, text.width(count, TileFont::badge) + 10);
            const QRectF badge(right - width, line1 - 10, width, 20);
            painter->setPen(Qt::NoPen);
            painter->setBrush(primary);
            painter->drawRoundedRect(badge, 10, 10);
            drawCentred(*painter, text, count, TileFont::badge, badge);
            right = badge.left() - 8;
        }
        drawLine(*painter, text, item->displayName, TileFont::title, textPrimary, textLeft, line1, right - textLeft);
        drawLine(*painter, text, u"Đang tải tin nhắn gần đây"_s, TileFont::preview, textSecondary, textLeft, line2,
                 textRight - textLeft);
        painter->restore();
        return;
    }

    // Avatar with presence dot, unread badge and lock.
    const qreal avatarOpacity = tile.peerActive ? 1.0 : 0.5;
    const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    avatars_->paint(*painter, avatar, item->roomInfo->avatarUrl, tile.title, theme, ratio, avatarOpacity);
    if (tile.direct && tile.peerActive) {
        if (const auto presence = model->presenceAt(row)) {
            if (const auto dot = PresenceIndicator::dotColorFor(*presence, PresenceFormatter::format(*presence, now_()).visualState)) {
                const QRectF circle(avatar.right() - 14, avatar.bottom() - 14, 14, 14);
                painter->setPen(QPen(AppColors::surface(theme), 2));
                painter->setBrush(*dot);
                painter->drawEllipse(circle);
            }
        }
    }
    if (!tile.avatarBadge.isEmpty()) {
        const qreal width = std::max<qreal>(20, text.width(tile.avatarBadge, TileFont::badge) + 10);
        const QRectF badge(avatar.right() - width + 6, avatar.top() - 4, width, 20);
        painter->setPen(QPen(AppColors::surface(theme), 2));
        painter->setBrush(room_list_look::red);
        painter->drawRoundedRect(badge, 10, 10);
        drawCentred(*painter, text, tile.avatarBadge, TileFont::badge, badge);
    }
    if (tile.encrypted) {
        const QRectF lock(avatar.left() - 2, avatar.bottom() - 16, 18, 18);
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::surface(theme));
        painter->drawEllipse(lock);
        drawIconGlyph(*painter, lock, glyph::lock, room_list_look::green, 12);
    }

    // First line: the time and mute mark at the right, then the marks and title from the left.
    const bool emphasised = tile.unread || tile.invite || tile.pinned;
    qreal right = textRight;
    if (tile.muted) {
        drawIconGlyph(*painter, QRectF(right - 16, line1 - 8, 16, 16), glyph::notificationsOff, textSecondary, 14);
        right -= 20;
    }
    if (!tile.timeLabel.isEmpty()) {
        const TileFont font = tile.unread ? TileFont::timeStrong : TileFont::time;
        const qreal width = text.width(tile.timeLabel, font);
        drawLine(*painter, text, tile.timeLabel, font, tile.unread ? primary : textSecondary, right - width, line1,
                 width + 1);
        right -= width + 8;
    }
    qreal x = textLeft;
    if (tile.pinned) {
        drawIconGlyph(*painter, QRectF(x, line1 - 8, 16, 16), glyph::pushPin, primary, 14);
        x += 18;
    }
    if (!tile.direct) {
        drawIconGlyph(*painter, QRectF(x, line1 - 8, 16, 16), glyph::groups, textSecondary, 15);
        x += 19;
    }
    // The marks after the title take their room first; the title gets the rest.
    const QString availability = tile.peerActive ? QString() : PeerAvailabilityBadge::textFor(tile.availability);
    qreal marks = 0;
    if (!availability.isEmpty())
        marks += text.width(availability, TileFont::tag) + 16;
    if (tile.invite)
        marks += text.width(u"Lời mời"_s, TileFont::tag) + 16;
    if (!tile.roleTag.isEmpty())
        marks += text.width(tile.roleTag, TileFont::tag) + 16;
    const TileFont titleFont = emphasised ? TileFont::titleStrong : TileFont::title;
    const qreal titleWidth = std::max<qreal>(24, std::min(text.width(tile.title, titleFont) + 1, right - x - marks));
    x += drawLine(*painter, text, tile.title, titleFont, tile.peerActive ? textPrimary : textSecondary, x, line1,
                  titleWidth) + 6;
    if (!availability.isEmpty() && x < right)
        x += drawTag(*painter, text, availability, room_list_look::red, x, line1) + 6;
    if (tile.invite && x < right)
        x += drawTag(*painter, text, u"Lời mời"_s, room_list_look::amber, x, line1) + 6;
    if (!tile.roleTag.isEmpty() && x < right)
        drawTag(*painter, text, tile.roleTag, tile.roleTag.contains(u"Admin"_s) ? room_list_look::amber : room_list_look::blue, x, line1);

    // Second line: the trailing chip or dot at the right, the sender and preview from the left.
    right = textRight;
    switch (tile.trailing) {
    case RoomTile::Trailing::inviteChip: {
        const qreal width = text.width(tile.inviteChipLabel, TileFont::tag) + 28;
        const QRectF chip(right - width, line2 - 10, width, 20);
        QColor fill = room_list_look::amber;
        fill.setAlphaF(0.15);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(chip, 10, 10);
        drawIconGlyph(*painter, QRectF(chip.left() + 5, chip.top(), 14, chip.height()), glyph::mail, room_list_look::amber, 12);
        painter->setPen(room_list_look::amber);
        TextCache::draw(*painter, text.line(tile.inviteChipLabel, TileFont::tag), chip.adjusted(21, 0, -4, 0),
                        Qt::AlignLeft);
        right = chip.left() - 8;
        break;
    }
    case RoomTile::Trailing::mentionChip: {
        const qreal width = std::max<qreal>(22, text.width(tile.mentionLabel, TileFont::badge) + 12);
        right -= drawTag(*painter, text, tile.mentionLabel, room_list_look::red, right - width, line2, true) + 8;
        break;
    }
    case RoomTile::Trailing::unreadDot:
        painter->setPen(Qt::NoPen);
        painter->setBrush(primary);
        painter->drawEllipse(QPointF(right - 5, line2), 5, 5);
        right -= 18;
        break;
    case RoomTile::Trailing::none:
        break;
    }
    const bool strong = tile.unread || tile.invite;
    const TileFont previewFont = strong ? TileFont::previewStrong : TileFont::preview;
    x = textLeft;
    if (tile.senderPrefix) {
        const QString prefix = *tile.senderPrefix + u": "_s;
        x += drawLine(*painter, text, prefix, previewFont, primary, x, line2, std::min(right - x, (right - x) * 0.5));
    }
    drawLine(*painter, text, tile.previewText, previewFont, strong ? textPrimary : textSecondary, x, line2, right - x);
    painter->restore();
}

} // namespace zv
