// The saved-account record of the account vault: its JSON form and the texts the account switcher shows.
#include "core/matrix/accounts/matrix_account_session.h"
#include "tests/core/matrix/accounts/test_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

MatrixAccountSession account()
{
    return MatrixAccountSession{u"@lan:hs.home"_s, u"https://hs.home"_s, u"syt_token"_s, u"DEVICE"_s, u"Lan"_s,
        u"https://hs.home/a.png"_s, u"syr_refresh"_s, QDateTime(QDate(2025, 3, 5), QTime(9, 7, 3, 123))};
}

TEST(MatrixAccountSession, JsonRoundTripWritesAllEightKeysInOrder)
{
    const auto json = account().toJson();
    EXPECT_EQ(json.dump(),
        R"({"userId":"@lan:hs.home","homeserver":"https://hs.home","accessToken":"syt_token","deviceId":"DEVICE",)"
        R"("displayName":"Lan","avatarUrl":"https://hs.home/a.png","refreshToken":"syr_refresh",)"
        R"("lastActive":"2025-03-05T09:07:03.123"})");
    EXPECT_EQ(MatrixAccountSession::fromJson(json), account());
}

TEST(MatrixAccountSession, AbsentOptionalValuesAreWrittenAsNull)
{
    MatrixAccountSession bare = account();
    bare.displayName.reset();
    bare.avatarUrl.reset();
    bare.refreshToken.reset();
    const auto json = bare.toJson();
    EXPECT_TRUE(json.at("displayName").is_null());
    EXPECT_TRUE(json.at("avatarUrl").is_null());
    EXPECT_TRUE(json.at("refreshToken").is_null());
    EXPECT_EQ(MatrixAccountSession::fromJson(json), bare);
}

TEST(MatrixAccountSession, EntryWithoutARequiredTextIsRefused)
{
    for (const char* key : {"userId", "homeserver", "accessToken", "deviceId"}) {
        auto json = account().toJson();
        json.erase(key);
        EXPECT_THROW(MatrixAccountSession::fromJson(json), std::invalid_argument) << key;
        json[key] = 7;
        EXPECT_THROW(MatrixAccountSession::fromJson(json), std::invalid_argument) << key;
    }
}

TEST(MatrixAccountSession, OptionalValuesOfOtherTypesAreTakenInTheirTextForm)
{
    auto json = account().toJson();
    json["displayName"] = 5;
    json["avatarUrl"] = true;
    const auto read = MatrixAccountSession::fromJson(json);
    EXPECT_EQ(read.displayName, u"5"_s);
    EXPECT_EQ(read.avatarUrl, u"true"_s);
}

TEST(MatrixAccountSession, LastActiveThatIsNoDateTimeReadsAsNow)
{
    for (const nlohmann::ordered_json& stored : {nlohmann::ordered_json("not a date"), nlohmann::ordered_json(nullptr),
             nlohmann::ordered_json(1700000000)}) {
        auto json = account().toJson();
        json["lastActive"] = stored;
        const QDateTime before = QDateTime::currentDateTime();
        const auto read = MatrixAccountSession::fromJson(json);
        EXPECT_GE(read.lastActive, before) << stored.dump();
        EXPECT_LE(read.lastActive, QDateTime::currentDateTime()) << stored.dump();
    }
    auto missing = account().toJson();
    missing.erase("lastActive");
    EXPECT_GE(MatrixAccountSession::fromJson(missing).lastActive.secsTo(QDateTime::currentDateTime()), 0);
}

TEST(MatrixAccountSession, CopyWithReplacesOnlyTheGivenValues)
{
    const QDateTime later(QDate(2026, 1, 1), QTime(8, 0));
    const auto renamed = account().copyWith(u"Lan Anh"_s);
    EXPECT_EQ(renamed.displayName, u"Lan Anh"_s);
    EXPECT_EQ(renamed.avatarUrl, account().avatarUrl);
    EXPECT_EQ(renamed.lastActive, account().lastActive);

    const auto moved = account().copyWith(std::nullopt, u"https://hs.home/b.png"_s, later);
    EXPECT_EQ(moved.displayName, u"Lan"_s);
    EXPECT_EQ(moved.avatarUrl, u"https://hs.home/b.png"_s);
    EXPECT_EQ(moved.lastActive, later);
    EXPECT_EQ(moved.accessToken, account().accessToken);
    EXPECT_EQ(moved.refreshToken, account().refreshToken);
}

TEST(MatrixAccountSession, CleanHomeserverDropsSchemeAndTrailingSlashes)
{
    const std::pair<const char*, const char*> table[] = {{"https://hs.home/", "hs.home"},
        {"http://localhost:8008///", "localhost:8008"}, {"hs.home", "hs.home"}, {"https://hs.home/matrix/", "hs.home/matrix"}};
    for (const auto& [address, clean] : table) {
        MatrixAccountSession saved = account();
        saved.homeserver = QString::fromUtf8(address);
        EXPECT_EQ(saved.cleanHomeserver(), QString::fromUtf8(clean)) << address;
    }
}

TEST(MatrixAccountSession, ShortNameFallsBackToTheLocalPart)
{
    MatrixAccountSession saved = account();
    EXPECT_EQ(saved.shortName(), u"Lan"_s);
    saved.displayName = u""_s;
    EXPECT_EQ(saved.shortName(), u"lan"_s);
    saved.displayName.reset();
    saved.userId = u"@@lan.pham:hs.home:8448"_s;
    EXPECT_EQ(saved.shortName(), u"lan.pham"_s);
    EXPECT_EQ(MatrixAccountSession::localPartOf(u"bare"_s), u"bare"_s);
}

} // namespace
} // namespace zv
