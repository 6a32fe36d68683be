#pragma once

#include "core/l10n/l10n.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "host/services/registrations.h"
#include "platform/router/router.h"
#include "platform/services/file_picker_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QImage>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace zv::test {

class FixedL10n : public L10n
{
public:
    explicit FixedL10n(Language language) : language_(language) {}
    Language language() const override { return language_; }

private:
    Language language_;
};

// The system file chooser stands in for a person: a test says what the person picks (or that the picker
// fails) and sees what was asked.
class ScriptedFilePicker : public platform::FilePickerService
{
public:
    std::function<QList<platform::PickedFile>(const platform::FilePickRequest&)> answer;
    QList<platform::FilePickRequest> requests;

    void pickFiles(const platform::FilePickRequest& request, std::function<void(QList<platform::PickedFile>)> done) override
    {
        requests.append(request);
        done(answer ? answer(request) : QList<platform::PickedFile>{});
    }
};

// The real preferences store (an INI file in the test's private config folder), a scripted picker, a state
// container with the theme controller applying the theme in force, and a router with the two pages.
class SettingsScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fonts the build ships next to the executables, the icon font among them.
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        host::registerPreferences(registry_.registrarFor(platform::names::preferences));
        registry_.registrarFor(platform::names::filePicker).provide(picker_);
        platform::setRegistry(&registry_);
        // Every test starts from an empty preferences file.
        auto prefs = registry_.require<platform::PreferencesService>(platform::names::preferences);
        for (const QString& key : prefs->keys())
            prefs->remove(key);
    }

    void TearDown() override
    {
        controller_.reset();
        container_.reset();
        platform::setRegistry(nullptr);
    }

    // What the preferences file holds, read by a fresh reader of the file.
    QVariant stored(const QString& key) const
    {
        const QString path = registry_.require<platform::PreferencesService>(platform::names::preferences)->filePath();
        return QSettings(path, QSettings::IniFormat).value(key);
    }
    bool isStored(const QString& key) const
    {
        const QString path = registry_.require<platform::PreferencesService>(platform::names::preferences)->filePath();
        return QSettings(path, QSettings::IniFormat).contains(key);
    }
    void store(const QString& key, const QVariant& value)
    {
        registry_.require<platform::PreferencesService>(platform::names::preferences)->setValue(key, value);
    }

    platform::state::ProviderContainer& container()
    {
        if (!container_) {
            container_ = std::make_unique<platform::state::ProviderContainer>();
            controller_ = std::make_unique<ThemeController>(*container_);
        }
        return *container_;
    }

    std::unique_ptr<platform::router::Router> makeRouter(const QString& initial)
    {
        platform::router::RouterConfig config;
        auto page = [](const platform::router::RouteState&) -> QWidget* { return nullptr; };
        config.routes = {{.path = QStringLiteral("/"), .builder = page},
                         {.path = QStringLiteral("/settings/appearance"), .builder = page},
                         {.path = QStringLiteral("/settings/theme-store"), .builder = page}};
        config.initialLocation = initial;
        return std::make_unique<platform::router::Router>(config);
    }

    // Saves what the widget shows under the build folder's screenshots, for a person to look at.
    static void screenshot(QWidget& widget, const QString& name)
    {
        QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
        const QString base = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)) + QLatin1Char('/') + name;
        // Tall pages are saved in slices a person can read at full size.
        constexpr int slice = 1300;
        const QImage shot = widget.grab().toImage();
        if (shot.height() <= slice + 100) {
            EXPECT_TRUE(shot.save(base + QStringLiteral(".png"))) << base.toStdString();
            return;
        }
        for (int top = 0, part = 1; top < shot.height(); top += slice, ++part) {
            const QImage piece = shot.copy(0, top, shot.width(), std::min(slice, shot.height() - top));
            EXPECT_TRUE(piece.save(base + QStringLiteral("-%1.png").arg(part))) << base.toStdString();
        }
    }

    platform::PlatformRegistry registry_;
    std::shared_ptr<ScriptedFilePicker> picker_ = std::make_shared<ScriptedFilePicker>();
    std::unique_ptr<platform::state::ProviderContainer> container_;
    std::unique_ptr<ThemeController> controller_;
};

} // namespace zv::test
