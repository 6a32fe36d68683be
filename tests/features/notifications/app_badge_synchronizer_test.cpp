#include "core/notifications/alerts/app_badge_service.h"
#include "core/notifications/settings/notification_settings_service.h"
#include "features/notifications/app_badge_synchronizer.h"
#include "host/services/settings_preferences.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;
using test::waitUntil;

TEST(AppBadgeSynchronizer, WindowTitleCarriesTheUnreadChatsOfTheSignedInUser)
{
    QTemporaryDir folder;
    auto prefs = std::make_shared<host::SettingsPreferences>(folder.filePath(u"preferences.ini"_s));
    NotificationSettingsService settings(prefs, nullptr);
    runTask(settings.loadSettingsForUser(u"@an:hs"_s));

    QMainWindow window;
    window.setWindowTitle(u"Zentrivo"_s);
    AppBadgeService badge([&window](int count) -> QCoro::Task<void> {
        window.setWindowTitle(AppBadgeService::labelFor(count));
        co_return;
    });
    bool loggedIn = true;
    int unread = 3;
    AppBadgeSynchronizer::Sources sources;
    sources.loggedIn = [&] { return loggedIn; };
    sources.unreadCount = [&] { return unread; };
    sources.userId = [] { return std::optional<QString>(u"@an:hs"_s); };
    auto* synchronizer = new AppBadgeSynchronizer(new QWidget, badge, settings, sources);
    window.setCentralWidget(synchronizer);
    window.show();

    // After the first frame.
    EXPECT_TRUE(waitUntil([&] { return window.windowTitle() == u"(3) i-Zentrivo@QVR"_s; }));

    unread = 140;
    synchronizer->sync();
    EXPECT_TRUE(waitUntil([&] { return window.windowTitle() == u"(99+) i-Zentrivo@QVR"_s; }));

    // Switching the badge off for the user shows the bare name at once.
    NotificationSettings off = settings.currentSettings();
    off.enableAppBadge = false;
    runTask(settings.updateSettings(off, u"@an:hs"_s));
    EXPECT_TRUE(waitUntil([&] { return window.windowTitle() == u"i-Zentrivo@QVR"_s; }));

    off.enableAppBadge = true;
    runTask(settings.updateSettings(off, u"@an:hs"_s));
    EXPECT_TRUE(waitUntil([&] { return window.windowTitle() == u"(99+) i-Zentrivo@QVR"_s; }));
    loggedIn = false;
    synchronizer->sync(true);
    EXPECT_TRUE(waitUntil([&] { return window.windowTitle() == u"i-Zentrivo@QVR"_s; }));
}

} // namespace
} // namespace zv
