#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace zv {

// The kind of a message body and the text steps before it is drawn: HTML detection, the Markdown probe,
// Markdown to a small HTML subset, and the cleaning of HTML down to what the renderer draws.
class MessageMarkup
{
public:
    MessageMarkup() = delete;

    // The text holds one of the HTML markers the renderer understands ("<p>", "<b>", "<table", ...).
    static bool isHtml(const QString& text);

    // The text carries Markdown marks: bold, italic, strike-through, code, quotes, list items, headings,
    // links, or a table (a row of cells followed by a delimiter row). "_word_" alone is not Markdown.
    static bool hasMarkdownSyntax(const QString& text);

    // The HTML subset of a Markdown text: headings, emphasis, code, quotes, lists, rules, links and tables.
    // Every line break of the source stays a line break; raw HTML in the source is kept as text.
    static QString markdownToHtml(const QString& text);

    // The HTML without reply fallbacks, document heads, styles, scripts, comments, meta tags, whitespace
    // between tags across line ends and leading stray closing tags. Cleaning the result again changes nothing:
    // an element that the removal of another one inside it would put together ("<scr<script></script>ipt>")
    // is removed too, and when such nesting goes deeper than a few levels, what is left of it is kept as text.
    static QString sanitizeHtml(const QString& html);

    // A colour value of a "color" attribute or style: "#rgb", "#rrggbb" or red/blue/green/orange. In dark mode
    // near-black colours become light blue and bright reds light red, so text stays readable.
    static std::optional<QColor> parseHtmlColor(const QString& value, bool dark);
};

} // namespace zv
