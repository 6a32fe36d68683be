// Pairing failed to-device decryptions with their encrypted events, and the line that describes them.
#include "core/matrix/crypto/verification/olm_failure_diagnostics.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv {
namespace {

OlmDecryptionFailure failure(int n)
{
    return {u"OlmError"_s, u"failure %1"_s.arg(n)};
}

TEST(OlmFailureQueue, KeepsTheNewestTwentyOldestFirst)
{
    OlmFailureQueue queue;
    EXPECT_FALSE(queue.takeNext().has_value());
    for (int n = 1; n <= 21; ++n)
        queue.add(failure(n));
    EXPECT_EQ(queue.size(), 20);
    EXPECT_EQ(queue.takeNext()->message, u"failure 2"_s);
    EXPECT_EQ(queue.takeNext()->message, u"failure 3"_s);
    queue.clear();
    EXPECT_FALSE(queue.takeNext().has_value());
}

TEST(OlmFailureDiagnostics, ReadsThisDevicesEntryOnly)
{
    const json content = json::parse(R"({"sender_key":"c2VuZGVy","ciphertext":{
        "OWN":{"body":"QUFBQQ==","type":0},"OTHER":{"body":"x","type":1}}})");
    const auto own = OlmFailureDiagnostics::inspectEncryptedContent(content, true, u"OWN"_s);
    EXPECT_EQ(own.senderKey, u"c2VuZGVy"_s);
    EXPECT_EQ(own.body, json("QUFBQQ=="));
    EXPECT_EQ(own.type, 0);
    EXPECT_TRUE(own.hasSession);

    for (const std::optional<QString>& key : {std::optional<QString>(u"MISSING"_s), std::optional<QString>(u""_s),
             std::optional<QString>()}) {
        const auto none = OlmFailureDiagnostics::inspectEncryptedContent(content, false, key);
        EXPECT_EQ(none.senderKey, u"c2VuZGVy"_s);
        EXPECT_FALSE(none.body.has_value());
        EXPECT_FALSE(none.type.has_value());
    }
    const auto textType = OlmFailureDiagnostics::inspectEncryptedContent(
        json::parse(R"({"sender_key":5,"ciphertext":{"OWN":{"body":"b","type":"0"}}})"), false, u"OWN"_s);
    EXPECT_FALSE(textType.senderKey.has_value());
    EXPECT_FALSE(textType.type.has_value());
    EXPECT_EQ(textType.body, json("b"));
}

struct OpaqueCase
{
    const char* name;
    std::optional<json> value;
    QString description;
    friend void PrintTo(const OpaqueCase& c, std::ostream* os) { *os << c.name; }
};
class Opaque : public ::testing::TestWithParam<OpaqueCase> {};

TEST_P(Opaque, DescribesWithoutContent)
{
    EXPECT_EQ(OlmFailureDiagnostics::describeOpaque(GetParam().value), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(Table, Opaque, ::testing::Values(
    OpaqueCase{"None", std::nullopt, u"null"_s},
    OpaqueCase{"JsonNull", json(nullptr), u"null"_s},
    OpaqueCase{"Number", json(3), u"number(không phải chuỗi)"_s},
    OpaqueCase{"Object", json::object(), u"object(không phải chuỗi)"_s},
    OpaqueCase{"Empty", json(""), u"String(rỗng)"_s},
    OpaqueCase{"Base64", json("AAAA"), u"String(len=4, base64Hợp lệ=true)"_s},
    OpaqueCase{"Space", json("AA AA"), u"String(len=5, base64Hợp lệ=false)"_s},
    OpaqueCase{"Hyphen", json("AA-A"), u"String(len=4, base64Hợp lệ=false)"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OlmFailureDiagnostics, DescribesTheFailureWithoutKeysOrCiphertext)
{
    const QString line = OlmFailureDiagnostics::describeFailure(json("QUFBQQ=="), failure(1), true, 1, u"c2VuZGVy"_s);
    EXPECT_EQ(line, u"Giải mã Olm to-device thất bại. sender=? senderKey=String(len=8, base64Hợp lệ=true) "
                    "body=String(len=8, base64Hợp lệ=true) type=1 cóPhiênCũ=true lỗi=OlmError"_s);
    EXPECT_FALSE(line.contains(u"QUFBQQ"_s));
    EXPECT_EQ(OlmFailureDiagnostics::describeFailure(std::nullopt, failure(1), false, std::nullopt, std::nullopt),
        u"Giải mã Olm to-device thất bại. sender=? senderKey=null body=null type=? cóPhiênCũ=false lỗi=OlmError"_s);
}

TEST(OlmFailureDiagnostics, TellsTheInboundSessionPanicApart)
{
    const auto panic = OlmDecryptionFailure{u"RuntimeError"_s, u"TypeError: CharCodeAt in CREATE_INBOUND_SESSION"_s};
    const auto plain = OlmDecryptionFailure{u"RuntimeError"_s, u"charCodeAt of undefined"_s};
    EXPECT_TRUE(OlmFailureDiagnostics::isCreateInboundSessionPanic(panic));
    EXPECT_FALSE(OlmFailureDiagnostics::isCreateInboundSessionPanic(plain));
    EXPECT_FALSE(OlmFailureDiagnostics::isCreateInboundSessionPanic(std::nullopt));
    EXPECT_TRUE(OlmFailureDiagnostics::describeFailure(std::nullopt, panic, false, 0, std::nullopt)
                    .startsWith(u"libolm panic khi lập phiên Olm inbound (§5.1.4). sender=? "_s));
    EXPECT_TRUE(OlmFailureDiagnostics::describeFailure(std::nullopt, plain, false, 0, std::nullopt)
                    .startsWith(u"Giải mã Olm to-device thất bại. "_s));
}

} // namespace
} // namespace zv
