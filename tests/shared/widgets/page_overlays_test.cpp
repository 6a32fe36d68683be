// The page pieces the sign-in, account, settings and update screens share: the snack-bar overlay, the language
// sheet, the busy spinner and the glyph buttons.
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/language_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/theme_change_watcher.h"

#include "tests/shared/widgets/widget_test_support.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;

namespace {

struct StyleCase
{
    const char* name;
    SnackBar::Style style;
    std::optional<QRgb> explicitBackground;
    bool dark;
    QRgb expected;
};

class SnackBarColours : public ::testing::TestWithParam<StyleCase> {};

TEST_P(SnackBarColours, StyleOrLookPicksTheFill)
{
    const StyleCase& c = GetParam();
    QWidget page;
    page.setPalette(c.dark ? test::darkPalette() : test::lightPalette());
    page.resize(600, 400);
    SnackBar bar;
    bar.text = u"Đã lưu"_s;
    bar.style = c.style;
    SnackBarLook look;
    if (c.explicitBackground)
        look.background = QColor::fromRgba(*c.explicitBackground);
    SnackBarOverlay* overlay = SnackBarOverlay::show(&page, bar, look);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->background().rgba(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SnackBarColours, ::testing::Values(
    StyleCase{"PlainLight", SnackBar::Style::plain, std::nullopt, false, 0xFF0F172A},
    StyleCase{"PlainDark", SnackBar::Style::plain, std::nullopt, true, 0xFF1E293B},
    StyleCase{"Progress", SnackBar::Style::progress, std::nullopt, false, 0xFF0F172A},
    StyleCase{"Success", SnackBar::Style::success, std::nullopt, false, 0xFF006AFD},
    StyleCase{"Error", SnackBar::Style::error, std::nullopt, true, 0xFFEF4444},
    StyleCase{"LookWins", SnackBar::Style::error, 0xFF10B981, false, 0xFF10B981}),
    [](const auto& info) { return std::string(info.param.name); });

struct WidthCase
{
    int windowWidth;
    int expectedWidth;
};

class SnackBarWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(SnackBarWidth, FloatsNarrowOnWideWindowsAndSpansNarrowOnes)
{
    QWidget window;
    window.resize(GetParam().windowWidth, 700);
    auto* page = new QWidget(&window);
    page->setGeometry(0, 0, GetParam().windowWidth, 700);
    window.show();
    SnackBarOverlay* overlay = SnackBarOverlay::show(page, u"Không mở được Korvo"_s);
    EXPECT_EQ(overlay->width(), GetParam().expectedWidth);
    EXPECT_EQ(overlay->geometry().center().x(), page->rect().center().x());
    EXPECT_EQ(overlay->geometry().bottom(), 700 - 16 - 1);
    // The bar follows the page's size.
    page->resize(GetParam().windowWidth, 500);
    EXPECT_EQ(overlay->geometry().bottom(), 500 - 16 - 1);
}

INSTANTIATE_TEST_SUITE_P(Table, SnackBarWidth,
                         ::testing::Values(WidthCase{1200, 480}, WidthCase{900, 480}, WidthCase{899, 867},
                                           WidthCase{400, 368}),
                         [](const auto& info) { return "Window" + std::to_string(info.param.windowWidth); });

class SnackBarOverlayTest : public ::testing::Test
{
protected:
    SnackBarOverlayTest()
    {
        page.resize(1000, 700);
        page.show();
    }

    QWidget page;
};

TEST_F(SnackBarOverlayTest, ShowingAnotherReplacesItAndTheTimeHidesIt)
{
    EXPECT_EQ(SnackBarOverlay::current(&page), nullptr);
    SnackBarOverlay* first = SnackBarOverlay::show(&page, u"Vui lòng nhập homeserver trước."_s, 4000);
    ASSERT_EQ(SnackBarOverlay::current(&page), first);
    EXPECT_EQ(first->text(), u"Vui lòng nhập homeserver trước."_s);
    EXPECT_EQ(first->duration(), 4000);
    SnackBarOverlay* second = SnackBarOverlay::show(&page, u"Homeserver không hợp lệ."_s, 60);
    EXPECT_EQ(second, first); // one overlay a page
    EXPECT_EQ(page.findChildren<SnackBarOverlay*>().size(), 1);
    EXPECT_EQ(second->text(), u"Homeserver không hợp lệ."_s);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return SnackBarOverlay::current(&page) == nullptr; }, 2000));
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(second->text(), QString());
}

