#include "platform/json/canonical_json.h"

#include <cmath>
#include <cstdint>

namespace zv::platform::json {

namespace {

constexpr std::int64_t kMaxSafeInteger = (std::int64_t{1} << 53) - 1;

void writeInteger(std::string& out, std::int64_t number)
{
    if (number > kMaxSafeInteger || number < -kMaxSafeInteger)
        throw CanonicalJsonError("canonical JSON: integer " + std::to_string(number) + " is outside the safe range");
    out += std::to_string(number);
}

void writeFloat(std::string& out, double number)
{
    if (!std::isfinite(number) || std::trunc(number) != number)
        throw CanonicalJsonError("canonical JSON: a number with a fraction is not allowed");
    if (std::fabs(number) > static_cast<double>(kMaxSafeInteger))
        throw CanonicalJsonError("canonical JSON: number is outside the safe integer range");
    // -0.0 converts to 0: negative zero must not appear.
    writeInteger(out, static_cast<std::int64_t>(number));
}

// nlohmann's own string writer escapes exactly what the canonical grammar asks for once told not to
// escape non-ASCII text; its strict mode rejects invalid UTF-8.
void writeString(std::string& out, const std::string& text)
{
    try {
        out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::type_error&) {
        throw CanonicalJsonError("canonical JSON: string is not valid UTF-8");
    }
}

void write(std::string& out, const nlohmann::json& value)
{
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::null:
        out += "null";
        return;
    case Type::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Type::number_integer:
        writeInteger(out, value.get<std::int64_t>());
        return;
    case Type::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(kMaxSafeInteger))
            throw CanonicalJsonError("canonical JSON: integer " + std::to_string(number) + " is outside the safe range");
        out += std::to_string(number);
        return;
    }
    case Type::number_float:
        writeFloat(out, value.get<double>());
        return;
    case Type::string:
        writeString(out, value.get_ref<const std::string&>());
        return;
    case Type::array: {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first)
                out += ',';
            first = false;
            write(out, item);
        }
        out += ']';
        return;
    }
    case Type::object: {
        // nlohmann::json keeps its members in a std::map ordered by std::string comparison, which compares
        // bytes as unsigned values: UTF-8 byte order, which is code point order.
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, key);
            out += ':';
            write(out, item);
        }
        out += '}';
        return;
    }
    case Type::binary:
        throw CanonicalJsonError("canonical JSON: binary values have no JSON form");
    case Type::discarded:
        break;
    }
    throw CanonicalJsonError("canonical JSON: the value is not JSON (discarded)");
}

} // namespace

std::string canonicalJson(const nlohmann::json& value)
{
    std::string out;
    write(out, value);
    return out;
}

} // namespace zv::platform::json
