// The chat room screen's action figures, on the offscreen platform unless a platform is named. Run from the
// Release tree: `build-release/bench/chat_actions_bench/chat_actions_bench`. Figure names as arguments run only
// those figures; otherwise every figure runs, then the Google Benchmark functions (whose flags apply).
#include "bench_application.h"
#include "chat_actions_bench.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The bundled fonts of the build tree.
    zv::AppAssets::setBaseDir(QStringLiteral(ZV_BENCH_ASSET_BASE_DIR));
    zv::AppFonts::loadBundledFonts();
    QStringList wanted;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        if (!argument.startsWith(u'-'))
            wanted << argument;
    }
    for (const auto& figure : zv::chatbench::chatActionsFigures()) {
        if (wanted.isEmpty() || wanted.contains(figure.name))
            figure.run();
    }
    std::fflush(stdout);
    if (!wanted.isEmpty())
        return 0;
    return zv::bench::runBenchmarkProgram(argc, argv);
}
