// The QR verification screen, the QR code view and scanner, and the incoming request dialog, on devices
// held in memory: every view with a screenshot in both themes, the hand-over to emoji comparison, one
// confirmation for a double click, the scanner's handling of codes without raw bytes, the machine without a
// camera, and the dialog's accept, reject, expiry and loss of its session.
#include "features/security_verification/screens/device_verification_qr_screen.h"
#include "features/security_verification/widgets/incoming_verification_dialog.h"
#include "features/security_verification/widgets/matrix_verification_qr_scanner.h"
#include "features/security_verification/widgets/matrix_verification_qr_view.h"

#include "core/matrix/crypto/verification/verification_coordinator.h"
#include "platform/qr/lazy_qr_scanner_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/features/security_verification/screen_pair_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using matrix::e2ee::KeyVerification;
using matrix::e2ee::KeyVerificationState;
using test::buttonNamed;
using test::showsText;
using test::waitFor;
using zv::test::runTask;

// The platform's QR scanner as the host registers it.
void installQrScanner()
{
    static platform::PlatformRegistry registry;
    platform::setRegistry(&registry);
    registry.registrarFor(platform::names::qrScanner).provide(std::make_shared<platform::LazyQrScannerService>());
}

class VerificationWidgets : public test::ScreenPairFixture
{
protected:
    DeviceVerificationQrScreen* openQr(std::shared_ptr<VerificationCoordinator> coordinator)
    {
        auto* screen = new DeviceVerificationQrScreen(std::move(coordinator), nullptr,
            [this](std::shared_ptr<VerificationCoordinator> handedOver) { handedOver_ = std::move(handedOver); }, &window_);
        layout_->addWidget(screen);
        window_.show();
        return screen;
    }

    std::shared_ptr<VerificationCoordinator> handedOver_;
};

TEST_F(VerificationWidgets, ScanningThePeersCodeEndsInTheSuccessViewAndFinishReturnsTrue)
{
    withCrossSigning(true, false);
    requestAndAccept();
    auto coordinator = std::make_shared<VerificationCoordinator>(atA, stepsA_);
    DeviceVerificationQrScreen* screen = openQr(coordinator);
    ASSERT_EQ(screen->viewName(), u"tabs"_s);
    EXPECT_NE(screen->findChild<MatrixVerificationQrView*>(), nullptr);
    EXPECT_TRUE(showsText(*screen, b.deviceId()));
    buttonNamed(*screen, u"Quét camera"_s)->click();
    ASSERT_EQ(screen->selectedTab(), DeviceVerificationQrScreen::QrTab::scanCamera);
    ASSERT_TRUE(scanSource_.detect);
    EXPECT_EQ(atA->state(), KeyVerificationState::askChoice); // switching tabs leaves the verification alone
    const QByteArray peerCode = atB->qrCode();
    scanSource_.detect({platform::QrCodeContent{peerCode, QString()}});
    scanSource_.detect({platform::QrCodeContent{peerCode, QString()}}); // the same code again: handed on once
    settle();
    ASSERT_TRUE(waitFor([&] { return screen->viewName() == u"success"_s; }));
    EXPECT_EQ(sent(a, u"m.key.verification.start"_s), 1);
    EXPECT_TRUE(showsText(*screen, u"Thiết bị đã được xác thực tin cậy."_s));
    std::optional<bool> result;
    QObject::connect(screen, &DeviceVerificationQrScreen::closed, [&](std::optional<bool> value) { result = value; });
    buttonNamed(*screen, u"Hoàn tất"_s)->click();
    EXPECT_EQ(result, std::optional<bool>(true));
}

TEST_F(VerificationWidgets, WhenThePeerScannedOurCodeTwoTapsConfirmOnce)
{
    withCrossSigning(true, false);
    requestAndAccept();
    auto coordinator = std::make_shared<VerificationCoordinator>(atA, stepsA_);
    DeviceVerificationQrScreen* screen = openQr(coordinator);
    runTask(atB->continueVerification(u"m.reciprocate.v1"_s, atA->qrCode()));
    settle();
    ASSERT_TRUE(waitFor([&] { return screen->viewName() == u"confirmScan"_s; }));
    ASSERT_NO_FATAL_FAILURE(confirmTheScanTwice(*screen));
    ASSERT_TRUE(waitFor([&] { return screen->viewName() == u"success"_s; }));
}

