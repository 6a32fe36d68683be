#pragma once

#include "features/chat_room/composer_text/composer_text_controller.h"

#include <QString>

#include <ostream>

namespace zv {

inline void PrintTo(const ComposerValue& value, std::ostream* os)
{
    *os << '"' << value.text.toStdString() << "\" [" << value.selectionBase << ", " << value.selectionExtent << ']';
}

namespace test {

// A composer value written as text with marks: "‸" is a collapsed caret, "‹" and "›" enclose a selection (base
// at "‹", extent at "›"). Without a mark there is no selection.
inline ComposerValue markedValue(const char* marked)
{
    QString text = QString::fromUtf8(marked);
    ComposerValue value;
    if (const int caret = int(text.indexOf(u'‸')); caret >= 0) {
        text.remove(caret, 1);
        value.selectionBase = value.selectionExtent = caret;
    } else if (const int base = int(text.indexOf(u'‹')); base >= 0) {
        const int extent = int(text.indexOf(u'›'));
        text.remove(qMax(base, extent), 1);
        text.remove(qMin(base, extent), 1);
        value.selectionBase = base < extent ? base : base - 1;
        value.selectionExtent = extent < base ? extent : extent - 1;
    }
    value.text = text;
    return value;
}

} // namespace test
} // namespace zv
