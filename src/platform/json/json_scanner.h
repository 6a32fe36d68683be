#pragma once

#include <string>
#include <string_view>

namespace zv::platform::json {

// Reads through JSON text token by token without building a value, for readers that need a few members of
// large or many texts. It checks only what keeps it inside the text; anything a reader does not expect makes
// that reader give up (and the text is then parsed as a whole, where it matters).
class JsonScanner
{
public:
    explicit JsonScanner(std::string_view text)
        : p_(text.data())
        , end_(text.data() + text.size())
    {
    }

    // The position before the next token / right after the last one.
    const char* next()
    {
        skipSpace();
        return p_;
    }
    const char* here() const { return p_; }

    // The next token's first character; '\0' at the end of the text.
    char peek()
    {
        skipSpace();
        return p_ < end_ ? *p_ : '\0';
    }

    bool consume(char c)
    {
        if (peek() != c)
            return false;
        ++p_;
        return true;
    }

    // The string at the position, as written between its quotes; `plain` is false when it holds escapes (its
    // text then differs from its value: see decodeString).
    bool string(std::string_view& text, bool& plain);

    bool skipValue();

private:
    void skipSpace();
    // The quote that ends a string whose text starts at `from`: the first one not escaped by an odd number of
    // backslashes.
    const char* closingQuote(const char* from) const;
    bool skipContainer();

    const char* p_;
    const char* end_;
};

// The value of a string written as `text` (between its quotes) into `out`, as a JSON parser decodes it: escapes
// of one character, and \u escapes to UTF-8 (a surrogate pair to one character). False for an unknown escape or
// a surrogate without its other half, which a parser refuses.
bool decodeString(std::string_view text, std::string& out);

// Calls member(key) for each member of the object at the position, with the position at the member's value;
// member reads or skips that value and returns false to give up. A key written with escapes gives up too. A
// value that is no object is skipped.
template <class Member>
bool forEachMember(JsonScanner& scanner, Member&& member)
{
    if (scanner.peek() != '{')
        return scanner.skipValue();
    scanner.consume('{');
    if (scanner.consume('}'))
        return true;
    do {
        std::string_view key;
        bool plain = false;
        if (!scanner.string(key, plain) || !plain || !scanner.consume(':'))
            return false;
        if (!member(key))
            return false;
    } while (scanner.consume(','));
    return scanner.consume('}');
}

} // namespace zv::platform::json
