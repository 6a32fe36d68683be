#include "core/theme/text_style.h"

#include <cmath>

namespace zv {

namespace {

template <class T>
void take(std::optional<T>& into, const std::optional<T>& from)
{
    if (from)
        into = from;
}

} // namespace

TextStyle TextStyle::merged(const TextStyle& other) const
{
    TextStyle result = *this;
    take(result.weight, other.weight);
    take(result.size, other.size);
    take(result.height, other.height);
    take(result.letterSpacing, other.letterSpacing);
    take(result.family, other.family);
    take(result.fallback, other.fallback);
    take(result.color, other.color);
    return result;
}

TextStyle TextStyle::withColor(const QColor& value) const
{
    TextStyle result = *this;
    result.color = value;
    return result;
}

TextStyle TextStyle::withWeight(int value) const
{
    TextStyle result = *this;
    result.weight = value;
    return result;
}

TextStyle TextStyle::withSize(double value) const
{
    TextStyle result = *this;
    result.size = value;
    return result;
}

QStringList TextStyle::families() const
{
    QStringList result;
    if (family)
        result.append(*family);
    if (fallback) {
        for (const QString& name : *fallback) {
            if (!result.contains(name))
                result.append(name);
        }
    }
    return result;
}

QFont TextStyle::toFont(const AppTextScaler& scaler, const QFont& base) const
{
    QFont font = base;
    const QStringList names = families();
    if (!names.isEmpty())
        font.setFamilies(names);
    if (size)
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(scaler.scale(*size)))));
    if (weight)
        font.setWeight(static_cast<QFont::Weight>(*weight));
    if (letterSpacing)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return font;
}

} // namespace zv
