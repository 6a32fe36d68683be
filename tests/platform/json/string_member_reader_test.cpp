#include "platform/json/qt_json.h"
#include "platform/json/string_member_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace json = zv::platform::json;

namespace {

// The reader's paths in these cases: a top-level member, two members of a nested object, one two levels down.
const std::vector<json::StringMemberReader::Path> kPaths{
    {"type"}, {"content", "body"}, {"content", "format"}, {"content", "m.relates_to", "event_id"}};

struct ReadCase
{
    const char* text;
    bool sure;
    std::vector<std::optional<std::string>> values; // per path, when sure
};

class StringMemberReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StringMemberReading, ReadsWhatTheParsedValueHolds)
{
    const ReadCase c = GetParam();
    json::StringMemberReader reader(kPaths);
    // A read left nothing behind for the next one.
    ASSERT_TRUE(reader.read(R"({"type":"before","content":{"body":"old","format":"f","m.relates_to":{"event_id":"$x"}}})"));
    ASSERT_EQ(reader.read(c.text), c.sure);
    if (!c.sure)
        return;
    for (std::size_t i = 0; i < kPaths.size(); ++i) {
        const auto value = reader.value(i);
        EXPECT_EQ(value ? std::optional<std::string>(std::string(*value)) : std::nullopt, c.values[i])
            << "path " << i;
    }
    // Whatever the reader is sure of, the parser agrees with.
    const auto parsed = json::parseJson(QByteArrayView(c.text, qsizetype(std::strlen(c.text))));
    ASSERT_TRUE(parsed);
    for (std::size_t i = 0; i < kPaths.size(); ++i) {
        const nlohmann::json* at = &*parsed;
        for (std::size_t k = 0; k + 1 < kPaths[i].size() && at; ++k) {
            at = json::findMember(*at, kPaths[i][k]);
            if (at && !at->is_object())
                at = nullptr;
        }
        const nlohmann::json* member = at ? json::findMember(*at, kPaths[i].back()) : nullptr;
        const auto expected = member && member->is_string()
            ? std::optional<std::string>(member->get<std::string>()) : std::nullopt;
        EXPECT_EQ(c.values[i], expected) << "path " << i << " disagrees with the parser";
    }
}

using V = std::vector<std::optional<std::string>>;
const std::nullopt_t none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(Table, StringMemberReading, ::testing::Values(
    ReadCase{R"({"type":"m.room.message","content":{"body":"Xin chào","format":"html"}})", true,
        V{"m.room.message", "Xin chào", "html", none}},
    // Members of other objects with the same names are not the ones asked for; order does not matter.
    ReadCase{R"({"unsigned":{"body":"no","m.relates_to":{"event_id":"$no"}},"content":{"x":{"body":"deep"},)"
             R"("m.relates_to":{"rel_type":"m.thread","event_id":"$root"},"body":"yes"},"type":"t"})", true,
        V{"t", "yes", none, "$root"}},
    // Escapes decode as the parser decodes them, surrogate pairs included.
    ReadCase{R"({"content":{"body":"caf\u00e9 \"q\" a\\b \/ \n\t\u0041 \ud83d\ude00"}})", true,
        V{none, "café \"q\" a\\b / \n\tA \xf0\x9f\x98\x80", none, none}},
    ReadCase{R"({"content":{"body":"M\u1ed9t"}})", true, V{none, "M\xe1\xbb\x99t", none, none}},
    // Not a string, or a container on the path that is not an object: none, as the readers of parsed values see.
    ReadCase{R"({"type":7,"content":{"body":["a"],"format":null,"m.relates_to":"$x"}})", true,
        V{none, none, none, none}},
    ReadCase{R"({"type":true,"content":"body"})", true, V{none, none, none, none}},
    ReadCase{R"({"content":[{"body":"in an array"}],"type":{"body":"x"}})", true, V{none, none, none, none}},
    // Skipped values with brackets, quotes and escapes inside strings.
    ReadCase{R"( { "a" : [1, -2.5e3, {"b":"]}\"{"}, "[\\"], "content" : { "body" : "after" } } )", true,
        V{none, "after", none, none}},
    ReadCase{R"({})", true, V{none, none, none, none}},
    // A member on a path twice: the parsed value keeps the last, the reader is unsure.
    ReadCase{R"({"content":{"body":"a","body":"b"}})", false, {}},
    ReadCase{R"({"content":{"body":"a"},"content":{"format":"b"}})", false, {}},
    // A key written with escapes in an object the paths go through (the reader compares keys as written).
    ReadCase{R"({"content":{"b\u006fdy":"x"}})", false, {}},
    ReadCase{R"({"content":{"body":"x","other":{"k\u0065y":1}}})", true, V{none, "x", none, none}},
    // Broken texts and escapes.
    ReadCase{R"({"content":{"body":"cut)", false, {}},
    ReadCase{R"({"content":{"body":"a\q"}})", false, {}},
    ReadCase{R"({"content":{"body":"\ud83d alone"}})", false, {}},
    ReadCase{R"({"content":{"body":"\ude00"}})", false, {}},
    ReadCase{R"({"content":{"body":"\u12"}})", false, {}},
    ReadCase{R"({"content":{"body" "x"}})", false, {}},
    ReadCase{R"({"content":{"body":"x" "format":"y"}})", false, {}},
    ReadCase{R"({"content":{"a":[1,2}})", false, {}},
    ReadCase{R"(["content"])", false, {}},
    ReadCase{"", false, {}}));

} // namespace
