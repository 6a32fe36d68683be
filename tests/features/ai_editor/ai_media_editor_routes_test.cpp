// The photo editor as the application mounts it: opened through the router in the root view (from the AI hub's
// tile and with the route's picture bytes), over the real preferences store, with the file picker's double handing
// out a picture file written here.
#include "app/feature_screens.h"
#include "core/ai/ai_chat_messages.h"
#include "core/ai/ai_config_service.h"
#include "core/ai/ai_image_edit_service.h"
#include "core/ai/http_direct_ai_client.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "platform/http/http_client.h"
#include "tests/support/fault_server.h"
#include "app/root_view.h"
#include "app/router_view.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "features/ai_editor/ai_media_editor_screen.h"
#include "features/ai_editor/image_crop_overlay.h"
#include "features/ai_hub/ai_hub_screen.h"
#include "core/media/files/media_file_actions.h"
#include "core/media/image_decoding.h"
#include "platform/services/file_picker_service.h"
#include "platform/share/share_service.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/app/app_test_support.h"
#include "tests/features/ai_editor/editor_test_pictures.h"
#include "tests/support/build_paths.h"
#include "tests/support/first_visible.h"
#include "tests/support/wait_until.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QSemaphore>
#include <QThreadPool>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

inline void PrintTo(ThemeMode mode, std::ostream* os)
{
    *os << (mode == ThemeMode::dark ? "dark" : "light");
}

namespace {

using test::jpegOf;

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
    AIHubScreen* hub = test::firstVisible<AIHubScreen>(*root_);
    ASSERT_NE(hub, nullptr);
    AIHubTile* tile = hub->findChild<AIHubTile*>(u"ai-hub-/ai/editor"_s);
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton);
    settle();
    EXPECT_EQ(router.router().location(), u"/ai/editor"_s);
    EXPECT_TRUE(router.router().canPop()) << "on top of the hub";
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

TEST_F(EditorRoutes, ClosingWhileThePictureIsDecodedDropsItAndLeavesTheNextScreenAlone)
{
    // The decoding threads are held busy, so the picture's decode waits until the screen is gone.
    QThreadPool& decoding = ImageDecoding::pool();
    QSemaphore release;
    const int threads = decoding.maxThreadCount();
    for (int i = 0; i < threads; ++i)
        decoding.start([&release] { release.acquire(); });
    QPointer<AIMediaEditorScreen> screen = open(u"/ai/editor"_s, QVariant(jpegOf({4000, 3000})));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isBusy());
    router_->router().go(u"/ai/hub"_s);
    settle();
    EXPECT_TRUE(screen.isNull());
    release.release(threads);
    ASSERT_TRUE(decoding.waitForDone(20000));
    settle();
    AIHubScreen* hub = test::firstVisible<AIHubScreen>(*root_);
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(SnackBarOverlay::current(hub), nullptr);
    EXPECT_EQ(test::firstVisible<AIMediaEditorScreen>(*root_), nullptr);
    EXPECT_EQ(router_->router().location(), u"/ai/hub"_s);

    // The editor opened again decodes its picture as ever.
    AIMediaEditorScreen* again = open(u"/ai/editor"_s, QVariant(jpegOf({800, 600})));
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(loaded(again));
    EXPECT_EQ(again->picture().size(), QSize(800, 600));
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

// The user's configuration as the store would load it.
class HeldAiConfig final : public AIConfigService
{
public:
    QCoro::Task<AIConfig> loadConfig(std::optional<QString>) override
    {
        AIConfig loaded = config;
        co_return loaded;
    }
    QCoro::Task<void> saveConfig(AIConfig, std::optional<QString>) override { co_return; }
    AIConfig current() const { return config; }
    AIConfig config;
};

