#pragma once

#include <QString>

namespace zv {

// Turns HTML character references in message bodies back into characters.
class HtmlUnescapeUtil
{
public:
    HtmlUnescapeUtil() = delete;

    // Numeric references ("&#65;", "&#x42;") in 1..0x10FFFF become their character; then &quot; &apos; &lt;
    // &gt; &nbsp; (a plain space) and, last, &amp; are replaced, so "&amp;lt;" gives the text "&lt;". Other
    // named entities and out-of-range references stay as written.
    static QString unescape(const QString& text);
};

} // namespace zv
