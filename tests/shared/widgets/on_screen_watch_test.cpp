// Whether a widget is on screen for the user, on Qt's offscreen platform: shown on its page of a stack, in the
// active window that is not minimised, with no covering page stacked above it; every change is reported once.
#include "shared/widgets/on_screen_watch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace zv {
namespace {

enum class Change { none, otherPage, otherWindowActive, dialogOfTheWindow, minimised, coveringPageAbove,
                    plainWidgetAbove, pageBelow };

struct WatchCase
{
    const char* name;
    Change change;
    bool onScreen;
};

class OnScreenWatchTable : public ::testing::TestWithParam<WatchCase>
{
protected:
    void SetUp() override
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(600, 400);
        auto* column = new QVBoxLayout(window_.get());
        stack_ = new QStackedWidget(window_.get());
        column->addWidget(stack_);
        page_ = new QWidget(stack_);
        otherPage_ = new QWidget(stack_);
        stack_->addWidget(page_);
        stack_->addWidget(otherPage_);
        watched_ = new QWidget(page_);
        watch_ = new OnScreenWatch(watched_, [this](bool onScreen) { reports_.push_back(onScreen); });
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        QCoreApplication::processEvents();
    }

    QWidget* pageOverWindow(bool covers, bool above = true)
    {
        auto* page = new QWidget(window_.get());
        page->setGeometry(window_->rect());
        if (covers)
            page->setProperty(OnScreenWatch::kCoversWindowProperty, true);
        if (above)
            page->raise();
        else
            page->lower();
        page->show();
        return page;
    }

    std::unique_ptr<QWidget> window_;
    std::unique_ptr<QWidget> otherWindow_;
    QStackedWidget* stack_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* otherPage_ = nullptr;
    QWidget* watched_ = nullptr;
    OnScreenWatch* watch_ = nullptr;
    std::vector<bool> reports_;
};

TEST_P(OnScreenWatchTable, OnScreenOnlyWhenShownInTheActiveWindowWithNoPageOverIt)
{
    ASSERT_TRUE(watch_->onScreen());
    ASSERT_EQ(reports_, std::vector<bool>{true});
    QWidget* over = nullptr;
    switch (GetParam().change) {
    case Change::none:
        break;
    case Change::otherPage:
        stack_->setCurrentWidget(otherPage_);
        break;
    case Change::otherWindowActive:
        otherWindow_ = std::make_unique<QWidget>();
        otherWindow_->show();
        otherWindow_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(otherWindow_.get()));
        break;
    case Change::dialogOfTheWindow:
        otherWindow_ = std::make_unique<QDialog>(window_.get());
        otherWindow_->show();
        otherWindow_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(otherWindow_.get()));
        break;
    case Change::minimised:
        window_->showMinimized();
        break;
    case Change::coveringPageAbove:
        over = pageOverWindow(true);
        break;
    case Change::plainWidgetAbove:
        over = pageOverWindow(false);
        break;
    case Change::pageBelow:
        over = pageOverWindow(true, false);
        break;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(watch_->onScreen(), GetParam().onScreen);
    std::vector<bool> expected{true};
    if (!GetParam().onScreen)
        expected.push_back(false);
    EXPECT_EQ(reports_, expected);

    // Undone, the widget is on screen again and says so once.
    switch (GetParam().change) {
    case Change::otherPage:
        stack_->setCurrentWidget(page_);
        break;
    case Change::otherWindowActive:
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        break;
    case Change::minimised:
        window_->showNormal();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        break;
    case Change::coveringPageAbove:
        delete over;
        break;
    default:
        break;
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(watch_->onScreen());
    if (!GetParam().onScreen)
        expected.push_back(true);
    EXPECT_EQ(reports_, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OnScreenWatchTable,
    ::testing::Values(WatchCase{"ShownInTheActiveWindow", Change::none, true},
                      WatchCase{"AnotherPageOfTheStack", Change::otherPage, false},
                      WatchCase{"AnotherWindowActive", Change::otherWindowActive, false},
                      WatchCase{"DialogOfTheWindowActive", Change::dialogOfTheWindow, true},
                      WatchCase{"WindowMinimised", Change::minimised, false},
                      WatchCase{"CoveringPageAbove", Change::coveringPageAbove, false},
                      WatchCase{"PlainWidgetAbove", Change::plainWidgetAbove, true},
                      WatchCase{"CoveringPageBelow", Change::pageBelow, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OnScreenWatch, AHiddenCoveringPageNoLongerCovers)
{
    QWidget window;
    window.resize(400, 300);
    auto* watched = new QWidget(&window);
    OnScreenWatch watch(watched, {});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* page = new QWidget(&window);
    page->setProperty(OnScreenWatch::kCoversWindowProperty, true);
    page->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(watch.onScreen());
    page->hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(watch.onScreen());
}

} // namespace
} // namespace zv
