// The liveness sandbox on Qt's offscreen platform: camera frames injected through a camera service, the fake
// face engine steering the head pose, and still pictures through the real dlib engine on real photos.
#include "core/services/face/face_engine.h"
#include "features/face_liveness/attendance_location_panel.h"
#include "features/face_liveness/face_liveness_result_dialog.h"
#include "features/face_liveness/face_liveness_sandbox_screen.h"
#include "platform/camera/camera_capture_service.h"
#include "platform/face/lazy_face_runtime_service.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/build_paths.h"
#include "tests/support/fake_face_engine.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QMenu>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

const MicroDateTime kStart = *MicroDateTime::fromIso8601String(u"2026-03-05T09:07:03.123"_s);

// A camera whose frames the test hands in.
class InjectedCamera final : public platform::CameraCaptureService
{
public:
    platform::CameraCallbacks callbacks;
    bool present = true;

    bool hasCamera() const override { return present; }
    std::unique_ptr<platform::CameraSession> open(platform::CameraCallbacks given) override
    {
        callbacks = std::move(given);
        struct Session final : platform::CameraSession {
            void capture() override {}
            bool isReady() const override { return true; }
        };
        return std::make_unique<Session>();
    }
    void show(const QImage& frame) { callbacks.frame(frame); }
};

class Identity final : public FaceLivenessIdentity
{
public:
    explicit Identity(FaceEngine& engine) : engine_(engine) {}
    FaceEngine& engine() override { return engine_; }
    QString userId() const override { return u"@an:example.org"_s; }
    QCoro::Task<QList<std::vector<float>>> getMyTemplates() override { co_return templates; }
    QList<std::vector<float>> templates;

private:
    FaceEngine& engine_;
};

// A centred face of a good size in a 640 × 480 frame, its nose where `yaw` puts it.
DetectedFace faceLooking(double yaw)
{
    DetectedFace face = test::FakeFaceEngine::faceAt(240, 82, 160, 200);
    const double eye1 = face.landmarks[0], eye2 = face.landmarks[2];
    face.landmarks[4] = eye1 + (yaw / 2 + 0.5) * (eye2 - eye1);
    return face;
}

class SandboxTest : public ::testing::Test
{
protected:
    void open(bool turnLeft = true, bool withCamera = true)
    {
        camera->present = withCamera;
        FaceLivenessSandboxScreen::Dependencies deps;
        deps.identity = [this] { return identity; };
        deps.camera = [this] { return camera; };
        deps.speak = [this](QString text) -> QCoro::Task<MessageSpeechResult> {
            spoken.append(text);
            co_return MessageSpeechResult::speakingVietnamese;
        };
        deps.pickImage = [this](QWidget*) -> QCoro::Task<std::optional<QByteArray>> { co_return picked; };
        deps.now = [this] { return now; };
        deps.drawTurnLeft = [turnLeft] { return turnLeft; };
        deps.copyText = [this](const QString& text) { copied = text; };
        screen = std::make_unique<FaceLivenessSandboxScreen>(nullptr, std::move(deps));
        screen->resize(720, 900);
        screen->show();
        ASSERT_TRUE(test::waitUntil([&] { return screen->isCameraReady() || screen->cameraError(); }, 5s));
    }

    // Shows one frame and waits until the screen has analysed it.
    void frame(const DetectedFace& face)
    {
        QSignalSpy processed(screen.get(), &FaceLivenessSandboxScreen::frameProcessed);
        camera->show(engine.picture({{face, me}}));
        screen->captureAndProcessFrame();
        ASSERT_TRUE(test::waitUntil([&] { return processed.count() > 0; }, 5s));
        now = now + 300ms;
    }

    void frames(const DetectedFace& face, int count)
    {
        for (int i = 0; i < count; ++i)
            frame(face);
    }

