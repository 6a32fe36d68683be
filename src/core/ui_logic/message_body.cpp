#include "core/ui_logic/message_body.h"

#include "core/ui_logic/message_markup.h"
#include "core/utils/html_unescape_util.h"

namespace zv {

MessageBodyKind MessageBody::kindOf(const QString& text)
{
    if (MessageMarkup::isHtml(text))
        return MessageBodyKind::html;
    if (MessageMarkup::hasMarkdownSyntax(text))
        return MessageBodyKind::markdown;
    return MessageBodyKind::plain;
}

MessageSpans MessageBody::spansOf(const QString& text, const MentionSpanBuilder& builder, const MessageBodyColors& colors)
{
    switch (kindOf(text)) {
    case MessageBodyKind::html:
        return HtmlSpanBuilder(builder, colors).build(colors.text, text);
    case MessageBodyKind::markdown:
        return HtmlSpanBuilder(builder, colors).build(colors.text, MessageMarkup::markdownToHtml(text));
    case MessageBodyKind::plain:
        break;
    }
    return builder.buildSpans(colors.text, colors.link, HtmlUnescapeUtil::unescape(text));
}

bool MessageBody::shouldCollapse(const QString& text)
{
    return text.size() > kFoldCharacters || text.count(u'\n') + 1 > kFoldLines;
}

} // namespace zv
