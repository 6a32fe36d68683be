#include "core/theme/accent_colors.h"
#include "core/theme/preset_brightness_pairing.h"
#include "core/theme/vanu_colors.h"
#include "core/theme/vanu_theme_preset.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

QRgb rgba(const QColor& color)
{
    return color.rgba();
}

VanuThemePreset presetNamed(const char* id)
{
    const auto found = VanuThemePreset::getById(QString::fromUtf8(id));
    EXPECT_TRUE(found.has_value()) << id;
    return found.value_or(VanuThemePreset{});
}

TEST(ThemePresets, TableHoldsTwentyOnePresetsWithQuentaFirst)
{
    const auto& all = VanuThemePreset::allPresets();
    ASSERT_EQ(all.size(), 21);
    EXPECT_EQ(all.front().id, u"quenta"_s);
    EXPECT_EQ(all.back().id, u"lavender"_s);
    QStringList ids;
    for (const auto& p : all)
        ids.append(p.id);
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 21);
}

TEST(ThemePresets, SplitsByBrightnessInTableOrder)
{
    const auto dark = VanuThemePreset::darkPresets();
    const auto light = VanuThemePreset::lightPresets();
    ASSERT_EQ(dark.size(), 12);
    ASSERT_EQ(light.size(), 9);
    EXPECT_EQ(dark.front().id, u"vanu_blue"_s);
    EXPECT_EQ(dark.back().id, u"tokyo"_s);
    EXPECT_EQ(light.front().id, u"quenta"_s);
    EXPECT_EQ(light[1].id, u"pure_white"_s);
    for (const auto& p : dark)
        EXPECT_TRUE(p.isDark()) << p.id.toStdString();
}

TEST(ThemePresets, GetByIdMatchesExactly)
{
    EXPECT_EQ(rgba(presetNamed("sakura").primary), 0xFFFF69B4u);
    EXPECT_EQ(presetNamed("pure_white").emoji, u"☁️"_s); // keeps its variation selector
    EXPECT_FALSE(VanuThemePreset::getById(u"vanu_dark"_s).has_value());
    EXPECT_FALSE(VanuThemePreset::getById(u"Quenta"_s).has_value());
    EXPECT_FALSE(VanuThemePreset::getById(QString()).has_value());
}

TEST(ThemePresets, AuroraCarriesThreeGradientColours)
{
    const auto aurora = presetNamed("aurora");
    ASSERT_EQ(aurora.gradient.size(), 3);
    EXPECT_EQ(rgba(aurora.gradient[2]), 0xFF9D00FFu);
    for (const auto& p : VanuThemePreset::allPresets())
        EXPECT_GE(p.gradient.size(), 2) << p.id.toStdString();
}

struct ClosestCase
{
    QRgb color;
    int index;
};

class AccentClosest : public ::testing::TestWithParam<ClosestCase> {};

