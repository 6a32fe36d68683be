#include "platform/json/json_pack.h"

#include <gtest/gtest.h>

#include <limits>

using Json = nlohmann::json;
using zv::platform::json::JsonPackReader;
using zv::platform::json::JsonPackWriter;

namespace {

struct PackCase {
    const char* name;
    Json value;
};

void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name; }

class JsonPackRoundTrip : public ::testing::TestWithParam<PackCase> {};

// What is read back is the value written, kinds of numbers included (2.0 stays a float, an unsigned stays
// unsigned), and nothing is left over.
TEST_P(JsonPackRoundTrip, ReadsBackTheValueItWrote)
{
    JsonPackWriter writer;
    ASSERT_TRUE(writer.value(GetParam().value));
    JsonPackReader reader(writer.bytes());
    const auto read = reader.value();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, GetParam().value);
    EXPECT_EQ(read->type(), GetParam().value.type());
    EXPECT_EQ(read->dump(), GetParam().value.dump());
    EXPECT_TRUE(reader.atEnd());
}

INSTANTIATE_TEST_SUITE_P(Values, JsonPackRoundTrip, ::testing::Values(
    PackCase{"null", Json()},
    PackCase{"true", Json(true)},
    PackCase{"false", Json(false)},
    PackCase{"smallest_integer", Json(std::numeric_limits<std::int64_t>::min())},
    PackCase{"largest_unsigned", Json(std::numeric_limits<std::uint64_t>::max())},
    PackCase{"float_two", Json(2.0)},
    PackCase{"negative_float", Json(-0.125)},
    PackCase{"empty_text", Json("")},
    PackCase{"text_with_nul_and_vietnamese", Json(std::string("Bảng tin\0của tôi 👍", sizeof("Bảng tin\0của tôi 👍") - 1))},
    PackCase{"empty_array", Json::array()},
    PackCase{"empty_object", Json::object()},
    PackCase{"event_content", Json::parse(R"({"msgtype":"m.text","body":"Hôm nay","im.vanu.post":{"content":"Hôm nay",
        "hashtags":["kehoach1"],"created_at":1700000000000,"poll":{"options":[{"id":0,"votes":[]}],"ratio":0.5}},
        "m.relates_to":{"rel_type":"m.thread","event_id":"$root"},"nothing":null})")}));

// Plain fields and values one after another read back in their order; a read of another kind gives none.
TEST(JsonPack, FieldsReadBackInTheirOrder)
{
    JsonPackWriter writer;
    writer.integer(-42);
    writer.word(std::numeric_limits<std::uint64_t>::max());
    writer.text("$event:example.org");
    writer.boolean(true);
    ASSERT_TRUE(writer.value(Json{{"a", 1}}));
    writer.text("");

    JsonPackReader reader(writer.bytes());
    EXPECT_EQ(reader.integer(), -42);
    EXPECT_EQ(reader.word(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(reader.text(), "$event:example.org");
    EXPECT_EQ(reader.boolean(), true);
    EXPECT_EQ(reader.value(), (Json{{"a", 1}}));
    EXPECT_EQ(reader.text(), "");
    EXPECT_TRUE(reader.atEnd());
    EXPECT_FALSE(reader.integer());
    EXPECT_FALSE(reader.text());
    EXPECT_FALSE(reader.value());

    JsonPackReader wrongKind(writer.bytes().substr(8 + 8 + 4 + 18));
    EXPECT_FALSE(wrongKind.text()); // a boolean is there: its one byte is no length
}

// Every cut of a packed value reads as none, never past its end; so do an unknown tag and a count larger than
// what follows.
TEST(JsonPack, ShortOrDamagedInputReadsAsNone)
{
    JsonPackWriter writer;
    ASSERT_TRUE(writer.value(Json::parse(R"({"k":[1,"two",{"three":3.5}],"z":"end"})")));
    const std::string bytes = writer.bytes();
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        JsonPackReader reader(std::string_view(bytes).substr(0, size));
        EXPECT_FALSE(reader.value()) << "cut at " << size;
    }
    JsonPackReader unknown(std::string_view("x"));
    EXPECT_FALSE(unknown.value());
    // An array said to hold 4 billion items, with one byte after the count.
    JsonPackReader huge(std::string_view("a\xff\xff\xff\xffn", 6));
    EXPECT_FALSE(huge.value());
}

// A binary value has no packed form, nor a value nested deeper than the limit; both are refused.
TEST(JsonPack, RefusesBinaryAndTooDeepValues)
{
    JsonPackWriter binary;
    EXPECT_FALSE(binary.value(Json::binary({1, 2, 3})));

    Json deep = Json::array();
    for (int i = 0; i <= JsonPackWriter::kMaxDepth; ++i)
        deep = Json::array({std::move(deep)});
    JsonPackWriter tooDeep;
    EXPECT_FALSE(tooDeep.value(deep));
    JsonPackWriter shallow;
    EXPECT_TRUE(shallow.value(deep[0]));
}

} // namespace
