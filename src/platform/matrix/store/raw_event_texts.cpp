#include "platform/matrix/store/raw_event_texts.h"

#include "platform/json/qt_json.h"

#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace matrix {

namespace {

using zv::platform::json::findMember;

// Where the events of one block ("state" or "timeline") of one room lie in the body.
struct BlockTexts
{
    std::string_view section; // "join" or "leave"
    std::string_view roomId;
    std::string_view block;
    std::vector<std::string_view> events;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Reads through JSON text that parsed already. It checks only what keeps it inside the text; anything it does
// not expect makes the caller give up.
class Scanner
{
public:
    explicit Scanner(std::string_view text)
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
    // text then differs from its value).
    bool string(std::string_view& text, bool& plain)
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

    bool skipValue()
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

private:
    void skipSpace()
    {
        while (p_ < end_ && isSpace(*p_))
            ++p_;
    }

    // The quote that ends a string whose text starts at `from`: the first one not escaped by an odd number of
    // backslashes.
    const char* closingQuote(const char* from) const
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

    bool skipContainer()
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

    const char* p_;
    const char* end_;
};

// Calls member(key) for each member of the object at the position, with the position at the member's value;
// member reads or skips that value and returns false to give up. A key written with escapes gives up too. A
// value that is no object is skipped.
template <class Member>
bool members(Scanner& scanner, Member&& member)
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

// The spans of the elements of the array at the position (nothing for a value that is no array).
bool elements(Scanner& scanner, std::vector<std::string_view>& spans)
{
    if (scanner.peek() != '[')
        return scanner.skipValue();
    scanner.consume('[');
    if (scanner.consume(']'))
        return true;
    do {
        const char* start = scanner.next();
        if (!scanner.skipValue())
            return false;
        spans.emplace_back(start, std::size_t(scanner.here() - start));
    } while (scanner.consume(','));
    return scanner.consume(']');
}

// rooms.{join,leave}.<room>.{state,timeline}.events of a response. A key repeated where it matters gives up:
// the parsed value keeps only one of them.
bool findBlocks(Scanner& scanner, std::vector<BlockTexts>& blocks)
{
    bool seenRooms = false;
    return members(scanner, [&](std::string_view key) {
        if (key != "rooms")
            return scanner.skipValue();
        if (std::exchange(seenRooms, true))
            return false;
        std::set<std::string_view> sections;
        return members(scanner, [&](std::string_view section) {
            if (section != "join" && section != "leave")
                return scanner.skipValue();
            if (!sections.insert(section).second)
                return false;
            std::set<std::string_view> roomIds;
            return members(scanner, [&](std::string_view roomId) {
                if (!roomIds.insert(roomId).second)
                    return false;
                std::set<std::string_view> roomKeys;
                return members(scanner, [&](std::string_view block) {
                    if (!roomKeys.insert(block).second)
                        return false;
                    if (block != "state" && block != "timeline")
                        return scanner.skipValue();
                    bool seenEvents = false;
                    return members(scanner, [&](std::string_view blockKey) {
                        if (blockKey != "events")
                            return scanner.skipValue();
                        if (std::exchange(seenEvents, true))
                            return false;
                        BlockTexts texts{section, roomId, block, {}};
                        if (!elements(scanner, texts.events))
                            return false;
                        blocks.push_back(std::move(texts));
                        return true;
                    });
                });
            });
        });
    });
}

const nlohmann::json* path(const nlohmann::json& root, std::initializer_list<std::string_view> keys)
{
    const nlohmann::json* at = &root;
    for (const auto key : keys) {
        at = findMember(*at, key);
        if (!at)
            return nullptr;
    }
    return at;
}

} // namespace

RawEventTexts::RawEventTexts(std::string_view body, const nlohmann::json& response)
{
    if (!response.is_object() || body.empty())
        return;
    std::vector<BlockTexts> blocks;
    Scanner scanner(body);
    if (!findBlocks(scanner, blocks))
        return;
    std::size_t total = 0;
    for (const auto& block : blocks)
        total += block.events.size();
    texts_.reserve(total);
    for (const auto& block : blocks) {
        const auto* events = path(response, {"rooms", block.section, block.roomId, block.block, "events"});
        if (!events || !events->is_array() || events->size() != block.events.size())
            continue;
        for (std::size_t i = 0; i < block.events.size(); ++i)
            texts_.emplace(&(*events)[i], block.events[i]);
    }
}

} // namespace matrix
