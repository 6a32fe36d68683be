#pragma once

#include <nlohmann/json.hpp>

#include <string_view>
#include <unordered_map>

namespace matrix {

// The text each room event of a /sync answer had in the body the server sent: the events of the "state" and
// "timeline" blocks of every joined and left room. The store keeps that text as it is instead of serialising
// the parsed event again; it parses to the same value.
//
// Built from the body and the value parsed from it; both must outlive the index, and the value must not change
// meanwhile. An event the index does not hold (from elsewhere, or changed since: decrypted, redacted) gives an
// empty text, and the caller serialises it. A body whose room blocks cannot be matched with certainty (a key
// written with escapes, a key repeated) gives an empty index rather than a wrong text.
class RawEventTexts
{
public:
    RawEventTexts() = default;
    RawEventTexts(std::string_view body, const nlohmann::json& response);

    // The text of `event`, found by its address inside the response; empty when unknown.
    std::string_view text(const nlohmann::json& event) const
    {
        const auto found = texts_.find(&event);
        return found == texts_.end() ? std::string_view() : found->second;
    }
    bool empty() const { return texts_.empty(); }
    std::size_t size() const { return texts_.size(); }

private:
    std::unordered_map<const nlohmann::json*, std::string_view> texts_;
};

} // namespace matrix
