#include "platform/json/qt_json.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>

namespace json = zv::platform::json;

namespace {

TEST(JsonStrings, ConvertUtf8BothWays)
{
    const QString text = QStringLiteral("Tiếng Việt 😀 日本語");
    const std::string utf8 = "Ti\xe1\xba\xbfng Vi\xe1\xbb\x87t \xf0\x9f\x98\x80 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";
    EXPECT_EQ(json::toStdString(text), utf8);
    EXPECT_EQ(json::toQString(utf8), text);
    EXPECT_EQ(json::toQString(std::string("a\xff" "b")), QStringLiteral("a\uFFFDb"));
}

TEST(JsonStringLists, RoundTripThroughAJsonArray)
{
    const QStringList list{QStringLiteral("#một:example.org"), QString(), QStringLiteral("😀")};
    const auto array = json::toJsonArray(list);
    EXPECT_EQ(array, nlohmann::json::parse(R"(["#một:example.org", "", "😀"])"));
    EXPECT_EQ(json::toQStringList(array), list);
    EXPECT_TRUE(json::toJsonArray({}).is_array());
}

TEST(JsonStringLists, KeepOnlyStringsOfAnArray)
{
    EXPECT_EQ(json::toQStringList(nlohmann::json::parse(R"(["a", 1, null, ["b"], {"c":"d"}, "e", true])")),
        (QStringList{QStringLiteral("a"), QStringLiteral("e")}));
    for (const char* notArray : {"null", R"("a")", R"({"0":"a"})", "7"})
        EXPECT_TRUE(json::toQStringList(nlohmann::json::parse(notArray)).isEmpty()) << notArray;
}

// One object a careless or hostile server might send, read member by member with every reader.
const nlohmann::json& sample()
{
    static const auto value = nlohmann::json::parse(R"({
        "name": "Phòng họp",
        "empty": "",
        "count": 42,
        "negative": -9223372036854775808,
        "int64max": 9223372036854775807,
        "past_int64": 9223372036854775808,
        "past_uint64": 123456789012345678901234567890,
        "whole_float": 2.0,
        "fraction": 1.5,
        "flag": false,
        "number_text": "42",
        "bool_text": "true",
        "null": null,
        "list": ["a"],
        "object": {"name": "inner"}
    })");
    return value;
}

struct ReaderCase {
    const char* key;
    std::optional<QString> text;
    std::optional<qint64> integer;
    std::optional<bool> flag;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.key; }

class JsonReaders : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(JsonReaders, ReadOnlyTheMatchingType)
{
    const auto& c = GetParam();
    EXPECT_EQ(json::optString(sample(), c.key), c.text);
    EXPECT_EQ(json::optInt64(sample(), c.key), c.integer);
    EXPECT_EQ(json::optBool(sample(), c.key), c.flag);
    EXPECT_EQ(json::readString(sample(), c.key, QStringLiteral("fallback")), c.text.value_or(QStringLiteral("fallback")));
}

INSTANTIATE_TEST_SUITE_P(Table, JsonReaders, ::testing::Values(
    ReaderCase{"name", QStringLiteral("Phòng họp"), {}, {}},
    ReaderCase{"empty", QString(), {}, {}},
    ReaderCase{"count", {}, 42, {}},
    ReaderCase{"negative", {}, std::numeric_limits<qint64>::min(), {}},
    ReaderCase{"int64max", {}, std::numeric_limits<qint64>::max(), {}},
    ReaderCase{"past_int64", {}, {}, {}},
    ReaderCase{"past_uint64", {}, {}, {}},
    ReaderCase{"whole_float", {}, {}, {}},
    ReaderCase{"fraction", {}, {}, {}},
    ReaderCase{"flag", {}, {}, false},
    ReaderCase{"number_text", QStringLiteral("42"), {}, {}},
    ReaderCase{"bool_text", QStringLiteral("true"), {}, {}},
    ReaderCase{"null", {}, {}, {}},
    ReaderCase{"list", {}, {}, {}},
    ReaderCase{"object", {}, {}, {}},
    ReaderCase{"missing", {}, {}, {}}));

TEST(JsonReaders, GiveAbsentWhenTheContainerIsNotAnObject)
{
    for (const char* text : {"null", R"(["name"])", R"("name")", "42", "true"}) {
        const auto value = nlohmann::json::parse(text);
        EXPECT_EQ(json::findMember(value, "name"), nullptr) << text;
        EXPECT_EQ(json::readString(value, "name", QStringLiteral("x")), QStringLiteral("x")) << text;
        EXPECT_FALSE(json::optString(value, "name")) << text;
        EXPECT_FALSE(json::optInt64(value, "name")) << text;
        EXPECT_FALSE(json::optBool(value, "name")) << text;
    }
}

TEST(JsonReaders, FindMemberReachesNestedObjects)
{
    const auto* inner = json::findMember(sample(), "object");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(json::readString(*inner, "name"), QStringLiteral("inner"));
    EXPECT_EQ(json::findMember(sample(), "missing"), nullptr);
}

std::string nested(int depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

struct ParseCase {
    const char* name;
    QByteArray text;
    bool valid;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseJson : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseJson, AcceptsOnlyWholeWellFormedTexts)
{
    EXPECT_EQ(json::parseJson(GetParam().text).has_value(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseJson, ::testing::Values(
    ParseCase{"object", R"({"a":[1,"b",{"c":null}]})", true},
    ParseCase{"surrounding whitespace", " \n {\"a\":1} \t\n", true},
    ParseCase{"bare null", "null", true},
    ParseCase{"huge number", "123456789012345678901234567890", true},
    ParseCase{"deepest nesting allowed", QByteArray::fromStdString(nested(json::kMaxParseDepth)), true},
    ParseCase{"more brackets than the depth limit inside a string",
        "[\"" + QByteArray(json::kMaxParseDepth + 1, '{') + QByteArray(json::kMaxParseDepth + 1, '[') + "\"]", true},
    ParseCase{"empty", "", false},
    ParseCase{"whitespace only", "  \n", false},
    ParseCase{"truncated object", R"({"a":)", false},
    ParseCase{"truncated string", R"({"a":"tex)", false},
    ParseCase{"cut mid escape", R"(["\u00)", false},
    ParseCase{"trailing garbage", R"({"a":1} x)", false},
    ParseCase{"two documents", "{} {}", false},
    ParseCase{"trailing comma", "[1,2,]", false},
    ParseCase{"single quotes", "{'a':1}", false},
    ParseCase{"comment", "{\"a\":1 /* no */}", false},
    ParseCase{"invalid UTF-8", QByteArray("[\"\xff\"]"), false},
    ParseCase{"raw control character in string", QByteArray("[\"a\nb\"]"), false},
    ParseCase{"NUL byte after value", QByteArray("{}\0{}", 5), false},
    ParseCase{"NUL byte inside a string", QByteArray("[\"a\0\"]", 6), false},
    ParseCase{"html error page", "<html><body>502 Bad Gateway</body></html>", false},
    ParseCase{"nested too deep", QByteArray::fromStdString(nested(json::kMaxParseDepth + 1)), false},
    ParseCase{"far too deep", QByteArray::fromStdString(nested(1'000'000)), false}));

TEST(ParseJson, KeepsValuesAndNumberKinds)
{
    const auto value = json::parseJson(R"({"n":null,"i":7,"f":7.0,"s":"é"})");
    ASSERT_TRUE(value);
    EXPECT_TRUE((*value)["n"].is_null());
    EXPECT_TRUE((*value)["i"].is_number_integer());
    EXPECT_TRUE((*value)["f"].is_number_float());
    EXPECT_EQ(json::readString(*value, "s"), QStringLiteral("é"));
}

TEST(OrderedJson, DumpsCompactlyInInsertionOrder)
{
    nlohmann::ordered_json record;
    record["question"] = json::toStdString(QStringLiteral("Ăn trưa ở đâu?"));
    record["answers"] = json::toJsonArray({QStringLiteral("Phở"), QStringLiteral("Bún chả")});
    record["allow_multiple"] = false;
    record["created_at"] = 1700000000000;
    EXPECT_EQ(record.dump(),
        R"({"question":"Ăn trưa ở đâu?","answers":["Phở","Bún chả"],"allow_multiple":false,"created_at":1700000000000})");
}

} // namespace
