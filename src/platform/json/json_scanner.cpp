#include "platform/json/json_scanner.h"

#include <cstring>
#include <optional>

namespace zv::platform::json {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

std::optional<char32_t> hexQuad(std::string_view text, std::size_t at)
{
    if (at + 4 > text.size())
        return std::nullopt;
    char32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= char32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= char32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= char32_t(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return value;
}

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (code >> 18)));
        out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

bool JsonScanner::string(std::string_view& text, bool& plain)
{
    if (!consume('"'))
        return false;
    const char* start = p_;
    const char* close = closingQuote(start);
    if (!close)
        return false;
    text = std::string_view(start, std::size_t(close - start));
    plain = std::memchr(start, '\\', text.size()) == nullptr;
    p_ = close + 1;
    return true;
}

bool JsonScanner::skipValue()
{
    const char c = peek();
    if (c == '"') {
        const char* close = closingQuote(p_ + 1);
        if (!close)
            return false;
        p_ = close + 1;
        return true;
    }
    if (c == '{' || c == '[')
        return skipContainer();
    // A number, true, false or null: up to the next delimiter.
    const char* start = p_;
    while (p_ < end_ && *p_ != ',' && *p_ != '}' && *p_ != ']' && !isSpace(*p_))
        ++p_;
    return p_ > start;
}

void JsonScanner::skipSpace()
{
    while (p_ < end_ && isSpace(*p_))
        ++p_;
}

const char* JsonScanner::closingQuote(const char* from) const
{
    for (const char* at = from; at < end_;) {
        const auto* quote = static_cast<const char*>(std::memchr(at, '"', std::size_t(end_ - at)));
        if (!quote)
            return nullptr;
        const char* backslashes = quote;
        while (backslashes > from && backslashes[-1] == '\\')
            --backslashes;
        if ((quote - backslashes) % 2 == 0)
            return quote;
        at = quote + 1;
    }
    return nullptr;
}

bool JsonScanner::skipContainer()
{
    int depth = 0;
    while (p_ < end_) {
        const char c = *p_;
        if (c == '"') {
            if (!skipValue())
                return false;
            continue;
        }
        ++p_;
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0)
                return true;
        }
    }
    return false;
}

bool decodeString(std::string_view text, std::string& out)
{
    out.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        const auto* backslash = static_cast<const char*>(std::memchr(text.data() + at, '\\', text.size() - at));
        const std::size_t escape = backslash ? std::size_t(backslash - text.data()) : text.size();
        out.append(text.data() + at, escape - at);
        if (escape + 1 >= text.size())
            return escape == text.size();
        at = escape + 2;
        switch (text[escape + 1]) {
        case '"':
        case '\\':
        case '/':
            out.push_back(text[escape + 1]);
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'u': {
            const auto unit = hexQuad(text, at);
            if (!unit || isLowSurrogate(*unit))
                return false;
            at += 4;
            char32_t code = *unit;
            if (isHighSurrogate(*unit)) {
                // Whole only with the low half escaped right after it.
                const auto low = text.substr(at, 2) == "\\u" ? hexQuad(text, at + 2) : std::nullopt;
                if (!low || !isLowSurrogate(*low))
                    return false;
                at += 6;
                code = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
            }
            appendUtf8(out, code);
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

} // namespace zv::platform::json
