// The notification burst benchmark: the figures of the notification paths under a burst, one file per path beside
// this one. This file gives them the application and the platform services they run on (SQLite and preferences in
// a private folder).
//
// Run: build the Release tree, then `taskset -c 2,3 dbus-run-session -- build-release/bench/notification_burst_bench
// 2>/dev/null` (the announce part talks to a recording notification server on that private session bus).

#include "bench_application.h"
#include "notification_server_process.h"

int main(int argc, char** argv)
{
    // The announce figures run the recording notification server in a second copy of this program.
    if (const std::optional<int> served = zv::bench::runNotificationServerMode(argc, argv))
        return *served;
    return zv::bench::runBenchmarkProgram(argc, argv, {.preferences = true, .release = {}});
}
