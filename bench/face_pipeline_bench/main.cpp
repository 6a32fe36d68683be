// The on-device face pipeline (Release tree): the engine's detection, frame analysis, embedding and whole-picture
// analysis against bare dlib calls as the floor, its load, and its resident memory. Each group of figures is a
// source file of this program.
//
// Run: build the Release tree, then
// `OPENBLAS_NUM_THREADS=1 taskset -c <a> build-release/bench/face_pipeline_bench/face_pipeline_bench`
// (one core; the photos come from scripts/install-deps).

#include "bench_application.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    // One BLAS thread, set before dlib's BLAS starts: the figures are of one core.
    qputenv("OPENBLAS_NUM_THREADS", "1");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return zv::bench::runBenchmarkProgram(argc, argv);
}
