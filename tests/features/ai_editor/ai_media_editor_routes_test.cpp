// The photo editor as the application mounts it: opened through the router in the root view (from the AI hub's
// tile and with the route's picture bytes), over the real preferences store, with the file picker's double handing
// out a picture file written here.
#include "app/feature_screens.h"
#include "app/root_view.h"
#include "app/router_view.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "features/ai_editor/ai_media_editor_screen.h"
#include "features/ai_editor/image_crop_overlay.h"
#include "features/ai_hub/ai_hub_screen.h"
#include "platform/services/file_picker_service.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/app/app_test_support.h"
#include "tests/support/build_paths.h"
#include "tests/support/first_visible.h"
#include "tests/support/wait_until.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

inline void PrintTo(ThemeMode mode, std::ostream* os)
{
    *os << (mode == ThemeMode::dark ? "dark" : "light");
}

namespace {

QByteArray jpegOf(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(36, 99, 170));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height() / 3), QColor(242, 186, 40));
    painter.fillRect(QRect(size.width() / 2, size.height() / 2, size.width() / 2, size.height() / 2),
        QColor(200, 60, 70));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

// The system file chooser's double: hands out the files it is given, read from disk as the real one does.
class FixtureFilePicker : public platform::FilePickerService
{
public:
    QStringList paths;
    QList<platform::FilePickRequest> requests;

    void pickFiles(const platform::FilePickRequest& request, std::function<void(QList<platform::PickedFile>)> done) override
    {
        requests.append(request);
        QList<platform::PickedFile> files;
        for (const QString& path : paths) {
            QFile file(path);
            platform::PickedFile picked{path, QFileInfo(path).fileName(), QFileInfo(path).size(), std::nullopt};
            if (request.withData && file.open(QIODevice::ReadOnly))
                picked.bytes = file.readAll();
            files.append(picked);
        }
        done(files);
    }
};

class EditorRoutes : public test::AppShellTest
{
protected:
    void SetUp() override
    {
        test::AppShellTest::SetUp();
        picker_ = std::make_shared<FixtureFilePicker>();
        platformRegistry_.registrarFor(platform::names::filePicker).provide(picker_);
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        theme_ = std::make_unique<ThemeController>(providers());
        registerFeatureScreens(screens_);
        setOnboardingSeen(true);
        session_.set(MatrixServiceState::syncing, true);
    }

    void TearDown() override
    {
        root_.reset();
        router_.reset();
        theme_.reset();
        providers_.reset();
        test::AppShellTest::TearDown();
    }