TEST_F(SnackBarOverlayTest, TapAndCloseIconHideOnlyWhereTheLookAsks)
{
    SnackBarLook tap;
    tap.dismissOnTap = true;
    SnackBarOverlay* overlay = SnackBarOverlay::show(&page, u"Đăng nhập thất bại"_s, 4000, tap);
    EXPECT_FALSE(overlay->closeButton()->isVisible());
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(SnackBarOverlay::current(&page), nullptr);

    SnackBarOverlay::show(&page, u"Đã gỡ hình nền tùy chỉnh"_s);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(SnackBarOverlay::current(&page), overlay); // a plain bar ignores taps

    SnackBarLook closable;
    closable.closeButton = true;
    SnackBarOverlay::show(&page, u"Đã gỡ hình nền tùy chỉnh"_s, 4000, closable);
    ASSERT_TRUE(overlay->closeButton()->isVisible());
    EXPECT_EQ(overlay->closeButton()->toolTip(), u"Đóng"_s);
    QTest::mouseClick(overlay->closeButton(), Qt::LeftButton);
    EXPECT_EQ(SnackBarOverlay::current(&page), nullptr);
}

TEST_F(SnackBarOverlayTest, ActionRunsOnceAndHidesTheBar)
{
    int runs = 0;
    SnackBar bar;
    bar.text = u"Đã lưu báo cáo.pdf vào Thư mục Tải xuống"_s;
    bar.style = SnackBar::Style::success;
    bar.actionLabel = u"Mở"_s;
    bar.action = [&] { ++runs; };
    SnackBarOverlay* overlay = SnackBarOverlay::show(&page, bar);
    ASSERT_TRUE(overlay->actionButton()->isVisible());
    EXPECT_EQ(overlay->actionButton()->text(), u"Mở"_s);
    QTest::mouseClick(overlay->actionButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(SnackBarOverlay::hostFor(new QWidget(&page)), overlay->host());
}

TEST_F(SnackBarOverlayTest, ProgressLineIsCutToOneLine)
{
    SnackBar bar;
    bar.text = u"Đang tải "_s + QString(200, u'x') + u".mp4..."_s;
    bar.style = SnackBar::Style::progress;
    bar.duration = std::chrono::milliseconds(0); // stays until replaced
    SnackBarOverlay* overlay = SnackBarOverlay::show(&page, bar);
    EXPECT_EQ(overlay->currentText(), bar.text);
    const auto* label = overlay->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->wordWrap());
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_EQ(overlay->currentStyle(), SnackBar::Style::progress);
    EXPECT_EQ(overlay->height(), 48);
}

TEST(BusySpinner, TurnsOnlyWhileShownInThePrimaryColourUnlessGivenOne)
{
    QWidget page;
    page.setPalette(test::lightPalette());
    auto* themed = new BusySpinner(20, &page);
    auto* white = new BusySpinner(16, Qt::white, &page);
    EXPECT_EQ(themed->size(), QSize(20, 20));
    EXPECT_EQ(themed->color(), page.palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(white->color(), QColor(Qt::white));
    EXPECT_FALSE(themed->isTurning());
    page.show();
    EXPECT_TRUE(themed->isTurning());
    themed->hide();
    EXPECT_FALSE(themed->isTurning());
    EXPECT_TRUE(white->isTurning());
}

TEST(GlyphButton, SizeTooltipAndGlyphChanges)
{
    GlyphButton plain(0xe8f4, u"Hiện mật khẩu"_s);
    EXPECT_EQ(plain.size(), QSize(40, 40));
    EXPECT_EQ(plain.toolTip(), u"Hiện mật khẩu"_s);
    EXPECT_EQ(plain.accessibleName(), u"Hiện mật khẩu"_s);
    EXPECT_EQ(plain.focusPolicy(), Qt::TabFocus);
    plain.setGlyph(0xe8f5);
    EXPECT_EQ(plain.glyph(), 0xe8f5);
    GlyphButton boxed(0xe894, QString(), nullptr, 24, 40);
    EXPECT_EQ(boxed.size(), QSize(40, 40));
    boxed.setColor(QColor(Qt::gray));
    EXPECT_EQ(boxed.color(), QColor(Qt::gray));
}

class LanguageSheetTest : public ::testing::Test
{
protected:
    LanguageSheetTest()
    {
        page.resize(800, 600);
        page.show();
        sheet = new LanguageSheet(LanguageSheet::nativeLanguages(), u"vi"_s,
                                  [this](const QString& code) { chosen.append(code); }, &page);
        sheet->show();
        sheet->setFocus(Qt::PopupFocusReason);
    }

    bool closed()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sheet.isNull();
    }

    QWidget page;
    QPointer<LanguageSheet> sheet;
    QStringList chosen;
};

