#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QString>

namespace zv {

// The one-line texts that stand for a message elsewhere: the pinned banner, reply quotes, the composer's reply
// bar and the text put back for editing. Pure functions of their argument.
class MessagePreviewText
{
public:
    MessagePreviewText() = delete;

    // The pinned banner's line: fixed labels for media, locations and polls (with the question), else the quote.
    static QString formatPinnedPreviewText(const TimelineMessage& message);
    // The reply quote's line: a fixed label per media kind (images and videos with their caption), the
    // recalled-message text, or the cleaned body on one line ("Tin nhắn" when nothing is left).
    static QString formatReplyQuoteText(const TimelineMessage& message);
    // The body without reply fallback, leading quotation and markup, the common entities decoded in order.
    // Not trimmed.
    static QString stripReplyFallbackAndHtml(const QString& body);
};

} // namespace zv
