// The Matrix service's value types: state texts, the error type, the stored session record and profiles.
#include "core/matrix/accounts/matrix_credentials.h"
#include "tests/core/matrix/accounts/test_printers.h"
#include "core/matrix/accounts/matrix_profile.h"
#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/accounts/matrix_service_state.h"

#include <QSet>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

TEST(MatrixServiceState, TextFormNamesTheEnumerationAndTheValue)
{
    const std::pair<MatrixServiceState, const char*> table[] = {
        {MatrixServiceState::uninitialized, "MatrixServiceState.uninitialized"},
        {MatrixServiceState::initializing, "MatrixServiceState.initializing"},
        {MatrixServiceState::loggedOut, "MatrixServiceState.loggedOut"},
        {MatrixServiceState::loggingIn, "MatrixServiceState.loggingIn"},
        {MatrixServiceState::loggedIn, "MatrixServiceState.loggedIn"},
        {MatrixServiceState::syncing, "MatrixServiceState.syncing"},
        {MatrixServiceState::error, "MatrixServiceState.error"},
    };
    for (const auto& [state, text] : table)
        EXPECT_EQ(toString(state), QString::fromUtf8(text));
}

TEST(MatrixServiceError, CarriesMessageCodeAndCause)
{
    const auto cause = std::make_exception_ptr(std::runtime_error("olm failed"));
    const MatrixServiceError error(u"Không thể khởi tạo mã hóa đầu cuối. Vui lòng tải lại ứng dụng."_s,
        u"E2EE_INITIALIZATION_FAILED"_s, cause);

    EXPECT_EQ(error.toString(), u"MatrixServiceError: Không thể khởi tạo mã hóa đầu cuối. Vui lòng tải lại ứng dụng."_s);
    EXPECT_EQ(QString::fromUtf8(error.what()), error.toString());
    EXPECT_EQ(error.code(), u"E2EE_INITIALIZATION_FAILED"_s);
    EXPECT_THROW(std::rethrow_exception(error.cause()), std::runtime_error);

    const MatrixServiceError bare(u"Matrix client not initialized"_s);
    EXPECT_EQ(bare.code(), std::nullopt);
    EXPECT_FALSE(bare.cause());
}

struct CredentialsCase
{
    const char* name;
    const char* json;
};

void PrintTo(const CredentialsCase& value, std::ostream* out)
{
    *out << value.name;
}

class MatrixCredentialsKeyForms : public ::testing::TestWithParam<CredentialsCase>
{
};

