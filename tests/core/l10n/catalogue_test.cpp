#include "core/l10n/l10n_catalogues.h"
#include "core/l10n/l10n_delegate.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// A readable test name from a case's text.
std::string caseName(std::string text)
{
    if (text.empty())
        return "empty";
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return text;
}

struct LookupCase
{
    const char* locale;
    L10n::Language language;
    const std::type_info* catalogue;
};

class CatalogueLookup : public ::testing::TestWithParam<LookupCase>
{};

TEST_P(CatalogueLookup, PicksTheCatalogueOfTheLanguageCode)
{
    const L10n& catalogue = lookupL10n(QString::fromUtf8(GetParam().locale));
    EXPECT_EQ(catalogue.language(), GetParam().language);
    EXPECT_EQ(typeid(catalogue), *GetParam().catalogue);
    EXPECT_EQ(&L10nDelegate::load(QString::fromUtf8(GetParam().locale)), &catalogue);
}

INSTANTIATE_TEST_SUITE_P(Table, CatalogueLookup,
                         ::testing::Values(LookupCase{"vi", L10n::Language::vi, &typeid(L10nVi)},
                                           LookupCase{"en", L10n::Language::en, &typeid(L10nEn)},
                                           LookupCase{"km", L10n::Language::km, &typeid(L10nKm)},
                                           LookupCase{"zh", L10n::Language::zh, &typeid(L10nZh)},
                                           LookupCase{"zh_CN", L10n::Language::zh, &typeid(L10nZh)},
                                           LookupCase{"en-US", L10n::Language::en, &typeid(L10nEn)}),
                         [](const auto& info) { return caseName(info.param.locale); });

TEST(CatalogueLookup, RejectsALanguageWithoutCatalogueNamingIt)
{
    try {
        lookupL10n(u"fr"_s);
        FAIL() << "a catalogue for fr";
    } catch (const UnsupportedLocale& error) {
        EXPECT_EQ(error.locale(), u"fr"_s);
        EXPECT_NE(std::string(error.what()).find("\"fr\""), std::string::npos);
    }
}

struct ResolveCase
{
    const char* locale;
    bool supported;
    const char* resolved;
};

class LocaleResolution : public ::testing::TestWithParam<ResolveCase>
{};

TEST_P(LocaleResolution, FallsBackToVietnameseForAnyOtherLanguage)
{
    const QString locale = QString::fromUtf8(GetParam().locale);
    EXPECT_EQ(L10nDelegate::isSupported(locale), GetParam().supported);
    EXPECT_EQ(L10nDelegate::resolve(locale), QString::fromUtf8(GetParam().resolved));
    // Whatever the locale, the resolved one has a catalogue.
    EXPECT_NO_THROW(lookupL10n(L10nDelegate::resolve(locale)));
}

INSTANTIATE_TEST_SUITE_P(Table, LocaleResolution,
                         ::testing::Values(ResolveCase{"vi", true, "vi"}, ResolveCase{"en", true, "en"},
                                           ResolveCase{"km", true, "km"}, ResolveCase{"zh", true, "zh"},
                                           ResolveCase{"zh_TW", true, "zh"}, ResolveCase{"EN", true, "en"},
                                           ResolveCase{"fr", false, "vi"}, ResolveCase{"khm", false, "vi"},
                                           ResolveCase{"", false, "vi"}, ResolveCase{"vietnamese", false, "vi"}),
                         [](const auto& info) { return caseName(info.param.locale); });

TEST(L10nDelegate, SupportsVietnameseEnglishKhmerChineseInThatOrderAndNeverReloads)
{
    EXPECT_EQ(L10nDelegate::supportedLocales(), (QStringList{u"vi"_s, u"en"_s, u"km"_s, u"zh"_s}));
    EXPECT_FALSE(L10nDelegate::shouldReload());
}

struct TextCase
{
    const char* locale;
    const char* code;
    const char* picked;
    const char* skip;
    const char* next;
    const char* getStarted;
};

class CatalogueTexts : public ::testing::TestWithParam<TextCase>
{};

TEST_P(CatalogueTexts, GiveTheTextsOfTheirLanguage)
{
    const L10n& catalogue = lookupL10n(QString::fromUtf8(GetParam().locale));
    EXPECT_EQ(catalogue.languageCode(), QString::fromUtf8(GetParam().code));
    EXPECT_EQ(catalogue.pick(u"vi-text"_s, u"en-text"_s, u"km-text"_s, u"zh-text"_s), QString::fromUtf8(GetParam().picked));
    EXPECT_EQ(catalogue.onboardingSkip(), QString::fromUtf8(GetParam().skip));
    EXPECT_EQ(catalogue.onboardingNext(), QString::fromUtf8(GetParam().next));
    EXPECT_EQ(catalogue.onboardingGetStarted(), QString::fromUtf8(GetParam().getStarted));
}

INSTANTIATE_TEST_SUITE_P(Table, CatalogueTexts,
                         ::testing::Values(TextCase{"vi", "vi", "vi-text", "Bỏ qua", "Tiếp tục", "Bắt đầu ngay"},
                                           TextCase{"en", "en", "en-text", "Skip", "Next", "Get Started"},
                                           TextCase{"km", "km", "km-text", "រំលង", "បន្ត", "ចាប់ផ្តើម"},
                                           TextCase{"zh", "zh", "zh-text", "跳过", "下一步", "开始使用"}),
                         [](const auto& info) { return caseName(info.param.locale); });

} // namespace
} // namespace zv
