#pragma once

// The application a benchmark program runs in: Qt's core application and the platform services the measured code
// reaches (SQLite, and preferences in a private folder when asked), then Google Benchmark over the registered
// figures. `release` runs after the figures, while the application and the services are still there.

#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/services/platform_registry.h"
#include "platform/services/secure_storage_service.h"
#include "platform/services/service_names.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>

namespace zv::bench {

struct BenchProgramOptions
{
    bool preferences = false;
    // Where secrets go, when the measured code keeps any (an in-memory store: a benchmark never touches the keyring).
    std::shared_ptr<zv::platform::SecureStorageService> secureStorage;
    std::function<void()> release;
};

// For a program that reaches a local homeserver: everything the application writes goes into `home` (a private
// tree), and the homeserver named by ZV_HOMESERVER_DIR is the one the test helpers (users, media) reach.
inline void useHomeAndHomeserver(const QTemporaryDir& home)
{
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    const QByteArray homeserverDir = qgetenv("ZV_HOMESERVER_DIR");
    if (!homeserverDir.isEmpty() && qEnvironmentVariableIsEmpty("ZV_TEST_HOMESERVER_DIR"))
        qputenv("ZV_TEST_HOMESERVER_DIR", homeserverDir);
}

// A program that needs widgets makes its QApplication before it calls this; the others get a core application.
inline int runBenchmarkProgram(int argc, char** argv, const BenchProgramOptions& options = {})
{
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    zv::platform::PlatformRegistry registry;
    zv::host::registerSqlite(registry.registrarFor(zv::platform::names::sqlite));
    QTemporaryDir prefsFolder;
    if (options.preferences) {
        registry.registrarFor(zv::platform::names::preferences)
            .provide(std::make_shared<zv::host::SettingsPreferences>(
                prefsFolder.filePath(QStringLiteral("preferences.ini"))));
    }
    if (options.secureStorage)
        registry.registrarFor(zv::platform::names::secureStorage).provide(options.secureStorage);
    zv::platform::setRegistry(&registry);
    int result = 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        result = 1;
    } else {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    if (options.release)
        options.release();
    zv::platform::setRegistry(nullptr);
    return result;
}

} // namespace zv::bench
