// Main of every test executable: a Qt application on the offscreen platform whose standard folders point
// into a private temporary tree, so no test touches the user's configuration, data or cache.
#include <QApplication>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/zv-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Where the shared fixtures keep their state, as the build configured it, and where the engine plugins
    // that the platform services load on first use were built (the host finds them beside itself).
    for (auto [name, value] : {std::pair{"ZV_TEST_STATE", ZV_TEST_STATE}, std::pair{"ZV_TEST_HOMESERVER_DIR", ZV_TEST_HOMESERVER_DIR},
                               std::pair{"ZV_SOURCE_DIR", ZV_SOURCE_DIR}, std::pair{"ZV_PLUGIN_DIR", ZV_PLUGIN_DIR}})
        if (qEnvironmentVariableIsEmpty(name))
            qputenv(name, value);

    // The keyring is one daemon for every test process: each process (and the programs it starts) keeps its
    // entries under a service of its own, so that clearing all of the application's entries in one test never
    // reaches into another running beside it.
    if (qEnvironmentVariableIsEmpty("ZV_KEYRING_SERVICE"))
        qputenv("ZV_KEYRING_SERVICE", "Zentrivo-test-" + QByteArray::number(QCoreApplication::applicationPid()));

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("ZentrivoTests"));
    QApplication::setApplicationName(QStringLiteral("zentrivo-tests"));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
