// The connection banner over a page: what it shows for the connectivity service's statuses, fed by a real sync
// loop against a server that fails on demand, that it never takes a click, and how it looks in both themes.
#include "shared/widgets/connection_status_banner_wrapper.h"

#include "core/connectivity/connectivity_service.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/sync_loop.h"

#include "tests/shared/widgets/widget_test_support.h"
#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zv;

namespace {

constexpr int kSettleMs = ConnectionStatusBannerWrapper::kAnimationMs + 150;

// A page whose top-left corner is a button, so that a click on the banner area would land on it.
struct Page
{
    Page()
        : widget(new QWidget)
        , button(new QPushButton(u"Tạo nhóm"_s, widget))
    {
        auto* layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        button->setMinimumHeight(80);
        layout->addWidget(button);
        layout->addWidget(new QLabel(u"Danh sách phòng"_s, widget), 1);
    }
    QWidget* widget;
    QPushButton* button;
};

class BannerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wrapper_ = std::make_unique<ConnectionStatusBannerWrapper>(page_.widget, nullptr, &service_);
        wrapper_->setPalette(test::lightPalette());
        wrapper_->resize(720, 480);
        wrapper_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wrapper_.get()));
    }

    void fail(int times)
    {
        for (int i = 0; i < times; ++i)
            service_.reportSyncError(u"connection refused"_s);
    }

    bool bannerShowing() const
    {
        const QWidget* strip = wrapper_->bannerStrip();
        return strip->isVisible() && strip->geometry().top() == 0;
    }

    ConnectivityService service_;
    Page page_;
    std::unique_ptr<ConnectionStatusBannerWrapper> wrapper_;
};

struct BannerCase
{
    int failures;
    bool recovered;
    const char* text; // empty: no bar
};

