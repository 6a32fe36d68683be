// Homeserver discovery from the well-known document, with the answers a real server gives rarely on demand
// (missing documents, malformed bodies, no server at all) scripted by the fault server.
#include "core/matrix/session/matrix_service.h"

#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::FaultReply;
using test::FaultServer;
using test::runTask;

struct DiscoveryCase {
    const char* name;
    std::optional<FaultReply> reply; // none: nothing answers at the address
    // "<server>" stands for the fault server's address, scheme included.
    const char* baseUrl;
    friend void PrintTo(const DiscoveryCase& c, std::ostream* os) { *os << c.name; }
};
class HomeserverDiscovery : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(HomeserverDiscovery, FallsBackToTheTypedAddress)
{
    FaultServer server;
    const QString address = server.url(u""_s).toString(); // the user typed "http://": it stays http
    if (GetParam().reply)
        server.on("/.well-known/matrix/client", *GetParam().reply);
    const QString typed = GetParam().reply ? address : u"http://127.0.0.1:9"_s;

    MatrixService service(MatrixService::Dependencies{});
    const HomeserverInfo info = runTask(service.discoverHomeserver(typed + u"/"_s));
    EXPECT_EQ(info.baseUrl, QString::fromUtf8(GetParam().baseUrl).replace(u"<server>"_s, typed));
}

INSTANTIATE_TEST_SUITE_P(Table, HomeserverDiscovery, ::testing::Values(
    DiscoveryCase{"Document", FaultReply::body(200, R"({"m.homeserver":{"base_url":"https://matrix.hs.home"}})",
        "application/json"), "https://matrix.hs.home"},
    DiscoveryCase{"DocumentWithoutHomeserver", FaultReply::body(200, R"({"m.identity_server":{}})", "application/json"),
        ""},
    DiscoveryCase{"Missing", FaultReply::body(404, "{}", "application/json"), "<server>"},
    DiscoveryCase{"ServerError", FaultReply::body(502, "bad gateway"), "<server>"},
    DiscoveryCase{"NotJson", FaultReply::body(200, "<html>", "text/html"), "<server>"},
    DiscoveryCase{"JsonArray", FaultReply::body(200, "[1]", "application/json"), "<server>"},
    DiscoveryCase{"Unreachable", std::nullopt, "<server>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HomeserverDiscoveryScheme, AddressWithoutSchemeIsAskedOverHttps)
{
    MatrixService service(MatrixService::Dependencies{});
    // Nothing answers https on this port; the fallback names the address as it was asked.
    EXPECT_EQ(runTask(service.discoverHomeserver(u"127.0.0.1:9"_s)).baseUrl, u"https://127.0.0.1:9"_s);
}

} // namespace
} // namespace zv
