// The image viewer over a real window: the zoom ladder and its limits by keys, buttons and the wheel, rotation
// and reset, Escape, which keys count only with Control (and that a held key does not repeat), copy by the kind
// of address, saving into the Downloads folder under the generated name, taps beside and on the picture, and
// pictures of the dialog in both themes.
#include "features/media_image/vanu_image_viewer_dialog.h"

#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "tests/features/media_image/image_test_support.h"
#include "tests/support/shown_text.h"
#include "tests/support/wait_until.h"
#include "tests/support/build_paths.h"

#include <QAbstractButton>
#include <QLabel>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

struct Press
{
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool repeat = false;
};

struct KeyCase
{
    const char* name;
    std::vector<Press> presses;
    double scale;
    int quarterTurns;
};

class ViewerFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
    }

    void SetUp() override
    {
        window.resize(900, 640);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    VanuImageViewerDialog* openWith(std::optional<QByteArray> bytes, std::optional<QString> url = std::nullopt,
                                    std::optional<QString> name = u"bien_lai.jpg"_s)
    {
        VanuImageViewerDialog* dialog = VanuImageViewerDialog::open(&window, u"$ev"_s, name, u"!room:hs"_s,
                                                                    std::move(bytes), std::move(url));
        if (dialog)
            waitUntil([&] { return !dialog->isLoadingPicture(); }, 10s);
        return dialog;
    }

    static void press(QWidget* target, const Press& p)
    {
        QKeyEvent event(QEvent::KeyPress, p.key, p.modifiers, QString(), p.repeat);
        QApplication::sendEvent(target, &event);
    }

    QWidget window;
};

class ViewerKeys : public ViewerFixture, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(ViewerKeys, StepTheZoomAndRotation)
{
    VanuImageViewerDialog* dialog = openWith(encodedPicture({800, 600}, Qt::darkGreen));
    ASSERT_NE(dialog, nullptr);
    for (const Press& p : GetParam().presses)
        press(dialog, p);
    EXPECT_NEAR(dialog->scale(), GetParam().scale, 1e-6);
    EXPECT_EQ(dialog->quarterTurns(), GetParam().quarterTurns);
    dialog->dismiss();
}

const Press kEqual{Qt::Key_Equal};

std::vector<Press> times(Press p, int count)
{
    return std::vector<Press>(size_t(count), p);
}

