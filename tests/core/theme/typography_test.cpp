#include "core/theme/app_assets.h"
#include "core/theme/app_font_option.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_text_scaler.h"
#include "core/theme/app_typography.h"
#include "core/theme/appearance_settings.h"
#include "core/theme/license_registry.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// What AppTypography gave before this executable built any theme (tests of other files build themes, and
// the font builder in force is process-wide).
std::optional<TextStyle>& styleBeforeAnyTheme()
{
    static std::optional<TextStyle> style;
    return style;
}

class RecordInitialTypography : public ::testing::Environment
{
public:
    void SetUp() override { styleBeforeAnyTheme() = AppTypography::bodyMedium(); }
};

[[maybe_unused]] ::testing::Environment* const recordInitialTypography =
    ::testing::AddGlobalTestEnvironment(new RecordInitialTypography);

TEST(AppTypography, StylesReadBeforeAnyThemeCarryTheSystemFamily)
{
    ASSERT_TRUE(styleBeforeAnyTheme().has_value());
    EXPECT_EQ(styleBeforeAnyTheme()->family, AppFonts::systemFontFamily());
    EXPECT_EQ(styleBeforeAnyTheme()->fallback, fontFallbackFamilies());
    EXPECT_EQ(styleBeforeAnyTheme()->size, 14.0);
    EXPECT_EQ(styleBeforeAnyTheme()->weight, 400);
}

TEST(AppTypography, GettersFollowTheBuilderInForce)
{
    const TextStyleBuilder previous = AppTypography::currentFontBuilder();
    AppTypography::setCurrentFontBuilder(availableFontOptions()[5].styleBuilder); // Nunito
    const TextStyle title = AppTypography::titleMedium();
    EXPECT_EQ(title.family, u"Nunito"_s);
    EXPECT_EQ(title.weight, 600);
    EXPECT_EQ(title.size, 16.0);
    EXPECT_EQ(title.height, 1.4);
    EXPECT_EQ(title.letterSpacing, 0.05);
    EXPECT_EQ(AppTypography::headlineLarge().letterSpacing, -0.1);
    EXPECT_EQ(AppTypography::labelSmall().size, 10.0);
    AppTypography::setCurrentFontBuilder(previous);
}

TEST(AppTypography, TextThemeHasTheTwelveRolesThroughTheGivenBuilder)
{
    const TextTheme theme = AppTypography::createTextTheme(availableFontOptions()[1].styleBuilder); // Inter
    const QList<std::pair<TextStyle, std::tuple<int, double, double>>> roles = {
        {theme.headlineLarge, {700, 28, 1.25}}, {theme.headlineMedium, {700, 24, 1.3}},
        {theme.headlineSmall, {600, 20, 1.35}}, {theme.titleLarge, {600, 18, 1.4}},
        {theme.titleMedium, {600, 16, 1.4}},    {theme.titleSmall, {600, 14, 1.4}},
        {theme.bodyLarge, {400, 15, 1.5}},      {theme.bodyMedium, {400, 14, 1.5}},
        {theme.bodySmall, {400, 12, 1.45}},     {theme.labelLarge, {500, 14, 1.4}},
        {theme.labelMedium, {500, 12, 1.4}},    {theme.labelSmall, {500, 10, 1.4}},
    };
    for (const auto& [style, expected] : roles) {
        EXPECT_EQ(style.family, u"Inter"_s);
        EXPECT_EQ(style.weight, std::get<0>(expected));
        EXPECT_EQ(style.size, std::get<1>(expected));
        EXPECT_EQ(style.height, std::get<2>(expected));
    }
}

TEST(AppFontOption, SevenOptionsWithTheirFamilies)
{
    const auto& options = availableFontOptions();
    ASSERT_EQ(options.size(), 7);
    const QStringList ids = {u"system"_s, u"Inter"_s, u"Segoe UI"_s, u"Roboto"_s, u"Be Vietnam Pro"_s, u"Nunito"_s,
                             u"Open Sans"_s};
    for (int i = 0; i < options.size(); ++i)
        EXPECT_EQ(options[i].id, ids[i]);
    AppearanceSettings roboto;
    roboto.fontFamily = u"Roboto"_s;
    EXPECT_EQ(roboto.currentFontOption().styleBuilder(std::nullopt).family, u"VanuRoboto"_s);
    // A builder keeps what the base style sets and adds the family and fallbacks.
    const TextStyle built = options[6].styleBuilder(TextStyle{.weight = 700, .size = 15});
    EXPECT_EQ(built.family, u"Open Sans"_s);
    EXPECT_EQ(built.weight, 700);
    EXPECT_EQ(built.size, 15.0);
    EXPECT_EQ(built.fallback->front(), u"Inter"_s);
    EXPECT_EQ(built.fallback->back(), u"sans-serif"_s);
    EXPECT_EQ(built.fallback->size(), 12);
}

