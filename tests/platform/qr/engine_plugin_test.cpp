// Engine plugins as the platform services load them on first use: the QR scanner's engine comes up with the
// first decode, once, and stays; a plugin that is missing, is no library, has no entry point or makes another
// service is refused with a reason that says which, and the proxy in front of it says it is unavailable.
#include "platform/qr/lazy_qr_scanner_service.h"
#include "platform/services/engine_plugin.h"
#include "tests/platform/qr/qr_test_images.h"
#include "tests/support/engine_libraries.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

TEST(LazyQrScannerService, LoadsItsEngineOnTheFirstUseOnceAndKeepsIt)
{
    platform::LazyQrScannerService service;
    EXPECT_TRUE(service.isAvailable()) << service.unavailableReason().toStdString();
    EXPECT_FALSE(service.isEngineLoaded());
    EXPECT_EQ(service.engine(), nullptr);

    EXPECT_EQ(service.decode(qrImage(u"@lan:example.org"_s)), QStringList{u"@lan:example.org"_s});
    ASSERT_TRUE(service.isEngineLoaded());
    const platform::QrScannerService* engine = service.engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_STREQ(engine->interfaceId(), platform::QrScannerService::kInterfaceId);
    EXPECT_EQ(mappedFilesNamed(QString::fromLatin1(platform::LazyQrScannerService::kPluginFile)).size(), 1);
    EXPECT_FALSE(mappedFilesNamed(u"libZXing"_s).isEmpty());
    EXPECT_FALSE(mappedFilesNamed(u"libQt6Multimedia"_s).isEmpty());

    // Later calls go to the same engine.
    std::unique_ptr<platform::QrScanner> scanner = service.open({});
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(service.engine(), engine);
    EXPECT_EQ(service.decode(qrImage(u"@minh:example.org"_s)), QStringList{u"@minh:example.org"_s});
    EXPECT_EQ(service.engine(), engine);
    EXPECT_TRUE(service.isAvailable());
}

TEST(LazyQrScannerService, WithoutItsPluginItIsUnavailableAndSaysWhereItLooked)
{
    platform::LazyQrScannerService service(u"libzv_engine_missing.so"_s);
    EXPECT_FALSE(service.isAvailable());
    const QString reason = service.unavailableReason();
    EXPECT_TRUE(reason.contains(u"libzv_engine_missing.so"_s)) << reason.toStdString();
    EXPECT_TRUE(reason.contains(qEnvironmentVariable("ZV_PLUGIN_DIR"))) << reason.toStdString();

    EXPECT_EQ(service.open({}), nullptr);
    EXPECT_TRUE(service.decode(qrImage(u"@lan:example.org"_s)).isEmpty());
    EXPECT_FALSE(service.isEngineLoaded());
    EXPECT_FALSE(service.isAvailable());
    EXPECT_EQ(service.unavailableReason(), reason);
}

// A plugin file that cannot serve, and what its loader says of it before and after the attempt.
struct RefusedPluginCase {
    const char* name;
    // The plugin file, made or found in `folder`; empty for a missing file.
    QString (*file)(const QDir& folder);
    const char* interfaceId;
    bool availableBeforeLoading;
    const char* reason;
};

void PrintTo(const RefusedPluginCase& c, std::ostream* out)
{
    *out << c.name;
}

QString missingFile(const QDir& folder)
{
    return folder.filePath(u"libzv_engine_gone.so"_s);
}

QString junkFile(const QDir& folder)
{
    QFile file(folder.filePath(u"libzv_engine_junk.so"_s));
    if (file.open(QIODevice::WriteOnly))
        file.write("not a library");
    return file.fileName();
}

QString libraryWithoutEntry(const QDir&)
{
    return QLibraryInfo::path(QLibraryInfo::LibrariesPath) + u"/libQt6Concurrent.so.6"_s;
}

QString qrPlugin(const QDir&)
{
    return QDir(qEnvironmentVariable("ZV_PLUGIN_DIR")).filePath(QString::fromLatin1(platform::LazyQrScannerService::kPluginFile));
}

class RefusedPlugin : public ::testing::TestWithParam<RefusedPluginCase> {};

TEST_P(RefusedPlugin, IsNotServedAndSaysWhy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = GetParam().file(QDir(folder.path()));
    platform::EnginePlugin plugin(file, GetParam().interfaceId);
    EXPECT_EQ(plugin.isAvailable(), GetParam().availableBeforeLoading) << plugin.unavailableReason().toStdString();

    EXPECT_EQ(plugin.service(), nullptr);
    EXPECT_FALSE(plugin.isLoaded());
    EXPECT_FALSE(plugin.isAvailable());
    const QString reason = plugin.unavailableReason();
    EXPECT_TRUE(reason.contains(file)) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QString::fromUtf8(GetParam().reason))) << reason.toStdString();
    // A failed load is not tried again.
    EXPECT_EQ(plugin.service(), nullptr);
    EXPECT_EQ(plugin.unavailableReason(), reason);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedPlugin, ::testing::Values(
    RefusedPluginCase{"missing", &missingFile, platform::QrScannerService::kInterfaceId, false, "is missing"},
    RefusedPluginCase{"not a library", &junkFile, platform::QrScannerService::kInterfaceId, true, "did not load"},
    RefusedPluginCase{"no entry point", &libraryWithoutEntry, platform::QrScannerService::kInterfaceId, true,
                      "has no zv_engine_plugin_create"},
    RefusedPluginCase{"another service", &qrPlugin, "zv.web_view/1", true, "makes zv.qr_scanner/1, not zv.web_view/1"}));

} // namespace
} // namespace zv::test
