// The room media viewer over a room of 2,000 pictures and videos (one in ten a video), offscreen, its pictures in
// the memory media cache as after a browse of the room (50 distinct 1920 × 1280 JPEG photos of about 300 kB,
// shared between the items):
//   - BM_FirstFrame: RoomMediaViewerScreen::open at the 1,000th item to the first frame that shows its picture
//     decoded (the picture is decoded on the decoding threads, so the figure is the event loop's wall time).
//     Target 100 ms.
//   - BM_PageChange: a thumbnail pressed to the repainted page of the next item, its picture decoded while the
//     previous page was shown (the viewer keeps the neighbours built). Target 16 ms.
//   - BM_Strip: every thumbnail of the strip decoded (48 px) as a scroll through the whole strip asks for them;
//     figures: the bytes the strip keeps, the resident memory the scroll added (target 40 MB) and the viewer's
//     whole resident memory above the level before it opened (its pages' decoded pictures included).
//
// Run: build the Release tree, then `taskset -c 0,1 build-release/bench/room_media_viewer_bench 2>/dev/null`.

#include "bench_application.h"
#include "bench_session_support.h"
#include "bench_statistics.h"

#include "features/room_media_viewer/room_media_pages.h"
#include "features/room_media_viewer/room_media_strip.h"
#include "features/room_media_viewer/room_media_viewer_screen.h"
#include "tests/features/room_media_viewer/room_media_viewer_test_support.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>

#include <malloc.h>

