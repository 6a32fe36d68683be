// The photo editor's picture work on the offscreen platform (Release tree): each group of figures is a source file
// of this program.
//
// Run: build the Release tree, then
// `taskset -c <a>,<b> build-release/bench/photo_editor_bench/photo_editor_bench` (the offscreen platform is set here).

#include "bench_application.h"

#include <QApplication>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zv::bench::BenchProgramOptions options;
    return zv::bench::runBenchmarkProgram(argc, argv, options);
}
