// The notification burst benchmark: notifications under bursts of events and pushes, one file per path beside
// this one. This file gives them the application and the platform services they run on (SQLite and preferences
// in a private folder).
//
// Run: build the Release tree, then `dbus-run-session -- build-release/bench/notification_burst_bench 2>/dev/null`.

#include "bench_application.h"

int main(int argc, char** argv)
{
    return zv::bench::runBenchmarkProgram(argc, argv, {.preferences = true, .release = {}});
}
