// Media addresses without a client: the default homeserver, and refusal of identifiers that are not media ids.
#include "core/matrix/profiles/matrix_profile_service.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;

namespace {

class NoClient : public ProfileSession
{
public:
    matrix::Client* currentClient() const override { return nullptr; }
};

struct AddressCase
{
    const char* name;
    const char* homeserver;
    std::optional<const char*> mxc;
    const char* address;
};

class MediaAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(MediaAddress, OnTheDefaultHomeserver)
{
    MatrixProfileService service({std::make_shared<NoClient>(), nullptr, QUrl(QString::fromUtf8(GetParam().homeserver))});
    const std::optional<QString> mxc = GetParam().mxc ? std::optional<QString>(QString::fromUtf8(*GetParam().mxc))
                                                      : std::nullopt;
    const QString expected = QString::fromUtf8(GetParam().address);
    EXPECT_EQ(service.mxcToHttpUrl(mxc), expected);
    EXPECT_EQ(service.mxcToNullableHttpUrl(mxc), expected.isEmpty() ? std::nullopt : std::optional<QString>(expected));
}

INSTANTIATE_TEST_SUITE_P(Table, MediaAddress,
    ::testing::Values(
        AddressCase{"PlainId", "https://hs.home/", "mxc://server/abc", "https://hs.home/_matrix/media/v3/download/server/abc"},
        AddressCase{"TrailingSlashesAndPort", "https://hs.home//", "mxc://server:8448/a_b-C", "https://hs.home/_matrix/media/v3/download/server%3A8448/a_b-C"},
        AddressCase{"BasePathKept", "https://hs.home/base/", "mxc://1.2.3.4/id", "https://hs.home/base/_matrix/media/v3/download/1.2.3.4/id"},
        AddressCase{"HttpAddressUnchanged", "https://hs.home", "https://cdn.example/pic.png", "https://cdn.example/pic.png"},
        AddressCase{"EmptyText", "https://hs.home", "", ""},
        AddressCase{"None", "https://hs.home", std::nullopt, ""},
        // Identifiers that would walk out of the media path, or are not media ids at all, give nothing.
        AddressCase{"DotDotSegments", "https://hs.home", "mxc://server/../../_synapse/admin", ""},
        AddressCase{"EncodedDots", "https://hs.home", "mxc://server/%2e%2e", ""},
        AddressCase{"QueryAfterId", "https://hs.home", "mxc://server/abc?access_token=x", ""},
        AddressCase{"ExtraPathSegment", "https://hs.home", "mxc://server/abc/more", ""},
        AddressCase{"UserInfoInServerName", "https://hs.home", "mxc://evil.example@server/abc", ""},
        AddressCase{"NoServerOrId", "https://hs.home", "mxc://", ""},
        AddressCase{"NoHomeserver", "", "mxc://server/abc", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalPart, TextBeforeTheFirstColonWithoutAtSigns)
{
    EXPECT_EQ(MatrixProfileService::localPart(u"@lan:hs.home:8448"_s), u"lan"_s);
    EXPECT_EQ(MatrixProfileService::localPart(u"@@a@b"_s), u"ab"_s);
    EXPECT_EQ(MatrixProfileService::localPart(u"@:hs"_s), u""_s);
}

} // namespace
