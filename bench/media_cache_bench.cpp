// The local media cache's figures: a memory hit, a disk hit of a 256 KiB picture (median and 99th percentile of
// single reads: the file is opened, its seal checked and the bytes decrypted on a pool thread, then handed back to
// the event loop), the read rate of 8 MiB items from disk and of 8 MiB saves, and 100 requests of one key at once
// against one loader run. Files are sealed as in the application; the account's key sits in memory (a keyring
// read happens once per account and is not what these figures are about).
//
// Run: build the Release tree, then `taskset -c 0,1 build-release/bench/media_cache_bench 2>/dev/null`.

#include "bench_application.h"
#include "bench_media_cache.h"

#include "core/media/cache/local_media_cache_service.h"
#include "core/media/cache/media_cache_disk.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::bench {
namespace {

struct CacheFixture
{
    QTemporaryDir folder;
    std::unique_ptr<LocalMediaCacheService> cache;
    const QString user = u"@bench:example.org"_s;

    CacheFixture()
    {
        LocalMediaCacheService::Environment environment;
        environment.documentsFolder = [this] { return folder.filePath(u"documents"_s); };
        environment.temporaryFolder = [this] { return folder.filePath(u"temporary"_s); };
        environment.keys = std::make_shared<MemoryKeys>();
        cache = std::make_unique<LocalMediaCacheService>(std::move(environment));
    }
};

QByteArray bytesOf(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 131 + 7);
    return bytes;
}

void BM_MemoryHit(benchmark::State& state)
{
    CacheFixture fixture;
    const QString key = u"$memory:example.org"_s;
    await(fixture.cache->saveMediaBytes(key, bytesOf(256 * 1024), fixture.user));
    for (auto _ : state) {
        auto bytes = fixture.cache->getMemoryMedia(key, fixture.user);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_MemoryHit)->UseRealTime();

// Single disk reads of one item, memory emptied before each; the figures are the median and the 99th percentile.
void diskHits(benchmark::State& state, qsizetype size, int reads)
{
    CacheFixture fixture;
    const QString key = u"$disk:example.org"_s;
    await(fixture.cache->saveMediaBytes(key, bytesOf(size), fixture.user));
    std::vector<double> micros;
    for (auto _ : state) {
        micros.clear();
        QElapsedTimer clock;
        for (int i = 0; i < reads; ++i) {
            fixture.cache->resetMemoryCache();
            clock.start();
            const auto bytes = await(fixture.cache->getMediaBytes(key, fixture.user));
            micros.push_back(double(clock.nsecsElapsed()) / 1000.0);
            if (!bytes || bytes->size() != size)
                state.SkipWithError("the disk did not give the item back");
        }
    }
    std::sort(micros.begin(), micros.end());
    const double median = micros[micros.size() / 2];
    state.counters["median_us"] = median;
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["median_GBps"] = double(size) / (median * 1000.0);
}

void BM_DiskHit256KiB(benchmark::State& state)
{
    diskHits(state, 256 * 1024, 2000);
}
BENCHMARK(BM_DiskHit256KiB)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DiskRead8MiB(benchmark::State& state)
{
    diskHits(state, 8 * 1024 * 1024, 100);
}
BENCHMARK(BM_DiskRead8MiB)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A save of a new 8 MiB item: sealed and written under a temporary name, then renamed (the file of the round
// before is removed outside the timing, so that every save writes).
void BM_Save8MiB(benchmark::State& state)
{
    CacheFixture fixture;
    const QByteArray bytes = bytesOf(8 * 1024 * 1024);
    const QString key = u"$save:example.org"_s;
    const QString path = QDir(*await(fixture.cache->accountDirectory(fixture.user))).filePath(MediaCacheDisk::itemFileName(key));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        fixture.cache->resetMemoryCache();
        state.ResumeTiming();
        await(fixture.cache->saveMediaBytes(key, bytes, fixture.user));
    }
    if (!QFile::exists(path))
        state.SkipWithError("nothing was written");
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_Save8MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

// 100 requests of one key at once, the loader taking 5 ms: every one gets the bytes of one loader run.
void BM_HundredRequestsOneLoad(benchmark::State& state)
{
    CacheFixture fixture;
    const QByteArray picture = bytesOf(256 * 1024);
    int runs = 0;
    int round = 0;
    for (auto _ : state) {
        const QString key = u"$shared-%1:example.org"_s.arg(round++);
        runs = 0;
        std::vector<QCoro::Task<std::optional<QByteArray>>> requests;
        for (int i = 0; i < 100; ++i) {
            requests.push_back(fixture.cache->loadWithDeduplication(key, [&runs, picture]() -> QCoro::Task<std::optional<QByteArray>> {
                ++runs;
                return [](QByteArray bytes) -> QCoro::Task<std::optional<QByteArray>> {
                    co_await QCoro::sleepFor(5ms);
                    co_return bytes;
                }(picture);
            }, fixture.user));
        }
        int delivered = 0;
        for (auto& request : requests)
            delivered += await(std::move(request)).value_or(QByteArray()).size() == picture.size() ? 1 : 0;
        if (runs != 1 || delivered != 100)
            state.SkipWithError("the requests did not share one load");
    }
    state.counters["loader_runs"] = runs;
}
BENCHMARK(BM_HundredRequestsOneLoad)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zv::bench

int main(int argc, char** argv)
{
    return zv::bench::runBenchmarkProgram(argc, argv);
}
