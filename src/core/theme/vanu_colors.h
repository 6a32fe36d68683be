#pragma once

#include "core/theme/vanu_theme_preset.h"

#include <QColor>

namespace zv {

// The 17 named colours every theme carries for the screens. A theme built from a preset fills them from the
// preset (fromPreset); a theme without a preset carries the default set of its brightness.
struct VanuColors
{
    QColor primary{};
    QColor secondary{};
    QColor primaryLight{};
    QColor background{};
    QColor surface{};
    QColor textPrimary{};
    QColor textSecondary{};
    QColor textTertiary{};
    QColor border{};
    QColor success{};
    QColor warning{};
    QColor error{};
    QColor info{};
    QColor tint{};
    QColor positive{};
    QColor neutral{};
    QColor negative{};

    bool operator==(const VanuColors&) const = default;

    static VanuColors defaultDark();
    static VanuColors defaultLight();
    static VanuColors defaultsFor(Brightness brightness);

    // The set of a preset, from the values the theme builder already resolved: `primary` is the accent,
    // `primaryLight` the accent at alpha 0.24 (dark) or 0.12 (light), `textTertiary` the muted text 35 % of
    // the way to the background, the status colours those of the default set.
    static VanuColors fromPreset(const QColor& tint, const QColor& background, const QColor& border, bool isDark,
                                 const QColor& primary, const QColor& secondary, const QColor& surface,
                                 const QColor& textPrimary, const QColor& textSecondary);

    // Each colour interpolated channel by channel (alpha included) towards `other` at t (0 gives this set,
    // 1 the other). Theme animations step through it.
    VanuColors lerp(const VanuColors& other, double t) const;
};

// Channel-wise linear interpolation of two colours, alpha included, each channel rounded to 8 bits.
QColor lerpColor(const QColor& a, const QColor& b, double t);

// The colour with its alpha replaced (0.0 to 1.0).
QColor withAlpha(const QColor& color, double opacity);

} // namespace zv
