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
        "<server>"},
    DiscoveryCase{"BlankBaseUrl", FaultReply::body(200, R"({"m.homeserver":{"base_url":"  "}})", "application/json"),
        "<server>"},
    DiscoveryCase{"Missing", FaultReply::body(404, "{}", "application/json"), "<server>"},
    DiscoveryCase{"ServerError", FaultReply::body(502, "bad gateway"), "<server>"},
    DiscoveryCase{"NotJson", FaultReply::body(200, "<html>", "text/html"), "<server>"},
    DiscoveryCase{"JsonArray", FaultReply::body(200, "[1]", "application/json"), "<server>"},
    DiscoveryCase{"Unreachable", std::nullopt, "<server>"}),
    [](const auto& info) { return std::string(info.param.name); });

// A typed address without a scheme: plain http only for a homeserver on this machine, after parsing the host.
struct SchemeCase {
    const char* typed;
    const char* baseUrl;
    friend void PrintTo(const SchemeCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }
};
class HomeserverDiscoveryScheme : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(HomeserverDiscoveryScheme, IsHttpOnlyForALoopbackHost)
{
    MatrixService service(MatrixService::Dependencies{});
    // Nothing answers on these addresses; the fallback names the address as it was asked.
    EXPECT_EQ(runTask(service.discoverHomeserver(QString::fromUtf8(GetParam().typed))).baseUrl,
        QString::fromUtf8(GetParam().baseUrl));
}

INSTANTIATE_TEST_SUITE_P(Table, HomeserverDiscoveryScheme, ::testing::Values(
    SchemeCase{"127.0.0.1:9", "http://127.0.0.1:9"},
    SchemeCase{"127.8.9.10:9", "http://127.8.9.10:9"},
    SchemeCase{"LocalHost:9", "http://LocalHost:9"},
    SchemeCase{"[::1]:9", "http://[::1]:9"},
    SchemeCase{"localhost.invalid:9", "https://localhost.invalid:9"},
    SchemeCase{"127.0.0.1.invalid:9", "https://127.0.0.1.invalid:9"},
    SchemeCase{"https://127.0.0.1:9", "https://127.0.0.1:9"}));

TEST(HomeserverDiscoveryLoopback, ReadsTheDocumentOfAHomeserverOnThisMachineOverHttp)
{
    FaultServer server;
    server.on("/.well-known/matrix/client",
        FaultReply::body(200, R"({"m.homeserver":{"base_url":"http://127.0.0.1:8008"}})", "application/json"));
    const QString typed = server.url(u""_s).toString().remove(u"http://"_s);

    MatrixService service(MatrixService::Dependencies{});
    EXPECT_EQ(runTask(service.discoverHomeserver(typed)).baseUrl, u"http://127.0.0.1:8008"_s);
}

} // namespace
} // namespace zv
