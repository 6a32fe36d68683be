#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace zv {

// A stretch of the original (unfolded) text, in UTF-16 code units; `end` is exclusive.
struct SearchTextRange {
    int start = 0;
    int end = 0;

    friend bool operator==(const SearchTextRange&, const SearchTextRange&) = default;
};

// Where a search query occurs in a message, ignoring case and Vietnamese accents (precomposed or written with
// combining marks), and a short excerpt around the first hit. Ranges always cover whole user-perceived
// characters (grapheme clusters) of the original text, so a highlight never splits a letter from its accent
// or an emoji in two.
class MessageSearchText
{
public:
    static constexpr int kSnippetClusters = 150;

    MessageSearchText() = delete;

    // The non-overlapping hits of the query, in text order. A query shorter than two characters gives none.
    static QList<SearchTextRange> ranges(const QString& text, const std::optional<QString>& query);

    // The text itself when it has at most 150 characters; else a 150-character window around the first hit
    // (the start of the text when there is none), with "…" where text was cut off.
    static QString snippet(const QString& text, const std::optional<QString>& query);
};

} // namespace zv