// Every older key form reads as the camel-case record.
TEST_P(MatrixCredentialsKeyForms, ReadLikeTheCamelCaseRecord)
{
    const auto credentials = MatrixCredentials::fromJson(nlohmann::json::parse(GetParam().json));
    EXPECT_EQ(credentials.userId, u"@alice:hs.home"_s);
    EXPECT_EQ(credentials.accessToken, u"syt_token"_s);
    EXPECT_EQ(credentials.deviceId, u"DEVICE"_s);
    EXPECT_EQ(credentials.homeserver, u"https://hs.home"_s);
    EXPECT_EQ(credentials.refreshToken, std::nullopt);
    EXPECT_EQ(credentials.expiresAt, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, MatrixCredentialsKeyForms,
    ::testing::Values(
        CredentialsCase{"CamelCase",
            R"({"userId":"@alice:hs.home","accessToken":"syt_token","deviceId":"DEVICE","homeserver":"https://hs.home"})"},
        CredentialsCase{"SnakeCase",
            R"({"user_id":"@alice:hs.home","access_token":"syt_token","device_id":"DEVICE","homeserver_url":"https://hs.home"})"},
        CredentialsCase{"HomeServerSpelling",
            R"({"userId":"@alice:hs.home","accessToken":"syt_token","deviceId":"DEVICE","homeServer":"https://hs.home"})"},
        CredentialsCase{"NullCamelFallsBackToSnake",
            R"({"userId":null,"user_id":"@alice:hs.home","accessToken":"syt_token","deviceId":"DEVICE","homeserver":null,"homeserver_url":"https://hs.home"})"},
        CredentialsCase{"CamelWinsOverSnake",
            R"({"userId":"@alice:hs.home","user_id":"@other:hs.home","accessToken":"syt_token","access_token":"old","deviceId":"DEVICE","homeserver":"https://hs.home","homeserver_url":"https://old.home"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MatrixCredentials, WritesCamelCaseAndLeavesOutAbsentRefreshAndExpiry)
{
    const auto credentials = MatrixCredentials::fromJson(nlohmann::json::parse(
        R"({"user_id":"@alice:hs.home","access_token":"syt_token","device_id":"DEVICE","homeserver_url":"https://hs.home"})"));
    EXPECT_EQ(credentials.toJson().dump(),
        R"({"userId":"@alice:hs.home","accessToken":"syt_token","deviceId":"DEVICE","homeserver":"https://hs.home"})");
}

TEST(MatrixCredentials, MissingFieldsReadAsEmpty)
{
    const auto credentials = MatrixCredentials::fromJson(nlohmann::json::object());
    EXPECT_TRUE(credentials.userId.isEmpty());
    EXPECT_TRUE(credentials.accessToken.isEmpty());
    EXPECT_TRUE(credentials.deviceId.isEmpty());
    EXPECT_TRUE(credentials.homeserver.isEmpty());
}

TEST(MatrixCredentials, RefreshTokenAndExpiryRoundTrip)
{
    MatrixCredentials credentials{u"@alice:hs.home"_s, u"syt_token"_s, u"DEVICE"_s, u"https://hs.home"_s,
        u"syr_refresh"_s, QDateTime(QDate(2025, 3, 5), QTime(9, 7, 3, 123))};
    const auto json = credentials.toJson();
    EXPECT_EQ(json.at("expiresAt"), "2025-03-05T09:07:03.123");
    EXPECT_EQ(json.at("refreshToken"), "syr_refresh");
    EXPECT_EQ(MatrixCredentials::fromJson(json), credentials);

    const auto snake = MatrixCredentials::fromJson(nlohmann::json::parse(
        R"({"userId":"@a:b","refresh_token":"syr","expires_at":"2025-03-05T09:07:03.123456"})"));
    EXPECT_EQ(snake.refreshToken, u"syr"_s);
    EXPECT_EQ(snake.expiresAt, QDateTime(QDate(2025, 3, 5), QTime(9, 7, 3, 123)));
}

TEST(MatrixCredentials, ExpiryTextThatIsNoDateReadsAsAbsent)
{
    const auto credentials =
        MatrixCredentials::fromJson(nlohmann::json::parse(R"({"userId":"@a:b","expiresAt":"tomorrow"})"));
    EXPECT_EQ(credentials.expiresAt, std::nullopt);
    EXPECT_EQ(credentials.userId, u"@a:b"_s);
}

TEST(MatrixCredentials, ValueOfTheWrongTypeIsAFormatErrorOfTheRecord)
{
    for (const char* text : {R"({"userId":"@a:b","expiresAt":1700000000})", R"({"userId":42})",
             R"({"accessToken":{"value":"x"}})", R"(["@a:b"])"}) {
        EXPECT_THROW(MatrixCredentials::fromJson(nlohmann::json::parse(text)), std::invalid_argument) << text;
    }
}

TEST(MatrixProfile, EqualityAndHashCountOnlyTheUserId)
{
    const MatrixProfile named{u"@lan:hs.home"_s, u"Lan"_s, u"https://hs.home/a.png"_s, PeerAvailabilityStatus::active};
    const MatrixProfile bare{u"@lan:hs.home"_s, std::nullopt, std::nullopt, PeerAvailabilityStatus::unavailable};
    const MatrixProfile other{u"@minh:hs.home"_s, u"Lan"_s, u"https://hs.home/a.png"_s, PeerAvailabilityStatus::active};

    EXPECT_EQ(named, bare);
    EXPECT_NE(named, other);
    const QSet<MatrixProfile> profiles{named, bare, other};
    EXPECT_EQ(profiles.size(), 2);
}

} // namespace
} // namespace zv
