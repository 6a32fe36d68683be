#include "features/chat_room/bubbles/message_preview_text.h"

#include "features/chat_room/bubbles/message_bubble_rules.h"

#include "core/matrix/matrix_poll.h"
#include "core/matrix/rooms/room_texts.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString fileLabel(const TimelineMessage& message)
{
    const QString name = message.filename.value_or(QString());
    return u"📎 "_s + (name.isEmpty() ? u"Tệp đính kèm"_s : name);
}

} // namespace

namespace {

// The fixed label of a message kind that never shows its body; none for the kinds that do.
std::optional<QString> kindLabel(const TimelineMessage& message)
{
    if (MessageBubbleRules::isRecalled(message))
        return u"Tin nhắn đã được thu hồi"_s;
    switch (message.type) {
    case MessageType::image:
        return u"📷 [Hình ảnh]"_s;
    case MessageType::video:
        return u"🎬 [Video]"_s;
    case MessageType::audio:
        return u"🎤 [Tin nhắn thoại]"_s;
    case MessageType::file:
        return fileLabel(message);
    case MessageType::location:
        return u"📍 [Vị trí]"_s;
    case MessageType::poll:
        return u"📊 [Bình chọn]"_s;
    default:
        return std::nullopt;
    }
}

} // namespace

QString MessagePreviewText::formatPinnedPreviewText(const TimelineMessage& message)
{
    if (message.type == MessageType::poll && !MessageBubbleRules::isRecalled(message) && message.poll
        && !message.poll->question.isEmpty())
        return u"📊 [Bình chọn] "_s + message.poll->question;
    if (const auto label = kindLabel(message))
        return *label;
    if (message.body.isEmpty())
        return u"Tin nhắn đã ghim"_s;
    const QString quote = formatReplyQuoteText(message);
    return quote.isEmpty() ? u"Tin nhắn đã ghim"_s : quote;
}

QString MessagePreviewText::formatReplyQuoteText(const TimelineMessage& message)
{
    static const QRegularExpression whiteSpace(u"\\s+"_s);
    const bool captioned = message.type == MessageType::image || message.type == MessageType::video;
    if (captioned && !MessageBubbleRules::isRecalled(message)) {
        if (const auto caption = MessageBubbleRules::captionOf(message, true))
            return (message.type == MessageType::image ? u"📷 "_s : u"🎬 "_s) + *caption;
    }
    if (const auto label = kindLabel(message))
        return *label;
    const QString text = stripReplyFallbackAndHtml(message.body).replace(whiteSpace, u" "_s).trimmed();
    return text.isEmpty() ? u"Tin nhắn"_s : text;
}

QString MessagePreviewText::stripReplyFallbackAndHtml(const QString& body)
{
    static const QRegularExpression replyBlock(u"<(?:mx_reply|mx-reply)>[\\s\\S]*?<\\/(?:mx_reply|mx-reply)>"_s,
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anchor(u"<a\\b[^>]*>(.*?)<\\/a>"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(u"<[^>]+>"_s);
    QString text = QString(body).remove(replyBlock);
    text = cleanQuoteFallback(text);
    text.replace(anchor, u"\\1"_s);
    text.remove(tag);
    static const std::pair<const char16_t*, const char16_t*> entities[] = {
        {u"&nbsp;", u" "}, {u"&amp;", u"&"}, {u"&lt;", u"<"}, {u"&gt;", u">"},
        {u"&quot;", u"\""}, {u"&#39;", u"'"}, {u"&apos;", u"'"},
    };
    for (const auto& [entity, character] : entities)
        text.replace(QString::fromUtf16(entity), QString::fromUtf16(character));
    return text;
}

} // namespace zv
