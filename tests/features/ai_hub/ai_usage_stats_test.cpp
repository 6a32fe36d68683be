// The usage statistics over a real usage log in a real preferences file, at a fixed date that the log and the
// screen both read: the figures, the day chart, the breakdowns, the latest failures and clearing after asking.
#include "core/ai/ai_usage_notifier.h"
#include "core/ai/ai_usage_service.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "features/ai_hub/ai_usage_format.h"
#include "features/ai_hub/ai_usage_stats_screen.h"
#include "features/ai_hub/ai_usage_stats_widgets.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

// -- texts --

struct CountCase
{
    qint64 value;
    const char* text;
};
class UsageCount : public ::testing::TestWithParam<CountCase> {};
TEST_P(UsageCount, GroupsThousandsWithDots)
{
    EXPECT_EQ(aiusage::formatCount(GetParam().value), QString::fromUtf8(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(Table, UsageCount, ::testing::Values(CountCase{0, "0"}, CountCase{999, "999"},
    CountCase{1000, "1.000"}, CountCase{1234567, "1.234.567"}, CountCase{100000, "100.000"}));

struct ErrorCase
{
    qint64 errors;
    qint64 calls;
    const char* text;
};
class UsageErrorFigure : public ::testing::TestWithParam<ErrorCase> {};
TEST_P(UsageErrorFigure, OneDecimalOnlyStrictlyBetweenZeroAndTenPercent)
{
    AIUsageTotals totals;
    totals.calls = GetParam().calls;
    totals.errors = GetParam().errors;
    EXPECT_EQ(aiusage::errorFigure(totals), QString::fromUtf8(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(Table, UsageErrorFigure, ::testing::Values(ErrorCase{3, 40, "3 (7.5%)"},
    ErrorCase{1, 3, "1 (33%)"}, ErrorCase{0, 5, "0 (0%)"}, ErrorCase{1, 10, "1 (10%)"}, ErrorCase{99, 1000, "99 (9.9%)"},
    ErrorCase{2, 3, "2 (67%)"}, ErrorCase{1, 1000, "1 (0.1%)"}, ErrorCase{4, 4, "4 (100%)"},
    ErrorCase{1234, 20000, "1.234 (6.2%)"}));

struct ProviderCase
{
    const char* id;
    const char* label;
};
class UsageProviderLabel : public ::testing::TestWithParam<ProviderCase> {};
TEST_P(UsageProviderLabel, NamesKnownProvidersAndLeavesOthers)
{
    EXPECT_EQ(aiusage::providerLabel(QString::fromUtf8(GetParam().id)), QString::fromUtf8(GetParam().label));
}
INSTANTIATE_TEST_SUITE_P(Table, UsageProviderLabel, ::testing::Values(
    ProviderCase{"pollinations", "Pollinations (tạo ảnh miễn phí)"},
    ProviderCase{"openai", "OpenAI (ChatGPT)"},
    ProviderCase{"mistral", "mistral"},
    ProviderCase{"", ""}));

TEST(UsageTokenFigure, AnEstimatedCountPutsTheMarkInFront)
{
    AIUsageTotals totals;
    totals.inputTokens = 1200;
    totals.outputTokens = 34;
    EXPECT_EQ(aiusage::tokenFigure(totals), u"1.234"_s);
    totals.anyEstimated = true;
    EXPECT_EQ(aiusage::tokenFigure(totals), u"≈1.234"_s);
}

// -- the screen --

const QDateTime kNow(QDate(2026, 12, 5), QTime(15, 0));

AIUsageEvent callAt(const QDateTime& at, const QString& provider = u"openai"_s,
    AIFeature feature = AIFeature::assistant, AIUsageOutcome outcome = AIUsageOutcome::success)
{
    AIUsageEvent event;
    event.at = at;
    event.provider = provider;
    event.model = u"gpt-4o"_s;
    event.feature = feature;
    event.outcome = outcome;
    event.inputTokens = 100;
    event.outputTokens = 20;
    event.estimated = false;
    return event;
}

class UsageStatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.container->overrideWith(currentUserIdProvider, [](platform::state::Ref&) {
            return std::optional<QString>(u"@stats:hs.test"_s);
        });
        service = std::make_shared<AIUsageService>([] { return platform::prefs::Preferences(); },
            [] { return kNow; });
        AIUsageService::setInstance(service);
    }

    void TearDown() override
    {
        screen.reset();
        AIUsageService::setInstance(nullptr);
    }

    // Books the events together, as a burst of calls would (they fold into few writes).
    void record(const std::vector<AIUsageEvent>& events)
    {
        std::vector<QCoro::Task<void>> writes;
        for (const AIUsageEvent& event : events)
            writes.push_back(service->record(u"@stats:hs.test"_s, event));
        for (auto& write : writes)
            test::runTask(std::move(write));
    }

    AIUsageStatsScreen& open(int days = 7, QSize size = {720, 900})
    {
        screen = std::make_unique<AIUsageStatsScreen>(*env.container, nullptr, nullptr, [] { return kNow; });
        screen->resize(size);
        screen->show();
        EXPECT_TRUE(test::waitUntil([&] { return !screen->isLoading(); }, 5s));
        screen->setWindowDays(days);
        QCoreApplication::processEvents();
        return *screen;
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    QDialog* confirmation() const
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            for (auto* dialog : widget->findChildren<QDialog*>(u"ai_confirm_dialog"_s))
                if (dialog->isVisible())
                    return dialog;
        return nullptr;
    }

    void answer(const char* button)
    {
        ASSERT_TRUE(test::waitUntil([&] { return confirmation() != nullptr; }, 2s));
        QDialog* dialog = confirmation();
        EXPECT_EQ(dialog->findChild<QLabel*>(u"ai_confirm_title"_s)->text(), u"Xoá số liệu thống kê?"_s);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromUtf8(button)), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    test::WorkspaceEnvironment env;
    std::shared_ptr<AIUsageService> service;
    std::unique_ptr<AIUsageStatsScreen> screen;
};

TEST_F(UsageStatsTest, AWindowWithoutCallsSaysSoAndClearingStaysPossible)
{
    record({callAt(kNow.addDays(-40))});
    open(30);
    EXPECT_TRUE(screen->showsEmptyState());
    EXPECT_EQ(screen->emptyText(), u"Chưa có lượt gọi AI nào trong 30 ngày qua"_s);
    EXPECT_FALSE(screen->showsSummary());
    EXPECT_TRUE(screen->clearAction()->isEnabled()) << "an older call is still in the log";
    EXPECT_TRUE(screen->footnote().startsWith(u"Số liệu chỉ lưu trên thiết bị này"_s));
    EXPECT_TRUE(screen->segment(30)->isChecked());
    screen->setWindowDays(90);
    EXPECT_TRUE(screen->showsSummary());
}

TEST_F(UsageStatsTest, ADaysBarIsItsShareOfTheBusiestDayWithItsFailuresInRedOnTop)
{
    std::vector<AIUsageEvent> events;
    for (int i = 0; i < 8; ++i)
        events.push_back(callAt(QDateTime(QDate(2026, 12, 3), QTime(9, i))));
    for (int i = 0; i < 4; ++i)
        events.push_back(callAt(QDateTime(QDate(2026, 12, 5), QTime(8, i)), u"openai"_s, AIFeature::assistant,
            i == 0 ? AIUsageOutcome::error : AIUsageOutcome::success));
    record(events);
    open(7);
    AIUsageDailyBars* bars = screen->dailyBars();
    ASSERT_EQ(bars->columnCount(), 7);
    const int busiest = 4; // 3 December, the fifth of the seven days ending on the 5th
    const int fifth = 6;
    EXPECT_DOUBLE_EQ(bars->barRect(busiest).height(), bars->barAreaHeight());
    EXPECT_DOUBLE_EQ(bars->barRect(fifth).height(), bars->barAreaHeight() / 2);
    EXPECT_DOUBLE_EQ(bars->errorRect(fifth).height(), bars->barRect(fifth).height() / 4);
    EXPECT_DOUBLE_EQ(bars->errorRect(fifth).top(), bars->barRect(fifth).top());
    EXPECT_TRUE(bars->barRect(0).isEmpty());
    EXPECT_TRUE(bars->errorRect(busiest).isEmpty());
    EXPECT_EQ(bars->tooltipOf(fifth), u"05/12: 4 lượt, 1 lỗi"_s);
    EXPECT_EQ(bars->labelOf(fifth), std::optional<QString>(u"T7"_s));
    EXPECT_EQ(bars->labelOf(fifth - 1), std::optional<QString>(u"T6"_s));
    EXPECT_EQ(bars->labelOf(1), std::optional<QString>(u"T2"_s));
    EXPECT_EQ(bars->labelOf(0), std::optional<QString>(u"CN"_s));

    EXPECT_EQ(screen->card(0)->value(), u"12"_s);
    EXPECT_EQ(screen->card(1)->value(), u"1.440"_s);
    EXPECT_EQ(screen->card(2)->value(), u"1 (8.3%)"_s);
    EXPECT_EQ(screen->card(2)->accent(), std::optional<QColor>(QColor::fromRgb(0xFFEF4444)));
}

TEST_F(UsageStatsTest, LongerWindowsLabelEveryKthDayFromTheOldest)
{
    record({callAt(kNow)});
    open(7);
    for (int column = 0; column < 7; ++column)
        EXPECT_TRUE(screen->dailyBars()->labelOf(column).has_value()) << column;
    const std::vector<std::pair<int, std::vector<int>>> windows{{30, {0, 5, 10, 15, 20, 25}},
        {90, {0, 15, 30, 45, 60, 75}}};
    for (const auto& [days, labelled] : windows) {
        screen->setWindowDays(days);
        AIUsageDailyBars* bars = screen->dailyBars();
        ASSERT_EQ(bars->columnCount(), days);
        std::vector<int> seen;
        for (int column = 0; column < days; ++column)
            if (bars->labelOf(column))
                seen.push_back(column);
        EXPECT_EQ(seen, labelled) << days;
        EXPECT_EQ(bars->labelOf(0), std::optional<QString>(kNow.date().addDays(1 - days).toString(u"dd/MM"_s)));
    }
    // Columns stand 2 px apart up to 30 days and 0.5 px beyond.
    screen->setWindowDays(30);
    EXPECT_DOUBLE_EQ(screen->dailyBars()->columnRect(29).width() - screen->dailyBars()->barRect(29).width(), 4);
    screen->setWindowDays(90);
    EXPECT_DOUBLE_EQ(screen->dailyBars()->columnRect(89).width() - screen->dailyBars()->barRect(89).width(), 1);
}

TEST_F(UsageStatsTest, BreakdownsListTheBusiestFirstWithTheirFiguresAndEstimatedTokensMarked)
{
    std::vector<AIUsageEvent> events{callAt(kNow.addSecs(-600), u"mistral"_s, AIFeature::compose)};
    for (int i = 0; i < 2; ++i) {
        AIUsageEvent picture = callAt(kNow.addSecs(-500 + i), u"pollinations"_s, AIFeature::imageGeneration,
            i ? AIUsageOutcome::error : AIUsageOutcome::success);
        picture.estimated = true;
        events.push_back(picture);
    }
    for (int i = 0; i < 3; ++i)
        events.push_back(callAt(kNow.addSecs(-400 + i)));
    record(events);
    open(7);
    const auto& providers = screen->providerBreakdown()->rows();
    ASSERT_EQ(providers.size(), 3u);
    EXPECT_EQ(providers[0].label, u"OpenAI (ChatGPT)"_s);
    EXPECT_EQ(providers[0].figures, u"3 lượt · 360 token"_s);
    EXPECT_DOUBLE_EQ(providers[0].share, 0.5);
    EXPECT_EQ(providers[1].label, u"Pollinations (tạo ảnh miễn phí)"_s);
    EXPECT_EQ(providers[1].figures, u"2 lượt · ≈240 token · 1 lỗi"_s);
    EXPECT_EQ(providers[2].label, u"mistral"_s);
    EXPECT_DOUBLE_EQ(screen->providerBreakdown()->barFill(2).width(), screen->providerBreakdown()->barTrack(2).width() / 6);
    const auto& features = screen->featureBreakdown()->rows();
    ASSERT_EQ(features.size(), 3u);
    EXPECT_EQ(features[0].label, u"Trợ lý AI"_s);
    EXPECT_EQ(features[1].label, u"Tạo ảnh"_s);
    EXPECT_EQ(features[2].label, u"Soạn thảo thông minh"_s);
    EXPECT_EQ(screen->card(1)->value(), u"≈720"_s);
}

TEST_F(UsageStatsTest, OnlyTheTenNewestFailuresAreListedWithProviderModelStatusAndText)
{
    std::vector<AIUsageEvent> events;
    for (int i = 0; i < 12; ++i) {
        AIUsageEvent failed = callAt(QDateTime(QDate(2026, 12, 4), QTime(10, i)), u"openai"_s, AIFeature::summary,
            AIUsageOutcome::error);
        failed.statusCode = 429;
        failed.errorSnippet = u"Rate limit %1"_s.arg(i);
        events.push_back(failed);
    }
    AIUsageEvent bare = callAt(QDateTime(QDate(2026, 12, 4), QTime(9, 0)), u"gemini"_s, AIFeature::other,
        AIUsageOutcome::error);
    bare.model.clear();
    events.insert(events.begin(), bare);
    record(events);
    open(7);
    ASSERT_TRUE(screen->showsErrors());
    const auto& rows = screen->errorList()->rows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front().title, u"OpenAI (ChatGPT) · gpt-4o · HTTP 429"_s);
    EXPECT_EQ(rows.front().subtitle, u"04/12 10:11 · Tóm tắt phòng chat\nRate limit 11"_s);
    EXPECT_EQ(rows.back().subtitle, u"04/12 10:02 · Tóm tắt phòng chat\nRate limit 2"_s);
    EXPECT_EQ(aiusage::errorTitle(bare), u"Google Gemini"_s);
    EXPECT_EQ(aiusage::errorSubtitle(bare), u"04/12 09:00 · Khác (chưa phân loại)"_s);
    EXPECT_LE(screen->errorList()->subtitleLines(0).size(), 3);
}

TEST_F(UsageStatsTest, WithoutFailuresThereIsNoErrorSectionAndTheErrorCardIsNotRed)
{
    record({callAt(kNow), callAt(kNow.addSecs(-5))});
    open(7);
    EXPECT_FALSE(screen->showsErrors());
    EXPECT_EQ(screen->card(2)->value(), u"0 (0%)"_s);
    EXPECT_FALSE(screen->card(2)->accent().has_value());
}

TEST_F(UsageStatsTest, ClearingAsksAndOnlyYesEmptiesTheLog)
{
    record({callAt(kNow), callAt(kNow.addDays(-1))});
    open(7);
    ASSERT_TRUE(screen->clearAction()->isEnabled());
    QTest::mouseClick(screen->clearAction(), Qt::LeftButton);
    answer("ai_confirm_cancel");
    EXPECT_EQ(test::runTask(service->load(u"@stats:hs.test"_s)).size(), 2u);
    EXPECT_TRUE(screen->showsSummary());

    QTest::mouseClick(screen->clearAction(), Qt::LeftButton);
    answer("ai_confirm_delete");
    ASSERT_TRUE(test::waitUntil([&] { return screen->showsEmptyState(); }, 5s));
    EXPECT_TRUE(test::runTask(service->load(u"@stats:hs.test"_s)).empty());
    EXPECT_FALSE(screen->clearAction()->isEnabled());
    EXPECT_EQ(screen->emptyText(), u"Chưa có lượt gọi AI nào trong 7 ngày qua"_s);
}

TEST_F(UsageStatsTest, ANewCallShowsWithoutReopening)
{
    record({callAt(kNow.addSecs(-60))});
    open(7);
    EXPECT_EQ(screen->card(0)->value(), u"1"_s);
    record({callAt(kNow.addSecs(-30))});
    EXPECT_TRUE(test::waitUntil([&] { return screen->card(0)->value() == u"2"_s; }, 5s));
}

// Pictures of the empty window, 30 and 90 days, in both themes.
class UsageStatsPictures : public UsageStatsTest, public ::testing::WithParamInterface<ThemeMode> {};

TEST_P(UsageStatsPictures, EmptyThirtyAndNinetyDays)
{
    env.setThemeMode(GetParam());
    const QString suffix = GetParam() == ThemeMode::dark ? u"-dark"_s : u"-light"_s;
    std::vector<AIUsageEvent> events;
    const std::vector<QString> providers{u"openai"_s, u"gemini"_s, u"pollinations"_s, u"claude"_s};
    const std::vector<AIFeature> features{AIFeature::assistant, AIFeature::compose, AIFeature::summary,
        AIFeature::imageGeneration, AIFeature::chatTools};
    for (int day = 0; day < 90; ++day) {
        const int calls = (day * 7) % 11 + (day % 13 == 0 ? 0 : 2);
        for (int i = 0; i < calls; ++i) {
            AIUsageEvent event = callAt(kNow.addDays(-day).addSecs(-60 * (i + 1)), providers[(day + i) % 4],
                features[(day * 3 + i) % 5], (day + i) % 9 == 0 ? AIUsageOutcome::error : AIUsageOutcome::success);
            event.estimated = (i % 5 == 0);
            if (event.outcome == AIUsageOutcome::error) {
                event.statusCode = (i % 2) ? 500 : 429;
                event.errorSnippet = u"Nhà cung cấp báo quá tải, thử lại sau ít phút."_s;
            }
            events.push_back(event);
        }
    }
    // The newest day quiet, so the 7-day window is shown empty first.
    for (auto it = events.begin(); it != events.end();)
        it = it->at > kNow.addDays(-7) ? events.erase(it) : it + 1;
    record(events);
    open(7, {720, 1500});
    EXPECT_TRUE(screen->showsEmptyState());
    EXPECT_TRUE(env.screenshot(*screen, u"ai-stats-empty"_s + suffix));
    screen->setWindowDays(30);
    settle();
    EXPECT_TRUE(env.screenshot(*screen, u"ai-stats-30"_s + suffix));
    screen->setWindowDays(90);
    settle();
    EXPECT_TRUE(env.screenshot(*screen, u"ai-stats-90"_s + suffix));
}

INSTANTIATE_TEST_SUITE_P(Themes, UsageStatsPictures, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace zv
