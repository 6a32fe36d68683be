#pragma once

#include <QString>
#include <QTextDocument>

namespace zv::test {

// What a label or tooltip shows a reader for `text` in `format`: markup is drawn, so only its characters count.
// Rich text is read the way Qt's labels and tooltips decide it, from the text itself under Qt::AutoText.
inline QString shownText(const QString& text, Qt::TextFormat format)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

} // namespace zv::test
