#include "core/shortcuts/vanu_shortcuts.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "features/shortcuts/widgets/key_caps_row.h"
#include "features/shortcuts/widgets/keyboard_shortcuts_help_dialog.h"
#include "features/shortcuts/widgets/keyboard_shortcuts_view.h"
#include "host/services/registrations.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "tests/support/run_task.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QImage>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using shortcuts::KeyboardShortcutsHelpDialog;
using shortcuts::KeyboardShortcutsView;
using shortcuts::KeyCapsRow;

// The real preferences store and the theme controller dressing the application in the theme in force, as the
// running application does; the fonts the build ships, the icon font among them.
class ShortcutsHelpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        host::registerPreferences(registry_.registrarFor(platform::names::preferences));
        platform::setRegistry(&registry_);
        auto prefs = registry_.require<platform::PreferencesService>(platform::names::preferences);
        for (const QString& key : prefs->keys())
            prefs->remove(key);
        container_ = std::make_unique<platform::state::ProviderContainer>();
        controller_ = std::make_unique<ThemeController>(*container_);
    }

    void TearDown() override
    {
        controller_.reset();
        container_.reset();
        platform::setRegistry(nullptr);
    }

    void setThemeMode(ThemeMode mode)
    {
        container_->read(themeModeProvider).setThemeMode(mode);
        QCoreApplication::processEvents();
    }

    // Saves what the widget shows for a person to look at (ZV_SCREENSHOT_DIR overrides the build's folder).
    static void screenshot(QWidget& widget, const QString& name)
    {
        QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(dir);
        const QString path = dir + u'/' + name + u".png"_s;
        EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
    }

    platform::PlatformRegistry registry_;
    std::unique_ptr<platform::state::ProviderContainer> container_;
    std::unique_ptr<ThemeController> controller_;
};

QStringList texts(const QList<QLabel*>& labels)
{
    QStringList result;
    for (const QLabel* label : labels)
        result.append(label->text());
    return result;
}

TEST_F(ShortcutsHelpTest, ViewListsFourGroupsAndFifteenRowsWithTheirCaps)
{
    KeyboardShortcutsView view(false);
    view.resize(560, 640);
    view.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(view.title()->text(), u"Bộ phím tắt Doanh nghiệp"_s);
    EXPECT_EQ(view.subtitle()->text(), u"Thao tác nhanh trên giao diện Web & Desktop"_s);
    EXPECT_EQ(texts(view.groupHeadings()),
              (QStringList{u"ĐIỀU HƯỚNG"_s, u"SOẠN THẢO"_s, u"BẢNG ĐIỀU KHIỂN"_s, u"TIN NHẮN"_s}));
    ASSERT_EQ(view.rowLabels().size(), 15);
    ASSERT_EQ(view.rowCaps().size(), 15);

    // Rows come group by group, each group in table order; every row shows its shortcut's texts and caps.
    QList<VanuShortcut> expected;
    for (const ShortcutGroup& group : VanuShortcuts::grouped())
        expected.append(group.shortcuts);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(view.rowLabels()[i]->text(), expected[i].label);
        EXPECT_EQ(view.rowDescriptions()[i]->text(), expected[i].description);
        EXPECT_EQ(view.rowCaps()[i]->caps(), expected[i].keyCaps()) << expected[i].id.toStdString();
    }
    EXPECT_FALSE(texts(view.rowLabels()).contains(VanuShortcuts::showHelp().label));

    auto capsOf = [&](const VanuShortcut& shortcut) {
        return view.rowCaps()[int(expected.indexOf(shortcut))]->caps();
    };
    EXPECT_EQ(capsOf(VanuShortcuts::startVoiceMessage()), (QStringList{u"Ctrl"_s, u"Shift"_s, u"M"_s}));
    EXPECT_EQ(capsOf(VanuShortcuts::editLastMessage()), QStringList{u"↑"_s});
    EXPECT_EQ(capsOf(VanuShortcuts::markRoomRead()), QStringList{u"Esc"_s});

    EXPECT_EQ(view.tip()->text(),
              u"Mẹo: Kéo thả tệp bất kỳ vào khung chat để gửi ngay, hoặc dán ảnh trực tiếp bằng Ctrl + V."_s);
    EXPECT_EQ(view.closeButton(), nullptr);
}

