#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace zv {

// One accent colour a user can pick; an accent index is a position in availableAccentColors().
struct AccentColorOption
{
    QString name{};
    QColor color{};
};

// The six accents, in their fixed order.
const QList<AccentColorOption>& availableAccentColors();

// Maps any colour to the nearest of the six accents.
class AccentColorMatcher
{
public:
    // The index of the accent at the smallest weighted distance; on a tie the lower index wins.
    static int closestIndex(const QColor& color);

    // 2·ΔR² + 4·ΔG² + 3·ΔB² over the 8-bit channels, alpha ignored. Only ever compared, so no square root.
    static qint64 weightedDistance(const QColor& a, const QColor& b);
};

} // namespace zv
