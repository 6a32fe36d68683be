#pragma once

#include <QString>

#include <optional>

namespace zv {

// Accent-insensitive matching of Vietnamese names and texts (contact, room and member filters, user search).
class VietnameseText
{
public:
    VietnameseText() = delete;

    // Lower-cases the text, then maps each precomposed Vietnamese vowel with a diacritic to its base letter
    // and đ/Đ to d. Decomposed accents (a letter followed by a combining mark) are left as they are.
    static QString fold(const QString& text);

    // True when the trimmed query is empty (even without a text), else when the text contains the query
    // ignoring case, else when the folded text contains the folded query. No text matches no other query.
    static bool matches(const std::optional<QString>& text, const QString& query);
};

} // namespace zv