QByteArray pngOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The AI tab with the fault server as the user's OpenAI endpoint (primary) and a Gemini backup.
class EditorAiTab : public EditorRoutes
{
protected:
    void SetUp() override
    {
        EditorRoutes::SetUp();
        configs_ = std::make_shared<HeldAiConfig>();
        configs_->config.provider = AIProvider::openai;
        configs_->config.apiKey = u"sk-primary-000111"_s;
        configs_->config.baseUrl = server_.url(u"/v1"_s).toString();
        configs_->config.model = u"gpt-test"_s;
        configs_->config.enableAutoFallback = false;
        AIProviderBackup gemini;
        gemini.name = u"Gemini nhóm"_s;
        gemini.provider = AIProvider::gemini;
        gemini.apiKey = u"gm-backup-222333"_s;
        gemini.baseUrl = server_.url(u"/g"_s).toString();
        configs_->config.backups = {gemini};
        AIConfigService::setInstance(configs_);
        providers().overrideWith(currentUserIdProvider, [](platform::state::Ref&) {
            return std::optional<QString>(u"@editor:hs.test"_s);
        });
        auto http = std::make_shared<platform::http::HttpClient>();
        client_ = std::make_shared<HttpDirectAIClient>(http);
        DirectAIClient::setInstance(client_);
        AIImageEditService::setInstance(std::make_shared<AIImageEditService>(http));
    }

    void TearDown() override
    {
        EditorRoutes::TearDown();
        AIImageEditService::setInstance(nullptr);
        DirectAIClient::setInstance(nullptr);
        AIConfigService::setInstance(nullptr);
    }

    static QDialog* consent(AIMediaEditorScreen* screen)
    {
        QDialog* found = nullptr;
        test::waitUntil([&] {
            found = screen->window()->findChild<QDialog*>(u"editor-ai-consent"_s);
            return found && found->isVisible();
        }, 3s);
        return found && found->isVisible() ? found : nullptr;
    }

    test::FaultServer server_;
    std::shared_ptr<HeldAiConfig> configs_;
    std::shared_ptr<HttpDirectAIClient> client_;
};

