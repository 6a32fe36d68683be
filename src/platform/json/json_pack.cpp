#include "platform/json/json_pack.h"

#include <cstring>

namespace zv::platform::json {

namespace {

enum Tag : char {
    kNull = 'n',
    kFalse = 'f',
    kTrue = 't',
    kInteger = 'i',
    kUnsigned = 'u',
    kFloat = 'd',
    kString = 's',
    kArray = 'a',
    kObject = 'o',
};

void appendRaw(std::string& out, std::uint64_t value)
{
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    out.append(bytes, 8);
}

void appendLength(std::string& out, std::size_t length)
{
    char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((length >> (8 * i)) & 0xff);
    out.append(bytes, 4);
}

} // namespace

void JsonPackWriter::word(std::uint64_t value)
{
    appendRaw(out_, value);
}

void JsonPackWriter::boolean(bool value)
{
    out_.push_back(value ? kTrue : kFalse);
}

void JsonPackWriter::text(std::string_view value)
{
    appendLength(out_, value.size());
    out_.append(value);
}

bool JsonPackWriter::value(const nlohmann::json& value)
{
    return this->value(value, 0);
}

bool JsonPackWriter::value(const nlohmann::json& value, int depth)
{
    if (depth > kMaxDepth)
        return false;
    switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
        out_.push_back(kNull);
        return true;
    case nlohmann::json::value_t::boolean:
        boolean(value.get<bool>());
        return true;
    case nlohmann::json::value_t::number_integer:
        out_.push_back(kInteger);
        integer(value.get<std::int64_t>());
        return true;
    case nlohmann::json::value_t::number_unsigned:
        out_.push_back(kUnsigned);
        word(value.get<std::uint64_t>());
        return true;
    case nlohmann::json::value_t::number_float: {
        const double number = value.get<double>();
        std::uint64_t bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        out_.push_back(kFloat);
        word(bits);
        return true;
    }
    case nlohmann::json::value_t::string:
        out_.push_back(kString);
        text(value.get_ref<const std::string&>());
        return true;
    case nlohmann::json::value_t::array:
        out_.push_back(kArray);
        appendLength(out_, value.size());
        for (const nlohmann::json& item : value) {
            if (!this->value(item, depth + 1))
                return false;
        }
        return true;
    case nlohmann::json::value_t::object:
        out_.push_back(kObject);
        appendLength(out_, value.size());
        for (const auto& [key, item] : value.items()) {
            text(key);
            if (!this->value(item, depth + 1))
                return false;
        }
        return true;
    case nlohmann::json::value_t::binary:
        return false;
    }
    return false;
}

std::optional<std::uint64_t> JsonPackReader::word()
{
    if (in_.size() < 8)
        return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t(static_cast<unsigned char>(in_[std::size_t(i)])) << (8 * i);
    in_.remove_prefix(8);
    return value;
}

std::optional<std::int64_t> JsonPackReader::integer()
{
    const auto raw = word();
    if (!raw)
        return std::nullopt;
    return static_cast<std::int64_t>(*raw);
}

std::optional<bool> JsonPackReader::boolean()
{
    if (in_.empty() || (in_.front() != kTrue && in_.front() != kFalse))
        return std::nullopt;
    const bool value = in_.front() == kTrue;
    in_.remove_prefix(1);
    return value;
}

std::optional<std::uint32_t> JsonPackReader::length()
{
    if (in_.size() < 4)
        return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(static_cast<unsigned char>(in_[std::size_t(i)])) << (8 * i);
    in_.remove_prefix(4);
    return value;
}

std::optional<std::string_view> JsonPackReader::text()
{
    const auto size = length();
    if (!size || *size > in_.size())
        return std::nullopt;
    const std::string_view value = in_.substr(0, *size);
    in_.remove_prefix(*size);
    return value;
}

std::optional<nlohmann::json> JsonPackReader::value()
{
    return value(0);
}

std::optional<nlohmann::json> JsonPackReader::value(int depth)
{
    if (in_.empty() || depth > JsonPackWriter::kMaxDepth)
        return std::nullopt;
    const char tag = in_.front();
    switch (tag) {
    case kNull:
        in_.remove_prefix(1);
        return nlohmann::json();
    case kFalse:
    case kTrue:
        in_.remove_prefix(1);
        return nlohmann::json(tag == kTrue);
    case kInteger: {
        in_.remove_prefix(1);
        const auto number = integer();
        if (!number)
            return std::nullopt;
        return nlohmann::json(*number);
    }
    case kUnsigned: {
        in_.remove_prefix(1);
        const auto number = word();
        if (!number)
            return std::nullopt;
        return nlohmann::json(*number);
    }
    case kFloat: {
        in_.remove_prefix(1);
        const auto bits = word();
        if (!bits)
            return std::nullopt;
        double number = 0;
        std::memcpy(&number, &*bits, sizeof number);
        return nlohmann::json(number);
    }
    case kString: {
        in_.remove_prefix(1);
        const auto value = text();
        if (!value)
            return std::nullopt;
        return nlohmann::json(std::string(*value));
    }
    case kArray: {
        in_.remove_prefix(1);
        const auto count = length();
        // Every item takes at least one byte.
        if (!count || *count > in_.size())
            return std::nullopt;
        nlohmann::json array = nlohmann::json::array();
        auto& items = *array.get_ptr<nlohmann::json::array_t*>();
        items.reserve(*count);
        for (std::uint32_t i = 0; i < *count; ++i) {
            auto item = value(depth + 1);
            if (!item)
                return std::nullopt;
            items.push_back(std::move(*item));
        }
        return array;
    }
    case kObject: {
        in_.remove_prefix(1);
        const auto count = length();
        if (!count || *count > in_.size())
            return std::nullopt;
        nlohmann::json object = nlohmann::json::object();
        auto& members = *object.get_ptr<nlohmann::json::object_t*>();
        for (std::uint32_t i = 0; i < *count; ++i) {
            const auto key = text();
            if (!key)
                return std::nullopt;
            auto item = value(depth + 1);
            if (!item)
                return std::nullopt;
            // Written in the map's order: each key goes at the end.
            members.emplace_hint(members.end(), std::string(*key), std::move(*item));
        }
        return object;
    }
    default:
        return std::nullopt;
    }
}

} // namespace zv::platform::json
