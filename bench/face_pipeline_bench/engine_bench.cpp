// The face engine against bare dlib on real photos: HOG on a 2048 × 1536 picture and on a 640 × 480 frame,
// landmarks, chip and ResNet; then the engine's detect, the frame's detect + landmarks + brightness, embed, and
// analyze of five faces in a 2048 × 1536 picture; the engine's load; its resident memory after a first
// analysis and over 500 more.
#include "bench_statistics.h"
#include "core/services/face/face_engine.h"
#include "platform/face/face_runtime_service.h"
#include "platform/face/lazy_face_runtime_service.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/dnn.h>

#include <chrono>
#include <memory>

namespace zv::bench {
namespace {

QString modelFolder()
{
    return QString::fromUtf8(ZV_FACE_MODEL_DIR);
}

QImage photo(const char* name)
{
    QImage image(QDir(QString::fromUtf8(ZV_FACE_TEST_IMAGES_DIR)).filePath(QString::fromUtf8(name)));
    if (image.isNull())
        qFatal("%s is missing: run scripts/install-deps", name);
    return image;
}

// Five portraits, four scaled to a 620-pixel height, laid out on a grey 2048 × 1536 picture.
QImage fiveFaces()
{
    QImage canvas(2048, 1536, QImage::Format_RGB32);
    canvas.fill(QColor(120, 120, 120));
    QPainter painter(&canvas);
    // The astronaut keeps her own 512 pixels: scaled up, her mission patch passes for a face.
    const QImage portraits[] = {photo("obama.jpg"), photo("obama2.jpg"), photo("astronaut.png"), photo("biden.jpg"),
                                photo("obama3.jpg")};
    const QPoint places[] = {{40, 60}, {720, 60}, {1400, 60}, {300, 820}, {1100, 820}};
    for (int i = 0; i < 5; ++i)
        painter.drawImage(places[i], i == 2 ? portraits[i] : portraits[i].scaledToHeight(620, Qt::SmoothTransformation));
    return canvas;
}

QImage frame640()
{
    QImage canvas(640, 480, QImage::Format_RGB32);
    canvas.fill(QColor(90, 90, 90));
    QPainter painter(&canvas);
    const QImage face = photo("obama.jpg").scaledToHeight(300, Qt::SmoothTransformation);
    painter.drawImage(QPoint((640 - face.width()) / 2, 40), face);
    return canvas;
}

dlib::matrix<dlib::rgb_pixel> toDlib(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    dlib::matrix<dlib::rgb_pixel> out(rgb.height(), rgb.width());
    for (int row = 0; row < rgb.height(); ++row) {
        const uchar* line = rgb.constScanLine(row);
        for (int column = 0; column < rgb.width(); ++column)
            out(row, column) = dlib::rgb_pixel(line[3 * column], line[3 * column + 1], line[3 * column + 2]);
    }
    return out;
}

OnnxFaceEngine& engine()
{
    static auto runtime = std::make_shared<platform::LazyFaceRuntimeService>(QString::fromUtf8(ZV_FACE_PLUGIN_PATH));
    static OnnxFaceEngine instance(OnnxFaceEngine::Options{.runtime = [] { return runtime; }, .modelFolder = modelFolder()});
    return instance;
}

// The same dlib models the engine reads, used directly.
struct Bare {
    dlib::frontal_face_detector detector;
    dlib::shape_predictor shapes;

