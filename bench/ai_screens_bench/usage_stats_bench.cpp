// The usage statistics screen over a full usage log: 5,000 calls spread over 90 days, the 90-day window shown in a
// 720 x 1500 window. The log is the real usage service's, over preferences in a private folder.
//
// Figures (wall time of the main thread):
// - UsageStats/ReportAndRepaint: the log summed again for the window (AIUsageReport over the 5,000 events) and the
//   screen's parts set from it, laid out and repainted: what a change of the log or of the window costs
//   (p50 and p99 of the iterations; target <= 16 ms);
// - UsageStats/RepaintOnly and UsageStats/ReportOnly: the repaint alone and the report alone, for comparison.

#include "bench_statistics.h"
#include "core/ai/ai_usage.h"
#include "core/ai/ai_usage_notifier.h"
#include "core/ai/ai_usage_service.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "features/ai_hub/ai_usage_stats_screen.h"
#include "platform/state/provider_container.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QDateTime kNow(QDate(2026, 12, 5), QTime(15, 0));
const QString kUser = u"@bench:hs.test"_s;

std::vector<zv::AIUsageEvent> fullLog()
{
    const std::vector<QString> providers{u"openai"_s, u"gemini"_s, u"claude"_s, u"pollinations"_s, u"deepseek"_s};
    std::vector<zv::AIUsageEvent> events;
    events.reserve(zv::AIUsageService::kMaxEvents);
    const qint64 span = 89LL * 24 * 3600;
    for (int i = 0; i < zv::AIUsageService::kMaxEvents; ++i) {
        zv::AIUsageEvent event;
        event.at = kNow.addSecs(-span + span * i / zv::AIUsageService::kMaxEvents);
        event.provider = providers[std::size_t(i) % providers.size()];
        event.model = u"model-%1"_s.arg(i % 3);
        event.feature = static_cast<zv::AIFeature>(i % 10);
        event.outcome = i % 17 == 0 ? zv::AIUsageOutcome::error : zv::AIUsageOutcome::success;
        event.inputTokens = 200 + i % 300;
        event.outputTokens = 50 + i % 120;
        event.estimated = i % 7 == 0;
        if (event.outcome == zv::AIUsageOutcome::error) {
            event.statusCode = 500;
            event.errorSnippet = u"Máy chủ quá tải"_s;
        }
        events.push_back(event);
    }
    return events;
}

// The screen over the real usage service holding the full log.
struct StatsFixture
{
    StatsFixture()
    {
        service = std::make_shared<zv::AIUsageService>([] { return zv::platform::prefs::Preferences(); },
            [] { return kNow; });
        zv::AIUsageService::setInstance(service);
        events = fullLog();
        bool written = false;
        QCoro::Task<void> booking = [](std::shared_ptr<zv::AIUsageService> usage, std::vector<zv::AIUsageEvent> log, bool& done)
            -> QCoro::Task<void> {
            std::vector<QCoro::Task<void>> writes;
            for (const zv::AIUsageEvent& event : log)
                writes.push_back(usage->record(kUser, event));
            for (auto& write : writes)
                co_await std::move(write);
            done = true;
        }(service, events, written);
        while (!written)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        providers.overrideWith(zv::currentUserIdProvider,
            [](zv::platform::state::Ref&) { return std::optional<QString>(kUser); });
        screen = std::make_unique<zv::AIUsageStatsScreen>(providers, nullptr, nullptr, [] { return kNow; });
        screen->resize(720, 1500);
        screen->show();
        while (!providers.read(zv::aiUsageProvider).value())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        screen->setWindowDays(90);
        // Laid out and painted once, as a shown screen is.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    ~StatsFixture()
    {
        screen.reset();
        zv::AIUsageService::setInstance(nullptr);
    }

    std::shared_ptr<zv::AIUsageService> service;
    std::vector<zv::AIUsageEvent> events;
    zv::platform::state::ProviderContainer providers;
    std::unique_ptr<zv::AIUsageStatsScreen> screen;
};

void report(benchmark::State& state, const std::vector<double>& samples)
{
    state.counters["p50_ms"] = zv::bench::percentile(samples, 0.5);
    state.counters["p99_ms"] = zv::bench::percentile(samples, 0.99);
    state.counters["max_ms"] = zv::bench::percentile(samples, 1.0);
}

void UsageStatsReportAndRepaint(benchmark::State& state)
{
    StatsFixture fixture;
    if (fixture.providers.read(zv::aiUsageProvider).value()->size() != std::size_t(zv::AIUsageService::kMaxEvents))
        state.SkipWithError("the log does not hold 5,000 events");
    std::vector<double> samples;
    std::vector<double> refreshes;
    std::vector<double> layouts;
    const auto since = [](auto start) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fixture.screen->refresh();
        refreshes.push_back(since(start));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        layouts.push_back(since(start) - refreshes.back());
        fixture.screen->repaint();
        samples.push_back(since(start));
    }
    report(state, samples);
    // Where the time goes: setting the parts from the report, then laying them out (the rest is the repaint).
    state.counters["refresh_p50_ms"] = zv::bench::percentile(refreshes, 0.5);
    state.counters["layout_p50_ms"] = zv::bench::percentile(layouts, 0.5);
}
BENCHMARK(UsageStatsReportAndRepaint)->Name("UsageStats/ReportAndRepaint")->Iterations(300)->Unit(benchmark::kMillisecond);

void UsageStatsRepaintOnly(benchmark::State& state)
{
    StatsFixture fixture;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fixture.screen->repaint();
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    report(state, samples);
}
BENCHMARK(UsageStatsRepaintOnly)->Name("UsageStats/RepaintOnly")->Iterations(300)->Unit(benchmark::kMillisecond);

void UsageStatsReportOnly(benchmark::State& state)
{
    const std::vector<zv::AIUsageEvent> events = fullLog();
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const zv::AIUsageReport result = zv::AIUsageReport::from(events, 90, kNow);
        benchmark::DoNotOptimize(result.totals.calls);
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    report(state, samples);
}
BENCHMARK(UsageStatsReportOnly)->Name("UsageStats/ReportOnly")->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace
