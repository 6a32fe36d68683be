#pragma once

#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "host/services/registrations.h"
#include "platform/prefs/preferences.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/workspace_services.h"
#include "tests/support/build_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <memory>
#include <ostream>

namespace zv {

// Names the theme in parameterised test names.
inline void PrintTo(ThemeMode mode, std::ostream* os)
{
    *os << (mode == ThemeMode::dark ? "dark" : mode == ThemeMode::light ? "light" : "system");
}

} // namespace zv

namespace zv::test {

// The room list and account as a test sets them; the room and session services do not exist yet, so the
// workspace reads them through this.
class TestWorkspaceServices : public WorkspaceServices
{
public:
    QList<WorkspaceRoom> rooms() const override { return rooms_; }
    std::optional<QString> currentUserId() const override { return userId_; }
    std::optional<QString> notificationActiveRoom() const override { return activeRoom_; }
    void setNotificationActiveRoom(const std::optional<QString>& roomId) override { activeRoom_ = roomId; }
    void presentIncomingCall(QWidget* context) override { presentedOver_.append(context); }

    void setRooms(QList<WorkspaceRoom> rooms)
    {
        rooms_ = std::move(rooms);
        emit roomsChanged();
    }
    void switchUser(const std::optional<QString>& userId)
    {
        const auto previous = std::exchange(userId_, userId);
        emit currentUserIdChanged(previous, userId_);
    }

    QList<WorkspaceRoom> rooms_;
    std::optional<QString> userId_;
    std::optional<QString> activeRoom_;
    QList<QWidget*> presentedOver_;
};

// The real preferences store (test-mode folders, emptied first), a provider container and the theme controller
// dressing the application as the running application does.
class WorkspaceEnvironment
{
public:
    WorkspaceEnvironment()
    {
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        host::registerPreferences(registry_.registrarFor(platform::names::preferences));
        platform::setRegistry(&registry_);
        auto prefs = registry_.require<platform::PreferencesService>(platform::names::preferences);
        for (const QString& key : prefs->keys())
            prefs->remove(key);
        container = std::make_unique<platform::state::ProviderContainer>();
        theme = std::make_unique<ThemeController>(*container);
    }

    ~WorkspaceEnvironment()
    {
        theme.reset();
        container.reset();
        platform::setRegistry(nullptr);
    }

    void setThemeMode(ThemeMode mode)
    {
        container->read(themeModeProvider).setThemeMode(mode);
        QCoreApplication::processEvents();
    }

    platform::prefs::Preferences preferences() const { return platform::prefs::Preferences(); }

    // Saves what the widget shows for a person to look at (ZV_SCREENSHOT_DIR overrides the build's folder).
    static bool screenshot(QWidget& widget, const QString& name)
    {
        QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(dir);
        return widget.grab().save(dir + u'/' + name + QStringLiteral(".png"));
    }

    std::unique_ptr<platform::state::ProviderContainer> container;
    std::unique_ptr<ThemeController> theme;

private:
    platform::PlatformRegistry registry_;
};

} // namespace zv::test
