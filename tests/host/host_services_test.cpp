#include "host/services/file_dialogs.h"
#include "host/services/register_generated_plugins.h"
#include "platform/services/file_picker_service.h"
#include "platform/services/file_selector_service.h"
#include "platform/services/package_info_service.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zv;
namespace n = zv::platform::names;

namespace {

platform::PlatformRegistry& registeredServices()
{
    static platform::PlatformRegistry registry = [] {
        platform::PlatformRegistry r;
        host::RegisterGeneratedPlugins(r);
        return r;
    }();
    return registry;
}

// The open panel the service put up, waited for because it opens on the event loop.
QFileDialog* openPanel()
{
    QFileDialog* found = nullptr;
    const bool opened = QTest::qWaitFor([&] {
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    });
    return opened ? found : nullptr;
}

} // namespace

TEST(RegisterGeneratedPlugins, RegistersTheServicesOnceEachInOrder)
{
    const QStringList expected{n::audioSession, n::filePicker,   n::fileSelector,  n::pushCore,        n::pushMessaging,
                               n::imageCompression, n::localNotifications, n::onnxRuntime, n::secureStorage, n::textToSpeech,
                               n::webrtc,       n::geolocation,  n::audioPlayer,   n::qrScanner,       n::packageInfo,
                               n::audioRecorder, n::share,       n::preferences,   n::sqlite,          n::urlLauncher,
                               n::videoPlayer,  n::webView,      n::cameraCapture};
    EXPECT_EQ(registeredServices().names(), expected);
    for (const auto& name : expected)
        EXPECT_NE(registeredServices().entry(name), nullptr) << name.toStdString();
}

TEST(RegisterGeneratedPlugins, RealServicesAreAvailableAndTheRestSayWhyNot)
{
    const QStringList available{n::audioPlayer, n::audioRecorder, n::filePicker, n::fileSelector, n::geolocation, n::localNotifications,
                                n::secureStorage, n::packageInfo, n::preferences, n::qrScanner, n::share, n::sqlite,
                                n::urlLauncher, n::videoPlayer, n::webView, n::cameraCapture, n::webrtc,
                                n::textToSpeech, n::onnxRuntime};
    for (const auto& name : registeredServices().names()) {
        const auto service = registeredServices().entry(name);
        EXPECT_EQ(service->isAvailable(), available.contains(name)) << name.toStdString();
        if (!service->isAvailable()) {
            EXPECT_FALSE(service->unavailableReason().isEmpty()) << name.toStdString();
        }
    }
}

TEST(PlatformRegistry, RequireExplainsAMissingUnavailableOrMistypedService)
{
    auto& registry = registeredServices();
    EXPECT_THROW(registry.require<platform::PackageInfoService>(QStringLiteral("no_such_service")),
                 platform::PlatformServiceMissing);
    try {
        registry.require<platform::PackageInfoService>(n::pushCore);
        FAIL() << "an unavailable service was handed out";
    } catch (const platform::PlatformServiceMissing& missing) {
        EXPECT_TRUE(missing.why().contains(QStringLiteral("push messaging")));
    }
    EXPECT_EQ(registry.service<platform::PackageInfoService>(n::urlLauncher), nullptr);
    EXPECT_THROW(registry.require<platform::PackageInfoService>(n::urlLauncher), platform::PlatformServiceMissing);
}

TEST(PackageInfo, CarriesTheBuildsNameVersionAndNumber)
{
    const auto info = registeredServices().require<platform::PackageInfoService>(n::packageInfo);
    EXPECT_EQ(info->packageName(), QStringLiteral("i-Zentrivo"));
    EXPECT_EQ(info->version(), QStringLiteral("1.0.1"));
    EXPECT_EQ(info->buildNumber(), QStringLiteral("129"));
}

TEST(UrlLauncher, RefusesWhatIsNotAUrlWithAScheme)
{
    const auto launcher = registeredServices().require<platform::UrlLauncherService>(n::urlLauncher);
    for (const auto& text : {QString(), QStringLiteral("no scheme here"), QStringLiteral("http://[broken")}) {
        const QUrl url(text);
        EXPECT_FALSE(launcher->canLaunch(url)) << text.toStdString();
        EXPECT_FALSE(launcher->launch(url)) << text.toStdString();
    }
    EXPECT_TRUE(launcher->canLaunch(QUrl(QStringLiteral("mailto:support@example.org"))));
}

TEST(FileDialogs, NameFiltersListEachGroupAndAllFiles)
{
    const auto filters = host::nameFilters({{QStringLiteral("Images"), {QStringLiteral("png"), QStringLiteral("jpg")}},
                                            {QStringLiteral("Empty"), {}}});
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Images (*.png *.jpg)"), QStringLiteral("All files (*)")}));
}

TEST(FilePicker, HandsBackThePickedFileWithItsBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x89PNG\0data", 9));
    file.close();

    std::optional<QList<platform::PickedFile>> picked;
    registeredServices().require<platform::FilePickerService>(n::filePicker)
        ->pickFiles({platform::PickedFileType::image, {}, false, true, QStringLiteral("Pick")},
                    [&](QList<platform::PickedFile> files) { picked = std::move(files); });
    auto* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->nameFilters().first().contains(QStringLiteral("*.png")));
    panel->setDirectory(dir.path());
    panel->selectFile(path);
    QMetaObject::invokeMethod(panel, "accept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return picked.has_value(); }));
    ASSERT_EQ(picked->size(), 1);
    EXPECT_EQ(picked->first().name, QStringLiteral("photo.png"));
    EXPECT_EQ(picked->first().size, 9);
    EXPECT_EQ(picked->first().bytes, QByteArray("\x89PNG\0data", 9));
}

TEST(FileSelector, CancelledSaveGivesNothing)
{
    std::optional<std::optional<QString>> chosen;
    registeredServices().require<platform::FileSelectorService>(n::fileSelector)
        ->saveLocation(QStringLiteral("Save"), QDir::tempPath(), QStringLiteral("export.txt"), {},
                       [&](std::optional<QString> path) { chosen = path; });
    auto* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    panel->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.has_value(); }));
    EXPECT_FALSE(chosen->has_value());
}
