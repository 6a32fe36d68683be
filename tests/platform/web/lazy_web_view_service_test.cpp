// The web view service the host registers: Qt WebEngine comes from its plugin with the first view, once, and
// stays loaded; without its plugin the service says it is unavailable and where it looked, and makes no view.
#include "platform/web/lazy_web_view_service.h"

#include "tests/platform/web/web_engine_environment.h"
#include "tests/support/engine_libraries.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const bool kQuietEngine = test::quietChromium();

TEST(LazyWebViewService, LoadsTheEngineWithTheFirstViewOnceAndKeepsIt)
{
    ASSERT_TRUE(kQuietEngine);
    platform::web::LazyWebViewService service(QStringList{u"zidirera"_s});
    EXPECT_TRUE(service.isAvailable()) << service.unavailableReason().toStdString();
    EXPECT_FALSE(service.isEngineLoaded());
    EXPECT_EQ(service.engine(), nullptr);

    QWidget window;
    auto first = service.create(&window, {}, {});
    ASSERT_NE(first, nullptr) << service.unavailableReason().toStdString();
    EXPECT_EQ(first->widget()->parentWidget(), &window);
    ASSERT_TRUE(service.isEngineLoaded());
    const platform::web::WebViewService* engine = service.engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(test::mappedFilesNamed(QString::fromLatin1(platform::web::LazyWebViewService::kPluginFile)).size(), 1);
    EXPECT_FALSE(test::mappedFilesNamed(u"libQt6WebEngineCore"_s).isEmpty());

    // The engine stays when its views go; the next view comes from the same engine.
    first.reset();
    auto second = service.create(&window, {}, {});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(service.engine(), engine);
    EXPECT_TRUE(service.isAvailable());
}

TEST(LazyWebViewService, WithoutItsPluginItIsUnavailableAndMakesNoView)
{
    platform::web::LazyWebViewService service(QStringList{u"zidirera"_s}, u"libzv_engine_missing.so"_s);
    EXPECT_FALSE(service.isAvailable());
    const QString reason = service.unavailableReason();
    EXPECT_TRUE(reason.contains(u"libzv_engine_missing.so"_s)) << reason.toStdString();
    EXPECT_TRUE(reason.contains(qEnvironmentVariable("ZV_PLUGIN_DIR"))) << reason.toStdString();

    QWidget window;
    EXPECT_EQ(service.create(&window, {}, {}), nullptr);
    EXPECT_TRUE(window.children().isEmpty());
    EXPECT_FALSE(service.isEngineLoaded());
    EXPECT_EQ(service.unavailableReason(), reason);
}

} // namespace
} // namespace zv