TEST_F(VerificationWidgets, WhenThePeerStartsEmojiComparisonThePageIsHandedOver)
{
    requestAndAccept();
    auto coordinator = std::make_shared<VerificationCoordinator>(atA, stepsA_);
    DeviceVerificationQrScreen* screen = openQr(coordinator);
    // Without cross-signing there is no code of ours yet.
    EXPECT_TRUE(showsText(*screen, u"Đang chuẩn bị mã QR xác minh Matrix..."_s));
    runTask(atB->continueVerification(u"m.sas.v1"_s));
    settle();
    ASSERT_TRUE(waitFor([&] { return handedOver_ != nullptr; }));
    EXPECT_EQ(handedOver_, coordinator);
}

TEST_F(VerificationWidgets, ARequestToEveryDeviceNamesNoneAndWithoutACoordinatorThePageLeadsToTheList)
{
    atA = KeyVerification::outgoing(a, u"*"_s);
    runTask(atA->sendRequest());
    DeviceVerificationQrScreen* screen = openQr(std::make_shared<VerificationCoordinator>(atA, stepsA_));
    EXPECT_TRUE(showsText(*screen, u"Tất cả thiết bị"_s));
    EXPECT_TRUE(showsText(*screen, u"Đang chuẩn bị mã QR xác minh Matrix..."_s));
    delete screen;

    DeviceVerificationQrScreen* none = openQr(nullptr);
    EXPECT_EQ(none->viewName(), u"deviceList"_s);
    EXPECT_TRUE(showsText(*none, u"Bắt đầu xác minh từ danh sách thiết bị"_s));
    EXPECT_NE(buttonNamed(*none, u"Đến danh sách thiết bị"_s), nullptr);
}

TEST_F(VerificationWidgets, TheScannerWantsRawBytesAndHandsOnTheFirstUsableCodeOnce)
{
    QList<QByteArray> handed;
    auto* scanner = new MatrixVerificationQrScanner([&](const MatrixQrPayload& payload) { handed << payload.bytes(); }, &window_);
    layout_->addWidget(scanner);
    window_.show();
    scanSource_.detect({});
    EXPECT_TRUE(scanner->errorText().isEmpty());
    // A text-only first code shows the banner even though a later code of the detection has bytes.
    scanSource_.detect({platform::QrCodeContent{QByteArray(), u"MATRIX"_s}, platform::QrCodeContent{"MATRIX\x02", {}}});
    EXPECT_EQ(scanner->errorText(), u"Thiết bị không cung cấp bytes QR chuẩn Matrix"_s);
    EXPECT_TRUE(handed.isEmpty());
    scanSource_.detect({platform::QrCodeContent{QByteArray("MATRIX\x02\x01", 8), {}}});
    EXPECT_TRUE(scanner->errorText().isEmpty());
    scanSource_.detect({platform::QrCodeContent{QByteArray("other", 5), {}}});
    EXPECT_EQ(handed, QList<QByteArray>{QByteArray("MATRIX\x02\x01", 8)});
}

