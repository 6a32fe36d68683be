#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::platform::json {

class JsonScanner;

// Reads a few string members of a JSON text without building its tree, for a reader that looks at many stored
// texts and needs only a handful of their members. Each path names a member through nested objects
// ({"content", "body"}); a member reads as what findMember and optString see in the parsed value: its UTF-8
// text when it is a string, none when it is missing, not a string, or a container on its path is not an object.
//
// A read is unsure (false) when the text breaks off or is malformed where it was read, an object on a path has
// a key written with escapes, a string holds an escape that does not decode, or a member on a path appears
// twice in its object (a parsed value would keep the last). Values outside the paths are only skipped, not
// checked: a text a parser refuses may still read.
class StringMemberReader
{
public:
    using Path = std::vector<std::string>;

    // With `integers`, a member that is a number reads as its text too, when it is written as a plain integer
    // (an optional minus and digits); any other number makes the read unsure.
    explicit StringMemberReader(const std::vector<Path>& paths, bool integers = false);

    // Reads `text`; false when unsure, and then no value is to be used.
    bool read(std::string_view text);

    // The member of the `index`th path after a successful read. A view into the text read, or into this reader
    // where the string held escapes: valid until the next read, and while the text lives.
    std::optional<std::string_view> value(std::size_t index) const { return values_[index]; }

private:
    struct Node
    {
        std::string key;
        std::vector<std::size_t> children;    // indices into nodes_
        std::optional<std::size_t> pathIndex; // the path that ends here
        bool visited = false;
    };

    bool readObject(JsonScanner& scanner, std::size_t node);
    std::optional<std::size_t> child(std::size_t node, std::string_view key) const;

    std::vector<Node> nodes_; // nodes_[0] is the text's top-level object
    std::vector<std::optional<std::string_view>> values_;
    std::vector<std::string> buffers_; // one per path, for strings that held escapes
    bool integers_ = false;
};

} // namespace zv::platform::json