    AIMediaEditorScreen* open(const QString& location, const QVariant& extra = {}, QSize size = {720, 900})
    {
        if (!root_) {
            AppRouter& router = makeRouter();
            root_ = std::make_unique<RootView>(providers(), router);
            root_->resize(size);
            root_->show();
        }
        root_->resize(size);
        router_->router().go(location, extra);
        settle();
        return test::firstVisible<AIMediaEditorScreen>(*root_);
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    static bool loaded(AIMediaEditorScreen* screen)
    {
        return test::waitUntil([screen] { return !screen->picture().isNull() && !screen->isBusy(); }, 10s);
    }

    static QString snack(AIMediaEditorScreen* screen)
    {
        QString text;
        test::waitUntil([&] {
            const SnackBarOverlay* bar = SnackBarOverlay::current(screen);
            text = bar ? bar->text() : QString();
            return !text.isEmpty();
        }, 5s);
        return text;
    }

    void setMode(ThemeMode mode)
    {
        providers().read(themeModeProvider).setThemeMode(mode);
        settle();
    }

    bool shoot(const QString& name)
    {
        settle();
        const QString dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(dir);
        return root_->grab().save(dir + u'/' + name + u".png"_s);
    }

    platform::state::ProviderContainer& providers()
    {
        if (!providers_)
            providers_ = std::make_unique<platform::state::ProviderContainer>();
        return *providers_;
    }

    std::shared_ptr<FixtureFilePicker> picker_;
    std::unique_ptr<ThemeController> theme_;
    std::unique_ptr<platform::state::ProviderContainer> providers_;
    std::unique_ptr<RootView> root_;
    QTemporaryDir files_;
};

TEST_F(EditorRoutes, TheHubTileOpensTheEmptyEditorAndTheLibraryPickLoadsTheFile)
{
    router_.reset();
    AppRouter& router = makeRouter();
    root_ = std::make_unique<RootView>(providers(), router);
    root_->resize(720, 900);
    root_->show();
    router.router().go(u"/ai/hub"_s);
    settle();
    ASSERT_NE(test::firstVisible<AIHubScreen>(*root_), nullptr);
    router.router().go(u"/ai/editor"_s);
    settle();
    AIMediaEditorScreen* screen = test::firstVisible<AIMediaEditorScreen>(*root_);
    ASSERT_NE(screen, nullptr) << "no \"Page not found\" for the editor";
    EXPECT_EQ(screen->findChild<QLabel*>(u"editor-empty-title"_s)->text(), u"Chọn một ảnh để bắt đầu"_s);
    EXPECT_FALSE(screen->findChild<QWidget*>(u"editor-reset"_s)->isVisible());

    const QString path = files_.filePath(u"ảnh họp.jpg"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpegOf({4000, 3000}));
    file.close();
    picker_->paths = {path};
    QTest::mouseClick(screen->findChild<QPushButton*>(u"editor-pick-gallery"_s), Qt::LeftButton);
    ASSERT_TRUE(loaded(screen));
    ASSERT_EQ(picker_->requests.size(), 1);
    EXPECT_EQ(picker_->requests[0].type, platform::PickedFileType::image);
    EXPECT_FALSE(picker_->requests[0].allowMultiple);
    EXPECT_EQ(screen->picture().size(), QSize(2048, 1536));
    EXPECT_TRUE(screen->findChild<QWidget*>(u"editor-reset"_s)->isVisible());
}

TEST_F(EditorRoutes, ResetIsOnlyOfferedAfterAnEditAndSetsEverythingBack)
{
    AIMediaEditorScreen* screen = open(u"/ai/editor"_s, QVariant(jpegOf({1000, 800})));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(loaded(screen));
    EXPECT_EQ(screen->picture().size(), QSize(1000, 800));
    auto* reset = screen->findChild<QAbstractButton*>(u"editor-reset"_s);
    EXPECT_FALSE(reset->isEnabled());
    auto* brightness = screen->findChild<QSlider*>(u"editor-slider-brightness"_s);
    brightness->setValue(-7);
    EXPECT_DOUBLE_EQ(screen->adjustments().brightness, -0.35);
    EXPECT_EQ(screen->findChild<QLabel*>(u"editor-value-brightness"_s)->text(), u"-35"_s);
    EXPECT_TRUE(reset->isEnabled());
    screen->findChild<QAbstractButton*>(u"editor-tab-filter"_s)->click();
    screen->findChild<QAbstractButton*>(u"editor-filter-sepia"_s)->click();
    EXPECT_EQ(screen->adjustments().filter, ImageFilterPreset::sepia);
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_TRUE(screen->adjustments().isIdentity());
    EXPECT_EQ(brightness->value(), 0);
    EXPECT_FALSE(reset->isEnabled());
}

// A chip, then a turn: the crop the chip sets, and the option and crop after the turn.
struct ChipRow
{
    const char* name;
    QSize picture;
    const char* chip;
    NormalizedCrop crop;
    bool turnFrees;
    NormalizedCrop turned;
};

class EditorChips : public EditorRoutes, public ::testing::WithParamInterface<ChipRow>
{
};

TEST_P(EditorChips, SetTheCentredCropAndATurnFreesTheRatio)
{
    const ChipRow& row = GetParam();
    AIMediaEditorScreen* screen = open(u"/ai/editor"_s, QVariant(jpegOf(row.picture)));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(loaded(screen));
    screen->findChild<QAbstractButton*>(u"editor-tab-crop"_s)->click();
    // A free crop first, as a drag would leave it.
    screen->setAdjustments(screen->adjustments().copyWith({.crop = NormalizedCrop{0.1, 0.1, 0.5, 0.5}}));
    auto* chip = screen->findChild<QAbstractButton*>(u"editor-aspect-"_s + QString::fromUtf8(row.chip));
    QTest::mouseClick(chip, Qt::LeftButton);
    const NormalizedCrop crop = screen->adjustments().crop;
    EXPECT_NEAR(crop.left, row.crop.left, 1e-9);
    EXPECT_NEAR(crop.top, row.crop.top, 1e-9);
    EXPECT_NEAR(crop.width, row.crop.width, 1e-9);
    EXPECT_NEAR(crop.height, row.crop.height, 1e-9);
    EXPECT_TRUE(chip->isChecked());
    EXPECT_TRUE(screen->cropOverlay()->isVisible());
    EXPECT_TRUE(screen->cropOverlay()->lockedAspect().has_value());
    QTest::mouseClick(screen->findChild<QAbstractButton*>(u"editor-rotate"_s), Qt::LeftButton);
    EXPECT_EQ(screen->aspectIndex() == 0, row.turnFrees);
    const NormalizedCrop turned = screen->adjustments().crop;
    EXPECT_NEAR(turned.left, row.turned.left, 1e-9);
    EXPECT_NEAR(turned.top, row.turned.top, 1e-9);
    EXPECT_NEAR(turned.width, row.turned.width, 1e-9);
    EXPECT_NEAR(turned.height, row.turned.height, 1e-9);
    EXPECT_EQ(screen->adjustments().quarterTurns, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, EditorChips,
    ::testing::Values(
        ChipRow{"WideOnSquare", {1000, 1000}, "16:9", {0, 0.21875, 1, 0.5625}, true, {0.21875, 0, 0.5625, 1}},
        ChipRow{"OwnRatioFillsThePicture", {1200, 800}, "Gốc", {0, 0, 1, 1}, true, {0, 0, 1, 1}},
        ChipRow{"SquareOnWide", {1600, 900}, "1:1", {0.21875, 0, 0.5625, 1}, true, {0, 0.21875, 1, 0.5625}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorRoutes, APictureThatDoesNotDecodeKeepsThePreviousOneAndNoCameraIsSaid)
{
    AIMediaEditorScreen* screen = open(u"/ai/editor"_s, QVariant(jpegOf({800, 600})));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(loaded(screen));
    screen->flip();
    screen->loadBytes(QByteArray("no picture here"));
    EXPECT_TRUE(snack(screen).startsWith(u"Không mở được ảnh: "_s));
    EXPECT_EQ(screen->picture().size(), QSize(800, 600));
    EXPECT_TRUE(screen->adjustments().flipHorizontal) << "the edit stays";

    // This machine has no camera: the registered screen says so.
    AIMediaEditorScreen* empty = open(u"/ai/editor"_s);
    ASSERT_NE(empty, nullptr);
    QTest::mouseClick(empty->findChild<QPushButton*>(u"editor-pick-camera"_s), Qt::LeftButton);
    EXPECT_EQ(snack(empty), u"Không chọn được ảnh: Không tìm thấy camera trên máy này."_s);
    EXPECT_TRUE(empty->picture().isNull());
}

TEST_F(EditorRoutes, ACropDragOnTheFrameReplacesTheCrop)
{
    AIMediaEditorScreen* screen = open(u"/ai/editor"_s, QVariant(jpegOf({1000, 1000})));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(loaded(screen));
    screen->findChild<QAbstractButton*>(u"editor-tab-crop"_s)->click();
    settle();
    ImageCropOverlay* overlay = screen->cropOverlay();
    ASSERT_TRUE(overlay->isVisible());
    const QRect frame = overlay->rect();
    // The bottom-right corner dragged half way in.
    QTest::mousePress(overlay, Qt::LeftButton, {}, frame.bottomRight() - QPoint(2, 2));
    QTest::mouseMove(overlay, frame.center());
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, frame.center());
    EXPECT_NEAR(screen->adjustments().crop.width, 0.5, 0.02);
    EXPECT_NEAR(screen->adjustments().crop.height, 0.5, 0.02);
    EXPECT_EQ(overlay->crop(), screen->adjustments().crop);
    QTest::mouseClick(screen->findChild<QAbstractButton*>(u"editor-uncrop"_s), Qt::LeftButton);
    EXPECT_EQ(screen->adjustments().crop, NormalizedCrop{});
}

class EditorScreenshots : public EditorRoutes, public ::testing::WithParamInterface<ThemeMode>
{
};

TEST_P(EditorScreenshots, EachTabIsWrittenForAPersonToLookAt)
{
    const QString mode = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
    AIMediaEditorScreen* empty = open(u"/ai/editor"_s);
    setMode(GetParam());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(shoot(u"ai-editor-empty-"_s + mode));
    AIMediaEditorScreen* screen = open(u"/ai/editor"_s, QVariant(jpegOf({1600, 1200})));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(loaded(screen));
    screen->setAdjustments(screen->adjustments().copyWith({.brightness = 0.2, .contrast = 0.15, .warmth = -0.3}));
    EXPECT_TRUE(shoot(u"ai-editor-adjust-"_s + mode));
    screen->findChild<QAbstractButton*>(u"editor-tab-crop"_s)->click();
    screen->findChild<QAbstractButton*>(u"editor-aspect-4:3"_s)->click();
    EXPECT_TRUE(shoot(u"ai-editor-crop-"_s + mode));
    screen->findChild<QAbstractButton*>(u"editor-tab-filter"_s)->click();
    screen->findChild<QAbstractButton*>(u"editor-filter-vivid"_s)->click();
    EXPECT_TRUE(shoot(u"ai-editor-filter-"_s + mode));
}

INSTANTIATE_TEST_SUITE_P(Themes, EditorScreenshots, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace zv