TEST_F(LanguageSheetTest, MarksTheCurrentLanguageAndHandsTheChoiceOverAfterClosing)
{
    QStringList names;
    for (const LanguageSheetRow* row : sheet->rows()) {
        names.append(row->text());
        EXPECT_EQ(row->isCurrent(), row->code() == u"vi"_s);
    }
    EXPECT_EQ(names, (QStringList{u"Tiếng Việt"_s, u"English"_s, u"中文"_s, u"ភាសាខ្មែរ"_s}));
    EXPECT_EQ(sheet->geometry(), page.rect());
    EXPECT_EQ(sheet->panelGeometry().width(), 640);
    EXPECT_EQ(sheet->panelGeometry().bottom(), page.rect().bottom());
    sheet->setCurrentCode(u"km"_s);
    EXPECT_TRUE(sheet->rows()[3]->isCurrent());
    EXPECT_FALSE(sheet->rows()[0]->isCurrent());

    QTest::mouseClick(sheet->rows()[2], Qt::LeftButton);
    EXPECT_EQ(chosen, QStringList{u"zh"_s});
    EXPECT_TRUE(closed());
}

TEST_F(LanguageSheetTest, APressOnThePanelKeepsItAndOneOutsideClosesIt)
{
    QSignalSpy closedSpy(sheet.data(), &LanguageSheet::closed);
    const QRect panel = sheet->panelGeometry();
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(panel.center().x(), panel.top() + 4));
    EXPECT_FALSE(closed());
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(closed());
    EXPECT_EQ(closedSpy.size(), 1);
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(LanguageSheetTest, EscapeClosesAndTabStaysAmongTheRows)
{
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QStringList visited;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const auto* row = qobject_cast<LanguageSheetRow*>(QApplication::focusWidget());
        ASSERT_NE(row, nullptr);
        visited.append(row->code());
    }
    EXPECT_EQ(visited, (QStringList{u"vi"_s, u"en"_s, u"zh"_s, u"km"_s, u"vi"_s}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(closed());
    EXPECT_TRUE(chosen.isEmpty());
}

TEST(ThemeChangeWatcher, AppliesOnceAfterTheApplicationThemeChangesAndNotForTheSameOne)
{
    const QPalette before = QApplication::palette();
    QApplication::setPalette(test::lightPalette());
    QWidget screen;
    int applied = 0;
    auto* watcher = new ThemeChangeWatcher(&screen, [&] { ++applied; });
    screen.show();
    // The palette change reaches the screen through posted events, and the watcher answers with one more.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };

    QApplication::setPalette(test::darkPalette());
    EXPECT_EQ(applied, 0); // not inside the change itself
    settle();
    EXPECT_EQ(applied, 1);

    QApplication::setPalette(test::darkPalette());
    screen.setPalette(QPalette(Qt::red)); // the screen's own colours are not the theme
    settle();
    EXPECT_EQ(applied, 1);

    QApplication::setPalette(test::lightPalette());
    watcher->markApplied(); // already drawn in it
    settle();
    EXPECT_EQ(applied, 1);
    QApplication::setPalette(before);
}

QString overlayScreenshotDir()
{
    const QString dir = qEnvironmentVariable("ZV_TEST_STATE") + u"/screenshots"_s;
    QDir().mkpath(dir);
    return dir;
}

class PageOverlayScreenshots : public ::testing::TestWithParam<const char*> {};

TEST_P(PageOverlayScreenshots, RenderSampleToPng)
{
    const bool dark = QString::fromUtf8(GetParam()) == u"dark"_s;
    QWidget window;
    window.setPalette(dark ? test::darkPalette() : test::lightPalette());
    window.setAutoFillBackground(true);
    window.resize(1000, 640);
    auto* column = new QVBoxLayout(&window);
    auto* row = new QHBoxLayout;
    row->addWidget(new BusySpinner(36, &window));
    row->addWidget(new BusySpinner(20, &window));
    row->addWidget(new GlyphButton(0xe5c4, u"Quay lại"_s, &window));
    auto* muted = new GlyphButton(0xe894, QString(), &window, 24, 40);
    muted->setTone(GlyphButton::Tone::secondaryText);
    row->addWidget(muted);
    auto* disabled = new GlyphButton(0xe8b6, QString(), &window);
    disabled->setEnabled(false);
    row->addWidget(disabled);
    row->addWidget(new ErrorIcon(36, QColor(0xEF, 0x44, 0x44), &window));
    row->addStretch(1);
    column->addLayout(row);
    auto* page = new QWidget(&window);
    column->addWidget(page, 1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SnackBarLook closable;
    closable.closeButton = true;
    SnackBarOverlay::show(page, u"Đã gỡ hình nền tùy chỉnh"_s, 4000, closable);
    auto* sheet = new LanguageSheet(LanguageSheet::nativeLanguages(), u"en"_s, {}, page);
    sheet->show();
    SnackBarOverlay::current(page)->raise();
    QTest::qWait(50);

    const QImage image = window.grab().toImage();
    ASSERT_TRUE(image.save(overlayScreenshotDir() + u"/page-overlays-%1.png"_s.arg(QString::fromUtf8(GetParam()))));
    EXPECT_NE(image.pixelColor(5, 5), image.pixelColor(500, 600));
}

INSTANTIATE_TEST_SUITE_P(Themes, PageOverlayScreenshots, ::testing::Values("light", "dark"));

} // namespace
