// The session's value types and pure helpers: device names, the well-known reader, the single sign-on
// address, how failures become the service's error, and deleting an account's database files.
#include "core/matrix/accounts/matrix_database_helper.h"
#include "core/matrix/session/homeserver_info.h"
#include "core/matrix/session/matrix_config.h"
#include "core/matrix/session/matrix_service.h"
#include "host/services/registrations.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/matrix/api/matrix_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct DeviceNameCase {
    const char* deviceId;
    const char* name;
    friend void PrintTo(const DeviceNameCase& c, std::ostream* os) { *os << '"' << c.deviceId << '"'; }
};
class DeviceDisplayName : public ::testing::TestWithParam<DeviceNameCase> {};

TEST_P(DeviceDisplayName, NamesTheDeviceAfterTheApplication)
{
    EXPECT_EQ(MatrixConfig::deviceDisplayNameFor(QString::fromUtf8(GetParam().deviceId)),
        QString::fromUtf8(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceDisplayName, ::testing::Values(
    DeviceNameCase{"", "i-Zentrivo macOS"},
    DeviceNameCase{"ABCDEF", "i-Zentrivo macOS · ABCDEF"}),
    [](const auto& info) { return info.param.deviceId[0] ? std::string(info.param.deviceId) : std::string("Empty"); });

struct WellKnownCase {
    const char* name;
    const char* json;
    const char* baseUrl;
    friend void PrintTo(const WellKnownCase& c, std::ostream* os) { *os << c.name; }
};
class WellKnown : public ::testing::TestWithParam<WellKnownCase> {};

TEST_P(WellKnown, TakesTheHomeserverBaseUrlElseTheTypedAddress)
{
    EXPECT_EQ(HomeserverInfo::fromWellKnown(nlohmann::json::parse(GetParam().json), u"https://typed.home"_s).baseUrl,
        QString::fromUtf8(GetParam().baseUrl));
}

INSTANTIATE_TEST_SUITE_P(Table, WellKnown, ::testing::Values(
    WellKnownCase{"Complete", R"({"m.homeserver":{"base_url":"https://hs.home"},"m.identity_server":{"base_url":"https://id"}})", "https://hs.home"},
    WellKnownCase{"NoHomeserver", R"({"m.identity_server":{"base_url":"https://id"}})", "https://typed.home"},
    WellKnownCase{"NoBaseUrl", R"({"m.homeserver":{}})", "https://typed.home"},
    WellKnownCase{"BaseUrlNotText", R"({"m.homeserver":{"base_url":42}})", "https://typed.home"},
    WellKnownCase{"HomeserverNotObject", R"({"m.homeserver":"https://hs.home"})", "https://typed.home"},
    WellKnownCase{"BlankBaseUrl", R"({"m.homeserver":{"base_url":" "}})", "https://typed.home"},
    WellKnownCase{"NotAnObject", R"([1,2])", "https://typed.home"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SsoCase {
    const char* name;
    const char* homeserver;
    std::optional<const char*> provider;
    const char* url;
    friend void PrintTo(const SsoCase& c, std::ostream* os) { *os << c.name; }
};
class SsoRedirect : public ::testing::TestWithParam<SsoCase> {};

TEST_P(SsoRedirect, BuildsTheStartAddress)
{
    const auto& c = GetParam();
    const std::optional<QString> provider =
        c.provider ? std::optional(QString::fromUtf8(*c.provider)) : std::nullopt;
    EXPECT_EQ(MatrixService::getSsoRedirectUrl(u"zidirera://login"_s, QString::fromUtf8(c.homeserver), provider),
        QString::fromUtf8(c.url));
}

INSTANTIATE_TEST_SUITE_P(Table, SsoRedirect, ::testing::Values(
    SsoCase{"TrailingSlashes", "https://hs.home///", std::nullopt,
        "https://hs.home/_matrix/client/v3/login/sso/redirect?redirectUrl=zidirera%3A%2F%2Flogin"},
    SsoCase{"Provider", "https://hs.home", "oidc-P",
        "https://hs.home/_matrix/client/v3/login/sso/redirect/oidc-P?redirectUrl=zidirera%3A%2F%2Flogin"},
    SsoCase{"EmptyProvider", "https://hs.home", "",
        "https://hs.home/_matrix/client/v3/login/sso/redirect?redirectUrl=zidirera%3A%2F%2Flogin"},
    SsoCase{"ProviderWithPathCharacters", "https://hs.home", "../x?y",
        "https://hs.home/_matrix/client/v3/login/sso/redirect/..%2Fx%3Fy?redirectUrl=zidirera%3A%2F%2Flogin"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    std::function<std::exception_ptr()> failure;
    const char* message;
    std::optional<const char*> code;
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};
class MapMatrixError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(MapMatrixError, KeepsTheServersWordsAndMarksNetworkFailures)
{
    const auto& c = GetParam();
    const MatrixServiceError error = MatrixService::mapMatrixError(c.failure());
    EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
    EXPECT_EQ(error.code(), c.code ? std::optional(QString::fromUtf8(*c.code)) : std::nullopt);
    EXPECT_TRUE(error.cause());
}

INSTANTIATE_TEST_SUITE_P(Table, MapMatrixError, ::testing::Values(
    ErrorCase{"ServerAnswer",
        [] { return std::make_exception_ptr(matrix::MatrixException(403, u"M_FORBIDDEN"_s, u"Invalid password"_s)); },
        "Invalid password", "M_FORBIDDEN"},
    ErrorCase{"RegistrationRefused",
        [] { return std::make_exception_ptr(matrix::MatrixException(400, u"M_USER_IN_USE"_s, u"User ID already taken."_s)); },
        "User ID already taken.", "M_USER_IN_USE"},
    ErrorCase{"AnswerWithoutErrorBody",
        [] { return std::make_exception_ptr(matrix::MatrixException(502, QString(), QString())); },
        "HTTP 502", std::nullopt},
    ErrorCase{"Socket",
        [] { return std::make_exception_ptr(matrix::NetworkError(platform::http::HttpErrorKind::Network,
                 u"Connection refused"_s)); },
        "Network error: Connection refused", "NETWORK_ERROR"},
    ErrorCase{"Other",
        [] { return std::make_exception_ptr(std::runtime_error("database is locked")); },
        "database is locked", std::nullopt},
    ErrorCase{"AlreadyMapped",
        [] { return std::make_exception_ptr(MatrixServiceError(u"Không thể khởi tạo mã hóa đầu cuối. Vui lòng tải lại ứng dụng."_s,
                 u"E2EE_INITIALIZATION_FAILED"_s, std::make_exception_ptr(std::runtime_error("olm")))); },
        "Không thể khởi tạo mã hóa đầu cuối. Vui lòng tải lại ứng dụng.", "E2EE_INITIALIZATION_FAILED"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv

namespace zv {
namespace {

TEST(DeleteDatabaseFile, RemovesSideFilesEvenWithoutTheDatabase)
{
    platform::PlatformRegistry registry;
    host::registerSqlite(registry.registrarFor(platform::names::sqlite));
    platform::setRegistry(&registry);
    QDir().mkpath(MatrixDatabaseHelper::directory());
    const QString base = MatrixDatabaseHelper::databasePath(u"vanu_matrix_db_side_only"_s);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        QFile file(base + QString::fromLatin1(suffix));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString other = MatrixDatabaseHelper::databasePath(u"vanu_matrix_db_other"_s);
    QFile kept(other);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));

    MatrixService::deleteDatabaseFile(u"vanu_matrix_db_side_only"_s);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFileInfo::exists(base + QString::fromLatin1(suffix))) << suffix;
    EXPECT_TRUE(QFileInfo::exists(other));
    platform::setRegistry(nullptr);
}

} // namespace
} // namespace zv
