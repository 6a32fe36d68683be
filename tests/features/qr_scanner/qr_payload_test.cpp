// What each scanned text asks for: a user id, a Matrix URI, a permalink, a device-link request, or nothing.
#include "features/qr_scanner/logic/qr_payload.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct PayloadCase {
    const char* name;
    const char* text;
    QrPayload::Kind kind;
    const char* userId;    // for userId
    const char* failure;   // for invalid: the exact text, or null when it is the JSON reader's own message
};

void PrintTo(const PayloadCase& c, std::ostream* out)
{
    *out << c.name;
}

class QrPayloadClassification : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(QrPayloadClassification, FollowsTheTable)
{
    const PayloadCase& c = GetParam();
    const QrPayload payload = classifyQrPayload(QString::fromUtf8(c.text), u"matrix.to"_s);
    EXPECT_EQ(payload.kind, c.kind) << c.name;
    if (c.kind == QrPayload::Kind::userId) {
        EXPECT_EQ(payload.userId, QString::fromUtf8(c.userId)) << c.name;
    }
    if (c.kind == QrPayload::Kind::invalid) {
        if (c.failure) {
            EXPECT_EQ(payload.failure, QString::fromUtf8(c.failure)) << c.name;
        } else {
            EXPECT_FALSE(payload.failure.isEmpty()) << c.name;
        }
    }
}

constexpr auto user = QrPayload::Kind::userId;
constexpr auto link = QrPayload::Kind::deviceLink;
constexpr auto junk = QrPayload::Kind::invalid;

INSTANTIATE_TEST_SUITE_P(Table, QrPayloadClassification, ::testing::Values(
    PayloadCase{"bare Matrix id with spaces", "  @lan:example.org \n", user, "@lan:example.org", nullptr},
    PayloadCase{"Matrix URI of a user", "matrix:u/lan:example.org", user, "@lan:example.org", nullptr},
    PayloadCase{"profile permalink with a query", "https://matrix.to/#/@lan:example.org?via=example.org", user,
        "@lan:example.org", nullptr},
    PayloadCase{"percent-encoded permalink", "https://matrix.to/#/@lan%3Aexample.org", user, "@lan:example.org",
        nullptr},
    PayloadCase{"sign-in QR (device link)", R"({"i":"rendezvous","k":"S2V5","v":1})", link, nullptr, nullptr},
    PayloadCase{"device link with a null key", R"({"i":"rendezvous","k":null,"v":1})", junk, nullptr,
        "Mã QR không hợp lệ"},
    PayloadCase{"JSON array", R"(["i","k","v"])", junk, nullptr, "Mã QR không hợp lệ"},
    PayloadCase{"an at sign without a server", "@lan", junk, nullptr, nullptr},
    PayloadCase{"permalink of another service", "https://example.org/#/@lan:example.org", junk, nullptr, nullptr},
    PayloadCase{"plain text", "hello", junk, nullptr, nullptr},
    PayloadCase{"a web page", "https://www.example.com/", junk, nullptr, nullptr}));

} // namespace
} // namespace zv
