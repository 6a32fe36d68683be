// The application library as the host runs it: loaded at run time, handed the host's platform services and a
// view, started in its own order. The keyring, preferences and data folders are the test's own.
#include "app/app_entry.h"
#include "app/matrix_session_lease.h"
#include "host/services/register_generated_plugins.h"
#include "platform/services/platform_registry.h"
#include "platform/services/preferences_service.h"
#include "platform/services/service_names.h"
#include "tests/support/wait_until.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLibrary>
#include <QLockFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::waitUntil;

// The whole app starts in these tests: give it longer than a single screen.
constexpr std::chrono::seconds kStartLimit{30};

QWidget* findByClass(QWidget* root, const char* className)
{
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (qstrcmp(widget->metaObject()->className(), className) == 0 && widget->isVisible())
            return widget;
    }
    return nullptr;
}

void screenshot(QWidget& view, const QString& name)
{
    QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
    const QString path = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)) + u"/startup-"_s + name + u".png"_s;
    EXPECT_TRUE(view.grab().save(path)) << path.toStdString();
}

// A second window of the same user waits while the first holds the Matrix store, then, once the store is
// free, starts as a first run: the redirect sends it to onboarding.
TEST(ApplicationEntry, WaitsForTheOtherWindowThenShowsOnboardingOnAFirstRun)
{
    qputenv("ZV_ASSET_BASE_DIR", zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)).toUtf8());
    platform::PlatformRegistry registry;
    host::RegisterGeneratedPlugins(registry);
    registry.require<platform::PreferencesService>(platform::names::preferences)->setValue(u"theme_mode"_s, 2);

    // Another window holds the store: the lock file of the data folder, held by a live process.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    QLockFile other(QDir(dataFolder).filePath(QString::fromLatin1(MatrixSessionLease::kLockFileName)));
    ASSERT_TRUE(other.tryLock(0));

    QLibrary library(QStringLiteral(ZV_TEST_APP_LIBRARY));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    auto entry = reinterpret_cast<ZvAppEntry>(library.resolve(ZV_APP_ENTRY_SYMBOL));
    ASSERT_NE(entry, nullptr);

    QWidget view;
    view.resize(1100, 760);
    view.show();
    ASSERT_EQ(entry(&registry, &view), 0);

    ASSERT_TRUE(waitUntil([&] { return findByClass(&view, "zv::MatrixSessionWaitingApp") != nullptr; }, kStartLimit));
    QWidget* waiting = findByClass(&view, "zv::MatrixSessionWaitingApp");
    auto* title = waiting->findChild<QLabel*>(u"waitingTitle"_s);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), u"i-Zentrivo đang mở ở một cửa sổ khác"_s);
    EXPECT_EQ(findByClass(&view, "zv::RootView"), nullptr);
    screenshot(view, u"waiting"_s);

    // The other window closes.
    other.unlock();
    ASSERT_TRUE(waitUntil([&] { return findByClass(&view, "zv::onboarding::OnboardingScreen") != nullptr; }, kStartLimit));
    EXPECT_EQ(findByClass(&view, "zv::MatrixSessionWaitingApp"), nullptr);
    EXPECT_NE(findByClass(&view, "zv::ConnectionStatusBannerWrapper"), nullptr);
    screenshot(view, u"onboarding-dark"_s);
}

} // namespace
} // namespace zv
