// Pictures decoded for display, from the figures a gallery and a conversation depend on:
//   - BM_GalleryThumbnails: 100 twelve-megapixel JPEG photos (4000 × 3000, about 2 MB each) that came without a
//     thumbnail (an encrypted room: no homeserver thumbnails either), sealed in the disk media cache, read back
//     and decoded to gallery-cell thumbnails (shorter side 360) as a grid asks for them, first cell first: the
//     first opening, which decodes every photo and keeps each decoded cell in the cache. Figures: the time until
//     all 100 are ready and until the first 24 (one screen of cells) are; the longest the UI thread went without
//     turning its event loop (a 1 ms timer's largest lateness); the resident memory above the level before the
//     run (sampled every tick); the CPU time all threads of the process spent meanwhile (against twice the
//     wall-clock time: how busy the two cores were kept).
//   - BM_GallerySecondOpening: the same grid opened again: every cell from the decoded cell kept the first time.
//   - BM_GalleryFromSentThumbnails: the same 100 photos as this app sends them, each with its 800 px thumbnail
//     (the room service keeps a fetched thumbnail sealed in the cache, where the grid finds it), cells from those.
//   - BM_SendThumbnail: making a photo's thumbnail and encrypting it under its own key, one photo after another
//     on one thread (the upload transport does it on a worker); figure: ms per photo.
//   - BM_BubbleDecode1080: the same photos decoded one after another on one thread at the widest a bubble asks
//     (1080 px); figure: pictures per second per core.
//
// Run: build the Release tree, then `taskset -c 0,1 build-release/bench/media_thumbnail_bench 2>/dev/null`
// (two cores: the decoding threads take as many as the process may use).
// ZV_BENCH_PHOTO_DIR=<folder> keeps the generated photos there for the next run.

#include "bench_application.h"
#include "bench_media_cache.h"

