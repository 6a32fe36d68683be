// The chat room screen's action figures, on the offscreen platform unless a platform is named. Run from the
// Release tree: `build-release/bench/chat_actions_bench/chat_actions_bench` (Google Benchmark's filters apply).
#include "bench_application.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return zv::bench::runBenchmarkProgram(argc, argv);
}
