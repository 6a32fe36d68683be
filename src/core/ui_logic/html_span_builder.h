#pragma once

#include "core/ui_logic/mention_span_builder.h"
#include "core/ui_logic/message_span.h"

#include <QColor>
#include <QString>

#include <memory>

namespace zv {

// The colours a message body is drawn with.
struct MessageBodyColors
{
    bool dark = false;
    QColor text;
    QColor link;
    QColor primary; // the theme's accent
};

// Draws the HTML subset of message bodies as spans: headings, bold, italic, underline, strike-through, code,
// quotes, list items, rules, coloured text, links, user permalinks as pills and tables. Every run of text goes
// through the plain-text builder, so mentions and links inside HTML are found as in plain text. Links open
// only for http, https and mailto (and permalinks, which open in the app); any other target is drawn as text.
class HtmlSpanBuilder
{
public:
    HtmlSpanBuilder(const MentionSpanBuilder& plain, MessageBodyColors colors);

    // Cleans `html` (MessageMarkup::sanitizeHtml) and renders it; `textColor` colours runs without a colour.
    MessageSpans build(const QColor& textColor, const QString& html) const;

    // Appends newlines so that the spans end in at least `count` of them; nothing on an empty list.
    static void addLineBreak(MessageSpans& spans, int count);

private:
    struct SegmentState;

    void parseSegment(const QColor& textColor, const QString& html, MessageSpans& out) const;
    void addTextSegment(const QString& raw, const QColor& textColor, const SegmentState& state,
                        MessageSpans& out) const;
    std::shared_ptr<const MessageTable> buildTable(const QString& inner, const QColor& textColor) const;

    const MentionSpanBuilder& plain_;
    MessageBodyColors colors_;
};

} // namespace zv
