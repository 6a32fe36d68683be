#include "core/ui_logic/message_span.h"

namespace zv {

SpanStyle SpanStyle::overlaidWith(const SpanStyle& over) const
{
    SpanStyle result = *this;
    auto take = [](auto& field, const auto& value) {
        if (value)
            field = value;
    };
    take(result.color, over.color);
    take(result.background, over.background);
    take(result.weight, over.weight);
    take(result.italic, over.italic);
    take(result.underline, over.underline);
    take(result.strikeOut, over.strikeOut);
    take(result.decorationColor, over.decorationColor);
    take(result.size, over.size);
    take(result.lineHeight, over.lineHeight);
    take(result.family, over.family);
    return result;
}

bool operator==(const MessageSpan& a, const MessageSpan& b)
{
    if (a.kind != b.kind || a.text != b.text || !(a.style == b.style) || a.linkTarget != b.linkTarget
        || !(a.pill == b.pill))
        return false;
    if (a.table == b.table)
        return true;
    return a.table && b.table && *a.table == *b.table;
}

MessageSpan MessageSpan::plain(QString text, SpanStyle style)
{
    MessageSpan span;
    span.text = std::move(text);
    span.style = std::move(style);
    return span;
}

MessageSpan MessageSpan::link(QString text, QString target, SpanStyle style)
{
    MessageSpan span;
    span.kind = MessageSpanKind::link;
    span.text = std::move(text);
    span.linkTarget = std::move(target);
    span.style = std::move(style);
    return span;
}

MessageSpan MessageSpan::mention(MentionPill pill)
{
    MessageSpan span;
    span.kind = MessageSpanKind::pill;
    span.pill = std::move(pill);
    return span;
}

MessageSpan MessageSpan::grid(std::shared_ptr<const MessageTable> table)
{
    MessageSpan span;
    span.kind = MessageSpanKind::table;
    span.table = std::move(table);
    return span;
}

QString plainTextOf(const MessageSpans& spans)
{
    QString text;
    for (const auto& span : spans)
        text += span.isText() ? span.text : QString(QChar(kInlineObjectCharacter));
    return text;
}

} // namespace zv