    static QString photo(const char* name) { return QDir(QString::fromUtf8(ZV_FACE_TEST_IMAGES_DIR)).filePath(QString::fromUtf8(name)); }
    static QByteArray photoBytes(const char* name)
    {
        QFile file(photo(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << photo(name).toStdString() << ": run scripts/install-deps";
        return file.readAll();
    }

    test::WorkspaceEnvironment env;
    test::FakeFaceEngine engine;
    std::vector<float> me = test::FakeFaceEngine::unitVector(7);
    std::shared_ptr<Identity> identity = std::make_shared<Identity>(engine);
    std::shared_ptr<InjectedCamera> camera = std::make_shared<InjectedCamera>();
    std::optional<QByteArray> picked;
    QStringList spoken;
    QString copied;
    MicroDateTime now = kStart;
    std::unique_ptr<FaceLivenessSandboxScreen> screen;
};

TEST_F(SandboxTest, WithoutACameraOffersTheStillPictureTest)
{
    open(true, false);
    EXPECT_FALSE(screen->isCameraReady());
    EXPECT_EQ(screen->cameraError(), u"Không thể mở camera trên thiết bị hoặc trình duyệt chưa cấp quyền.\nBạn có thể bấm "
                                     u"\"Kiểm tra bằng tệp ảnh\" để thử nghiệm thuật toán."_s);
    EXPECT_EQ(screen->instruction(), u"Camera không khả dụng"_s);
    auto* still = screen->findChild<QPushButton*>(u"testWithImage"_s);
    ASSERT_NE(still, nullptr);
    EXPECT_TRUE(still->isVisibleTo(screen.get()));
    EXPECT_EQ(still->text(), u"Kiểm tra bằng tệp ảnh"_s);
}

TEST_F(SandboxTest, AnUnusableEngineSaysWhyAndOffersNoCheck)
{
    engine.setAvailability({false, u"không tìm thấy tệp mô hình dlib_face_recognition_resnet_model_v1.dat"_s});
    open(true, true);
    EXPECT_FALSE(screen->isCameraReady());
    EXPECT_EQ(screen->cameraError(), u"Nhận diện khuôn mặt chưa khả dụng trên máy này: không tìm thấy tệp mô hình "
                                     u"dlib_face_recognition_resnet_model_v1.dat"_s);
    EXPECT_FALSE(screen->findChild<QPushButton*>(u"testWithImage"_s)->isEnabled());
    EXPECT_FALSE(screen->findChild<QPushButton*>(u"reopenCamera"_s)->isEnabled());
    picked = QByteArray("not used");
    screen->testWithImageFile();
    QTest::qWait(20);
    EXPECT_EQ(engine.detectCalls(), 0);
    EXPECT_TRUE(env.screenshot(*screen, u"liveness-engine-unavailable-dark"_s));
    env.setThemeMode(ThemeMode::light);
    QTest::qWait(50);
    EXPECT_TRUE(env.screenshot(*screen, u"liveness-engine-unavailable-light"_s));
}

TEST_F(SandboxTest, TheModeMenuRestartsInTheChosenMode)
{
    open(false);
    auto* menuButton = screen->findChild<QToolButton*>(u"modeMenu"_s);
    ASSERT_NE(menuButton, nullptr);
    EXPECT_EQ(menuButton->toolTip(), u"Chọn chế độ kiểm tra"_s);
    auto* active = menuButton->menu()->findChild<QPushButton*>(u"mode_activeOnly"_s);
    ASSERT_NE(active, nullptr);
    active->click();
    EXPECT_EQ(screen->mode(), LivenessMode::activeOnly);
    EXPECT_EQ(screen->session().actions,
              (QList<LivenessAction>{LivenessAction::lookStraight, LivenessAction::turnRight, LivenessAction::turnLeft}));
    EXPECT_EQ(screen->badgeText(), u"BƯỚC 1 / 3"_s);
    EXPECT_EQ(spoken.last(), u"Vui lòng nhìn thẳng vào khung hình"_s);
}

TEST_F(SandboxTest, AHybridCheckWalksItsStepsAndEndsVerified)
{
    identity->templates = {test::FakeFaceEngine::near(me, 3, 0.02)};
    open(true);
    EXPECT_EQ(screen->badgeText(), u"BƯỚC 1 / 3"_s);
    EXPECT_EQ(screen->instruction(), u"Vui lòng nhìn thẳng vào khung hình"_s);
    EXPECT_EQ(spoken.value(0), u"Vui lòng nhìn thẳng vào khung hình"_s);

    // An off-centre face is not judged; two faces turn the oval red.
    frame(test::FakeFaceEngine::faceAt(0, 0, 160, 200));
    EXPECT_EQ(screen->instruction(), u"Vui lòng di chuyển mặt vào chính giữa khung hình"_s);
    EXPECT_FALSE(screen->lastQuality()->isValid());
    QSignalSpy processed(screen.get(), &FaceLivenessSandboxScreen::frameProcessed);
    camera->show(engine.picture({{faceLooking(0), me}, {test::FakeFaceEngine::faceAt(20, 20, 100, 120), me}}));
    screen->captureAndProcessFrame();
    ASSERT_TRUE(test::waitUntil([&] { return processed.count() > 0; }, 5s));
    EXPECT_EQ(screen->instruction(), u"Phát hiện 2 người. Chỉ một người được xác thực"_s);
    EXPECT_EQ(screen->statusColor(), QColor(kLivenessRed));

    frames(faceLooking(0), 3);
    EXPECT_EQ(screen->badgeText(), u"BƯỚC 2 / 3"_s);
    EXPECT_EQ(screen->instruction(), u"Quay mặt sang trái từ từ..."_s);
    EXPECT_EQ(spoken.last(), u"Quay mặt sang trái từ từ..."_s);
    EXPECT_TRUE(screen->lastQuality()->isValid());
    frames(faceLooking(0.6), 3);
    frames(faceLooking(0), 2);
    EXPECT_EQ(screen->resultDialog(), nullptr);
    frame(faceLooking(0));

    ASSERT_TRUE(test::waitUntil([&] { return screen->resultDialog() != nullptr; }, 5s));
    EXPECT_EQ(screen->badgeText(), u"BƯỚC 3 / 3"_s);
    EXPECT_TRUE(screen->isFinished());
    EXPECT_EQ(screen->instruction(), u"Xác thực thành công!"_s);
    FaceLivenessResultDialog* dialog = screen->resultDialog();
    EXPECT_EQ(overallStatusTitle(dialog->verdict()), u"XÁC THỰC THÀNH CÔNG"_s);
    EXPECT_EQ(dialog->metricValue(u"Chống giả mạo (Passive PAD):"_s), u"Chưa đánh giá PAD (Cần mô hình chuyên biệt)"_s);
    EXPECT_EQ(dialog->metricValue(u"Thử thách cử chỉ (Active):"_s), u"ĐẠT (Hoàn thành)"_s);
    EXPECT_TRUE(dialog->metricValue(u"So khớp danh tính (dlib):"_s).endsWith(u"% • Khớp hồ sơ"_s));
    EXPECT_EQ(dialog->submitButton()->text(), u"Giả lập gửi tới API HRMS"_s);
    const QString payload = dialog->payloadText();
    EXPECT_TRUE(payload.contains(u"\"overall_verdict\": \"VERIFIED\""_s)) << payload.toStdString();
    EXPECT_TRUE(payload.contains(u"\"completed_challenges\": [\n      \"lookStraight\",\n      \"turnLeft\""_s)) << payload.toStdString();
    EXPECT_FALSE(payload.contains(u"\"location\""_s));

    // A verified check stops analysing frames.
    const int analysed = engine.detectCalls();
    camera->show(engine.picture({{faceLooking(0), me}}));
    screen->captureAndProcessFrame();
    QTest::qWait(20);
    EXPECT_EQ(engine.detectCalls(), analysed);

    // The location chip: unsupported here, and the payload stays without a location.
    auto* chip = dialog->findChild<QPushButton*>(u"locationChip"_s);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), u"Chưa lấy GPS • Chạm để lấy vị trí"_s);
    chip->click();
    ASSERT_TRUE(test::waitUntil([&] {
        auto* overlay = SnackBarOverlay::current(dialog);
        return overlay && overlay->text() == u"Không lấy được vị trí GPS: unsupported"_s;
    }, 5s));
    EXPECT_FALSE(dialog->payloadText().contains(u"\"location\""_s));
    dialog->findChild<QPushButton*>(u"copyPayload"_s)->click();
    EXPECT_EQ(copied, dialog->payloadText());

