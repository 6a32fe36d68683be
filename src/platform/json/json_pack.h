#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::platform::json {

// A compact binary form of JSON values and plain fields for what the client writes for itself and reads back
// (local caches), never for a peer: numbers as 8 bytes, texts and keys with their length before them, so that
// reading copies bytes instead of scanning text. An object's keys are written in their order (sorted for
// nlohmann::json) and read back in that order. Binary values have no form here.
class JsonPackWriter
{
public:
    static constexpr int kMaxDepth = 128;

    void word(std::uint64_t value);
    void integer(std::int64_t value) { word(static_cast<std::uint64_t>(value)); }
    void boolean(bool value);
    void text(std::string_view value);
    // False (and the writer is then of no use) for a binary value or one nested deeper than kMaxDepth.
    bool value(const nlohmann::json& value);

    const std::string& bytes() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    bool value(const nlohmann::json& value, int depth);

    std::string out_;
};

// Reads what a JsonPackWriter wrote, field by field in the same order. Every read gives none once the input
// does not hold what is asked (too short, another kind of value); it never reads past the input.
class JsonPackReader
{
public:
    explicit JsonPackReader(std::string_view bytes)
        : in_(bytes)
    {
    }

    std::optional<std::uint64_t> word();
    std::optional<std::int64_t> integer();
    std::optional<bool> boolean();
    std::optional<std::string_view> text();
    std::optional<nlohmann::json> value();

    bool atEnd() const { return in_.empty(); }

private:
    std::optional<nlohmann::json> value(int depth);
    std::optional<std::uint32_t> length();

    std::string_view in_;
};

} // namespace zv::platform::json
