// The Qt WebEngine web view behind the application's web view service, on the offscreen platform: what its
// owner hears of navigations (script, link, server redirect), loads, progress and failures, the settings it
// is made with, and that the application's own link scheme is offered to the owner and never loads. The views
// come through the service the host registers, which loads the engine from its plugin with the first view.
#include "platform/web/lazy_web_view_service.h"

#include "tests/platform/web/web_engine_environment.h"
#include "tests/support/fault_server.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

const bool kQuiet = test::quietChromium();

platform::web::LazyWebViewService& service()
{
    static platform::web::LazyWebViewService instance(QStringList{u"zidirera"_s});
    return instance;
}

using test::waitUntil;

// Records everything a web view reports; navigations to the application's scheme are refused.
struct Recorder {
    QList<QUrl> requested;
    QList<QUrl> started;
    QList<QUrl> finished;
    QList<int> progress;
    QList<QUrl> changed;
    QStringList errors;
    std::function<bool(const QUrl&)> allow = [](const QUrl& url) { return url.scheme() != u"zidirera"_s; };

    platform::web::WebViewHandlers handlers()
    {
        platform::web::WebViewHandlers handlers;
        handlers.navigationRequest = [this](const QUrl& url) {
            requested.append(url);
            return allow(url);
        };
        handlers.pageStarted = [this](const QUrl& url) { started.append(url); };
        handlers.pageFinished = [this](const QUrl& url) { finished.append(url); };
        handlers.progress = [this](int percent) { progress.append(percent); };
        handlers.urlChanged = [this](const QUrl& url) { changed.append(url); };
        handlers.resourceError = [this](const QString& description) { errors.append(description); };
        return handlers;
    }

    std::optional<QUrl> appLink() const
    {
        for (const QUrl& url : requested)
            if (url.scheme() == u"zidirera"_s)
                return url;
        return std::nullopt;
    }
};

class WebEngineView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kQuiet);
        ASSERT_TRUE(pages_.isValid());
        window_.resize(480, 360);
        window_.show();
    }

    QUrl page(const QString& name, const QString& html)
    {
        QFile file(pages_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        return QUrl::fromLocalFile(file.fileName());
    }

    std::unique_ptr<platform::web::WebView> open(Recorder& recorder, platform::web::WebViewSettings settings = {})
    {
        auto view = service().create(&window_, settings, recorder.handlers());
        if (!view)
            throw std::runtime_error("no web view: " + service().unavailableReason().toStdString());
        view->widget()->resize(window_.size());
        view->widget()->show();
        return view;
    }

    QTemporaryDir pages_;
    QWidget window_;
};

TEST_F(WebEngineView, ServiceSaysWhatItIs)
{
    EXPECT_TRUE(service().isAvailable());
    EXPECT_STREQ(service().interfaceId(), platform::web::WebViewService::kInterfaceId);
}

TEST_F(WebEngineView, ScriptNavigationToTheAppSchemeIsOfferedAndNeverLoads)
{
    Recorder recorder;
    const QUrl start = page(u"start.html"_s,
        u"<html><body>sign-on<script>setTimeout(function(){"
        u"location.href='zidirera://login?state=s1&loginToken=tok%2B1'},50)</script></body></html>"_s);
    auto view = open(recorder);
    view->load(start);

    ASSERT_TRUE(waitUntil([&] { return recorder.appLink().has_value(); }));
    const QUrl link = *recorder.appLink();
    EXPECT_EQ(link.host(), u"login"_s);
    EXPECT_EQ(QUrlQuery(link).queryItemValue(u"loginToken"_s, QUrl::FullyDecoded), u"tok+1"_s);
    EXPECT_EQ(QUrlQuery(link).queryItemValue(u"state"_s), u"s1"_s);
    QTest::qWait(300);
    // The page stays where it was: the refused link was neither started nor shown.
    EXPECT_EQ(view->url(), start);
    for (const QUrl& url : recorder.started + recorder.changed)
        EXPECT_NE(url.scheme(), u"zidirera"_s) << url.toString().toStdString();
    EXPECT_TRUE(recorder.started.contains(start));
    EXPECT_TRUE(recorder.finished.contains(start));
    EXPECT_TRUE(recorder.progress.contains(100));
}