TEST_F(VerificationWidgets, WithoutACameraTheScannerSaysSo)
{
    MatrixVerificationQrScanner::setScanSource(nullptr);
    installQrScanner();
    auto* scanner = new MatrixVerificationQrScanner([](const MatrixQrPayload&) {}, &window_);
    layout_->addWidget(scanner);
    window_.show();
    QWidget* camera = scanner->findChild<QWidget*>(u"CameraScanView"_s);
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(waitFor([&] { return camera->accessibleDescription() == u"Không tìm thấy camera trên máy này."_s; }, 10'000))
        << camera->accessibleDescription().toStdString();
}

TEST_F(VerificationWidgets, WithoutACameraEmojiComparisonIsOneClickAway)
{
    MatrixVerificationQrScanner::setScanSource(nullptr);
    installQrScanner();
    requestAndAccept();
    auto coordinator = std::make_shared<VerificationCoordinator>(atA, stepsA_);
    DeviceVerificationQrScreen* screen = openQr(coordinator);
    buttonNamed(*screen, u"Quét camera"_s)->click();
    QWidget* camera = screen->findChild<QWidget*>(u"CameraScanView"_s);
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(waitFor([&] { return camera->accessibleDescription() == u"Không tìm thấy camera trên máy này."_s; }, 10'000));
    buttonNamed(*screen, u"Dùng biểu tượng cảm xúc Emoji"_s)->click();
    EXPECT_EQ(handedOver_, coordinator);
}

TEST_F(VerificationWidgets, APayloadTooLargeForAnyCodeShowsWhyInItsPlace)
{
    MatrixVerificationQrView view(MatrixQrPayload(QByteArray(4000, 'x')), 220, Qt::white, platform::QrErrorCorrection::low, 16);
    EXPECT_EQ(view.errorText(), u"Data too long for a QR code (4000 bytes)"_s);
    EXPECT_EQ(view.accessibleName(), u"Không thể tạo mã QR: Data too long for a QR code (4000 bytes)"_s);
    EXPECT_TRUE(view.codeImage().isNull());
}

// ---- the incoming request dialog, on device B

class IncomingDialog : public VerificationWidgets
{
protected:
    IncomingVerificationDialog* openDialog(const QString& device = u"Thiết bị khác"_s)
    {
        atA = KeyVerification::outgoing(a, b.deviceId());
        runTask(atA->sendRequest());
        pump();
        coordinator_ = std::make_shared<VerificationCoordinator>(atB, stepsB_);
        IncomingVerificationDialog::Hooks hooks;
        hooks.ownerIsCurrent = [this] { return owned_; };
        hooks.now = [this] { return b.clock; };
        hooks.openComparison = [this] {
            ++opened_;
            return true;
        };
        hooks.release = [this] { ++released_; };
        window_.show();
        dialog_ = new IncomingVerificationDialog(coordinator_, device, std::move(hooks), &window_);
        QObject::connect(dialog_, &IncomingVerificationDialog::closedWith, [this](IncomingDialogResult r) { result_ = r; });
        dialog_->open();
        return dialog_;
    }

    std::shared_ptr<VerificationCoordinator> coordinator_;
    IncomingVerificationDialog* dialog_ = nullptr;
    bool owned_ = true;
    int opened_ = 0;
    int released_ = 0;
    std::optional<IncomingDialogResult> result_;
};

TEST_F(IncomingDialog, AcceptingSendsReadyAndOpensTheComparison)
{
    openDialog();
    EXPECT_TRUE(showsText(*dialog_, u"ID: Thiết bị khác"_s));
    dialog_->acceptButton()->click();
    ASSERT_TRUE(waitFor([&] { return result_.has_value(); }));
    EXPECT_EQ(*result_, IncomingDialogResult::accepted);
    EXPECT_EQ(opened_, 1);
    EXPECT_EQ(sent(b, u"m.key.verification.ready"_s), 1);
}

// The requesting device's name comes from the other session: markup in it shows as written.
TEST_F(IncomingDialog, ADeviceNameWithMarkupShowsAsWritten)
{
    openDialog(u"<b>Máy</b> & <i>x</i>"_s);
    EXPECT_TRUE(showsText(*dialog_, u"<b>Máy</b> & <i>x</i>"_s));
    EXPECT_TRUE(showsText(*dialog_, u"ID: <b>Máy</b> & <i>x</i>"_s));
}

TEST_F(IncomingDialog, RejectingCancelsWithUserAndReleasesTheRequest)
{
    openDialog();
    dialog_->rejectButton()->click();
    ASSERT_TRUE(waitFor([&] { return result_.has_value(); }));
    EXPECT_EQ(*result_, IncomingDialogResult::rejected);
    EXPECT_EQ(released_, 1);
    ASSERT_EQ(sent(b, u"m.key.verification.cancel"_s), 1);
    EXPECT_EQ(b.log.back().content.value("code", std::string()), "m.user");
}

TEST_F(IncomingDialog, AtTenMinutesTheDialogBecomesAnExpiryNotice)
{
    openDialog();
    b.clock += KeyVerification::kTimeoutMs;
    ASSERT_TRUE(waitFor([&] { return dialog_->isExpired(); }, 1000));
    EXPECT_EQ(dialog_->message(), u"Yêu cầu đã hết hạn. Thiết bị chưa được xác minh."_s);
    EXPECT_EQ(dialog_->rejectButton()->text(), u"Đóng"_s);
    EXPECT_FALSE(dialog_->acceptButton()->isEnabled());
    EXPECT_FALSE(result_.has_value()); // open until the user closes it
    dialog_->rejectButton()->click();
    EXPECT_EQ(result_, std::optional(IncomingDialogResult::aborted));
    EXPECT_EQ(sent(b, u"m.key.verification.cancel"_s), 0);
}

TEST_F(IncomingDialog, AnotherSessionOrACancelElsewhereClosesItWithinATick)
{
    openDialog();
    owned_ = false;
    ASSERT_TRUE(waitFor([&] { return result_.has_value(); }, 1000));
    EXPECT_EQ(*result_, IncomingDialogResult::aborted);
    EXPECT_EQ(opened_, 0);

    result_.reset();
    owned_ = true;
    atB.reset();
    openDialog();
    runTask(atA->cancel());
    pump();
    ASSERT_TRUE(waitFor([&] { return result_.has_value(); }, 1000));
    EXPECT_EQ(*result_, IncomingDialogResult::aborted);
}

class WidgetShots : public IncomingDialog, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        dark_ = GetParam();
        // The dialog is a window of its own: like the app, the theme's palette is the application's.
        qApp->setPalette(test::themePalette(dark_));
        IncomingDialog::SetUp();
    }

    void TearDown() override
    {
        IncomingDialog::TearDown();
        qApp->setPalette(QPalette());
    }

    void shootDialog(const QString& name)
    {
        QTest::qWait(30);
        dialog_->adjustSize();
        test::screenshot(*dialog_, name, dark_);
    }
};

TEST_P(WidgetShots, QrScreenViewsAndTheDialogInBothThemes)
{
    withCrossSigning(true, false);
    requestAndAccept();
    auto coordinator = std::make_shared<VerificationCoordinator>(atA, stepsA_);
    DeviceVerificationQrScreen* screen = openQr(coordinator);
    shoot(u"qr-screen-my-code"_s);
    buttonNamed(*screen, u"Quét camera"_s)->click();
    shoot(u"qr-screen-scanner"_s);
    runTask(atB->continueVerification(u"m.reciprocate.v1"_s, atA->qrCode()));
    settle();
    ASSERT_TRUE(waitFor([&] { return screen->viewName() == u"confirmScan"_s; }));
    shoot(u"qr-screen-confirm-scan"_s);
    buttonNamed(*screen, u"Xác nhận mã khớp"_s)->click();
    settle();
    ASSERT_TRUE(waitFor([&] { return screen->viewName() == u"success"_s; }));
    shoot(u"qr-screen-success"_s);
    delete screen;

    DeviceVerificationQrScreen* none = openQr(nullptr);
    shoot(u"qr-screen-no-coordinator"_s);
    delete none;

    // The scanner on a machine without a camera.
    MatrixVerificationQrScanner::setScanSource(nullptr);
    installQrScanner();
    auto* scanner = new MatrixVerificationQrScanner([](const MatrixQrPayload&) {}, &window_);
    layout_->addWidget(scanner);
    QWidget* camera = scanner->findChild<QWidget*>(u"CameraScanView"_s);
    ASSERT_TRUE(waitFor([&] { return !camera->accessibleDescription().isEmpty(); }, 10'000));
    shoot(u"qr-scanner-no-camera"_s);
    delete scanner;
    atA.reset();
    atB.reset();
    requestAndAccept();
    auto* noCamera = openQr(std::make_shared<VerificationCoordinator>(atA, stepsA_));
    noCamera->selectTab(DeviceVerificationQrScreen::QrTab::scanCamera);
    QWidget* noCameraView = noCamera->findChild<QWidget*>(u"CameraScanView"_s);
    ASSERT_NE(noCameraView, nullptr);
    ASSERT_TRUE(waitFor([&] { return !noCameraView->accessibleDescription().isEmpty(); }, 10'000));
    shoot(u"qr-screen-scanner-no-camera"_s);
    delete noCamera;

    auto* tooLarge = new QWidget(&window_);
    auto* tooLargeLayout = new QVBoxLayout(tooLarge);
    tooLargeLayout->addWidget(new MatrixVerificationQrView(MatrixQrPayload(QByteArray(4000, 'x')), 220, Qt::white,
                                  platform::QrErrorCorrection::low, 16, tooLarge),
        0, Qt::AlignCenter);
    layout_->addWidget(tooLarge);
    shoot(u"qr-view-too-large"_s);
    delete tooLarge;

    atA.reset();
    atB.reset();
    openDialog(u"Chrome on macOS"_s);
    shootDialog(u"incoming-dialog"_s);
    b.clock += KeyVerification::kTimeoutMs;
    ASSERT_TRUE(waitFor([&] { return dialog_->isExpired(); }, 1000));
    shootDialog(u"incoming-dialog-expired"_s);
}

INSTANTIATE_TEST_SUITE_P(Themes, WidgetShots, ::testing::Values(false, true),
    [](const auto& info) { return std::string(info.param ? "Dark" : "Light"); });

} // namespace
} // namespace zv
