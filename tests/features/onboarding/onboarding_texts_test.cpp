#include "core/l10n/l10n_catalogues.h"
#include "features/onboarding/logic/onboarding_texts.h"
#include "features/onboarding/models/onboarding_slide.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::onboarding {
namespace {

struct SplitCase
{
    const char* title;
    const char* highlight;
    std::optional<TitleParts> parts;
};

class HighlightedTitle : public ::testing::TestWithParam<SplitCase>
{};

TEST_P(HighlightedTitle, ColoursOnlyTheFirstOccurrence)
{
    EXPECT_EQ(splitHighlightedTitle(QString::fromUtf8(GetParam().title), QString::fromUtf8(GetParam().highlight)),
              GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HighlightedTitle,
    ::testing::Values(
        SplitCase{"Military-grade Matrix E2EE Security", "Matrix E2EE",
                  TitleParts{u"Military-grade "_s, u"Matrix E2EE"_s, u" Security"_s}},
        SplitCase{"QVR and QVR again", "QVR", TitleParts{QString(), u"QVR"_s, u" and QVR again"_s}},
        SplitCase{"Ends with AI", "AI", TitleParts{u"Ends with "_s, u"AI"_s, QString()}},
        SplitCase{"Smart AI Assistant & Company Feed", "AI & Social", std::nullopt},
        SplitCase{"Anything", "", std::nullopt}, SplitCase{"", "QVR", std::nullopt}));

TEST(OnboardingSlides, OnlyTheEnglishSecuritySlideContainsItsHighlight)
{
    const OnboardingCompany company{u"Công ty Mẫu"_s, u"Sample Company"_s, QUrl(u"https://www.example.com"_s),
                                    u"hello@example.com"_s};
    for (const QString& code : {u"vi"_s, u"en"_s}) {
        const QList<SlideData> slides = onboardingSlides(code, company);
        ASSERT_EQ(slides.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const bool highlighted = splitHighlightedTitle(slides[i].title, slides[i].highlight).has_value();
            EXPECT_EQ(highlighted, code == u"en"_s && i == 1) << code.toStdString() << " slide " << i;
        }
    }
}

TEST(OnboardingSlides, CompanySlideShowsTheDeploymentSettings)
{
    const OnboardingCompany company{u"Công ty Mẫu"_s, u"Sample Company"_s, QUrl(u"https://www.example.com/about"_s),
                                    u"hello@example.com"_s};
    const SlideData vi = onboardingSlides(u"vi"_s, company)[3];
    EXPECT_EQ(vi.title, u"Công ty Mẫu"_s);
    EXPECT_EQ(vi.features, (QStringList{u"🌐 www.example.com"_s, u"✉️ hello@example.com"_s, u"📱 Đa nền tảng"_s}));
    EXPECT_EQ(onboardingSlides(u"km"_s, company)[3].title, u"Sample Company"_s);
}

struct CompanyTitleCase
{
    const char* legalNameVi;
    const char* legalNameEn;
    const char* locale;
    const char* title;
};

class CompanySlideTitle : public ::testing::TestWithParam<CompanyTitleCase>
{
};

TEST_P(CompanySlideTitle, IsNeverEmpty)
{
    const OnboardingCompany company{QString::fromUtf8(GetParam().legalNameVi),
                                    QString::fromUtf8(GetParam().legalNameEn), QUrl(), QString()};
    const SlideData slide = onboardingSlides(QString::fromUtf8(GetParam().locale), company)[3];
    EXPECT_EQ(slide.title, QString::fromUtf8(GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(Table, CompanySlideTitle,
    ::testing::Values(CompanyTitleCase{"Công ty Mẫu", "Sample Company", "vi", "Công ty Mẫu"},
        CompanyTitleCase{"Công ty Mẫu", "Sample Company", "en", "Sample Company"},
        CompanyTitleCase{"", "Sample Company", "vi", "Sample Company"},
        CompanyTitleCase{"Công ty Mẫu", "", "zh", "Công ty Mẫu"},
        CompanyTitleCase{"", "", "vi", "QVR"},
        CompanyTitleCase{"", "", "en", "QVR"}));

TEST(OnboardingSlides, AWebSiteThatIsNoHttpsAddressIsLeftOut)
{
    for (const QString& site : {u"http://www.example.com"_s, u"javascript:alert(1)"_s, u"https://"_s, QString()}) {
        const OnboardingCompany company{u"A"_s, u"B"_s, QUrl(site), QString()};
        EXPECT_TRUE(company.websiteUrl().isEmpty()) << site.toStdString();
        EXPECT_EQ(onboardingSlides(u"en"_s, company)[3].features, QStringList{u"📱 Đa nền tảng"_s}) << site.toStdString();
    }
}

struct LabelCase
{
    std::optional<L10n::Language> catalogue;
    const char* skip;
    const char* next;
    const char* start;
};

class ButtonLabels : public ::testing::TestWithParam<LabelCase>
{};

TEST_P(ButtonLabels, FollowTheCatalogueAndAreVietnameseWithoutOne)
{
    const L10n* catalogue = nullptr;
    if (GetParam().catalogue) {
        const char* codes[] = {"vi", "en", "zh", "km"};
        catalogue = &lookupL10n(QString::fromLatin1(codes[int(*GetParam().catalogue)]));
        ASSERT_EQ(catalogue->language(), *GetParam().catalogue);
    }
    EXPECT_EQ(skipLabel(catalogue), QString::fromUtf8(GetParam().skip));
    EXPECT_EQ(nextLabel(catalogue), QString::fromUtf8(GetParam().next));
    EXPECT_EQ(getStartedLabel(catalogue), QString::fromUtf8(GetParam().start));
}

INSTANTIATE_TEST_SUITE_P(Table, ButtonLabels,
                         ::testing::Values(LabelCase{L10n::Language::vi, "Bỏ qua", "Tiếp tục", "Bắt đầu ngay"},
                                           LabelCase{L10n::Language::en, "Skip", "Next", "Get Started"},
                                           LabelCase{L10n::Language::zh, "跳过", "下一步", "开始使用"},
                                           LabelCase{L10n::Language::km, "រំលង", "បន្ត", "ចាប់ផ្តើម"},
                                           LabelCase{std::nullopt, "Bỏ qua", "Tiếp tục", "Bắt đầu ngay"}));

} // namespace
} // namespace zv::onboarding