#include <random>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::bench {
namespace {

constexpr int kItems = 2000;
constexpr int kPhotos = 50;

QByteArray photo(int index)
{
    QImage image(1920, 1280, QImage::Format_RGB32);
    std::mt19937 random(unsigned(index) * 7919u + 13u);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double v = double(y) / image.height();
        for (int x = 0; x < image.width(); ++x) {
            const double u = double(x) / image.width();
            const int n = noise(random);
            line[x] = qRgb(std::clamp(int(70 + 150 * v + 30 * std::sin(u * 9 + index)) + n, 0, 255),
                           std::clamp(int(130 + 60 * std::sin(u * 3 + v * 5 + index)) + n, 0, 255),
                           std::clamp(int(220 - 150 * v) + n, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

struct Room
{
    std::vector<TimelineMessage> items;
    QHash<QString, QByteArray> memory;
};

const Room& room()
{
    static const Room made = [] {
        Room room;
        std::vector<QByteArray> photos;
        for (int i = 0; i < kPhotos; ++i)
            photos.push_back(photo(i));
        for (int i = 0; i < kItems; ++i) {
            const QString id = u"$media%1"_s.arg(i);
            if (i % 10 == 9) {
                room.items.push_back(test::mediaMessage(id, MessageType::video, u"clip%1.mp4"_s.arg(i), u"video/mp4"_s));
                continue;
            }
            room.items.push_back(test::picture(id));
            room.memory.insert(id, photos[size_t(i % kPhotos)]);
        }
        return room;
    }();
    return made;
}

std::shared_ptr<test::HeldServices> servicesFor(const Room& room)
{
    auto services = std::make_shared<test::HeldServices>(room.items);
    services->memory = room.memory;
    return services;
}

bool pictureShown(RoomMediaViewerScreen& viewer)
{
    auto* page = qobject_cast<RoomImagePage*>(viewer.currentPage());
    return page && !page->picture().isNull();
}

void BM_FirstFrame(benchmark::State& state)
{
    const Room& fixture = room();
    std::vector<double> samples;
    for (auto _ : state) {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        QCoreApplication::processEvents();
        auto services = servicesFor(fixture);
        QElapsedTimer clock;
        clock.start();
        QPointer<RoomMediaViewerScreen> viewer = RoomMediaViewerScreen::open(&window, u"$media1000"_s, u"!r:bench"_s,
                                                                             services);
        test::waitUntil([&] { return pictureShown(*viewer); }, 10s);
        window.repaint();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
        delete viewer.data();
        QCoreApplication::processEvents();
    }
    state.counters["p50_ms"] = percentile(samples, 0.5);
    state.counters["max_ms"] = percentile(samples, 1.0);
}
BENCHMARK(BM_FirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PageChange(benchmark::State& state)
{
    const Room& fixture = room();
    QWidget window;
    window.resize(1280, 800);
    window.show();
    auto services = servicesFor(fixture);
    QPointer<RoomMediaViewerScreen> viewer = RoomMediaViewerScreen::open(&window, u"$media0"_s, u"!r:bench"_s, services);
    test::waitUntil([&] { return pictureShown(*viewer); }, 10s);
    int index = 0;
    std::vector<double> samples;
    std::vector<double> switches;
    for (auto _ : state) {
        // The user looks at a page for a moment: its neighbours are decoded meanwhile.
        const int next = index + 1;
        const QString nextId = fixture.items[size_t(next)].eventId;
        test::waitUntil([&] {
            auto* page = qobject_cast<RoomImagePage*>(viewer->pageOf(nextId));
            return !page || page->isSettled();
        }, 10s);
        QElapsedTimer clock;
        clock.start();
        viewer->goToPage(next);
        const double switched = double(clock.nsecsElapsed()) / 1e6;
        window.repaint();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        samples.push_back(ms);
        switches.push_back(switched);
        state.SetIterationTime(ms / 1000);
        index = next;
    }
    state.counters["p50_ms"] = percentile(samples, 0.5);
    state.counters["p99_ms"] = percentile(samples, 0.99);
    state.counters["max_ms"] = percentile(samples, 1.0);
    state.counters["switch_p50_ms"] = percentile(switches, 0.5);
    delete viewer.data();
}
BENCHMARK(BM_PageChange)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Strip(benchmark::State& state)
{
    const Room& fixture = room();
    for (auto _ : state) {
        malloc_trim(0);
        const qint64 before = residentBytes();
        QWidget window;
        window.resize(1280, 800);
        window.show();
        auto services = servicesFor(fixture);
        QPointer<RoomMediaViewerScreen> viewer = RoomMediaViewerScreen::open(&window, u"$media0"_s, u"!r:bench"_s,
                                                                             services);
        test::waitUntil([&] { return pictureShown(*viewer); }, 10s);
        RoomMediaStripModel* strip = viewer->stripModel();
        // The shown page and its neighbour hold their decoded pictures: the strip's own cost is measured from here.
        auto* neighbour = qobject_cast<RoomImagePage*>(viewer->pageOf(fixture.items[1].eventId));
        test::waitUntil([&] { return neighbour && neighbour->isSettled(); }, 10s);
        QCoreApplication::processEvents();
        malloc_trim(0);
        const qint64 beforeStrip = residentBytes();
        QElapsedTimer clock;
        clock.start();
        // A scroll through the whole strip, one screen of thumbnails at a time.
        const int perScreen = window.width() / 56;
        for (int first = 0; first < kItems; first += perScreen) {
            for (int row = first; row < std::min(kItems, first + perScreen); ++row)
                strip->requestThumbnail(row);
            viewer->strip()->scrollTo(strip->index(std::min(kItems - 1, first + perScreen - 1)));
            QCoreApplication::processEvents();
        }
        const QString last = fixture.items[size_t(kItems - 2)].eventId;
        test::waitUntil([&] { return !strip->thumbnail(last).isNull(); }, 120s);
        QCoreApplication::processEvents();
        malloc_trim(0);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["thumbnails_mb"] = double(strip->thumbnailBytes()) / (1024.0 * 1024.0);
        state.counters["strip_rss_mb"] = double(residentBytes() - beforeStrip) / (1024.0 * 1024.0);
        state.counters["viewer_rss_mb"] = double(residentBytes() - before) / (1024.0 * 1024.0);
        delete viewer.data();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_Strip)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zv::bench

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return zv::bench::runBenchmarkProgram(argc, argv);
}
