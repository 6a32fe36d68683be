// The sync services benchmark: the figures of the sliding room list, presence, members, read evidence and
// message search, one file per service beside this one. This file gives them the application and the platform
// services they run on (SQLite and preferences in a private folder).
//
// Run: build the Release tree, then `build-release/bench/sync_services_bench 2>/dev/null`.

#include "bench_application.h"

int main(int argc, char** argv)
{
    return zv::bench::runBenchmarkProgram(argc, argv, {.preferences = true, .release = {}});
}