    Bare()
    {
        dlib::deserialize(QDir(modelFolder()).filePath(u"frontal_face_detector_hog.dat"_qs).toStdString()) >> detector;
        dlib::deserialize(QDir(modelFolder()).filePath(u"shape_predictor_5_face_landmarks.dat"_qs).toStdString()) >> shapes;
    }
};

Bare& bare()
{
    static Bare models;
    return models;
}

void reportMedianAndP95(benchmark::State& state, const std::vector<double>& ms)
{
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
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
    reportMedianAndP95(state, samples);
}

void BM_BareHog2048(benchmark::State& state)
{
    const auto image = toDlib(fiveFaces());
    timeEach(state, [&] { benchmark::DoNotOptimize(bare().detector(image)); });
}
BENCHMARK(BM_BareHog2048)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_BareHog640(benchmark::State& state)
{
    const auto image = toDlib(frame640());
    timeEach(state, [&] { benchmark::DoNotOptimize(bare().detector(image)); });
}
BENCHMARK(BM_BareHog640)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_BareLandmarks(benchmark::State& state)
{
    const auto image = toDlib(frame640());
    const auto faces = bare().detector(image);
    if (faces.empty())
        qFatal("no face in the frame");
    timeEach(state, [&] { benchmark::DoNotOptimize(bare().shapes(image, faces[0])); });
}
BENCHMARK(BM_BareLandmarks)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_BareChipAndResNet(benchmark::State& state)
{
    // Through the runtime's own models: the network type lives in the plugin, the chip is dlib's.
    static auto runtime = std::make_shared<platform::LazyFaceRuntimeService>(QString::fromUtf8(ZV_FACE_PLUGIN_PATH));
    static std::unique_ptr<platform::FaceRuntimeModels> models = runtime->loadModels(modelFolder());
    const QImage frame = frame640().convertToFormat(QImage::Format_RGB888);
    const auto faces = models->detect(frame);
    if (faces.empty())
        qFatal("no face in the frame");
    timeEach(state, [&] { benchmark::DoNotOptimize(models->describe(models->faceChip(frame, faces[0].box, faces[0].points))); });
}
BENCHMARK(BM_BareChipAndResNet)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_EngineDetect2048(benchmark::State& state)
{
    const QImage image = fiveFaces();
    const QList<DetectedFace> all = test::runTask(engine().detect(image));
    const qsizetype found = all.size();
    if (found != 5)
        qFatal("the engine found %d faces, not five", int(found));
    timeEach(state, [&] { benchmark::DoNotOptimize(test::runTask(engine().detect(image))); });
}
BENCHMARK(BM_EngineDetect2048)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_EngineFrame640(benchmark::State& state)
{
    const QImage frame = frame640();
    timeEach(state, [&] {
        const QList<DetectedFace> faces = test::runTask(engine().detect(frame));
        benchmark::DoNotOptimize(test::runTask(engine().faceBrightness(frame, faces.value(0))));
    });
}
BENCHMARK(BM_EngineFrame640)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_EngineEmbed(benchmark::State& state)
{
    const QImage frame = frame640();
    const DetectedFace face = test::runTask(engine().detect(frame)).value(0);
    timeEach(state, [&] { benchmark::DoNotOptimize(test::runTask(engine().embed(frame, face))); });
}
BENCHMARK(BM_EngineEmbed)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_EngineAnalyzeFiveFaces2048(benchmark::State& state)
{
    const QImage image = fiveFaces();
    timeEach(state, [&] {
        const QList<FaceEmbedding> faces = test::runTask(engine().analyze(image));
        if (faces.size() != 5)
            qFatal("the engine analysed %d faces, not five", int(faces.size()));
    });
}
BENCHMARK(BM_EngineAnalyzeFiveFaces2048)->Unit(benchmark::kMillisecond)->Iterations(10);

qint64 residentKb()
{
    QFile status(u"/proc/self/status"_qs);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// A fresh engine each time: the plugin is mapped once per process, so the first iteration includes it and the
// others time the models alone.
void BM_EngineLoad(benchmark::State& state)
{
    const QImage tiny(64, 64, QImage::Format_RGB32);
    std::vector<double> samples;
    for (auto _ : state) {
        auto runtime = std::make_shared<platform::LazyFaceRuntimeService>(QString::fromUtf8(ZV_FACE_PLUGIN_PATH));
        OnnxFaceEngine fresh(OnnxFaceEngine::Options{.runtime = [runtime] { return runtime; }, .modelFolder = modelFolder()});
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(test::runTask(fresh.detect(tiny)));
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    state.counters["first_ms"] = samples.front();
    reportMedianAndP95(state, samples);
}
BENCHMARK(BM_EngineLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// Run alone (--benchmark_filter=ResidentMemory) for the first figure: after the other figures the allocator hands
// the new engine's models memory that earlier engines gave back.
void BM_ResidentMemory(benchmark::State& state)
{
    const QImage image = frame640();
    for (auto _ : state) {
        const qint64 before = residentKb();
        auto runtime = std::make_shared<platform::LazyFaceRuntimeService>(QString::fromUtf8(ZV_FACE_PLUGIN_PATH));
        OnnxFaceEngine fresh(OnnxFaceEngine::Options{.runtime = [runtime] { return runtime; }, .modelFolder = modelFolder()});
        benchmark::DoNotOptimize(test::runTask(fresh.analyze(image)));
        const qint64 afterFirst = residentKb();
        for (int i = 0; i < 500; ++i)
            benchmark::DoNotOptimize(test::runTask(fresh.analyze(image)));
        const qint64 afterMany = residentKb();
        state.counters["growth_first_MB"] = double(afterFirst - before) / 1024;
        state.counters["growth_500_more_MB"] = double(afterMany - afterFirst) / 1024;
    }
}
BENCHMARK(BM_ResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace zv::bench
