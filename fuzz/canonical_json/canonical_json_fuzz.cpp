// Canonical JSON of any parsed document: it either throws CanonicalJsonError or gives a text that parses back
// to the same value and is its own canonical form (signatures are computed over it, so it must be stable).

#include "platform/json/canonical_json.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = nlohmann::json::parse(data, data + size, nullptr, false);
    if (value.is_discarded())
        return 0;
    std::string text;
    try {
        text = zv::platform::json::canonicalJson(value);
    } catch (const zv::platform::json::CanonicalJsonError&) {
        return 0;
    }
    const auto again = nlohmann::json::parse(text, nullptr, false);
    if (again.is_discarded() || zv::platform::json::canonicalJson(again) != text)
        std::abort();
    return 0;
}