TEST_F(EditorAiTab, ConsentIsAskedOnceAnEditIsShownUntilAdoptedAndTheCaptionGoesWithTheSend)
{
    AIMediaEditorScreen* screen = open(u"/ai/editor"_s, QVariant(jpegOf({1600, 1200})));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(loaded(screen));
    screen->findChild<QAbstractButton*>(u"editor-tab-ai"_s)->click();
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return screen->aiTargets().size() == 2; }, 3s));
    auto* targets = screen->findChild<QComboBox*>(u"editor-ai-target"_s);
    ASSERT_NE(targets, nullptr) << "two targets: a drop-down";
    EXPECT_EQ(targets->itemText(0), u"OpenAI GPT Image · "_s + AIProviderExtension::displayName(AIProvider::openai)
            + u" (cấu hình chính)"_s);
    EXPECT_EQ(screen->findChild<QLabel*>(u"editor-ai-model-label"_s)->text(), u"Model (để trống = gpt-image-2.5-flare)"_s);

    // Spaces only: the error line, no dialog.
    screen->findChild<QPlainTextEdit*>(u"editor-ai-prompt"_s)->setPlainText(u"   "_s);
    screen->findChild<QPushButton*>(u"editor-ai-edit"_s)->click();
    settle();
    EXPECT_EQ(screen->aiError(), u"Hãy mô tả thay đổi bạn muốn."_s);
    EXPECT_EQ(screen->findChild<QLabel*>(u"editor-ai-error"_s)->text(), u"Hãy mô tả thay đổi bạn muốn."_s);
    EXPECT_EQ(screen->window()->findChild<QDialog*>(u"editor-ai-consent"_s), nullptr);

    // A model typed for the first target is emptied by choosing the second.
    screen->findChild<QLineEdit*>(u"editor-ai-model"_s)->setText(u"gpt-image-2"_s);
    screen->chooseTarget(1);
    settle();
    EXPECT_TRUE(screen->findChild<QLineEdit*>(u"editor-ai-model"_s)->text().isEmpty());
    EXPECT_EQ(screen->targetInUse()->vendor, AIImageEditVendor::gemini);

    // "Huỷ" sends nothing and asks again next time.
    screen->findChild<QPlainTextEdit*>(u"editor-ai-prompt"_s)->setPlainText(u"đổi nền thành văn phòng"_s);
    screen->findChild<QPushButton*>(u"editor-ai-edit"_s)->click();
    QDialog* dialog = consent(screen);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QLabel*>(u"editor-ai-consent-text"_s)
                    ->text()
                    .startsWith(u"Ảnh (đã thu nhỏ) sẽ được gửi tới Google Gemini (Nano Banana) để xử lý."_s));
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"editor-ai-consent-cancel"_s), Qt::LeftButton);
    settle();
    EXPECT_FALSE(screen->hasAiConsent());
    EXPECT_TRUE(server_.requests().isEmpty());

    const QByteArray edited = pngOf({300, 200}, QColor(250, 120, 0));
    server_.on("/g/interactions", test::FaultReply::body(200,
        R"({"steps":[{"content":[{"type":"image","data":")" + edited.toBase64() + R"("}]}]})", "application/json"));
    screen->findChild<QPushButton*>(u"editor-ai-edit"_s)->click();
    dialog = consent(screen);
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"editor-ai-consent-yes"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return screen->aiResult().has_value() && !screen->isBusy(); }, 10s))
        << screen->aiError().toStdString();
    EXPECT_EQ(*screen->aiResult(), edited);
    ASSERT_EQ(server_.requests().size(), 1);
    // The picture sent is the reduced render: at most 1536 px.
    const auto sent = nlohmann::json::parse(server_.requests()[0].body.toStdString());
    const QImage seen = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(sent["input"][1]["data"])));
    EXPECT_EQ(seen.size(), QSize(1536, 1152));
    EXPECT_TRUE(screen->preview()->showsOverride());
    EXPECT_TRUE(shoot(u"ai-editor-ai-result-dark"_s));
    setMode(ThemeMode::light);
    EXPECT_TRUE(shoot(u"ai-editor-ai-result-light"_s));
    // Another tab shows the working picture again.
    screen->findChild<QAbstractButton*>(u"editor-tab-adjust"_s)->click();
    EXPECT_FALSE(screen->preview()->showsOverride());
    screen->findChild<QAbstractButton*>(u"editor-tab-ai"_s)->click();

    // The caption asks no more consent.
    server_.on("/v1/chat/completions", test::FaultReply::body(200,
        R"({"choices":[{"message":{"content":"Chú thích: **Văn phòng mới**\nMô tả thay thế: Một căn phòng sáng."}}]})",
        "application/json"));
    screen->findChild<QPushButton*>(u"editor-caption"_s)->click();
    ASSERT_TRUE(test::waitUntil([&] { return screen->caption().has_value() && !screen->isBusy(); }, 10s))
        << screen->aiError().toStdString();
    EXPECT_EQ(screen->window()->findChildren<QDialog*>(u"editor-ai-consent"_s).size(), 0);
    EXPECT_EQ(screen->caption()->caption, u"Văn phòng mới"_s);
    EXPECT_EQ(screen->caption()->altText, u"Một căn phòng sáng."_s);
    EXPECT_EQ(screen->findChild<QPushButton*>(u"editor-caption"_s)->text(), u"Viết lại"_s);

    // "Dùng ảnh này": the result becomes the working picture, all else starts again.
    screen->setAdjustments(screen->adjustments().copyWith({.warmth = 0.5}));
    screen->findChild<QPushButton*>(u"editor-ai-adopt"_s)->click();
    ASSERT_TRUE(test::waitUntil([&] { return screen->picture().size() == QSize(300, 200) && !screen->isBusy(); }, 10s));
    EXPECT_TRUE(screen->adjustments().isIdentity());
    EXPECT_FALSE(screen->aiResult().has_value());
    EXPECT_FALSE(screen->caption().has_value());
}

TEST_F(EditorAiTab, ACaptionTheBackupWroteIsShownWithANoteNamingBothProviders)
{
    configs_->config.enableAutoFallback = true;
    configs_->config.enableVisionAdapter = false;
    configs_->config.backups[0].model = u"gemini-test"_s;
    server_.on("/v1/chat/completions", test::FaultReply::body(500, R"({"error":{"message":"down"}})", "application/json"));
    server_.on("/g/models/gemini-test:generateContent", test::FaultReply::body(200,
        R"({"candidates":[{"content":{"parts":[{"text":"Chú thích: Bàn làm việc\nMô tả thay thế: Một chiếc bàn gỗ."}]}}]})",
        "application/json"));
    AIMediaEditorScreen* screen = open(u"/ai/editor"_s, QVariant(jpegOf({640, 480})));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(loaded(screen));
    screen->findChild<QAbstractButton*>(u"editor-tab-ai"_s)->click();
    settle();
    screen->findChild<QPushButton*>(u"editor-caption"_s)->click();
    QDialog* dialog = consent(screen);
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"editor-ai-consent-yes"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return screen->caption().has_value() && !screen->isBusy(); }, 10s))
        << screen->aiError().toStdString();
    EXPECT_EQ(screen->caption()->caption, u"Bàn làm việc"_s);
    EXPECT_EQ(screen->caption()->altText, u"Một chiếc bàn gỗ."_s);
    EXPECT_TRUE(screen->aiError().isEmpty());
    EXPECT_EQ(snack(screen), u"↪ "_s + AIProviderExtension::displayName(AIProvider::openai)
            + u" không phản hồi — ảnh đã được xử lý bằng "_s + AIProviderExtension::displayName(AIProvider::gemini)
            + u"."_s);
    ASSERT_EQ(server_.requests().size(), 2);
    EXPECT_EQ(server_.requests()[0].target, "/v1/chat/completions");
    EXPECT_EQ(server_.requests()[1].target, "/g/models/gemini-test:generateContent");
}

