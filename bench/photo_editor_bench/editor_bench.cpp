// The editor's figures on a 4000 x 3000 q90 JPEG made here: the bounded decode (time and peak memory growth), the
// colour matrix loop (pixels a second), a slider change to a painted 1280 x 960 preview and a crop-drag repaint (p95),
// the render, the reduced copy for an AI, and the filter strip.

#include "bench_session_support.h"
#include "bench_statistics.h"

#include "core/media/image_decoding.h"
#include "features/ai_editor/ai_media_editor_screen.h"
#include "features/ai_editor/image_adjustments.h"
#include "features/ai_editor/image_crop_overlay.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace zv;

// A photo-like picture: gradients and detail, so that the JPEG is of a real photo's size (about 3 MB at q90).
const QByteArray& photo()
{
    static const QByteArray bytes = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int noise = int((x * 7919u + y * 104729u) % 37);
                line[x] = qRgb((x / 16 + noise) & 255, (y / 12 + noise * 2) & 255, ((x + y) / 24 + noise) & 255);
            }
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        writer.write(image);
        return out;
    }();
    return bytes;
}

template <class T>
T wait(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto run = [&]() -> QCoro::Task<void> { result = co_await std::move(task); };
    auto running = run();
    while (!result)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::move(*result);
}

const QImage& working()
{
    static const QImage picture = ImageDecoding::decodeBounded(photo(), 2048);
    return picture;
}

void BM_BoundedDecode(benchmark::State& state)
{
    const QByteArray& bytes = photo();
    qint64 growth = 0;
    for (auto _ : state) {
        bench::resetPeak();
        const qint64 before = bench::residentBytes();
        QImage image = ImageDecoding::decodeBounded(bytes, 2048);
        benchmark::DoNotOptimize(image.bits());
        growth = std::max(growth, bench::peakResidentBytes() - before);
    }
    state.counters["jpeg_MB"] = double(bytes.size()) / 1e6;
    state.counters["peak_growth_MB"] = double(growth) / 1e6;
}
BENCHMARK(BM_BoundedDecode)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ColourMatrix(benchmark::State& state)
{
    QImage image = working().convertToFormat(QImage::Format_RGBA8888);
    const FixedColorMatrix matrix = FixedColorMatrix::from(
        ImageAdjustments::defaults().copyWith({.brightness = 0.2, .contrast = 0.3, .saturation = -0.2, .warmth = 0.4})
            .colorMatrix());
    const std::size_t pixels = std::size_t(image.width()) * image.height();
    for (auto _ : state) {
        applyColorMatrix(image.bits(), pixels, matrix);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel_per_s"] =
        benchmark::Counter(double(pixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ColourMatrix)->Unit(benchmark::kMillisecond);

// A slider step each frame on a 1280 x 960 preview: the matrix filter of the preview copy and the paint.
void BM_SliderToPaintedPreview(benchmark::State& state)
{
    EditorPreview preview;
    preview.resize(1280 + 24, 960 + 24);
    preview.setPicture(working());
    QImage target(preview.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> samples;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        preview.setAdjustments(ImageAdjustments::defaults().copyWith({.brightness = ((step++ % 40) - 20) * 0.05}), false);
        preview.render(&target);
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    state.counters["p95_ms"] = bench::percentile(samples, 0.95);
    state.counters["median_ms"] = bench::percentile(samples, 0.5);
}
BENCHMARK(BM_SliderToPaintedPreview)->Unit(benchmark::kMillisecond)->Iterations(60);

// A crop-drag step: the new crop and the repaint of the preview with its frame, colours unchanged.
void BM_CropDragRepaint(benchmark::State& state)
{
    EditorPreview preview;
    preview.resize(1280 + 24, 960 + 24);
    preview.setPicture(working());
    const ImageAdjustments warm = ImageAdjustments::defaults().copyWith({.warmth = 0.3});
    preview.setAdjustments(warm, true);
    QImage target(preview.size(), QImage::Format_ARGB32_Premultiplied);
    preview.render(&target);
    std::vector<double> samples;
    NormalizedCrop crop{0.1, 0.1, 0.6, 0.6};
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double delta = (step++ % 20 < 10) ? 0.01 : -0.01;
        crop = cropDragUpdate(CropDragMode::move, crop, delta, delta, 4.0 / 3, std::nullopt);
        preview.setAdjustments(warm.copyWith({.crop = crop}), true);
        preview.render(&target);
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    state.counters["p95_ms"] = bench::percentile(samples, 0.95);
    state.counters["median_ms"] = bench::percentile(samples, 0.5);
}
BENCHMARK(BM_CropDragRepaint)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_RenderAdjustedJpeg(benchmark::State& state)
{
    const ImageAdjustments edit = ImageAdjustments::defaults().copyWith(
        {.brightness = 0.1, .warmth = 0.2, .quarterTurns = 1, .crop = NormalizedCrop{0.1, 0.05, 0.8, 0.9}});
    for (auto _ : state) {
        RenderedImage out = wait(renderAdjustedJpeg(working(), edit, 90));
        benchmark::DoNotOptimize(out.bytes.data());
    }
}
BENCHMARK(BM_RenderAdjustedJpeg)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DownscaledJpeg(benchmark::State& state)
{
    const QByteArray rendered = encodeJpeg(working(), 90);
    for (auto _ : state) {
        QByteArray out = wait(downscaledJpeg(rendered));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DownscaledJpeg)->Unit(benchmark::kMillisecond)->Iterations(10);

// The seven tiles of the filter strip from the working picture.
void BM_FilterStrip(benchmark::State& state)
{
    for (auto _ : state) {
        const QImage base = working()
                                .scaled(QSize(144, 144), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGBA8888);
        for (ImageFilterPreset preset : kImageFilterPresets) {
            QImage tile = base.copy();
            if (preset != ImageFilterPreset::none)
                applyColorMatrix(tile, presetColorMatrix(preset));
            benchmark::DoNotOptimize(tile.bits());
        }
    }
}
BENCHMARK(BM_FilterStrip)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
