#include "core/theme/accent_colors.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace zv {

const QList<AccentColorOption>& availableAccentColors()
{
    static const QList<AccentColorOption> options = {
        {u"Vanu Blue"_s, QColor::fromRgba(0xFF0068FF)},
        {u"Emerald Green"_s, QColor::fromRgba(0xFF10B981)},
        {u"Indigo Purple"_s, QColor::fromRgba(0xFF8B5CF6)},
        {u"Sunset Orange"_s, QColor::fromRgba(0xFFF97316)},
        {u"Rose Red"_s, QColor::fromRgba(0xFFEF4444)},
        {u"Teal Cyan"_s, QColor::fromRgba(0xFF06B6D4)},
    };
    return options;
}

qint64 AccentColorMatcher::weightedDistance(const QColor& a, const QColor& b)
{
    const qint64 dr = a.red() - b.red();
    const qint64 dg = a.green() - b.green();
    const qint64 db = a.blue() - b.blue();
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

int AccentColorMatcher::closestIndex(const QColor& color)
{
    int best = 0;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    const QList<AccentColorOption>& options = availableAccentColors();
    for (int i = 0; i < options.size(); ++i) {
        const qint64 distance = weightedDistance(color, options[i].color);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace zv
