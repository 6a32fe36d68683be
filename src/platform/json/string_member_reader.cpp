#include "platform/json/string_member_reader.h"

#include "platform/json/json_scanner.h"

#include <algorithm>
#include <utility>

namespace zv::platform::json {

namespace {

bool isPlainInteger(std::string_view token)
{
    if (!token.empty() && token.front() == '-')
        token.remove_prefix(1);
    return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

StringMemberReader::StringMemberReader(const std::vector<Path>& paths, bool integers)
    : nodes_(1), values_(paths.size()), buffers_(paths.size()), integers_(integers)
{
    for (std::size_t index = 0; index < paths.size(); ++index) {
        std::size_t node = 0;
        for (const std::string& key : paths[index]) {
            if (const auto existing = child(node, key)) {
                node = *existing;
                continue;
            }
            nodes_.push_back(Node{key, {}, std::nullopt, false});
            nodes_[node].children.push_back(nodes_.size() - 1);
            node = nodes_.size() - 1;
        }
        nodes_[node].pathIndex = index;
    }
}

bool StringMemberReader::read(std::string_view text)
{
    for (Node& node : nodes_)
        node.visited = false;
    std::fill(values_.begin(), values_.end(), std::nullopt);
    JsonScanner scanner(text);
    if (scanner.peek() != '{')
        return false;
    return readObject(scanner, 0);
}

bool StringMemberReader::readObject(JsonScanner& scanner, std::size_t node)
{
    return forEachMember(scanner, [this, &scanner, node](std::string_view key) {
        const auto found = child(node, key);
        if (!found)
            return scanner.skipValue();
        if (std::exchange(nodes_[*found].visited, true))
            return false;
        const std::optional<std::size_t> pathIndex = nodes_[*found].pathIndex;
        const char first = scanner.peek();
        if (first == '"' && pathIndex) {
            std::string_view written;
            bool plain = false;
            if (!scanner.string(written, plain))
                return false;
            if (plain) {
                values_[*pathIndex] = written;
                return true;
            }
            if (!decodeString(written, buffers_[*pathIndex]))
                return false;
            values_[*pathIndex] = buffers_[*pathIndex];
            return true;
        }
        if (integers_ && pathIndex && (first == '-' || (first >= '0' && first <= '9'))) {
            const char* start = scanner.next();
            if (!scanner.skipValue())
                return false;
            const std::string_view token(start, std::size_t(scanner.here() - start));
            if (!isPlainInteger(token))
                return false;
            values_[*pathIndex] = token;
            return true;
        }
        if (first == '{' && !nodes_[*found].children.empty())
            return readObject(scanner, *found);
        return scanner.skipValue();
    });
}

std::optional<std::size_t> StringMemberReader::child(std::size_t node, std::string_view key) const
{
    for (const std::size_t index : nodes_[node].children) {
        if (nodes_[index].key == key)
            return index;
    }
    return std::nullopt;
}

} // namespace zv::platform::json
