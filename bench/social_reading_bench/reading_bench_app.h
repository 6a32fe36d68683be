#pragma once
// What the social reading benchmarks share: the machine's load for their reports, and the offscreen widget
// application they run in, with a private home, the preferences service and the bundled fonts.

#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "host/services/registrations.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace zv::bench {

// The 1, 5 and 15 minute load averages, as the report prints them.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Runs `run` in an offscreen QApplication whose XDG folders are a private temporary tree named after `name`.
inline int runReadingBench(int argc, char** argv, const char* name, int (*run)())
{
    QTemporaryDir home(QDir::tempPath() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("-XXXXXX"));
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(variable, (home.path() + QLatin1Char('/') + QLatin1String(variable)).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zv::platform::PlatformRegistry registry;
    zv::host::registerPreferences(registry.registrarFor(zv::platform::names::preferences));
    zv::platform::setRegistry(&registry);
    zv::AppAssets::setBaseDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../bin"));
    zv::AppFonts::loadBundledFonts();
    const int result = run();
    zv::platform::setRegistry(nullptr);
    return result;
}

} // namespace zv::bench
