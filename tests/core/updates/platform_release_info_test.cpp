#include "core/updates/app_update_state.h"
#include "core/updates/platform_release_info.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kInstalled = u"1.0.1"_s;

PlatformReleaseInfo read(const char* section)
{
    return PlatformReleaseInfo::fromJson(nlohmann::json::parse(section), kInstalled);
}

// --- the number rules of the manifest ---

struct BuildCase
{
    const char* name;
    const char* section;
    qint64 buildCode;
    qint64 minSupportedBuild;
};

class ReleaseNumbers : public ::testing::TestWithParam<BuildCase>
{
};

TEST_P(ReleaseNumbers, ReadsBuildAndMinimumLeniently)
{
    const auto info = read(GetParam().section);
    EXPECT_EQ(info.buildCode, GetParam().buildCode);
    EXPECT_EQ(info.minSupportedBuild, GetParam().minSupportedBuild);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseNumbers,
    ::testing::Values(BuildCase{"TextBuild", R"({"build_code": " 130 "})", 130, 1},
                      BuildCase{"RealBuildTruncated", R"({"build_code": 130.9})", 130, 1},
                      BuildCase{"NegativeRealTruncatedTowardZero", R"({"build_code": -3.7})", -3, 1},
                      BuildCase{"BuildNumberFallback", R"({"build_number": 131})", 131, 1},
                      BuildCase{"UnreadableBuildCodeFallsBack", R"({"build_code": "soon", "build_number": "131"})", 131, 1},
                      BuildCase{"NeitherUsable", R"({"build_code": true, "build_number": [1]})", 0, 1},
                      BuildCase{"ZeroBuild", R"({"build_code": 0})", 0, 1},
                      BuildCase{"MinimumZeroIsOne", R"({"build_code": 130, "min_supported_build": 0})", 130, 1},
                      BuildCase{"NegativeMinimumIsOne", R"({"build_code": 130, "min_supported_build": -5})", 130, 1},
                      BuildCase{"TextMinimum", R"({"build_code": 130, "min_supported_build": "130"})", 130, 130},
                      BuildCase{"HugeNumberIsUnusable", R"({"build_code": 1e300, "build_number": 7})", 7, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReleaseFields, TrimsTextsAndFallsBackToInstalledVersion)
{
    const auto info = read(R"({"version": "  ", "release_notes": "  Sửa lỗi\n ", "released_at": " ",
                               "store_build_code": "12", "installer_url": " https://dl.example/a.dmg "})");
    EXPECT_EQ(info.version, kInstalled);
    EXPECT_EQ(info.releaseNotes, u"Sửa lỗi"_s);
    EXPECT_EQ(info.releasedAt, std::nullopt);
    EXPECT_EQ(info.storeBuildCode, 12);
    EXPECT_EQ(info.installerUrl, u"https://dl.example/a.dmg"_s);
    EXPECT_EQ(read(R"({"version": 2})").version, u"2"_s);
}

TEST(ReleaseFields, SizeComesFromSizeMbElseTheApkSize)
{
    EXPECT_EQ(read(R"({"size_mb": "12.5", "apk_size_mb": 3})").sizeMb, 12.5);
    EXPECT_EQ(read(R"({"size_mb": null, "apk_size_mb": 3})").sizeMb, 3.0);
    EXPECT_EQ(read(R"({"apk_size_mb": "4"})").sizeMb, 4.0);
    // A size that is present but unreadable is absent; it does not fall back.
    EXPECT_EQ(read(R"({"size_mb": "big", "apk_size_mb": 3})").sizeMb, std::nullopt);
}

TEST(ReleaseFields, DisplayVersionNamesVersionAndBuild)
{
    EXPECT_EQ(read(R"({"version": "1.0.2", "build_code": 130})").displayVersion(), u"v1.0.2 (Build #130)"_s);
}

// --- which link installs the release ---

struct LinkCase
{
    const char* name;
    const char* section;
    const char* link;
};

class ReleaseLink : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(ReleaseLink, PicksTheFirstHttpsLink)
{
    EXPECT_EQ(read(GetParam().section).resolvedDownloadOrStoreUrl(), QString::fromUtf8(GetParam().link));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseLink,
    ::testing::Values(
        LinkCase{"InstallerWins",
                 R"({"build_code": 130, "installer_url": "https://dl.example/z.dmg", "download_url": "https://dl.example/z.APK?a=1"})",
                 "https://dl.example/z.dmg"},
        LinkCase{"ApkDownloadKeepsQueryAndSetsBuild",
                 R"({"build_code": 130, "download_url": "https://dl.example/z.APK?a=1"})", "https://dl.example/z.APK?a=1&v=130"},
        LinkCase{"ApkDownloadReplacesStaleBuild", R"({"build_code": 131, "download_url": "https://dl.example/z.apk?v=1&a=1"})",
                 "https://dl.example/z.apk?v=131&a=1"},
        LinkCase{"OtherDownloadUnchanged", R"({"build_code": 130, "download_url": " https://dl.example/z.dmg?x=%20 "})",
                 "https://dl.example/z.dmg?x=%20"},
        LinkCase{"StoreLast", R"({"build_code": 130, "store_url": "https://store.example/app"})", "https://store.example/app"},
        LinkCase{"PlainHttpInstallerIsPassedOver",
                 R"({"build_code": 130, "installer_url": "http://dl.example/z.dmg", "store_url": "https://store.example/app"})",
                 "https://store.example/app"},
        LinkCase{"NoHttpsLinkNoFallbackPackage",
                 R"({"build_code": 130, "download_url": "ftp://dl.example/z.dmg", "store_url": "mailto:apps@example.com"})", ""},
        LinkCase{"NothingGiven", R"({"build_code": 130})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- what the state says about a release ---

AppUpdateState stateWith(qint64 build, qint64 minimum)
{
    AppUpdateState state;
    state.installedVersion = kInstalled;
    state.installedBuildCode = 129;
    PlatformReleaseInfo release;
    release.version = u"1.0.2"_s;
    release.buildCode = build;
    release.minSupportedBuild = minimum;
    state.latestRelease = release;
    return state;
}

struct PromptCase
{
    const char* name;
    qint64 build;
    qint64 minimum;
    bool mandatory;
    bool prompt;
};

class ReleasePrompt : public ::testing::TestWithParam<PromptCase>
{
};

TEST_P(ReleasePrompt, IsMandatoryOnlyAboveTheInstalledBuild)
{
    const auto state = stateWith(GetParam().build, GetParam().minimum);
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(state.isMandatory(), GetParam().mandatory);
    EXPECT_EQ(state.shouldShowPrompt(now), GetParam().prompt);
}

INSTANTIATE_TEST_SUITE_P(Table, ReleasePrompt,
                         ::testing::Values(PromptCase{"SameBuild", 129, 1, false, false},
                                           PromptCase{"SameBuildHighMinimum", 129, 200, false, false},
                                           PromptCase{"Optional", 130, 129, false, true},
                                           PromptCase{"Mandatory", 130, 130, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReleasePrompt, SnoozeHoldsOnlyForItsBuildAndUntilItsEnd)
{
    const QDateTime now(QDate(2025, 3, 1), QTime(9, 0));
    auto state = stateWith(130, 1);
    state.snoozedBuildCode = 130;
    state.snoozedUntil = now.addSecs(60);
    EXPECT_TRUE(state.isSnoozedAt(now));
    EXPECT_FALSE(state.shouldShowPrompt(now));
    EXPECT_TRUE(state.shouldShowPrompt(now.addSecs(60)));

    auto newer = state;
    newer.latestRelease->buildCode = 131;
    EXPECT_TRUE(newer.shouldShowPrompt(now));

    auto mandatory = state;
    mandatory.latestRelease->minSupportedBuild = 130;
    EXPECT_FALSE(mandatory.isSnoozedAt(now));
    EXPECT_TRUE(mandatory.shouldShowPrompt(now));
}

} // namespace
} // namespace zv
