#pragma once

#include "core/ui_logic/html_span_builder.h"
#include "core/ui_logic/mention_span_builder.h"
#include "core/ui_logic/message_span.h"

#include <QString>

namespace zv {

enum class MessageBodyKind { plain, html, markdown };

// The spans of one message body: HTML bodies through the HTML renderer, Markdown through Markdown to HTML,
// anything else through the plain-text builder after its character references are decoded.
class MessageBody
{
public:
    MessageBody() = delete;

    static constexpr int kFoldCharacters = 900;
    static constexpr int kFoldLines = 14;
    static constexpr int kFoldedVisibleLines = 12;

    static MessageBodyKind kindOf(const QString& text);
    static MessageSpans spansOf(const QString& text, const MentionSpanBuilder& builder, const MessageBodyColors& colors);

    // A body is long, and shown folded until expanded, above 900 UTF-16 units or 14 lines.
    static bool shouldCollapse(const QString& text);
};

} // namespace zv
