#pragma once

// The fixture and the checks the message body targets share: the members of one room (one with markup in its
// name) and what every rendered body must hold, whatever its source: a link points at the web or an e-mail
// address only (an anchor to another scheme stays text), and a table span has its table.

#include "core/ui_logic/mention_span_builder.h"
#include "core/ui_logic/message_span.h"
#include "text_support/fuzz_checks.h"


namespace zv::fuzz {


inline const MentionSpanBuilder& roomMentions()
{
    using namespace Qt::StringLiterals;
    static const RoomParticipants participants{
        {{u"@an:example.org"_s, u"An Nguyễn"_s, u"mxc://example.org/an"_s},
         {u"@binh:example.org"_s, u"Bình"_s, {}},
         {u"@mallory:evil.example"_s, u"<b>Mallory</b>"_s, u"https://evil.example/a.png"_s}},
        1};
    static const MentionSpanBuilder builder(u"!room:example.org"_s, participants);
    return builder;
}

// A link span may point at the web or at an e-mail address, nothing else (a web address the link rules find
// malformed stays a link that opens nothing).
inline bool isWebOrMailTarget(const QString& target)
{
    using namespace Qt::StringLiterals;
    const QString t = target.trimmed();
    return t.startsWith(u"https://"_s, Qt::CaseInsensitive) || t.startsWith(u"http://"_s, Qt::CaseInsensitive)
           || t.startsWith(u"mailto:"_s, Qt::CaseInsensitive);
}

inline void checkSpans(const MessageSpans& spans)
{
    for (const MessageSpan& span : spans) {
        ZV_FUZZ_CHECK(span.kind != MessageSpanKind::link || isWebOrMailTarget(span.linkTarget));
        if (span.kind == MessageSpanKind::table) {
            ZV_FUZZ_CHECK(span.table);
            for (const auto& row : span.table->rows) {
                for (const auto& cell : row.cells)
                    checkSpans(cell.content);
            }
        }
    }
}

} // namespace zv::fuzz
