#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "core/theme/app_theme.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPainter;

namespace zv {

// One reaction chip of a message: its key, count and look, placed in the chip row's own coordinates.
struct ReactionChip
{
    QString key;
    int count = 0;
    // The signed-in user reacted with this key.
    bool mine = false;
    // Drawn as the red heart icon instead of its emoji text.
    bool heart = false;
    QRectF rect;
    // The key, two spaces and the reactors' names; "Bạn" or "<n> người" without names.
    QString toolTip;
};

// The chips of one message laid out as a wrapping row (5 px between chips, 4 px between lines).
struct ReactionChipRow
{
    std::vector<ReactionChip> chips;
    QSizeF size;

    bool isEmpty() const { return chips.empty(); }
};

// The reaction chips drawn under a message bubble: measured, painted and hit-tested without a widget, so a
// conversation of any length keeps one painted list. Chips follow the order of the message's reaction map.
class ReactionChips
{
public:
    ReactionChips() = delete;

    static constexpr qreal kTopGap = 4;
    static constexpr qreal kSpacing = 5;
    static constexpr qreal kRunSpacing = 4;
    static constexpr qreal kHeight = 26;
    static constexpr qreal kRadius = 14;
    static constexpr qreal kPaddingH = 9;
    static constexpr int kHeartRgb = 0xEF4444;
    // A chip's tooltip wakes after this rest of the pointer and stays this long.
    static constexpr int kToolTipWakeMs = 150;
    static constexpr int kToolTipShowMs = 3000;

    // A heart key: "❤️", "❤", or any key that contains "❤".
    static bool isHeart(const QString& key);
    // What a chip's tooltip says.
    static QString toolTipFor(const QString& key, int count, bool mine, const QStringList& names);
    // Empty for a message without reactions; lines are no wider than `maxWidth` (a chip alone may be).
    static ReactionChipRow layout(const TimelineMessage& message, qreal maxWidth);
    // Paints the row with its top-left corner at `origin`.
    static void paint(QPainter& painter, const QPointF& origin, const ReactionChipRow& row, const AppThemeData& theme);
    // Drops the pictures kept between paints (the application font changed).
    static void clearPictures();
    // Paints `paint(painter, box)` through a picture kept per look, size, scale and sub-pixel offset and blitted
    // at later paints: shapes and texts of chips and bars cost far more than a blit in a scrolling list. `look`
    // names everything that changes what `paint` draws. Under a rotating or shearing painter it paints in place.
    static void paintCached(QPainter& painter, const QRectF& box, const QString& look,
        const std::function<void(QPainter&, const QRectF&)>& paint);

    // An emoji text font: the given pixel size with the colour-emoji fallbacks.
    static QFont emojiFont(qreal pixelSize, int weight = QFont::Normal);
    // The eight reactions of the quick popup, in order.
    static const QStringList& quickReactions();
    // The six reactions at the top of the context menu.
    static const QStringList& contextMenuReactions();
    // The six reactions of the options dialog's pill.
    static const QStringList& optionsReactions();

    // An emoji text drawn from a picture rendered once per text, size and pixel ratio: colour emoji are bitmaps
    // that are costly to scale at every paint of a scrolling list.
    static void drawEmoji(QPainter& painter, const QRectF& box, const QString& text, qreal pixelSize,
        Qt::Alignment alignment = Qt::AlignCenter);
    // The advance of an emoji text at that size (kept once measured).
    static qreal emojiAdvance(const QString& text, qreal pixelSize);

    // The heart drawn in place of a heart key.
    static void paintHeart(QPainter& painter, const QRectF& box, qreal pixelSize, bool filled = true,
        const QColor& color = QColor(kHeartRgb));
};

} // namespace zv