TEST(AppTextScaler, MultipliesTheBaseByTheFactor)
{
    const AppTextScaler scaler(TextScaler::noScaling(), 1.2);
    EXPECT_DOUBLE_EQ(scaler.scale(14), 16.8);
    EXPECT_DOUBLE_EQ(scaler.textScaleFactor(), 1.2);
    const AppTextScaler onSystem(TextScaler::linear(1.5), 1.2);
    EXPECT_DOUBLE_EQ(onSystem.scale(10), 18.0);
    EXPECT_DOUBLE_EQ(onSystem.textScaleFactor(), 1.8);
}

TEST(AppTextScaler, EqualWhenBaseAndFactorAreEqual)
{
    const AppTextScaler a(TextScaler::noScaling(), 1.1);
    EXPECT_EQ(a, AppTextScaler(TextScaler::linear(1.0), 1.1));
    EXPECT_EQ(qHash(a), qHash(AppTextScaler(TextScaler::noScaling(), 1.1)));
    EXPECT_NE(a, AppTextScaler(TextScaler::noScaling(), 1.2));
    EXPECT_NE(a, AppTextScaler(TextScaler::linear(1.3), 1.1));
}

TEST(TextStyle, FontScalesSizeToWholePixels)
{
    const TextStyle style = availableFontOptions()[1].styleBuilder(TextStyle{.weight = 600, .size = 14, .letterSpacing = 0.05});
    const QFont font = style.toFont(AppTextScaler(TextScaler::noScaling(), 1.2));
    EXPECT_EQ(font.pixelSize(), 17); // 16.8
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_EQ(font.families().front(), u"Inter"_s);
    EXPECT_NEAR(font.letterSpacing(), 0.05, 0.02); // QFont keeps 1/64 px steps
}

// --- licences ------------------------------------------------------------------------------------------

class FontLicenses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(assets_.isValid());
        for (const char* folder : {"Inter", "Roboto", "BeVietnamPro", "Nunito", "OpenSans"}) {
            const QString dir = assets_.filePath(u"assets/fonts/"_s + QLatin1String(folder));
            QDir().mkpath(dir);
            QFile file(dir + u"/OFL.txt"_s);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("Copyright ") + folder + "\nSIL OPEN FONT LICENSE Version 1.1\n");
        }
        AppAssets::setBaseDir(assets_.path());
    }
    void TearDown() override { AppAssets::setBaseDir(QString()); }

    QTemporaryDir assets_;
};

TEST_F(FontLicenses, FiveEntriesInOrderFromTheirAssetPaths)
{
    EXPECT_EQ(AppFonts::licenseAssetPath(u"Be Vietnam Pro"_s), u"assets/fonts/BeVietnamPro/OFL.txt"_s);
    QList<LicenseEntry> entries;
    AppFonts::loadLicenses([&](const LicenseEntry& entry) {
        entries.append(entry);
        return true;
    });
    ASSERT_EQ(entries.size(), 5);
    const QStringList names = {u"Inter"_s, u"Roboto"_s, u"Be Vietnam Pro"_s, u"Nunito"_s, u"Open Sans"_s};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(entries[i].packages, QStringList{names[i]});
    EXPECT_EQ(entries[1].paragraphs().front(), u"Copyright Roboto"_s);
    EXPECT_EQ(entries[1].paragraphs()[1], u"SIL OPEN FONT LICENSE Version 1.1"_s);
}