TEST_F(EditorAiTab, WithoutAVendorKeyOnlyTheNoteShows)
{
    configs_->config.provider = AIProvider::custom;
    configs_->config.backups.clear();
    AIMediaEditorScreen* screen = open(u"/ai/editor"_s, QVariant(jpegOf({400, 300})));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(loaded(screen));
    screen->findChild<QAbstractButton*>(u"editor-tab-ai"_s)->click();
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return screen->findChild<QLabel*>(u"editor-ai-no-target"_s) != nullptr; }, 3s));
    EXPECT_EQ(screen->findChild<QPushButton*>(u"editor-ai-edit"_s), nullptr);
    EXPECT_NE(screen->findChild<QPushButton*>(u"editor-caption"_s), nullptr);
}

// The system share sheet's double: keeps a copy of the file it was handed and answers as told.
class RecordingShare final : public platform::ShareService
{
public:
    void shareFile(const platform::ShareRequest& request, std::function<void(platform::ShareOutcome)> done) override
    {
        requests.append(request);
        QFile file(request.path);
        if (file.open(QIODevice::ReadOnly))
            shared = file.readAll();
        done(outcome);
    }
    QList<platform::ShareRequest> requests;
    QByteArray shared;
    platform::ShareOutcome outcome = platform::ShareOutcome::handedOn;
};

TEST_F(EditorRoutes, SaveOrShareHandsTheRenderToTheShareSheetAndSaysWhenNothingCouldBeShown)
{
    auto share = std::make_shared<RecordingShare>();
    MediaFileActions::Environment environment;
    environment.shareService = [share] { return std::static_pointer_cast<platform::ShareService>(share); };
    const MediaFileActions::Environment previous = MediaFileActions::setEnvironment(environment);
    AIMediaEditorScreen* screen = open(u"/ai/editor"_s, QVariant(jpegOf({1200, 900})));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(loaded(screen));
    screen->rotate();
    QTest::mouseClick(screen->findChild<QPushButton*>(u"editor-share"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !share->requests.isEmpty() && !screen->isBusy(); }, 10s));
    EXPECT_TRUE(QRegularExpression(u"anh_da_sua_\\d{13}\\.jpg$"_s).match(share->requests[0].path).hasMatch())
        << share->requests[0].path.toStdString();
    EXPECT_EQ(share->requests[0].mimeType, u"image/jpeg"_s);
    EXPECT_EQ(QImage::fromData(share->shared).size(), QSize(900, 1200));
    EXPECT_EQ(SnackBarOverlay::current(screen), nullptr);

    share->outcome = platform::ShareOutcome::unavailable;
    QTest::mouseClick(screen->findChild<QPushButton*>(u"editor-share"_s), Qt::LeftButton);
    EXPECT_EQ(snack(screen), u"Không lưu/chia sẻ được ảnh"_s);
    MediaFileActions::setEnvironment(previous);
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
    screen->findChild<QAbstractButton*>(u"editor-aspect-1:1"_s)->click();
    EXPECT_TRUE(shoot(u"ai-editor-crop-"_s + mode));
    for (const QString& name : {u"editor-rotate"_s, u"editor-flip"_s, u"editor-uncrop"_s, u"editor-tab-crop"_s})
        EXPECT_FALSE(screen->findChild<QPushButton*>(name)->icon().isNull()) << name.toStdString();
    screen->findChild<QAbstractButton*>(u"editor-tab-filter"_s)->click();
    screen->findChild<QAbstractButton*>(u"editor-filter-vivid"_s)->click();
    EXPECT_TRUE(shoot(u"ai-editor-filter-"_s + mode));
}

INSTANTIATE_TEST_SUITE_P(Themes, EditorScreenshots, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace zv
