#include "core/storage/draft_owner.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

QString namespaceOf(const char* homeserver, const QString& userId = QStringLiteral("@alice:example.org"))
{
    return DraftOwner(QString::fromUtf8(homeserver), userId).storageNamespace();
}

TEST(DraftOwner, NamespaceIsTheHashOfTheCompactOriginAndUserArray)
{
    EXPECT_EQ(namespaceOf("https://matrix.example.org"),
        QStringLiteral("e3b293d5c8ad14a5a3af4265554e9e63f49d34231d3b73e823c3caccc2a94348"));
    // Only what JSON requires is escaped: the quote, the backslash and control characters; not ü, not DEL.
    EXPECT_EQ(namespaceOf("https://matrix.example.org", QStringLiteral("@ü\"\\\n\x7f:b")),
        QStringLiteral("57152fdbf814d3d1b9b395a72da1cbdb4cccfee6ef2757e6273133833cefc7d1"));
}

struct OriginCase
{
    const char* address;
    const char* origin;
};

class DraftOwnerOrigin : public ::testing::TestWithParam<OriginCase>
{
};

TEST_P(DraftOwnerOrigin, KeepsSchemeHostAndOnlyAnExplicitOtherPort)
{
    const DraftOwner owner(QString::fromUtf8(GetParam().address), QStringLiteral("@alice:example.org"));
    EXPECT_EQ(owner.origin(), QString::fromUtf8(GetParam().origin));
}

INSTANTIATE_TEST_SUITE_P(Table, DraftOwnerOrigin,
    ::testing::Values(OriginCase{"https://matrix.example.org", "https://matrix.example.org"},
        OriginCase{"https://Matrix.EXAMPLE.org", "https://matrix.example.org"},
        OriginCase{"https://matrix.example.org:443", "https://matrix.example.org"},
        OriginCase{"https://matrix.example.org/", "https://matrix.example.org"},
        OriginCase{"HTTPS://matrix.example.org/_matrix/client?x=1#f", "https://matrix.example.org"},
        OriginCase{"https://matrix.example.org:8448", "https://matrix.example.org:8448"},
        OriginCase{"http://matrix.example.org:80", "http://matrix.example.org"},
        OriginCase{"http://matrix.example.org:443", "http://matrix.example.org:443"},
        OriginCase{"https://[::1]:8448", "https://[::1]:8448"},
        OriginCase{"https://bücher.example", "https://xn--bcher-kva.example"}));

TEST(DraftOwner, SameUserOnEquivalentAddressesIsOneOwnerAndAnotherPortIsAnother)
{
    const QString expected = namespaceOf("https://matrix.example.org");
    for (const char* same : {"https://MATRIX.example.org", "https://matrix.example.org:443", "https://matrix.example.org/"})
        EXPECT_EQ(namespaceOf(same), expected) << same;
    EXPECT_NE(namespaceOf("https://matrix.example.org:8448"), expected);
    EXPECT_NE(namespaceOf("http://matrix.example.org"), expected);
    EXPECT_NE(namespaceOf("https://matrix.example.org", QStringLiteral("@Alice:example.org")), expected);
}

TEST(DraftOwner, RefusesWhatCannotOwnData)
{
    for (const char* address : {"matrix.example.org", "ftp://matrix.example.org", "https:matrix.example.org",
             "https://", "", "wss://matrix.example.org"})
        EXPECT_THROW(DraftOwner(QString::fromUtf8(address), QStringLiteral("@alice:example.org")), DraftUnavailable)
            << address;
    EXPECT_THROW(DraftOwner(QStringLiteral("https://matrix.example.org"), QString()), DraftUnavailable);
}

TEST(DraftUnavailable, CarriesTheFixedText)
{
    EXPECT_EQ(DraftUnavailable::message(), QStringLiteral("Không thể hoàn tất lưu hoặc xóa nháp bền vững trên thiết bị."));
    EXPECT_STREQ(DraftUnavailable().what(), "Không thể hoàn tất lưu hoặc xóa nháp bền vững trên thiết bị.");
}

} // namespace
} // namespace zv