TEST_F(ShortcutsHelpTest, CloseButtonCallsTheGivenAction)
{
    int closed = 0;
    KeyboardShortcutsView view(true, [&] { ++closed; });
    QSignalSpy requested(&view, &KeyboardShortcutsView::closeRequested);
    view.resize(560, 640);
    view.show();
    ASSERT_NE(view.closeButton(), nullptr);
    QTest::mouseClick(view.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(requested.count(), 1);
}

TEST_F(ShortcutsHelpTest, CapsAlignToTheEndAndWrapWhenTheyDoNotFit)
{
    KeyCapsRow caps(VanuShortcuts::snipWithoutApp().keyCaps());
    const QSize wide = caps.sizeHint();
    caps.resize(wide.width() + 40, caps.heightForWidth(wide.width() + 40));
    QList<QRectF> rects = caps.capRects();
    ASSERT_EQ(rects.size(), 3);
    EXPECT_EQ(rects[0].top(), rects[2].top()); // one line
    EXPECT_NEAR(rects[2].right(), caps.width(), 0.5);
    EXPECT_LT(rects[0].right(), rects[1].left());

    // Too narrow for two caps side by side: one cap per line, each at the end of its line.
    const int narrow = caps.minimumSizeHint().width();
    EXPECT_GT(caps.heightForWidth(narrow), 2 * wide.height());
    caps.resize(narrow, caps.heightForWidth(narrow));
    rects = caps.capRects();
    EXPECT_LT(rects[0].bottom(), rects[1].top());
    EXPECT_LT(rects[1].bottom(), rects[2].top());
    for (const QRectF& rect : rects) {
        EXPECT_GE(rect.left(), 0);
        EXPECT_NEAR(rect.right(), narrow, 0.5);
    }
}

// The colour of a cap's face: a point inside the first cap, clear of its text and border.
QColor capFace(KeyCapsRow& caps)
{
    const QRectF cap = caps.capRects().front();
    return caps.grab().toImage().pixelColor(QPoint(int(cap.left() + 3), int(cap.center().y())));
}

TEST_F(ShortcutsHelpTest, FollowsTheThemeBrightness)
{
    KeyboardShortcutsView view(false);
    view.resize(560, 720);
    view.show();

    setThemeMode(ThemeMode::light);
    KeyCapsRow& caps = *view.rowCaps().front();
    const QColor lightFace = capFace(caps);
    const QColor lightTitle = view.title()->palette().color(QPalette::WindowText);
    EXPECT_GT(lightFace.lightnessF(), 0.8);
    EXPECT_LT(lightTitle.lightnessF(), 0.3);
    screenshot(view, u"shortcuts-help-view-light"_s);

    setThemeMode(ThemeMode::dark);
    const QColor darkFace = capFace(caps);
    const QColor darkTitle = view.title()->palette().color(QPalette::WindowText);
    EXPECT_LT(darkFace.lightnessF(), 0.35);
    EXPECT_GT(darkTitle.lightnessF(), 0.7);
    screenshot(view, u"shortcuts-help-view-dark"_s);
}

// A window the dialog opens over.
struct Host
{
    explicit Host(QSize size)
    {
        window.resize(size);
        window.show();
        QCoreApplication::processEvents();
    }
    QWidget window;
};

struct DialogSizeCase
{
    QSize window;
    QSize card;
};

class DialogSize : public ShortcutsHelpTest, public ::testing::WithParamInterface<DialogSizeCase>
{};

TEST_P(DialogSize, CentresItsCardOverTheWindow)
{
    Host host(GetParam().window);
    QPointer<KeyboardShortcutsHelpDialog> dialog = KeyboardShortcutsHelpDialog::open(&host.window);
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->geometry(), host.window.rect());
    EXPECT_EQ(dialog->cardGeometry().size(), GetParam().card);
    EXPECT_EQ(dialog->cardGeometry().center(), host.window.rect().center());
    EXPECT_NE(dialog->view()->closeButton(), nullptr);

    // The dialog follows its window's size.
    host.window.resize(GetParam().window + QSize(100, 100));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->geometry(), host.window.rect());
    delete dialog;
}

