// Malformed answers through the account-side endpoints: wrong types, missing members and odd numbers give
// defaults or a typed error, never a crash.
#include "platform/matrix/api/account_api.h"
#include "platform/matrix/api/admin_api.h"
#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/device_api.h"
#include "platform/matrix/api/directory_api.h"
#include "platform/matrix/api/discovery_api.h"
#include "platform/matrix/api/presence_api.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/api/voip_api.h"

#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace Qt::StringLiterals;
using namespace matrix;
using zv::test::FaultReply;
using zv::test::FaultServer;
using zv::test::runTask;

namespace {

struct ParsingCase {
    const char* name;
    const char* path;
    int status;
    const char* body;
    std::function<void(Api&)> check;
};

void PrintTo(const ParsingCase& c, std::ostream* os)
{
    *os << c.name;
}

class EndpointParsing : public ::testing::TestWithParam<ParsingCase> {};

TEST_P(EndpointParsing, ToleratesMalformedAnswers)
{
    FaultServer server;
    server.on(GetParam().path, FaultReply::body(GetParam().status, GetParam().body, "application/json"));
    Api api(nullptr, server.url(u"/"_s), u"tok"_s);
    GetParam().check(api);
}

template <class T>
void expectMalformed(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
        ADD_FAILURE() << "an unusable answer was taken";
    } catch (const MatrixException& error) {
        EXPECT_TRUE(error.isMalformedResponse()) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EndpointParsing, ::testing::Values(
    ParsingCase{"devices_not_a_list", "/_matrix/client/v3/devices", 200, R"({"devices":"none"})",
        [](Api& api) { EXPECT_TRUE(runTask(getDevices(api)).empty()); }},
    ParsingCase{"devices_wrong_members", "/_matrix/client/v3/devices", 200,
        R"({"devices":[{"device_id":5},{"device_id":"D","last_seen_ts":"x","display_name":null},7]})",
        [](Api& api) {
            const auto devices = runTask(getDevices(api));
            ASSERT_EQ(devices.size(), 1u);
            EXPECT_EQ(devices[0].deviceId, u"D"_s);
            EXPECT_TRUE(devices[0].displayName.isEmpty());
            EXPECT_FALSE(devices[0].lastSeenTs.has_value());
        }},
    ParsingCase{"whoami_wrong_types", "/_matrix/client/v3/account/whoami", 200,
        R"({"user_id":7,"device_id":["D"],"is_guest":"yes"})",
        [](Api& api) {
            const WhoAmI me = runTask(whoami(api));
            EXPECT_TRUE(me.userId.isEmpty());
            EXPECT_FALSE(me.isGuest);
        }},
    ParsingCase{"versions_mixed", "/_matrix/client/versions", 200,
        R"({"versions":[1,"v1.11",null,"v1.x"],"unstable_features":{"a":"true","b":true,"c":1}})",
        [](Api& api) {
            const ServerVersions versions = runTask(getVersions(api));
            EXPECT_EQ(versions.versions, (QStringList{u"v1.11"_s, u"v1.x"_s}));
            EXPECT_EQ(versions.enabledUnstableFeatures, QStringList{u"b"_s});
            EXPECT_TRUE(versions.supportsAuthenticatedMedia());
            EXPECT_TRUE(api.serverVersions().has_value());
        }},
    ParsingCase{"login_flows_odd_entries", "/_matrix/client/v3/login", 200,
        R"({"flows":[{"type":1},{"type":"m.login.sso","identity_providers":[{"id":"g","name":2},"x",{"name":"n"}]},
                     {"type":"m.login.token","get_login_token":"true"}]})",
        [](Api& api) {
            const LoginFlows flows = runTask(getLoginFlows(api));
            ASSERT_EQ(flows.flows.size(), 2u);
            ASSERT_EQ(flows.flows[0].identityProviders.size(), 1u);
            EXPECT_EQ(flows.flows[0].identityProviders[0].id, u"g"_s);
            EXPECT_FALSE(flows.flows[1].getLoginToken);
            EXPECT_FALSE(flows.supports(u"m.login.password"_s));
        }},
    ParsingCase{"capabilities_wrong_types", "/_matrix/client/v3/capabilities", 200,
        R"({"capabilities":{"m.change_password":{"enabled":"no"},"m.get_login_token":true,"m.room_versions":[]}})",
        [](Api& api) {
            const Capabilities capabilities = runTask(getCapabilities(api));
            EXPECT_TRUE(capabilities.changePassword);
            EXPECT_FALSE(capabilities.getLoginToken);
            EXPECT_TRUE(capabilities.defaultRoomVersion.isEmpty());
        }},
    ParsingCase{"presence_huge_number", "/_matrix/client/v3/presence/%40a%3Ab/status", 200,
        R"({"presence":null,"last_active_ago":18446744073709551615,"currently_active":1})",
        [](Api& api) {
            const Presence presence = runTask(getPresence(api, u"@a:b"_s));
            EXPECT_TRUE(presence.presence.isEmpty());
            EXPECT_FALSE(presence.lastActiveAgo.has_value());
            EXPECT_FALSE(presence.currentlyActive);
        }},
    ParsingCase{"user_directory_partial", "/_matrix/client/v3/user_directory/search", 200,
        R"({"results":[{"user_id":"@a:b","display_name":3},{"display_name":"x"}],"limited":"yes"})",
        [](Api& api) {
            const auto found = runTask(searchUserDirectory(api, u"a"_s));
            ASSERT_EQ(found.results.size(), 1u);
            EXPECT_TRUE(found.results[0].displayName.isEmpty());
            EXPECT_FALSE(found.limited);
        }},
    ParsingCase{"public_rooms_partial", "/_matrix/client/v3/publicRooms", 200,
        R"({"chunk":[{"room_id":"!r:b","num_joined_members":"many"},{"name":"no id"}],"next_batch":5})",
        [](Api& api) {
            const auto rooms = runTask(queryPublicRooms(api, {}));
            ASSERT_EQ(rooms.rooms.size(), 1u);
            EXPECT_EQ(rooms.rooms[0].numJoinedMembers, 0);
            EXPECT_TRUE(rooms.nextBatch.isEmpty());
        }},
    ParsingCase{"turn_server_wrong_types", "/_matrix/client/v3/voip/turnServer", 200, R"({"uris":"turn:x","ttl":-5})",
        [](Api& api) {
            const TurnServer turn = runTask(getTurnServer(api));
            EXPECT_TRUE(turn.uris.isEmpty());
            EXPECT_EQ(turn.ttl, 0);
        }},
    ParsingCase{"admin_user_seconds_and_ints", "/_synapse/admin/v2/users/%40a%3Ab", 200,
        R"({"name":"@a:b","admin":1,"deactivated":false,"creation_ts":1600000000})",
        [](Api& api) {
            const AdminUserInfo info = runTask(getAdminUser(api, u"@a:b"_s));
            EXPECT_TRUE(info.admin);
            EXPECT_EQ(info.creationTsMs, 1600000000000);
        }},
    ParsingCase{"login_without_token", "/_matrix/client/v3/login", 200, R"({"user_id":"@a:b"})",
        [](Api& api) { expectMalformed(loginWithPassword(api, u"a"_s, u"pw"_s)); }},
    ParsingCase{"login_not_json", "/_matrix/client/v3/login", 200, R"(<html>)",
        [](Api& api) { expectMalformed(loginWithToken(api, u"t"_s)); }},
    ParsingCase{"device_without_id", "/_matrix/client/v3/devices/D", 200, R"({"display_name":"x"})",
        [](Api& api) { expectMalformed(getDevice(api, u"D"_s)); }},
    ParsingCase{"alias_without_room", "/_matrix/client/v3/directory/room/%23a%3Ab", 200, R"({"servers":"b"})",
        [](Api& api) { expectMalformed(getRoomAlias(api, u"#a:b"_s)); }},
    ParsingCase{"profile_field_absent", "/_matrix/client/v3/profile/%40a%3Ab/im.vanu.profile", 404,
        R"({"errcode":"M_NOT_FOUND"})",
        [](Api& api) { EXPECT_FALSE(runTask(getProfileField(api, u"@a:b"_s, u"im.vanu.profile"_s)).has_value()); }},
    ParsingCase{"profile_field_other_key", "/_matrix/client/v3/profile/%40a%3Ab/im.vanu.profile", 200,
        R"({"displayname":"x"})",
        [](Api& api) { EXPECT_FALSE(runTask(getProfileField(api, u"@a:b"_s, u"im.vanu.profile"_s)).has_value()); }},
    ParsingCase{"well_known_absent", "/.well-known/matrix/client", 404, "not here",
        [](Api& api) { EXPECT_FALSE(runTask(getWellKnown(api)).has_value()); }},
    ParsingCase{"well_known_bad_base_url", "/.well-known/matrix/client", 200,
        R"json({"m.homeserver":{"base_url":"javascript:alert(1)"},"m.identity_server":"x"})json",
        [](Api& api) {
            const auto wellKnown = runTask(getWellKnown(api));
            ASSERT_TRUE(wellKnown.has_value());
            EXPECT_FALSE(wellKnown->homeserverBaseUrl.isValid());
        }},
    ParsingCase{"well_known_not_json", "/.well-known/matrix/client", 200, "{", [](Api& api) { expectMalformed(getWellKnown(api)); }},
    ParsingCase{"register_disabled", "/_matrix/client/v3/register", 403, R"({"errcode":"M_FORBIDDEN"})",
        [](Api& api) {
            EXPECT_EQ(runTask(probeRegistration(api)).outcome, RegistrationProbe::Outcome::Disabled);
        }},
    ParsingCase{"register_unrecognized", "/_matrix/client/v3/register", 404, R"({"errcode":"M_UNRECOGNIZED"})",
        [](Api& api) {
            EXPECT_EQ(runTask(probeRegistration(api)).outcome, RegistrationProbe::Outcome::Unrecognized);
        }},
    ParsingCase{"register_rate_limited", "/_matrix/client/v3/register", 429,
        R"({"errcode":"M_LIMIT_EXCEEDED","retry_after_ms":900})",
        [](Api& api) {
            const RegistrationProbe probe = runTask(probeRegistration(api));
            EXPECT_EQ(probe.outcome, RegistrationProbe::Outcome::RateLimited);
            EXPECT_EQ(probe.retryAfterMs, 900);
        }},
    ParsingCase{"register_server_error", "/_matrix/client/v3/register", 500, "oops",
        [](Api& api) { EXPECT_THROW(runTask(probeRegistration(api)), MatrixException); }},
    ParsingCase{"auth_metadata_absent", "/_matrix/client/v1/auth_metadata", 404, R"({"errcode":"M_UNRECOGNIZED"})",
        [](Api& api) { EXPECT_FALSE(runTask(getAuthMetadata(api)).has_value()); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileFieldPath, UsesTheUnstablePrefixWhenOnlyThatIsAdvertised)
{
    FaultServer server;
    server.on("/_matrix/client/unstable/uk.tcpip.msc4133/profile/%40a%3Ab/im.vanu.profile",
        FaultReply::body(200, R"({"im.vanu.profile":{"x":1}})", "application/json"));
    Api api(nullptr, server.url(u"/"_s), u"tok"_s);
    api.setServerVersions(ServerVersions{{u"v1.12"_s}, {u"uk.tcpip.msc4133"_s}});

    const auto value = runTask(getProfileField(api, u"@a:b"_s, u"im.vanu.profile"_s));

    ASSERT_TRUE(value.has_value());
    EXPECT_EQ((*value)["x"], 1);
}

TEST(SsoRedirect, EncodesTheReturnAddressAndProvider)
{
    Api api(nullptr, QUrl(u"https://hs.example"_s));
    EXPECT_EQ(ssoRedirectUrl(api, u"http://127.0.0.1:9000/cb?a=1&b=2"_s).toString(QUrl::FullyEncoded),
        u"https://hs.example/_matrix/client/v3/login/sso/redirect?redirectUrl=http%3A%2F%2F127.0.0.1%3A9000%2Fcb%3Fa%3D1%26b%3D2"_s);
    EXPECT_EQ(ssoRedirectUrl(api, u"x"_s, u"oidc-google"_s).toString(QUrl::FullyEncoded),
        u"https://hs.example/_matrix/client/v3/login/sso/redirect/oidc-google?redirectUrl=x"_s);
}

TEST(ClientSecret, IsRandomAndInTheAllowedAlphabet)
{
    const QString first = makeClientSecret();
    const QString second = makeClientSecret();
    EXPECT_EQ(first.size(), 32);
    EXPECT_NE(first, second);
    for (QChar c : first)
        EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128) << int(c.unicode());
}

} // namespace