TEST_F(WebEngineView, ServerRedirectToTheAppSchemeIsOfferedAndNeverLoads)
{
    test::FaultServer server;
    server.on("/sso", test::FaultReply::redirect(302, "zidirera://login?state=s2&loginToken=abc"));
    Recorder recorder;
    auto view = open(recorder);
    view->load(server.url(u"/sso"_s));

    ASSERT_TRUE(waitUntil([&] { return recorder.appLink().has_value(); }));
    EXPECT_EQ(QUrlQuery(*recorder.appLink()).queryItemValue(u"loginToken"_s), u"abc"_s);
    // The load that the refused redirect ended is reported as ended, so an owner's progress bar goes away.
    ASSERT_TRUE(waitUntil([&] { return !recorder.finished.isEmpty(); }));
    EXPECT_EQ(recorder.started, QList<QUrl>{server.url(u"/sso"_s)});
    EXPECT_EQ(recorder.finished, QList<QUrl>{server.url(u"/sso"_s)});
    for (const QUrl& url : recorder.changed)
        EXPECT_NE(url.scheme(), u"zidirera"_s);
}

TEST_F(WebEngineView, AnAllowedNavigationLoadsAndARefusedOneStaysPut)
{
    Recorder recorder;
    const QUrl second = page(u"second.html"_s, u"<html><body>second</body></html>"_s);
    const QUrl third = page(u"third.html"_s, u"<html><body>third</body></html>"_s);
    const QUrl first = page(u"first.html"_s,
        u"<html><body><script>setTimeout(function(){location.href='second.html'},50)</script></body></html>"_s);
    page(u"second.html"_s,
         u"<html><body><script>setTimeout(function(){location.href='third.html'},50)</script></body></html>"_s);
    recorder.allow = [&](const QUrl& url) { return url != third; };
    auto view = open(recorder);
    view->load(first);

    ASSERT_TRUE(waitUntil([&] { return recorder.requested.contains(third); }));
    QTest::qWait(300);
    EXPECT_EQ(view->url(), second);
    EXPECT_TRUE(recorder.finished.contains(second));
    EXPECT_FALSE(recorder.started.contains(third));
    EXPECT_TRUE(recorder.changed.contains(second));
}

TEST_F(WebEngineView, AFailedLoadIsReportedAndFinishes)
{
    Recorder recorder;
    auto view = open(recorder);
    const QUrl missing = QUrl::fromLocalFile(pages_.filePath(u"missing.html"_s));
    view->load(missing);

    ASSERT_TRUE(waitUntil([&] { return !recorder.errors.isEmpty(); }));
    EXPECT_FALSE(recorder.errors.first().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return recorder.finished.contains(missing); }));
}

struct ScriptCase {
    const char* name;
    bool javaScript;
    QString userAgent;
};

void PrintTo(const ScriptCase& value, std::ostream* out)
{
    *out << value.name;
}

class WebEngineViewSettings : public WebEngineView, public ::testing::WithParamInterface<ScriptCase>
{
};

// The page reports what its scripts see by navigating to the application's scheme; without scripts it
// never does.
TEST_P(WebEngineViewSettings, ScriptsAndUserAgentFollowTheSettings)
{
    Recorder recorder;
    platform::web::WebViewSettings settings;
    settings.javaScriptEnabled = GetParam().javaScript;
    settings.userAgent = GetParam().userAgent;
    const QUrl probe = page(u"probe.html"_s,
        u"<html><body><script>location.href='zidirera://probe?ua='+encodeURIComponent(navigator.userAgent)"
        u"</script></body></html>"_s);
    auto view = open(recorder, settings);
    view->load(probe);
    ASSERT_TRUE(waitUntil([&] { return recorder.finished.contains(probe) || recorder.appLink(); }));
    QTest::qWait(300);

    if (!GetParam().javaScript) {
        EXPECT_FALSE(recorder.appLink().has_value());
        return;
    }
    ASSERT_TRUE(recorder.appLink().has_value());
    const QString seen = QUrlQuery(*recorder.appLink()).queryItemValue(u"ua"_s, QUrl::FullyDecoded);
    if (GetParam().userAgent.isEmpty())
        EXPECT_TRUE(seen.contains(u"QtWebEngine"_s)) << seen.toStdString();
    else
        EXPECT_EQ(seen, GetParam().userAgent);
}

INSTANTIATE_TEST_SUITE_P(Table, WebEngineViewSettings,
    ::testing::Values(ScriptCase{"ScriptsWithOwnUserAgent", true, u"Mozilla/5.0 (Test) Zentrivo/1"_s},
                      ScriptCase{"ScriptsWithEngineUserAgent", true, QString()},
                      ScriptCase{"NoScripts", false, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebEngineView, DestroyingTheViewRemovesItsWidgetAndReportsNothingMore)
{
    Recorder recorder;
    auto view = open(recorder);
    QPointer<QWidget> widget = view->widget();
    view->load(page(u"late.html"_s, u"<html><body>late</body></html>"_s));
    view.reset();
    EXPECT_TRUE(widget.isNull());
    const qsizetype reported = recorder.finished.size();
    QTest::qWait(300);
    EXPECT_EQ(recorder.finished.size(), reported);
}

} // namespace
} // namespace zv
