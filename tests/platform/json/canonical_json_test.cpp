#include "platform/json/canonical_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using zv::platform::json::canonicalJson;
using zv::platform::json::CanonicalJsonError;

namespace {

struct CanonicalCase {
    const char* input;    // JSON text as received
    const char* expected; // exact canonical text
};

void PrintTo(const CanonicalCase& c, std::ostream* os) { *os << c.input; }

class CanonicalJson : public ::testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalJson, WritesTheExactCanonicalText)
{
    EXPECT_EQ(canonicalJson(nlohmann::json::parse(GetParam().input)), GetParam().expected);
}

// The examples of the Matrix appendix, verbatim.
INSTANTIATE_TEST_SUITE_P(MatrixExamples, CanonicalJson, ::testing::Values(
    CanonicalCase{"{}", "{}"},
    CanonicalCase{R"({ "one": 1, "two": "Two" })", R"({"one":1,"two":"Two"})"},
    CanonicalCase{"{\n    \"b\": \"2\",\n    \"a\": \"1\"\n}", R"({"a":"1","b":"2"})"},
    CanonicalCase{R"({"b":"2","a":"1"})", R"({"a":"1","b":"2"})"},
    CanonicalCase{R"({
        "auth": {
            "success": true,
            "mxid": "@john.doe:example.com",
            "profile": {
                "display_name": "John Doe",
                "three_pids": [
                    { "medium": "email", "address": "john.doe@example.org" },
                    { "medium": "msisdn", "address": "123456789" }
                ]
            }
        }
    })",
        R"({"auth":{"mxid":"@john.doe:example.com","profile":{"display_name":"John Doe","three_pids":[{"address":"john.doe@example.org","medium":"email"},{"address":"123456789","medium":"msisdn"}]},"success":true}})"},
    CanonicalCase{R"({ "a": "日本語" })", R"({"a":"日本語"})"},
    CanonicalCase{R"({ "本": 2, "日": 1 })", R"({"日":1,"本":2})"},
    CanonicalCase{R"({ "a": "\u65E5" })", R"({"a":"日"})"},
    CanonicalCase{R"({ "a": null })", R"({"a":null})"},
    CanonicalCase{R"({ "a": -0, "b": 1e10 })", R"({"a":0,"b":10000000000})"}));

INSTANTIATE_TEST_SUITE_P(MoreCases, CanonicalJson, ::testing::Values(
    // Byte order, not signed-char order: "z" (0x7A) sorts before "é" (0xC3 0xA9).
    CanonicalCase{R"({"é":1,"z":2})", R"({"z":2,"é":1})"},
    // Code point order, not UTF-16 order: U+FF61 sorts before U+1F600 (a surrogate pair in UTF-16).
    CanonicalCase{R"({"\ud83d\ude00":1,"\uff61":2})", "{\"\xef\xbd\xa1\":2,\"\xf0\x9f\x98\x80\":1}"},
    CanonicalCase{R"({"Tiếng Việt":"xin chào 😀"})", R"({"Tiếng Việt":"xin chào 😀"})"},
    // Short escapes where the grammar has them, lowercase \u00XX for other controls, nothing else escaped.
    CanonicalCase{R"(["\b\t\n\f\r\"\\", "\u0000\u0007\u000B\u001F", "\/", "\u007f", "\u2028"])",
        "[\"\\b\\t\\n\\f\\r\\\"\\\\\",\"\\u0000\\u0007\\u000b\\u001f\",\"/\",\"\x7f\",\"\xe2\x80\xa8\"]"},
    CanonicalCase{R"({"k\n\"":1})", R"({"k\n\"":1})"},
    // Arrays keep their order; objects inside them are sorted.
    CanonicalCase{R"([3, 1, {"b": [true, false], "a": {}}, [], 2])", R"([3,1,{"a":{},"b":[true,false]},[],2])"},
    CanonicalCase{"[9007199254740991, -9007199254740991, 0, -1]", "[9007199254740991,-9007199254740991,0,-1]"},
    CanonicalCase{"[2.0, -0.0, 1E2, 9007199254740991.0]", "[2,0,100,9007199254740991]"},
    CanonicalCase{R"("text")", R"("text")"},
    CanonicalCase{"true", "true"}));

struct RejectCase {
    const char* name;
    nlohmann::json value;
};

void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }

class CanonicalJsonRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(CanonicalJsonRejects, ThrowsCanonicalJsonError)
{
    EXPECT_THROW(canonicalJson(GetParam().value), CanonicalJsonError);
}

INSTANTIATE_TEST_SUITE_P(Table, CanonicalJsonRejects, ::testing::Values(
    RejectCase{"fraction", nlohmann::json::parse("1.5")},
    RejectCase{"negative fraction", nlohmann::json::parse("-0.5")},
    RejectCase{"small exponent", nlohmann::json::parse("1e-3")},
    RejectCase{"float deep inside", nlohmann::json::parse(R"({"a":[1,{"b":[2,0.1]}]})")},
    RejectCase{"float as a member", nlohmann::json::parse(R"({"age":1, "ratio":0.25})")},
    RejectCase{"2^53", nlohmann::json::parse("9007199254740992")},
    RejectCase{"-(2^53)", nlohmann::json::parse("-9007199254740992")},
    RejectCase{"int64 max", nlohmann::json(std::numeric_limits<std::int64_t>::max())},
    RejectCase{"uint64 max", nlohmann::json::parse("18446744073709551615")},
    RejectCase{"past uint64 (parsed as float)", nlohmann::json::parse("[123456789012345678901234567890]")},
    RejectCase{"integral float past 2^53", nlohmann::json::parse("1e16")},
    RejectCase{"nan", nlohmann::json(std::nan(""))},
    RejectCase{"infinity", nlohmann::json(std::numeric_limits<double>::infinity())},
    RejectCase{"binary", nlohmann::json::binary({1, 2, 3})},
    RejectCase{"discarded", nlohmann::json(nlohmann::json::value_t::discarded)},
    RejectCase{"invalid UTF-8 value", nlohmann::json{{"a", std::string("\xff\xfe")}}},
    RejectCase{"invalid UTF-8 key", nlohmann::json{{std::string("k\xc3"), 1}}}));

} // namespace