TEST_F(FontLicenses, StopsReadingWhenTheConsumerStopsAndCachesTexts)
{
    const int before = AppAssets::fileReads();
    int seen = 0;
    AppFonts::loadLicenses([&](const LicenseEntry&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(AppAssets::fileReads() - before, 2);
    AppFonts::loadLicenses([](const LicenseEntry&) { return true; });
    EXPECT_EQ(AppAssets::fileReads() - before, 5); // the first two came from the cache
}

TEST_F(FontLicenses, RegisteringTwiceAddsTheSourceOnce)
{
    AppFonts::registerLicenses();
    const int sources = LicenseRegistry::sourceCount();
    AppFonts::registerLicenses();
    EXPECT_EQ(LicenseRegistry::sourceCount(), sources);
    QStringList packages;
    LicenseRegistry::collect([&](const LicenseEntry& entry) {
        packages += entry.packages;
        return true;
    });
    EXPECT_EQ(packages.mid(0, 5), (QStringList{u"Inter"_s, u"Roboto"_s, u"Be Vietnam Pro"_s, u"Nunito"_s, u"Open Sans"_s}));
}

// --- the shipped font files ----------------------------------------------------------------------------

TEST(BundledFonts, MissingFolderIsReportedNotFatal)
{
    QTemporaryDir empty;
    AppAssets::setBaseDir(empty.path());
    const AppFonts::LoadResult result = AppFonts::loadBundledFonts();
    AppAssets::setBaseDir(QString());
    EXPECT_TRUE(result.loadedFamilies.isEmpty());
    EXPECT_EQ(result.missingFamilies.size(), AppFonts::bundledFamilies().size());
    EXPECT_TRUE(result.missingFamilies.contains(u"VanuRoboto"_s));
}

// A start installs what its first frame may draw with: the icon font and the fallback list's families. Nunito
// and Open Sans, which only a choice of the user draws with, come with the theme that chooses them.
TEST(BundledFonts, AStartInstallsTheIconsAndTheFallbackFamilies)
{
    AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
    const AppFonts::LoadResult result = AppFonts::loadStartupFonts();
    AppFonts::loadBundledFamily(u"Nunito"_s);
    AppAssets::setBaseDir(QString());
    EXPECT_EQ(result.loadedFamilies,
              (QStringList{u"Inter"_s, u"VanuRoboto"_s, u"Be Vietnam Pro"_s, AppFonts::iconFontFamily()}));
    EXPECT_TRUE(result.missingFamilies.isEmpty()) << result.missingFamilies.join(u", "_s).toStdString();
    EXPECT_TRUE(QFontDatabase::families().contains(u"Nunito"_s));
}

// The build copies what scripts/fetch-fonts fetched next to the executables; every family installs under its
// own name, with real bold faces (not a synthesised one), and the Roboto files under "VanuRoboto".
TEST(BundledFonts, EveryShippedFamilyInstallsWithItsWeights)
{
    AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
    const AppFonts::LoadResult result = AppFonts::loadBundledFonts();
    ASSERT_TRUE(result.missingFamilies.isEmpty())
        << "missing: " << result.missingFamilies.join(u", "_s).toStdString()
        << " (run scripts/fetch-fonts, then build again)";
    for (const QString& family : {u"Inter"_s, u"VanuRoboto"_s, u"Be Vietnam Pro"_s, u"Nunito"_s, u"Open Sans"_s}) {
        EXPECT_TRUE(QFontDatabase::families().contains(family)) << family.toStdString();
        QFont regular(family);
        regular.setPixelSize(40);
        QFont bold = regular;
        bold.setWeight(QFont::Bold);
        EXPECT_EQ(QFontInfo(regular).family(), family);
        EXPECT_EQ(QFontInfo(bold).family(), family);
        EXPECT_FALSE(QFontInfo(bold).styleName().isEmpty());
        // A real bold face is wider than the regular one for Vietnamese text.
        EXPECT_GT(QFontMetricsF(bold).horizontalAdvance(u"Tiếng Việt đẹp"_s),
                  QFontMetricsF(regular).horizontalAdvance(u"Tiếng Việt đẹp"_s)) << family.toStdString();
        for (const QChar ch : u"ếệđƯơ"_s)
            EXPECT_TRUE(QFontMetricsF(regular).inFontUcs4(ch.unicode())) << family.toStdString();
    }
    EXPECT_TRUE(QFontDatabase::families().contains(AppFonts::iconFontFamily()));
    AppAssets::setBaseDir(QString());
    // The licence texts ship beside the files.
    AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
    int licences = 0;
    AppFonts::loadLicenses([&](const LicenseEntry& entry) {
        EXPECT_TRUE(entry.text.contains(u"SIL Open Font License"_s, Qt::CaseInsensitive)) << entry.packages.front().toStdString();
        ++licences;
        return true;
    });
    EXPECT_EQ(licences, 5);
    AppAssets::setBaseDir(QString());
}

} // namespace
} // namespace zv
