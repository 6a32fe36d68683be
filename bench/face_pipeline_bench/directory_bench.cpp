// The face directory's two hot loops: folding the whole room (4,100 events of 500 members, the most a sync reads)
// into the directory, and matching one face against 2,500 templates (500 colleagues with five each).
#include "bench_statistics.h"
#include "core/services/face/face_directory_model.h"
#include "core/services/face/face_geometry.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <random>

namespace zv::bench {
namespace directorybench {

constexpr int kMembers = 500;
constexpr int kEvents = 4100;

const QDateTime& benchNow()
{
    static const QDateTime now = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::LocalTime);
    return now;
}

FaceVector randomUnit(std::mt19937& random)
{
    std::normal_distribution<double> normal;
    std::vector<double> values(kFaceTemplateLength);
    for (double& value : values)
        value = normal(random);
    return l2Normalize(values);
}

QString member(int index)
{
    return QStringLiteral("@colleague-%1:hs.bench").arg(index);
}

// A room's history as a sync reads it: every member's templates (five vectors) republished a few times, some
// redacted, some withdrawals and a re-enrolment among them, in timeline order (newest first).
std::vector<FaceDirectoryEvent> roomEvents(std::set<QString>& members)
{
    std::mt19937 random(7);
    std::vector<FaceDirectoryEvent> events;
    events.reserve(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        const int who = i % kMembers;
        // Event times as the room backend makes them.
        const QDateTime at = faceLocalTime(faceEpochMs(benchNow()) - 86'400'000 + qint64(i) * 10'000);
        if (i % 37 == 36) {
            events.push_back(FaceDirectoryEvent{QStringLiteral("$w%1").arg(i), QString::fromLatin1(kFaceWithdrawnEventType),
                member(who), at, buildFaceWithdrawnContent(at), false, true});
            continue;
        }
        std::vector<FaceVector> templates;
        for (int t = 0; t < kFaceTemplatesPerEvent; ++t)
            templates.push_back(randomUnit(random));
        events.push_back(FaceDirectoryEvent{QStringLiteral("$t%1").arg(i), QString::fromLatin1(kFaceTemplateEventType),
            member(who), at, buildFaceTemplateContent(QStringLiteral("2026-11-01"), at, benchNow().addDays(300), templates),
            i < kMembers * 6 && i % 3 == 0, true});
    }
    std::reverse(events.begin(), events.end());
    for (int i = 0; i < kMembers; ++i)
        members.insert(member(i));
    return events;
}

template <class F>
void timeEach(benchmark::State& state, F&& body)
{
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        body();
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = percentile(samples, 0.5);
    state.counters["p95_ms"] = percentile(samples, 0.95);
}

void BM_FoldDirectory4100Events500Members(benchmark::State& state)
{
    std::set<QString> members;
    const std::vector<FaceDirectoryEvent> events = roomEvents(members);
    std::size_t entries = 0;
    timeEach(state, [&] {
        const FaceDirectory directory = buildFaceDirectory(events, members, benchNow());
        entries = directory.size();
        benchmark::DoNotOptimize(entries);
    });
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_FoldDirectory4100Events500Members)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_Match2500Templates(benchmark::State& state)
{
    std::mt19937 random(11);
    FaceDirectory directory;
    for (int i = 0; i < kMembers; ++i) {
        std::vector<FaceVector> templates;
        for (int t = 0; t < kFaceTemplatesPerEvent; ++t)
            templates.push_back(randomUnit(random));
        directory.emplace(member(i), FaceDirectoryEntry{member(i), std::move(templates), benchNow(), benchNow().addDays(300), {}});
    }
    const FaceVector query = directory.begin()->second.templates.front();
    bool found = false;
    timeEach(state, [&] {
        const std::optional<FaceMatch> match = bestFaceMatch(query, directory);
        found = match.has_value();
        benchmark::DoNotOptimize(found);
    });
    state.counters["matched"] = found ? 1 : 0;
}
BENCHMARK(BM_Match2500Templates)->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace directorybench
} // namespace zv::bench