INSTANTIATE_TEST_SUITE_P(Table, DialogSize,
                         ::testing::Values(DialogSizeCase{{1200, 900}, {560, 640}},
                                           DialogSizeCase{{592, 672}, {560, 640}},
                                           DialogSizeCase{{500, 400}, {468, 368}}));

enum class CloseBy { closeButton, escape, clickOutside };

class DialogClose : public ShortcutsHelpTest, public ::testing::WithParamInterface<CloseBy>
{};

TEST_P(DialogClose, EndsTheShowCallAndGoes)
{
    Host host({1000, 800});
    KeyboardShortcutsHelpDialog* opened = nullptr;
    bool done = false;
    auto waiting = [](QWidget* context, KeyboardShortcutsHelpDialog** dialog, bool* finished) -> QCoro::Task<void> {
        auto shown = KeyboardShortcutsHelpDialog::show(context);
        *dialog = context->findChild<KeyboardShortcutsHelpDialog*>();
        co_await std::move(shown);
        *finished = true;
    };
    auto task = waiting(&host.window, &opened, &done);
    QCoreApplication::processEvents();
    ASSERT_NE(opened, nullptr);
    QPointer<KeyboardShortcutsHelpDialog> dialog = opened;

    // A click on the card itself leaves the dialog open.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->cardGeometry().center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(done);

    switch (GetParam()) {
    case CloseBy::closeButton:
        QTest::mouseClick(dialog->view()->closeButton(), Qt::LeftButton);
        break;
    case CloseBy::escape:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
    case CloseBy::clickOutside:
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        break;
    }
    test::runTask(std::move(task));
    EXPECT_TRUE(done);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
}

INSTANTIATE_TEST_SUITE_P(Table, DialogClose,
                         ::testing::Values(CloseBy::closeButton, CloseBy::escape, CloseBy::clickOutside));

TEST_F(ShortcutsHelpTest, TabStaysInsideTheDialog)
{
    Host host({1000, 800});
    auto* behind = new QPushButton(u"behind"_s, &host.window);
    behind->setGeometry(10, 10, 100, 30);
    behind->show();
    host.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    QPointer<KeyboardShortcutsHelpDialog> dialog = KeyboardShortcutsHelpDialog::open(&host.window);
    QCoreApplication::processEvents();
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Backtab : Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == dialog)
            << QApplication::focusWidget()->metaObject()->className();
    }
    delete dialog;
}

TEST_F(ShortcutsHelpTest, ShowEndsWhenTheWindowGoesWithTheDialog)
{
    auto host = std::make_unique<Host>(QSize(1000, 800));
    bool done = false;
    auto waiting = [](QWidget* context, bool* finished) -> QCoro::Task<void> {
        co_await KeyboardShortcutsHelpDialog::show(context);
        *finished = true;
    };
    auto task = waiting(&host->window, &done);
    QCoreApplication::processEvents();
    host.reset();
    test::runTask(std::move(task));
    EXPECT_TRUE(done);
}

TEST_F(ShortcutsHelpTest, Screenshots)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setThemeMode(mode);
        Host host({1100, 800});
        QPointer<KeyboardShortcutsHelpDialog> dialog = KeyboardShortcutsHelpDialog::open(&host.window);
        QCoreApplication::processEvents();
        ASSERT_TRUE(dialog);
        // The barrier dims the window around the card.
        const QImage shot = host.window.grab().toImage();
        EXPECT_LT(shot.pixelColor(4, 4).lightnessF(), host.window.palette().color(QPalette::Window).lightnessF());
        screenshot(host.window, mode == ThemeMode::light ? u"shortcuts-help-dialog-light"_s : u"shortcuts-help-dialog-dark"_s);
        delete dialog;
    }
}

} // namespace
} // namespace zv
