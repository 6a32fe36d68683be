// What the verification trace writes to the log, and which of the library's verification lines it lets through.
#include "core/matrix/crypto/verification/verification_transcript.h"

#include "core/services/app_log_service.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv {
namespace {

class VerificationTrace : public ::testing::Test
{
protected:
    void SetUp() override { AppLogService::clear(); }

    static QList<LogEntry> traced()
    {
        QList<LogEntry> entries;
        for (const auto& entry : AppLogService::logs()) {
            if (entry.tag == u"VERIFY-TRACE"_s)
                entries << entry;
        }
        return entries;
    }
};

TEST_F(VerificationTrace, ActionsAndStatesAreInformationLines)
{
    VerificationTranscript::recordAction(u"confirm"_s);
    VerificationTranscript::recordAction(u"chooseSas-error type=StateError"_s);
    VerificationTranscript::recordState(u"KeyVerificationState.askSas"_s);
    const auto entries = traced();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].message, u"action=confirm"_s);
    EXPECT_EQ(entries[0].level, LogLevel::info);
    EXPECT_EQ(entries[1].message, u"action=chooseSas-error type=StateError"_s);
    EXPECT_EQ(entries[2].message, u"state=KeyVerificationState.askSas"_s);
}

struct ToDeviceCase
{
    const char* name;
    const char* type;
    const char* content;
    const char* sender;
    std::optional<const char*> line; // none: nothing recorded
    friend void PrintTo(const ToDeviceCase& c, std::ostream* os) { *os << c.name; }
};

class ToDeviceTrace : public VerificationTrace, public ::testing::WithParamInterface<ToDeviceCase> {};

TEST_P(ToDeviceTrace, WritesOneMaskedLine)
{
    const ToDeviceCase& c = GetParam();
    const json content = json::parse(c.content);
    VerificationTranscript::recordToDevice(content, QString::fromUtf8(c.sender), QString::fromUtf8(c.type));
    const auto entries = traced();
    if (!c.line) {
        EXPECT_TRUE(entries.isEmpty());
        return;
    }
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].message, QString::fromUtf8(*c.line));
    EXPECT_FALSE(content.contains("event")); // the caller's content is left alone
}

INSTANTIATE_TEST_SUITE_P(Table, ToDeviceTrace, ::testing::Values(
    ToDeviceCase{"Request", "m.key.verification.request",
        R"({"transaction_id":"0123456789abcdef","from_device":"DEVICEXYZ",
            "methods":["m.sas.v1","m.qr_code.show.v1","m.reciprocate.v1","m.other"],"timestamp":1})",
        "@bob:example.org", "event=request tx=0123456789ab… device=DEVI… sender=@b… methods=sas,qr"},
    ToDeviceCase{"KeyHasNoMethodAndNoKey", "m.key.verification.key",
        R"({"transaction_id":"0123456789ab","key":"QUJDREVGR0hJSktMTU5PUFFSU1RVVldY"})", "@alice:example.org",
        "event=key tx=0123456789ab sender=@a…"},
    ToDeviceCase{"Mac", "m.key.verification.mac", R"({"transaction_id":"t","mac":{"ed25519:D":"x"},"keys":"k"})",
        "@a:b", "event=mac tx=t sender=@a"},
    ToDeviceCase{"StartNamesItsOneMethod", "m.key.verification.start",
        R"({"transaction_id":"t","from_device":"AB","method":"m.reciprocate.v1"})", "bob", "event=start tx=t device=AB sender=? method=qr"},
    ToDeviceCase{"AcceptIsNotRecorded", "m.key.verification.accept", R"({"transaction_id":"t"})", "@a:b", std::nullopt},
    ToDeviceCase{"OtherTypeIsNotRecorded", "m.room_key", R"({"room_id":"!r"})", "@a:b", std::nullopt},
    ToDeviceCase{"EncryptedSaysNothingMore", "m.room.encrypted",
        R"({"sender_key":"k","ciphertext":{"x":{"body":"secret","type":0}}})", "@a:b", "event=encrypted"},
    ToDeviceCase{"CancelWithCodeAndReason", "m.key.verification.cancel",
        R"({"transaction_id":"t","code":"m.user","reason":"The user said no, privately"})", "@a:b",
        "event=cancel tx=t sender=@a code=m.user reason=present"},
    ToDeviceCase{"CancelWithUnsafeCode", "m.key.verification.cancel",
        R"({"transaction_id":"t","code":"M.User bad","reason":null})", "@a:b", "event=cancel tx=t sender=@a"},
    ToDeviceCase{"NoMethodsKnown", "m.key.verification.ready", R"({"transaction_id":"t","methods":["m.x",3]})",
        "@:b", "event=ready tx=t sender=@"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VerificationTranscript, FormatsContentThatNamesItsEvent)
{
    EXPECT_EQ(VerificationTranscript::formatToDevice(json{{"event_type", "m.key.verification.done"}}, u"@c:d"_s),
        u"event=done sender=@c"_s);
    EXPECT_EQ(VerificationTranscript::formatToDevice(json{{"event", "encrypted"}}, u"@c:d"_s), u"event=encrypted"_s);
    EXPECT_EQ(VerificationTranscript::formatToDevice(json{{"event", 5}}, u"@c:d"_s), u"event=unknown"_s);
    EXPECT_EQ(VerificationTranscript::formatToDevice(json::object(), u"@c:d"_s), u"event=unknown"_s);
}

