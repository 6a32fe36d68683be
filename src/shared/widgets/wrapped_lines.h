#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace zv {

// `text` wrapped to lines of `width` in `font`, at most `maxLines` of them; the last one holds the rest of the
// text on one line, elided when it does not fit. Line breaks in the text start a new line; when lines of it are
// left out, the last line shown ends with an ellipsis.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines);

} // namespace zv