std::vector<Press> joined(std::vector<Press> a, const std::vector<Press>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(Table, ViewerKeys, ::testing::Values(
    KeyCase{"oneStepIn", {kEqual}, 1.3, 0},
    KeyCase{"ladderInReachesJustUnderSixAndAHalf", times(kEqual, 7), 6.2748517, 0},
    KeyCase{"noFurtherThanTheLadder", times(kEqual, 8), 6.2748517, 0},
    KeyCase{"plusAndKeypadPlus", {{Qt::Key_Plus}, {Qt::Key_Plus, Qt::KeypadModifier}}, 1.69, 0},
    KeyCase{"controlEqualsZoomsIn", {{Qt::Key_Equal, Qt::ControlModifier}}, 1.3, 0},
    KeyCase{"ladderOut", times({Qt::Key_Minus}, 2), 0.591715976, 0},
    KeyCase{"noFurtherOut", joined(times({Qt::Key_Minus}, 3), {{Qt::Key_Minus, Qt::KeypadModifier}}), 0.591715976, 0},
    KeyCase{"rotateOnce", {{Qt::Key_R}}, 1.0, 1},
    KeyCase{"controlRRotatesToo", {{Qt::Key_R, Qt::ControlModifier}}, 1.0, 1},
    KeyCase{"fourTurnsComeBack", times({Qt::Key_R}, 4), 1.0, 0},
    KeyCase{"zeroResetsBoth", {kEqual, kEqual, {Qt::Key_R}, {Qt::Key_0}}, 1.0, 0},
    KeyCase{"keypadZeroResets", {kEqual, {Qt::Key_R}, {Qt::Key_0, Qt::KeypadModifier}}, 1.0, 0},
    KeyCase{"aHeldKeyDoesNotRepeat", {kEqual, {Qt::Key_Equal, Qt::NoModifier, true}, {Qt::Key_R, Qt::NoModifier, true}},
            1.3, 0},
    KeyCase{"otherKeysDoNothing", {{Qt::Key_C}, {Qt::Key_S}, {Qt::Key_X}, {Qt::Key_Space}}, 1.0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerFixture, TheWheelAndTheToolbarStepTheSameLadder)
{
    VanuImageViewerDialog* dialog = openWith(encodedPicture({800, 600}, Qt::darkGreen));
    ASSERT_NE(dialog, nullptr);
    const QPointF at(450, 320);
    const auto wheel = [&](int dy) {
        QWheelEvent event(at, dialog->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(dialog, &event);
    };
    wheel(120);
    EXPECT_NEAR(dialog->scale(), 1.3, 1e-9);
    wheel(0);
    EXPECT_NEAR(dialog->scale(), 1.3, 1e-9);
    wheel(-120);
    wheel(-120);
    EXPECT_NEAR(dialog->scale(), 1.0 / 1.3, 1e-9);

    const auto click = [&](const char* name) {
        auto* button = dialog->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    };
    click("imageViewerZoomIn");
    click("imageViewerZoomIn");
    EXPECT_NEAR(dialog->scale(), 1.3, 1e-9);
    click("imageViewerRotate");
    EXPECT_EQ(dialog->quarterTurns(), 1);
    click("imageViewerReset");
    EXPECT_NEAR(dialog->scale(), 1.0, 1e-9);
    EXPECT_EQ(dialog->quarterTurns(), 0);
    dialog->dismiss();
}

struct CopyCase
{
    const char* name;
    bool bytes;
    std::optional<QString> url;
    std::optional<QString> fileName;
    QString clipboard;
};

class ViewerCopy : public ViewerFixture, public ::testing::WithParamInterface<CopyCase>
{
};

TEST_P(ViewerCopy, ControlCCopiesByTheKindOfAddress)
{
    const CopyCase& c = GetParam();
    QGuiApplication::clipboard()->setText(u"before"_s);
    std::optional<QByteArray> bytes;
    if (c.bytes)
        bytes = encodedPicture({64, 48}, Qt::darkCyan);
    VanuImageViewerDialog* dialog = openWith(bytes, c.url, c.fileName);
    ASSERT_NE(dialog, nullptr);
    press(dialog, {Qt::Key_C, Qt::ControlModifier});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
    dialog->dismiss();
}

INSTANTIATE_TEST_SUITE_P(Table, ViewerCopy, ::testing::Values(
    CopyCase{"plainWebLink", false, u"https://cdn.example/anh.jpg"_s, u"anh.jpg"_s, u"https://cdn.example/anh.jpg"_s},
    CopyCase{"mxcWithBytesCopiesTheName", true, u"mxc://hs.example/abc"_s, u"bien_lai.jpg"_s, u"bien_lai.jpg"_s},
    CopyCase{"bytesWithoutNameCopiesImagePng", true, std::nullopt, std::nullopt, u"image.png"_s},
    CopyCase{"homeserverAddressWithoutBytesDoesNothing", false,
             u"https://hs.example/_matrix/media/r0/download/hs.example/abc"_s, u"anh.jpg"_s, u"before"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerFixture, ControlSSavesIntoDownloadsUnderTheGeneratedNameAndPlainSDoesNot)
{
    // The Downloads folder of this test run: the user folder file of its private configuration names it.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    ASSERT_TRUE(config.startsWith(QDir::tempPath())) << config.toStdString();
    const QString downloads = config + u"/../viewer-downloads"_s;
    QDir().mkpath(downloads);
    QFile dirs(config + u"/user-dirs.dirs"_s);
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dirs.write("XDG_DOWNLOAD_DIR=\"" + QDir(downloads).absolutePath().toUtf8() + "\"\n");
    dirs.close();
    ASSERT_EQ(QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).absolutePath(),
              QDir(downloads).absolutePath());
    VanuImageViewerDialog* dialog = openWith(encodedPicture({64, 48}, Qt::darkCyan), std::nullopt, std::nullopt);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->saveName().startsWith(u"image_"_s));
    EXPECT_TRUE(dialog->saveName().endsWith(u".jpg"_s));

    press(dialog, {Qt::Key_S});
    QTest::qWait(200);
    EXPECT_TRUE(QDir(downloads).entryList(QDir::Files).isEmpty());

    press(dialog, {Qt::Key_S, Qt::ControlModifier});
    ASSERT_TRUE(waitUntil([&] { return !QDir(downloads).entryList(QDir::Files).isEmpty(); }, 10s));
    const QStringList saved = QDir(downloads).entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.front().startsWith(u"image_"_s)) << saved.front().toStdString();
    EXPECT_TRUE(saved.front().endsWith(u".jpg"_s));
    dialog->dismiss();
}

TEST_F(ViewerFixture, ATapBesideThePictureClosesAndOnItDoesNot)
{
    VanuImageViewerDialog* dialog = openWith(encodedPicture({400, 400}, Qt::darkGreen));
    ASSERT_NE(dialog, nullptr);
    QSignalSpy closed(dialog, &VanuImageViewerDialog::closed);
    const QRectF picture = dialog->pictureRect();
    ASSERT_FALSE(picture.isEmpty());
    QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, picture.center().toPoint());
    EXPECT_EQ(closed.count(), 0);
    QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, QPoint(int(picture.left()) - 40, int(picture.center().y())));
    EXPECT_EQ(closed.count(), 1);
}

// The sender named the file: the chip's tooltip shows the name as written.
TEST_F(ViewerFixture, TheSendersFileNameShowsAsWritten)
{
    const QString name = u"<b>hoa_don</b> & <i>x</i>.jpg"_s;
    VanuImageViewerDialog* dialog = openWith(encodedPicture({40, 40}, Qt::darkGreen), std::nullopt, name);
    ASSERT_NE(dialog, nullptr);
    auto* chip = dialog->findChild<QLabel*>(u"imageViewerName"_s);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(zv::test::shownText(chip->toolTip(), Qt::AutoText), name);
}

TEST_F(ViewerFixture, EscapeClosesAndAnAddressElsewhereShowsTheBrokenPicture)
{
    VanuImageViewerDialog* dialog = openWith(std::nullopt, u"https://elsewhere.example/a.jpg"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->pictureFailed());
    QSignalSpy closed(dialog, &VanuImageViewerDialog::closed);
    press(dialog, {Qt::Key_Escape});
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(ViewerFixture, PicturesOfTheDialogInBothThemes)
{
    const QPalette original = QApplication::palette();
    QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    QDir().mkpath(dir);
    QImage photo(1200, 800, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor(0x4F, 0x9D, 0xDE));
    sky.setColorAt(1, QColor(0xF7, 0xC9, 0x8B));
    painter.fillRect(photo.rect(), sky);
    painter.setBrush(QColor(0x2E, 0x7D, 0x32));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(-200, 560, 1600, 600));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG");
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
        VanuImageViewerDialog* dialog = openWith(bytes, std::nullopt, u"hoang_hon_tren_doi.jpg"_s);
        ASSERT_NE(dialog, nullptr);
        QTest::qWait(50);
        EXPECT_TRUE(window.grab().save(dir + u"/image_viewer_"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s));
        press(dialog, {Qt::Key_Equal});
        press(dialog, {Qt::Key_R});
        QTest::qWait(50);
        EXPECT_TRUE(window.grab().save(dir + u"/image_viewer_zoomed_"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s));
        dialog->dismiss();
        waitUntilDeleted(QPointer<VanuImageViewerDialog>(dialog));
    }
    QApplication::setPalette(original);
}

} // namespace
} // namespace zv::test