class BannerTexts : public BannerTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(BannerTexts, ShowsTheStatusAfterScriptedSyncs)
{
    fail(GetParam().failures);
    if (GetParam().recovered)
        service_.reportSyncSuccess();
    QTest::qWait(kSettleMs);
    const QString expected = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(ConnectionStatusBannerWrapper::bannerText(wrapper_->shownStatus()), expected);
    EXPECT_EQ(wrapper_->bannerStrip()->accessibleName(), expected);
    EXPECT_EQ(bannerShowing(), !expected.isEmpty());
    EXPECT_EQ(wrapper_->barGeometry().isEmpty(), expected.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, BannerTexts,
    ::testing::Values(BannerCase{0, false, ""}, BannerCase{1, false, ""},
        BannerCase{2, false, "Mất kết nối tới máy chủ i-Zentrivo • Đang thử kết nối lại (lần 2)..."},
        BannerCase{3, false, "Mất kết nối tới máy chủ i-Zentrivo • Đang thử kết nối lại (lần 3)..."},
        BannerCase{4, true, ""}));

TEST_F(BannerTest, SlidesInFromAboveAndOutAgain)
{
    fail(2);
    QCoreApplication::processEvents();
    const QWidget* strip = wrapper_->bannerStrip();
    EXPECT_TRUE(strip->isVisible());
    EXPECT_LT(strip->geometry().top(), 0) << "the bar should still be sliding in";
    QTest::qWait(kSettleMs);
    EXPECT_EQ(strip->geometry().top(), 0);
    EXPECT_EQ(strip->width(), wrapper_->width());

    service_.reportSyncSuccess();
    QCoreApplication::processEvents();
    EXPECT_TRUE(strip->isVisible()) << "the outgoing bar leaves with an animation";
    QTest::qWait(kSettleMs);
    EXPECT_FALSE(strip->isVisible());
}

TEST_F(BannerTest, ClickOnTheBannerReachesThePageBelow)
{
    fail(2);
    QTest::qWait(kSettleMs);
    const QRect bar = wrapper_->barGeometry();
    ASSERT_FALSE(bar.isEmpty());
    const QPoint inside = bar.center();
    ASSERT_TRUE(page_.button->rect().contains(page_.button->mapFrom(wrapper_.get(), inside)));
    EXPECT_NE(wrapper_->childAt(inside), wrapper_->bannerStrip());
    QSignalSpy clicked(page_.button, &QPushButton::clicked);
    // Through the window, so the click is routed to whatever lies under the pointer.
    QTest::mouseClick(wrapper_->windowHandle(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(BannerTest, WrapperMadeDuringAnOutageShowsTheBarAtOnce)
{
    fail(3);
    Page other;
    ConnectionStatusBannerWrapper late(other.widget, nullptr, &service_);
    late.resize(400, 300);
    late.show();
    EXPECT_EQ(ConnectionStatusBannerWrapper::bannerText(late.shownStatus()),
        u"Mất kết nối tới máy chủ i-Zentrivo • Đang thử kết nối lại (lần 3)..."_s);
    EXPECT_TRUE(late.bannerStrip()->isVisible());
}

TEST_F(BannerTest, NarrowWindowKeepsTheTextToTwoLines)
{
    fail(2);
    wrapper_->resize(150, 300);
    QTest::qWait(kSettleMs);
    const int narrow = wrapper_->barGeometry().height();
    wrapper_->resize(110, 300);
    QTest::qWait(50);
    EXPECT_EQ(wrapper_->barGeometry().height(), narrow) << "a third line would make the bar taller";
    wrapper_->resize(900, 300);
    QTest::qWait(50);
    EXPECT_LT(wrapper_->barGeometry().height(), narrow);
}

// A real sync loop against a homeserver that answers 502 until told otherwise.
TEST(BannerFromSyncLoop, FailingSyncsRaiseTheBannerAndARecoveredSyncClearsIt)
{
    test::FaultServer server;
    server.on("/_matrix/client/v3/sync", test::FaultReply::body(502, "bad gateway"));
    auto api = std::make_shared<matrix::Api>(nullptr, server.url(), u"token"_s);
    matrix::SyncLoop loop(api, [](const nlohmann::json&) {});
    loop.setBackoff(20ms, 40ms);
    ConnectivityService service;
    QObject::connect(&loop, &matrix::SyncLoop::statusChanged, &service,
        [&service](const matrix::SyncStatusUpdate& update) { service.reportSyncStatus(update); });

    Page page;
    ConnectionStatusBannerWrapper wrapper(page.widget, nullptr, &service);
    wrapper.resize(600, 400);
    wrapper.show();
    loop.start();

    EXPECT_TRUE(QTest::qWaitFor([&] { return wrapper.shownStatus().failureCount >= 3; }, 10000));
    EXPECT_TRUE(ConnectionStatusBannerWrapper::bannerText(wrapper.shownStatus())
                    .startsWith(u"Mất kết nối tới máy chủ i-Zentrivo • Đang thử kết nối lại (lần "_s));
    EXPECT_EQ(wrapper.shownStatus().quality, ConnectionQuality::syncError);

    server.on("/_matrix/client/v3/sync", test::FaultReply::body(200, R"({"next_batch":"s1"})", "application/json"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return wrapper.shownStatus() == ConnectionStatus::online(); }, 10000));
    QTest::qWait(kSettleMs);
    EXPECT_FALSE(wrapper.bannerStrip()->isVisible());
    test::runTask(loop.stop());
}

class BannerScreenshots : public ::testing::TestWithParam<const char*> {};

TEST_P(BannerScreenshots, RenderToPng)
{
    const bool dark = QString::fromUtf8(GetParam()) == u"dark"_s;
    ConnectivityService service;
    Page page;
    ConnectionStatusBannerWrapper wrapper(page.widget, nullptr, &service);
    wrapper.setPalette(dark ? test::darkPalette() : test::lightPalette());
    wrapper.setAutoFillBackground(true);
    wrapper.resize(720, 200);
    wrapper.show();
    service.reportSyncError(u"connection refused"_s);
    service.reportSyncError(u"connection refused"_s);
    QTest::qWait(kSettleMs);

    const QImage image = wrapper.grab().toImage();
    const QString dir = qEnvironmentVariable("ZV_TEST_STATE") + u"/screenshots"_s;
    QDir().mkpath(dir);
    ASSERT_TRUE(image.save(dir + u"/connection-banner-%1.png"_s.arg(QString::fromUtf8(GetParam()))));
    // The bar's amber fill sits at the top edge, left of the text.
    const QColor fill = image.pixelColor(4, 4);
    EXPECT_EQ(fill, dark ? QColor(0x78, 0x35, 0x0F) : QColor(0xFE, 0xF3, 0xC7));
}

INSTANTIATE_TEST_SUITE_P(Themes, BannerScreenshots, ::testing::Values("light", "dark"));

} // namespace
