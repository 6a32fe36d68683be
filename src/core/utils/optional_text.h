#pragma once

#include <QString>

#include <optional>

namespace zv {

// The text without its surrounding white space, or none when there is no text or only white space.
inline std::optional<QString> trimmedNonBlank(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace zv
