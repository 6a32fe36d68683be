#pragma once

#include <QString>

namespace matrix {

// The text of a message's HTML body (the subset Matrix clients send): tags dropped, <br> and block elements
// (paragraphs, headings, list items, quotes, code blocks, table rows) as line breaks, list items with "• ",
// images by their alt text, character references decoded, runs of white space outside <pre> folded, and a
// reply's quoted block (<mx-reply>) left out. Never fails; malformed markup gives its best reading.
QString htmlToPlainText(const QString& html);

} // namespace matrix
