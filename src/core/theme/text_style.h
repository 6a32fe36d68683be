#pragma once

#include "core/theme/app_text_scaler.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zv {

// A text style whose unset fields inherit from wherever it is used. Sizes and letter spacing are logical
// pixels; height is the line height as a multiple of the size.
struct TextStyle
{
    std::optional<int> weight{}; // 100 to 900
    std::optional<double> size{};
    std::optional<double> height{};
    std::optional<double> letterSpacing{};
    std::optional<QString> family{};
    std::optional<QStringList> fallback{};
    std::optional<QColor> color{};

    bool operator==(const TextStyle&) const = default;

    // This style with every field `other` sets taken from `other`.
    TextStyle merged(const TextStyle& other) const;
    TextStyle withColor(const QColor& value) const;
    TextStyle withWeight(int value) const;
    TextStyle withSize(double value) const;

    // The family followed by the fallback families, as QFont::setFamilies wants them.
    QStringList families() const;

    // The font of this style, its size scaled by `scaler` and rounded to whole pixels (Qt draws whole pixel
    // sizes). Unset fields keep `base`'s values.
    QFont toFont(const AppTextScaler& scaler = AppTextScaler(), const QFont& base = QFont()) const;
};

// A font option's builder: takes an optional base style and returns it with the option's family applied.
using TextStyleBuilder = std::function<TextStyle(std::optional<TextStyle> baseStyle)>;

} // namespace zv
