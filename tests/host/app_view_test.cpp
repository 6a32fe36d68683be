#include "host/app_view.h"
#include "host/main_window.h"

#include <QLabel>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zv;

namespace {

// Starts a main window whose view loads the library at the given path and waits for the outcome.
struct StartedWindow
{
    explicit StartedWindow(const QString& library)
    {
        qputenv("ZV_APP_LIBRARY", library.toUtf8());
        window = std::make_unique<host::MainWindow>();
        started = std::make_unique<QSignalSpy>(window->appView(), &host::AppView::started);
        failed = std::make_unique<QSignalSpy>(window->appView(), &host::AppView::failed);
        window->show();
        finished = QTest::qWaitFor([&] { return started->count() + failed->count() > 0; });
    }
    ~StartedWindow() { qunsetenv("ZV_APP_LIBRARY"); }

    std::unique_ptr<host::MainWindow> window;
    std::unique_ptr<QSignalSpy> started;
    std::unique_ptr<QSignalSpy> failed;
    bool finished = false;
};

} // namespace

TEST(AppView, LoadsTheApplicationLibraryAfterTheServicesAreRegistered)
{
    StartedWindow run(QStringLiteral(ZV_APP_LIBRARY_PATH));
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.started->count(), 1) << (run.failed->isEmpty() ? "" : run.failed->first().first().toString().toStdString());
    EXPECT_EQ(run.window->appView()->registry().names().size(), 23);
    // The library starts its services in the background and mounts its root view when they are up.
    QWidget* root = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (root = run.window->findChild<QWidget*>(QStringLiteral("RootView"))) != nullptr; }, 30000));
    // The library mounted its router, which shows the first page of a fresh installation.
    auto* pages = root->findChild<QStackedWidget*>(QStringLiteral("RouterView"));
    ASSERT_NE(pages, nullptr);
    EXPECT_NE(pages->currentWidget(), nullptr);
}

TEST(AppView, TheWindowNarrowsToThePhoneWidthOfTheRoomList)
{
    StartedWindow run(QStringLiteral("/nonexistent/libApp.so"));
    run.window->resize(360, 640);
    EXPECT_EQ(run.window->width(), 360);
    run.window->resize(300, 640);
    EXPECT_EQ(run.window->width(), 360);
}

TEST(AppView, ShowsWhyTheLibraryCouldNotBeLoaded)
{
    StartedWindow run(QStringLiteral("/nonexistent/libApp.so"));
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.failed->count(), 1);
    EXPECT_EQ(run.started->count(), 0);
    auto* message = run.window->findChild<QLabel*>(QStringLiteral("startFailure"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("Zentrivo could not start.")));
}