    // "Thử lại lượt mới" starts over in the same mode.
    QPointer<FaceLivenessResultDialog> closing(dialog);
    dialog->retryButton()->click();
    EXPECT_TRUE(test::waitUntilDeleted(closing, 5s));
    EXPECT_FALSE(screen->isFinished());
    EXPECT_EQ(screen->badgeText(), u"BƯỚC 1 / 3"_s);
    EXPECT_TRUE(screen->session().completedActions.isEmpty());
}

TEST_F(SandboxTest, ACameraCheckWithoutTemplatesOrAgainstAStrangerIsRejected)
{
    open(true);
    screen->restartSession(LivenessMode::passiveOnly);
    EXPECT_EQ(screen->badgeText(), u"CHẾ ĐỘ THỤ ĐỘNG"_s);
    frames(faceLooking(0), 5);
    ASSERT_TRUE(test::waitUntil([&] { return screen->resultDialog() != nullptr; }, 5s));
    EXPECT_EQ(overallStatusTitle(screen->resultDialog()->verdict()), u"CHƯA ĐĂNG KÝ MẪU"_s);
    EXPECT_EQ(screen->instruction(), u"Chưa đăng ký mẫu khuôn mặt trên thiết bị này."_s);
    EXPECT_FALSE(screen->isFinished());
    EXPECT_EQ(screen->resultDialog()->submitButton()->text(), u"HRMS từ chối (Không đạt)"_s);

    identity->templates = {test::FakeFaceEngine::unitVector(99)};
    screen->resultDialog()->retryButton()->click();
    frames(faceLooking(0), 5);
    ASSERT_TRUE(test::waitUntil([&] {
        return screen->resultDialog() && screen->resultDialog()->verdict().identityStatus == IdentityMatchStatus::mismatched;
    }, 5s));
    EXPECT_EQ(overallStatusTitle(screen->resultDialog()->verdict()), u"KHÔNG KHỚP DANH TÍNH"_s);
    EXPECT_EQ(screen->statusColor(), QColor(kLivenessRed));
    EXPECT_TRUE(screen->resultDialog()->metricValue(u"So khớp danh tính (dlib):"_s).endsWith(u"% • KHÔNG KHỚP (Yêu cầu >= 75%)"_s));
}