struct SanitizeCase
{
    const char* name;
    const char* text;
    const char* sanitized;
    friend void PrintTo(const SanitizeCase& c, std::ostream* os) { *os << c.name; }
};
class Sanitize : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(Sanitize, MasksKeysRunsAndLists)
{
    EXPECT_EQ(VerificationTranscript::sanitize(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().sanitized));
}

INSTANTIATE_TEST_SUITE_P(Table, Sanitize, ::testing::Values(
    SanitizeCase{"Base64Run", "a QUJDREVGR0hJSktMTU5PUFFSU1RVVldY== b", "a [redacted] b"},
    SanitizeCase{"ShortRunStays", "a QUJDREVGR0hJSktMTU5PUFF b", "a QUJDREVGR0hJSktMTU5PUFF b"},
    SanitizeCase{"KeyWithoutWordBoundary", "publickey: abc, next", "public[redacted], next"},
    SanitizeCase{"Curve", "Curve25519 = xyz rest", "[redacted] rest"},
    SanitizeCase{"NumberList", "emoji [12, 4, 7] shown; [1,2] kept", "emoji [redacted] shown; [1,2] kept"},
    SanitizeCase{"Blanks", "\r\n a\t\t b \n", "a b"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FilterCase {
    const char* name;
    const char* line;
    std::optional<const char*> summary;
    friend void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }
};
class VerificationFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(VerificationFilter, KeepsOnlyTheEventKind)
{
    const auto result = VerificationTranscript::filterSdkVerificationLog(QString::fromUtf8(GetParam().line));
    if (GetParam().summary)
        EXPECT_EQ(result, QString::fromUtf8(*GetParam().summary));
    else
        EXPECT_EQ(result, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, VerificationFilter, ::testing::Values(
    FilterCase{"Request", R"([Key Verification] Sending type m.key.verification.request: {"from_device":"D"})",
        "[Key Verification] Sending type m.key.verification.request"},
    FilterCase{"Cancel", R"([Key Verification] Received type m.key.verification.cancel: {"code":"m.user"})",
        "[Key Verification] Received type m.key.verification.cancel"},
    FilterCase{"OtherType", R"([Key Verification] Received type m.key.verification.key: {"key":"k"})", std::nullopt},
    FilterCase{"NoJson", "[Key Verification] Received type m.key.verification.done: nothing", std::nullopt},
    FilterCase{"Trace", R"([Key Verification] Received type m.key.verification.done: {} VERIFY-TRACE)", std::nullopt},
    FilterCase{"Reciprocate", R"([Key Verification] Received type m.key.verification.start: {"x":"method: m.reciprocate.v1"})",
        std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct RedactCase {
    const char* name;
    const char* line;
    const char* redacted;
    friend void PrintTo(const RedactCase& c, std::ostream* os) { *os << c.name; }
};
class RedactWarning : public ::testing::TestWithParam<RedactCase> {};

TEST_P(RedactWarning, MasksKeyMaterial)
{
    EXPECT_EQ(VerificationTranscript::redactSdkWarning(QString::fromUtf8(GetParam().line)),
        QString::fromUtf8(GetParam().redacted));
}

INSTANTIATE_TEST_SUITE_P(Table, RedactWarning, ::testing::Values(
    RedactCase{"KeyFields", "mac=abc Passphrase: hunter2 shared_secret: s1", "mac=[redacted] Passphrase: [redacted] shared_secret: [redacted]"},
    RedactCase{"Ed25519", "device ed25519:AbCdEf012 unknown", "device [redacted] unknown"},
    RedactCase{"LongBase64", "session QUJDREVGR0hJSktMTU5PUFFSU1RVVldY lost", "session [redacted] lost"},
    RedactCase{"NumberList", "indexes [1, 2, 3] missing", "indexes [redacted] missing"},
    RedactCase{"Whitespace", "  a \n\t b  ", "a b"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MoreFilterCase
{
    const char* name;
    QString line;
    std::optional<QString> summary;
    friend void PrintTo(const MoreFilterCase& c, std::ostream* os) { *os << c.name; }
};
class VerificationFilterLines : public ::testing::TestWithParam<MoreFilterCase> {};

TEST_P(VerificationFilterLines, KeepsOnlyOneLineEvents)
{
    EXPECT_EQ(VerificationTranscript::filterSdkVerificationLog(GetParam().line), GetParam().summary);
}

INSTANTIATE_TEST_SUITE_P(Table, VerificationFilterLines, ::testing::Values(
    MoreFilterCase{"Ready", u"[Key Verification] Received type m.key.verification.ready: {\"methods\":[]}"_s,
        u"[Key Verification] Received type m.key.verification.ready"_s},
    MoreFilterCase{"SpaceBeforeBrace", u"[Key Verification] Sending type m.key.verification.done:   {}"_s,
        u"[Key Verification] Sending type m.key.verification.done"_s},
    MoreFilterCase{"Mac", u"[Key Verification] Received type m.key.verification.mac: {\"mac\":{}}"_s, std::nullopt},
    MoreFilterCase{"MultiLine", u"[Key Verification] Received type m.key.verification.ready: {\n\"a\": 1\n}"_s, std::nullopt},
    MoreFilterCase{"TrailingLineBreak", u"[Key Verification] Received type m.key.verification.ready: {}\n"_s, std::nullopt},
    MoreFilterCase{"TextAfterBrace", u"[Key Verification] Received type m.key.verification.ready: {} tail"_s, std::nullopt},
    MoreFilterCase{"LowerCase", u"[key verification] Received type m.key.verification.ready: {}"_s, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VerificationTranscript, WarningsLoseTheirContentAndFieldValues)
{
    EXPECT_EQ(VerificationTranscript::redactSdkWarning(u"Could not decrypt, content: {\"body\": \"hello\"} for x"_s),
        u"Could not decrypt, content: [redacted]"_s);
    EXPECT_EQ(VerificationTranscript::redactSdkWarning(u"bad {\"mac\": \"abc\", \"other\": 1}"_s),
        u"bad {\"mac\": [redacted], \"other\": 1}"_s);
    // The field keeps its name, then the key pattern of every trace line takes "KEY=" with its value.
    EXPECT_EQ(VerificationTranscript::redactSdkWarning(u"SENDER_KEY=abc,Ciphertext: z}"_s),
        u"SENDER_[redacted],Ciphertext: [redacted]}"_s);
    // A field name inside a word is no field.
    EXPECT_EQ(VerificationTranscript::redactSdkWarning(u"hmac: fine"_s), u"hmac: fine"_s);
}

} // namespace
} // namespace zv
