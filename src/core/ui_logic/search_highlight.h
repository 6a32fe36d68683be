#pragma once

#include "core/ui_logic/message_span.h"

#include <QString>

#include <optional>

namespace zv {

// Marks where a search query occurs in a rendered message body (ignoring case and Vietnamese accents), keeping
// every style, link and inline element. A pill or table counts as one character and is never split.
// Returns the spans unchanged when the query gives no match.
MessageSpans highlightSearchSpans(const MessageSpans& spans, const std::optional<QString>& query, bool dark);

} // namespace zv
