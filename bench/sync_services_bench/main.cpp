// The sync services benchmark: the figures of the sliding room list, presence, members, read evidence and
// message search, one file per service beside this one. This file gives them the application and the platform
// services they run on (SQLite and preferences in a private folder).
//
// Run: build the Release tree, then `build-release/bench/sync_services_bench 2>/dev/null`.

#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    zv::platform::PlatformRegistry registry;
    zv::host::registerSqlite(registry.registrarFor(zv::platform::names::sqlite));
    QTemporaryDir prefsFolder;
    registry.registrarFor(zv::platform::names::preferences)
        .provide(std::make_shared<zv::host::SettingsPreferences>(prefsFolder.filePath(u"preferences.ini"_s)));
    zv::platform::setRegistry(&registry);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zv::platform::setRegistry(nullptr);
    return 0;
}
