#include "core/ui_logic/search_highlight.h"

#include "core/ui_logic/shared_component_colors.h"
#include "core/utils/message_search_text.h"

#include <algorithm>

namespace zv {

MessageSpans highlightSearchSpans(const MessageSpans& spans, const std::optional<QString>& query, bool dark)
{
    const QList<SearchTextRange> ranges = MessageSearchText::ranges(plainTextOf(spans), query);
    if (ranges.isEmpty())
        return spans;

    SpanStyle marked;
    marked.weight = 700;
    marked.color = component_colors::highlightText(dark);
    marked.background = component_colors::highlightBackground(dark);

    MessageSpans out;
    int offset = 0;
    for (const MessageSpan& span : spans) {
        const int length = span.plainLength();
        const int spanStart = offset;
        offset += length;
        if (!span.isText()) {
            out.append(span);
            continue;
        }
        auto piece = [&](int from, int to, bool highlighted) {
            if (to <= from)
                return;
            MessageSpan part = span;
            part.text = span.text.mid(from, to - from);
            if (highlighted)
                part.style = span.style.overlaidWith(marked);
            out.append(std::move(part));
        };
        int cut = 0;
        for (const SearchTextRange& range : ranges) {
            const int from = std::clamp(range.start - spanStart, 0, length);
            const int to = std::clamp(range.end - spanStart, 0, length);
            if (to <= from)
                continue;
            piece(cut, from, false);
            piece(from, to, true);
            cut = to;
        }
        piece(cut, length, false);
    }
    return out;
}

} // namespace zv