#include "core/media/cache/local_media_cache_service.h"
#include "core/media/upload_transport/media_thumbnail_rules.h"
#include "core/media/upload_transport/media_upload_thumbnail.h"
#include "platform/matrix/e2ee/attachment_crypto.h"
#include "core/media/image_decoding.h"
#include "features/media_image/image_thumbnails.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace zv::bench {
namespace {

constexpr int kPhotos = 100;
constexpr int kScreenOfCells = 24;

// A photo-like picture: a sky-to-ground gradient, soft shapes that differ per photo and sensor noise, so that it
// compresses like a phone photo rather than a flat fill.
QByteArray photo(int index)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    std::mt19937 random(unsigned(index) * 7919u + 13u);
    std::uniform_int_distribution<int> noise(-7, 7);
    const double phase = index * 0.37;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double v = double(y) / image.height();
        for (int x = 0; x < image.width(); ++x) {
            const double u = double(x) / image.width();
            const double wave = 40 * std::sin(u * 9 + phase) * std::cos(v * 7 - phase);
            const int n = noise(random);
            const int r = std::clamp(int(70 + 150 * v + wave) + n, 0, 255);
            const int g = std::clamp(int(130 + 60 * std::sin(u * 3 + v * 5 + phase)) + n, 0, 255);
            const int b = std::clamp(int(220 - 150 * v - wave / 2) + n, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Making the photos takes minutes; with ZV_BENCH_PHOTO_DIR set they are kept there and read back by later runs,
// so that runs can alternate quickly.
QByteArray keptPhoto(int index)
{
    const QString folder = qEnvironmentVariable("ZV_BENCH_PHOTO_DIR");
    if (folder.isEmpty())
        return photo(index);
    QFile kept(folder + u"/photo-%1.jpg"_s.arg(index));
    if (kept.open(QIODevice::ReadOnly))
        return kept.readAll();
    const QByteArray made = photo(index);
    if (kept.open(QIODevice::WriteOnly))
        kept.write(made);
    return made;
}

const std::vector<QByteArray>& photos()
{
    static const std::vector<QByteArray> made = [] {
        std::vector<QByteArray> all;
        all.reserve(kPhotos);
        for (int i = 0; i < kPhotos; ++i)
            all.push_back(keptPhoto(i));
        return all;
    }();
    return made;
}

// CPU time of the whole process (every thread) so far, in nanoseconds.
qint64 processCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

qint64 residentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

QString eventIdOf(int i)
{
    return u"$photo-%1:example.org"_s.arg(i);
}

// The 800 px thumbnails this app sends with the photos, made once.
const std::vector<QByteArray>& sentThumbnails()
{
    static const std::vector<QByteArray> made = [] {
        std::vector<QByteArray> all;
        all.reserve(kPhotos);
        for (const QByteArray& photo : photos()) {
            const auto thumbnail = MediaUploadThumbnails::fromPicture(photo);
            if (!thumbnail)
                qFatal("a photo gave no thumbnail");
            all.push_back(thumbnail->bytes);
        }
        return all;
    }();
    return made;
}

enum class GalleryCase { firstOpening, secondOpening, sentThumbnails };

// One grid of 100 cells over a sealed cache on disk, opened as the case says, with the figures of the header.
void measureGallery(benchmark::State& state, GalleryCase which)
{
    QTemporaryDir folder;
    LocalMediaCacheService::Environment environment;
    environment.documentsFolder = [&folder] { return folder.filePath(u"documents"_s); };
    environment.temporaryFolder = [&folder] { return folder.filePath(u"temporary"_s); };
    environment.keys = std::make_shared<MemoryKeys>();
    LocalMediaCacheService cache(std::move(environment));
    const QString user = u"@bench:example.org"_s;
    LocalMediaCacheService::setUserIdResolver([user] { return user; });
    qint64 stored = 0;
    for (int i = 0; i < kPhotos; ++i) {
        await(cache.saveMediaBytes(eventIdOf(i), photos()[size_t(i)]));
        stored += photos()[size_t(i)].size();
        if (which == GalleryCase::sentThumbnails)
            await(cache.saveMediaBytes(MediaThumbnailRules::cacheKeyOf(eventIdOf(i)), sentThumbnails()[size_t(i)]));
    }
    if (which == GalleryCase::secondOpening) {
        // The first opening, not measured: it keeps the decoded cells.
        ImageThumbnails first(cache);
        for (int i = 0; i < kPhotos; ++i)
            await(first.thumbnail(eventIdOf(i)));
    }

    double allMs = 0, firstScreenMs = 0, stallMs = 0, peakMb = 0, cpuMs = 0;
    for (auto _ : state) {
        if (which == GalleryCase::firstOpening) {
            // What an earlier iteration kept no longer passes as a thumbnail: every iteration is a first opening.
            for (int i = 0; i < kPhotos; ++i)
                await(cache.saveMediaBytes(MediaThumbnailRules::cacheKeyOf(eventIdOf(i)), QByteArray("stale")));
        }
        // From the disk: nothing of the photos in the cache's memory.
        cache.resetMemoryCache();
        malloc_trim(0);
        const qint64 baseline = residentBytes();
        qint64 peak = baseline;
        ImageThumbnails thumbnails(cache);
        QElapsedTimer clock;
        clock.start();
        const qint64 cpuBefore = processCpuNs();
        int done = 0;
        int firstScreen = 0;
        qint64 firstScreenNs = 0;
        qint64 lastTick = clock.nsecsElapsed();
        qint64 worstLateness = 0;
        QTimer ticker;
        ticker.setInterval(1);
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worstLateness = std::max(worstLateness, now - lastTick - 1'000'000);
            lastTick = now;
            peak = std::max(peak, residentBytes());
        });
        ticker.start();
        std::vector<QCoro::Task<void>> cells;
        cells.reserve(kPhotos);
        for (int i = 0; i < kPhotos; ++i) {
            cells.push_back([](ImageThumbnails& loader, int index, int& finished, int& screen, qint64& screenNs,
                               QElapsedTimer& timer) -> QCoro::Task<void> {
                auto loading = loader.thumbnail(eventIdOf(index));
                QImage image = co_await std::move(loading);
                if (image.isNull() || std::min(image.width(), image.height()) != ImageDecoding::kThumbnailSide)
                    qFatal("a thumbnail did not come out at the cell size");
                ++finished;
                if (index < kScreenOfCells && ++screen == kScreenOfCells)
                    screenNs = timer.nsecsElapsed();
            }(thumbnails, i, done, firstScreen, firstScreenNs, clock));
        }
        while (done < kPhotos)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const qint64 allNs = clock.nsecsElapsed();
        cpuMs = double(processCpuNs() - cpuBefore) / 1e6;
        ticker.stop();
        peak = std::max(peak, residentBytes());
        allMs = double(allNs) / 1e6;
        firstScreenMs = double(firstScreenNs) / 1e6;
        stallMs = double(std::max<qint64>(0, worstLateness)) / 1e6;
        peakMb = double(peak - baseline) / (1024.0 * 1024.0);
        state.SetIterationTime(double(allNs) / 1e9);
    }
    state.counters["all_100_ms"] = allMs;
    state.counters["first_24_ms"] = firstScreenMs;
    state.counters["max_ui_stall_ms"] = stallMs;
    state.counters["cpu_ms_all_threads"] = cpuMs;
    state.counters["peak_rss_above_baseline_MB"] = peakMb;
    state.counters["photo_MB_avg"] = double(stored) / kPhotos / (1024.0 * 1024.0);
    state.counters["decode_threads"] = ImageDecoding::pool().maxThreadCount();
    LocalMediaCacheService::setUserIdResolver({});
}

void BM_GalleryThumbnails(benchmark::State& state)
{
    measureGallery(state, GalleryCase::firstOpening);
}
BENCHMARK(BM_GalleryThumbnails)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GallerySecondOpening(benchmark::State& state)
{
    measureGallery(state, GalleryCase::secondOpening);
}
BENCHMARK(BM_GallerySecondOpening)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GalleryFromSentThumbnails(benchmark::State& state)
{
    measureGallery(state, GalleryCase::sentThumbnails);
    qint64 bytes = 0;
    for (const QByteArray& thumbnail : sentThumbnails())
        bytes += thumbnail.size();
    state.counters["thumbnail_KB_avg"] = double(bytes) / kPhotos / 1024.0;
}
BENCHMARK(BM_GalleryFromSentThumbnails)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SendThumbnail(benchmark::State& state)
{
    const std::vector<QByteArray>& all = photos();
    size_t next = 0;
    for (auto _ : state) {
        const auto thumbnail = MediaUploadThumbnails::fromPicture(all[next]);
        if (!thumbnail)
            state.SkipWithError("the photo gave no thumbnail");
        const auto sealed = matrix::e2ee::encryptAttachment(thumbnail->bytes);
        benchmark::DoNotOptimize(sealed.ciphertext.constData());
        next = (next + 1) % all.size();
    }
}
BENCHMARK(BM_SendThumbnail)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BubbleDecode1080(benchmark::State& state)
{
    const std::vector<QByteArray>& all = photos();
    size_t next = 0;
    for (auto _ : state) {
        const QImage image = ImageDecoding::decode(all[next], 1080);
        if (image.width() != 1080)
            state.SkipWithError("the photo did not decode at 1080 px");
        benchmark::DoNotOptimize(image.constBits());
        next = (next + 1) % all.size();
    }
    state.counters["pictures_per_s_per_core"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BubbleDecode1080)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zv::bench

int main(int argc, char** argv)
{
    return zv::bench::runBenchmarkProgram(argc, argv);
}
