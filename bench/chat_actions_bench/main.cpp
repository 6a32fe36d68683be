// chat_actions_bench: the conversation screen's action figures on the offscreen platform. Run with Google
// Benchmark's flags (--benchmark_filter=...).
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The bundled fonts of the build tree.
    zv::AppAssets::setBaseDir(QStringLiteral(ZV_BENCH_ASSET_BASE_DIR));
    zv::AppFonts::loadBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