TEST_F(SandboxTest, FillLightHighPaintsAroundTheOvalWhite)
{
    open(true);
    auto* stage = screen->findChild<QWidget*>(u"livenessStage"_s);
    ASSERT_NE(stage, nullptr);
    screen->findChild<QPushButton*>(u"fill_Cao"_s)->click();
    EXPECT_EQ(screen->fillLight(), FillLightLevel::high);
    const QImage shot = stage->grab().toImage();
    EXPECT_EQ(shot.pixelColor(4, 4), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(shot.width() - 4, 4), QColor(Qt::white));
    screen->findChild<QPushButton*>(u"fill_Tắt"_s)->click();
    EXPECT_LT(stage->grab().toImage().pixelColor(4, 4).lightness(), 30);
}

class RealStillTest : public SandboxTest
{
protected:
    RealStillTest() { identity = std::make_shared<Identity>(real()); }

    static OnnxFaceEngine& real()
    {
        static auto runtime = std::make_shared<platform::LazyFaceRuntimeService>();
        static OnnxFaceEngine engine(OnnxFaceEngine::Options{
            .runtime = [] { return runtime; }, .modelFolder = test::inBuildTree(u"bin/assets/models/face"_qs)});
        return engine;
    }
};

TEST_F(RealStillTest, AStillPictureOfTheEnrolledUserIsShownButNeverVerified)
{
    const QList<FaceEmbedding> enrolled = test::runTask(real().analyze(QImage(photo("obama2.jpg"))));
    ASSERT_EQ(enrolled.size(), 1);
    identity->templates = {enrolled[0].vector};
    open(true, false);

    picked = photoBytes("camera.png");
    screen->testWithImageFile();
    ASSERT_TRUE(test::waitUntil([&] {
        auto* overlay = SnackBarOverlay::current(screen.get());
        return overlay && overlay->text() == u"Không tìm thấy khuôn mặt trong ảnh."_s;
    }, 10s));
    EXPECT_EQ(screen->resultDialog(), nullptr);

    picked = photoBytes("obama.jpg");
    screen->testWithImageFile();
    ASSERT_TRUE(test::waitUntil([&] { return screen->resultDialog() != nullptr; }, 10s));
    FaceLivenessResultDialog* dialog = screen->resultDialog();
    EXPECT_EQ(overallStatusTitle(dialog->verdict()), u"KIỂM TRA TỆP ẢNH TĨNH"_s);
    EXPECT_EQ(dialog->verdict().identityStatus, IdentityMatchStatus::matched);
    EXPECT_EQ(dialog->metricValue(u"Chống giả mạo (Passive PAD):"_s), u"Chưa đánh giá PAD (Cần mô hình chuyên biệt)"_s);
    EXPECT_EQ(dialog->metricValue(u"Thử thách cử chỉ (Active):"_s), u"Bỏ qua (Tệp ảnh tĩnh)"_s);
    EXPECT_EQ(dialog->submitButton()->text(), u"HRMS từ chối (Không đạt)"_s);
    EXPECT_TRUE(dialog->payloadText().contains(u"\"source\": \"STATIC_IMAGE_FILE\""_s));
    EXPECT_TRUE(dialog->payloadText().contains(u"\"overall_verdict\": \"REJECTED\""_s));
}

