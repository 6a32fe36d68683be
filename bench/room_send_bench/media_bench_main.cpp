// Runs the media figures of the room send benchmark on their own (until they join its main program).
#include "host/services/registrations.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

void releaseRoomSendMediaBench();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    zv::platform::PlatformRegistry registry;
    zv::host::registerSqlite(registry.registrarFor(zv::platform::names::sqlite));
    zv::platform::setRegistry(&registry);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    releaseRoomSendMediaBench();
    zv::platform::setRegistry(nullptr);
    return 0;
}