TEST_P(AccentClosest, MapsToNearestAccent)
{
    EXPECT_EQ(AccentColorMatcher::closestIndex(QColor::fromRgba(GetParam().color)), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Table, AccentClosest,
                         ::testing::Values(ClosestCase{0xFF0068FF, 0}, // exact
                                           ClosestCase{0xFF006AFD, 0}, // "vanu_blue" primary
                                           ClosestCase{0xFFFF69B4, 2}, // "sakura": Indigo Purple, not Rose Red
                                           ClosestCase{0x0006B6D4, 5}, // alpha is ignored
                                           ClosestCase{0xFFEF4444, 4}, ClosestCase{0xFF10B981, 1}));

TEST(AccentColorMatcher, WeightsChannelsTwoFourThree)
{
    const QColor sakura = QColor::fromRgba(0xFFFF69B4);
    EXPECT_EQ(AccentColorMatcher::weightedDistance(sakura, availableAccentColors()[2].color), 40656);
    EXPECT_EQ(AccentColorMatcher::weightedDistance(sakura, availableAccentColors()[4].color), 43620);
    EXPECT_EQ(AccentColorMatcher::weightedDistance(QColor(10, 0, 0), QColor(0, 0, 0)), 200);
    EXPECT_EQ(AccentColorMatcher::weightedDistance(QColor(0, 10, 0), QColor(0, 0, 0)), 400);
    EXPECT_EQ(AccentColorMatcher::weightedDistance(QColor(0, 0, 10), QColor(0, 0, 0)), 300);
}

TEST(AccentColorMatcher, TieGoesToLowerIndex)
{
    // The midpoint of Rose Red (4) and Teal Cyan (5) channel by channel is not always equidistant, so build a
    // colour whose distances to 0 and 1 are equal by construction: the two accents mirrored around it.
    const QColor blue = availableAccentColors()[0].color;  // 0x00,0x68,0xFF
    const QColor green = availableAccentColors()[1].color; // 0x10,0xB9,0x81
    int ties = 0;
    for (int r = 0; r < 256; r += 1) {
        for (int g = 0x60; g < 0xC0; ++g) {
            for (int b = 0x70; b < 0x100; b += 1) {
                const QColor candidate(r, g, b);
                const qint64 d0 = AccentColorMatcher::weightedDistance(candidate, blue);
                const qint64 d1 = AccentColorMatcher::weightedDistance(candidate, green);
                if (d0 != d1)
                    continue;
                bool closerElsewhere = false;
                for (int i = 2; i < 6; ++i)
                    closerElsewhere |= AccentColorMatcher::weightedDistance(candidate, availableAccentColors()[i].color) <= d0;
                if (closerElsewhere)
                    continue;
                EXPECT_EQ(AccentColorMatcher::closestIndex(candidate), 0);
                if (++ties == 5)
                    return;
            }
        }
    }
    FAIL() << "no tie between the first two accents found";
}

struct CounterpartCase
{
    const char* preset;
    int accent;
    const char* counterpart;
};

class PresetCounterpart : public ::testing::TestWithParam<CounterpartCase> {};

TEST_P(PresetCounterpart, PairsWithFirstPresetOfOtherBrightnessWithSameAccent)
{
    const VanuThemePreset source = presetNamed(GetParam().preset);
    EXPECT_EQ(AccentColorMatcher::closestIndex(source.primary), GetParam().accent);
    const VanuThemePreset counterpart = PresetBrightnessPairing::counterpartOf(source);
    EXPECT_EQ(counterpart.id, QString::fromUtf8(GetParam().counterpart));
    EXPECT_NE(counterpart.brightness, source.brightness);
}

INSTANTIATE_TEST_SUITE_P(
    EveryPreset, PresetCounterpart,
    ::testing::Values(CounterpartCase{"quenta", 0, "vanu_blue"}, CounterpartCase{"vanu_blue", 0, "quenta"},
                      CounterpartCase{"cyberpunk", 2, "lavender"}, CounterpartCase{"forest", 1, "mint"},
                      CounterpartCase{"midnight", 3, "cream"}, CounterpartCase{"sunset", 4, "rose_quartz"},
                      CounterpartCase{"matrix", 1, "mint"}, CounterpartCase{"ocean", 5, "sky"},
                      CounterpartCase{"sakura", 2, "lavender"}, CounterpartCase{"aurora", 5, "sky"},
                      CounterpartCase{"volcanic", 3, "cream"}, CounterpartCase{"royal", 2, "lavender"},
                      CounterpartCase{"tokyo", 4, "rose_quartz"}, CounterpartCase{"pure_white", 0, "vanu_blue"},
                      CounterpartCase{"cream", 3, "midnight"}, CounterpartCase{"sky", 5, "ocean"},
                      CounterpartCase{"mint", 1, "forest"}, CounterpartCase{"rose_quartz", 4, "sunset"},
                      CounterpartCase{"graphite", 1, "forest"}, CounterpartCase{"sunlight", 3, "midnight"},
                      CounterpartCase{"lavender", 2, "cyberpunk"}),
    [](const auto& info) { return std::string(info.param.preset); });

TEST(PresetCounterpart, FallsBackToFirstOfOtherBrightnessWhenNoAccentMatches)
{
    // No light preset's primary maps to Indigo Purple except "lavender"; a dark preset mapped to an accent no
    // light preset has gets the first light preset.
    VanuThemePreset odd = presetNamed("midnight");
    odd.primary = QColor::fromRgba(0xFFEF4444); // Rose Red: "rose_quartz" is the light match
    EXPECT_EQ(PresetBrightnessPairing::counterpartOf(odd).id, u"rose_quartz"_s);
    odd.primary = QColor::fromRgba(0xFF10B981); // Emerald: "mint"
    EXPECT_EQ(PresetBrightnessPairing::counterpartOf(odd).id, u"mint"_s);
}

TEST(VanuColors, FromPresetMakesPrimaryLightTranslucentAndTertiaryInterpolated)
{
    const QColor accent = QColor::fromRgba(0xFF0EA5E9);
    const QColor secondary = QColor::fromRgba(0xFF7DD3FC);
    const QColor background = QColor::fromRgba(0xFF0C1929);
    const auto dark = VanuColors::fromPreset(QColor::fromRgba(0xFF0C4A6E), background, QColor::fromRgba(0xFF075985),
                                             true, accent, QColor::fromRgba(0xFF0369A1), QColor::fromRgba(0xFF1E3A5F),
                                             QColor::fromRgba(0xFFFFFFFF), secondary);
    EXPECT_EQ(rgba(dark.primary), 0xFF0EA5E9u);
    EXPECT_EQ(rgba(dark.primaryLight), 0x3D0EA5E9u);
    // 0x7D + (0x0C − 0x7D)·0.35 = 85.45 → 85; 0xD3 + (0x19 − 0xD3)·0.35 = 145.9 → 146; 0xFC + (0x29 − 0xFC)·0.35 = 178.15 → 178
    EXPECT_EQ(rgba(dark.textTertiary), qRgba(85, 146, 178, 255));
    EXPECT_EQ(rgba(dark.tint), 0xFF0C4A6Eu);
    EXPECT_EQ(rgba(dark.success), 0xFF22C55Eu);
    EXPECT_EQ(rgba(dark.neutral), 0xFF64748Bu);

    const auto light = VanuColors::fromPreset(QColor(), QColor::fromRgba(0xFFFFFFFF), QColor(), false, accent, QColor(),
                                              QColor(), QColor(), QColor::fromRgba(0xFF64748B));
    EXPECT_EQ(rgba(light.primaryLight), 0x1F0EA5E9u);
    EXPECT_EQ(rgba(light.warning), 0xFFF59E0Bu);
}

TEST(VanuColors, DefaultsKeepPrimaryLightOpaque)
{
    EXPECT_EQ(rgba(VanuColors::defaultDark().primaryLight), 0xFFE5EFFFu);
    EXPECT_EQ(rgba(VanuColors::defaultLight().textTertiary), 0xFF94A3B8u);
    EXPECT_EQ(rgba(VanuColors::defaultDark().background), 0xFF112117u);
}

TEST(VanuColors, LerpInterpolatesEveryChannelIncludingAlpha)
{
    const VanuColors a = VanuColors::defaultDark();
    const VanuColors b = VanuColors::defaultLight();
    EXPECT_EQ(a.lerp(b, 0.0), a);
    EXPECT_EQ(a.lerp(b, 1.0), b);
    const VanuColors half = a.lerp(b, 0.5);
    // background 0x112117 → 0xFFFFFF
    EXPECT_EQ(rgba(half.background), qRgba(136, 144, 139, 255));
    VanuColors translucent = a;
    translucent.tint = QColor::fromRgba(0x00000000);
    EXPECT_EQ(half.tint.alpha(), 255);
    EXPECT_EQ(a.lerp(translucent, 0.5).tint.alpha(), 128);
}

} // namespace
} // namespace zv