TEST(AttendanceLocationPanelTest, ConsentShowsBusyThenTheUnsupportedText)
{
    test::WorkspaceEnvironment env;
    std::vector<std::optional<AttendanceLocationSnapshot>> reported;
    AttendanceLocationPanel panel(AttendanceLocationService::platformDefault(), 1,
                                  [&](const std::optional<AttendanceLocationSnapshot>& s) { reported.push_back(s); });
    panel.show();
    auto* consent = panel.findChild<QPushButton*>(u"locationButton"_s);
    ASSERT_NE(consent, nullptr);
    EXPECT_EQ(consent->text(), u"Đồng ý lấy vị trí một lần để kiểm tra chấm công"_s);
    consent->click();
    ASSERT_TRUE(test::waitUntil([&] { return panel.errorText().has_value(); }, 5s));
    EXPECT_FALSE(panel.isBusy());
    EXPECT_EQ(panel.errorText(), u"Nền tảng này chưa hỗ trợ lấy vị trí."_s);
    ASSERT_TRUE(test::waitUntil([&] {
        auto* retry = panel.findChild<QPushButton*>(u"locationButton"_s);
        return retry && retry->text() == u"Lấy lại vị trí"_s;
    }, 5s));
    EXPECT_EQ(AttendanceLocationPanel::formatAccuracy(12.0), u"12 m"_s);
    EXPECT_EQ(AttendanceLocationPanel::formatAccuracy(12.5), u"12.5 m"_s);
}

// A provider whose reading arrives only when the test says so.
class HeldProvider final : public AttendanceLocationProvider
{
public:
    bool release = false;
    QCoro::Task<AttendanceLocationSnapshot> currentPosition() override
    {
        while (!release)
            co_await QCoro::sleepFor(10ms);
        co_return AttendanceLocationSnapshot{21.03, 105.85, 5, MicroDateTime::nowLocal()};
    }
};

TEST(AttendanceLocationPanelTest, ANewSessionDropsAPendingCaptureAndReportsNone)
{
    test::WorkspaceEnvironment env;
    auto provider = std::make_shared<HeldProvider>();
    auto service = std::make_shared<AttendanceLocationService>(provider, [] { return MicroDateTime::nowLocal(); });
    std::vector<std::optional<AttendanceLocationSnapshot>> reported;
    AttendanceLocationPanel panel(service, 1, [&](const std::optional<AttendanceLocationSnapshot>& s) { reported.push_back(s); });
    panel.capture();
    EXPECT_TRUE(panel.isBusy());
    panel.setSessionToken(2);
    provider->release = true;
    ASSERT_TRUE(test::waitUntil([&] { return reported.size() >= 2; }, 5s));
    QTest::qWait(50);
    for (const auto& snapshot : reported)
        EXPECT_FALSE(snapshot.has_value());
    EXPECT_FALSE(panel.isBusy());
}

// Pictures for a person to judge, in both themes: the camera missing, the check under way over a real
// public-domain portrait, and the verdict dialog.
class SandboxPictures : public SandboxTest, public ::testing::WithParamInterface<ThemeMode> {};

TEST_P(SandboxPictures, NotReadyRunningAndVerdict)
{
    env.setThemeMode(GetParam());
    const QString suffix = GetParam() == ThemeMode::dark ? u"-dark"_s : u"-light"_s;
    open(true, false);
    QTest::qWait(50);
    EXPECT_TRUE(env.screenshot(*screen, u"liveness-no-camera"_s + suffix));
    screen.reset();

    identity->templates = {me};
    open(true);
    screen->setFillLight(FillLightLevel::medium);
    QImage portrait(photo("astronaut.png"));
    portrait = portrait.scaled(640, 480, Qt::KeepAspectRatioByExpanding).copy(0, 0, 640, 480);
    QSignalSpy processed(screen.get(), &FaceLivenessSandboxScreen::frameProcessed);
    QImage frameWithFace = engine.picture({{faceLooking(0), me}});
    QImage shown = portrait;
    shown.setText(u"zv-fake-face-picture"_s, frameWithFace.text(u"zv-fake-face-picture"_s));
    for (int i = 0; i < 4; ++i) {
        const int before = processed.count();
        camera->show(shown);
        screen->captureAndProcessFrame();
        ASSERT_TRUE(test::waitUntil([&] { return processed.count() > before; }, 5s));
    }
    camera->show(shown);
    QTest::qWait(50);
    EXPECT_TRUE(env.screenshot(*screen, u"liveness-running"_s + suffix));
    for (const double yaw : {0.6, 0.6, 0.6, 0.0, 0.0, 0.0})
        frame(faceLooking(yaw));
    ASSERT_TRUE(test::waitUntil([&] { return screen->resultDialog() != nullptr; }, 5s));
    QTest::qWait(50);
    EXPECT_TRUE(env.screenshot(*screen->resultDialog(), u"liveness-verdict"_s + suffix));
}

INSTANTIATE_TEST_SUITE_P(Themes, SandboxPictures, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace zv
