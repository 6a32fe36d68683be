// The QR scanner and QR sign-in pages through the router: codes decoded from real QR images open a profile,
// show the device-link notice or a failure, a second code is ignored while one is processed, the page says so
// when the machine has no camera, and screenshots in both themes. The scanner is the service the host
// registers, whose engine loads from its plugin on first use.
#include "core/l10n/l10n_providers.h"
#include "features/qr_scanner/screens/qr_login_screen.h"
#include "features/qr_scanner/screens/qr_scanner_screen.h"
#include "features/qr_scanner/widgets/qr_camera_view.h"
#include "shared/widgets/account_form.h"
#include "host/services/registrations.h"
#include "platform/services/service_names.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/shared_widget_services.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/features/registration/account_screen_fixture.h"
#include "tests/platform/qr/qr_test_images.h"

#include <QDialog>
#include <QPushButton>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

// The QR scanner service as the host registers it.
std::shared_ptr<platform::QrScannerService> hostQrScanner()
{
    platform::PlatformRegistry host;
    host::registerQrScanner(host.registrarFor(platform::names::qrScanner));
    return host.service<platform::QrScannerService>(platform::names::qrScanner);
}

// Stands in for the contacts subsystem's profile view.
class RecordingProfiles final : public MentionActions
{
public:
    QStringList opened;
    void openUserProfile(QWidget*, const QString& userId, const QString&) override { opened.append(userId); }
    void openPermalink(QWidget*, const QUrl&, const QString&) override {}
};

class QrScreens : public AccountScreenFixture
{
protected:
    void SetUp() override
    {
        AccountScreenFixture::SetUp();
        SharedWidgetServices::setMentionActions(profiles_);
    }

    void TearDown() override
    {
        SharedWidgetServices::setMentionActions(nullptr);
        AccountScreenFixture::TearDown();
    }

    QrScannerScreen* openScanner(std::shared_ptr<platform::QrScannerService> service)
    {
        show({{.path = u"/qr-scanner"_s, .builder = [this, service](const platform::router::RouteState&) -> QWidget* {
                  return new QrScannerScreen(container(), &router(), service, u"matrix.to"_s);
              }},
                 {.path = u"/qr-login"_s, .builder = [this](const platform::router::RouteState&) -> QWidget* {
                      return new QrLoginScreen(container(), &router());
                  }}},
            u"/"_s);
        auto pushing = router().push(u"/qr-scanner"_s);
        QCoreApplication::processEvents();
        QTest::qWait(50);
        return host_->screen<QrScannerScreen>();
    }

    // What the camera would report for a frame showing the code of `text`.
    QStringList scanned(const QString& text) const { return service_->decode(qrImage(text)); }

    std::shared_ptr<RecordingProfiles> profiles_ = std::make_shared<RecordingProfiles>();
    std::shared_ptr<platform::QrScannerService> service_ = hostQrScanner();
};

TEST_F(QrScreens, AUsersCodeClosesTheScannerAndOpensTheirProfile)
{
    QrScannerScreen* screen = openScanner(service_);
    ASSERT_NE(screen, nullptr);
    screen->handleScan(scanned(u"https://matrix.to/#/@lan:example.org?via=example.org"_s));
    EXPECT_EQ(profiles_->opened, QStringList{u"@lan:example.org"_s});
    EXPECT_EQ(router().location(), u"/"_s);
}

TEST_F(QrScreens, ADeviceLinkRequestShowsTheNoticeAndScanningResumesAfterIt)
{
    QrScannerScreen* screen = openScanner(service_);
    ASSERT_NE(screen, nullptr);
    screen->handleScan(scanned(uR"({"i":"rendezvous","k":"S2V5","v":1})"_s));
    ASSERT_NE(screen->deviceLinkNotice(), nullptr);
    EXPECT_TRUE(screen->isProcessing());
    EXPECT_TRUE(screen->cameraView()->isProcessing());
    // A second code while the first is processed is ignored.
    screen->handleScan(scanned(u"@lan:example.org"_s));
    EXPECT_TRUE(profiles_->opened.isEmpty());
    screenshot(*screen->deviceLinkNotice(), u"qr-scanner-device-link-notice"_s);

    click(screen->deviceLinkNotice()->findChild<QPushButton*>(u"understood"_s));
    EXPECT_TRUE(waitFor([&] { return screen->deviceLinkNotice() == nullptr; }));
    EXPECT_FALSE(screen->isProcessing());
    EXPECT_EQ(router().location(), u"/qr-scanner"_s);
    EXPECT_TRUE(profiles_->opened.isEmpty());
}

TEST_F(QrScreens, JunkShowsTheFailureAndEmptyDetectionsAreIgnored)
{
    QrScannerScreen* screen = openScanner(service_);
    ASSERT_NE(screen, nullptr);
    screen->handleScan({});
    screen->handleScan({u"   "_s});
    EXPECT_FALSE(screen->isProcessing());
    EXPECT_EQ(SnackBarOverlay::current(screen), nullptr);

    screen->handleScan(scanned(u"[1, 2, 3]"_s));
    ASSERT_NE(SnackBarOverlay::current(screen), nullptr);
    EXPECT_EQ(SnackBarOverlay::current(screen)->text(), u"Lỗi: Mã QR không hợp lệ"_s);
    EXPECT_FALSE(screen->isProcessing());
    screen->handleScan(scanned(u"hello"_s));
    EXPECT_TRUE(SnackBarOverlay::current(screen)->text().startsWith(u"Lỗi: "_s));
    EXPECT_TRUE(profiles_->opened.isEmpty());
    EXPECT_EQ(router().location(), u"/qr-scanner"_s);
}

TEST_F(QrScreens, WithoutACameraOrAScannerThePageSaysSo)
{
    QrScannerScreen* screen = openScanner(service_);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->scannerStatus().initialized; }));
    EXPECT_FALSE(screen->scannerStatus().hasCamera);
    EXPECT_EQ(screen->cameraView()->notice(), u"Không tìm thấy camera trên máy này."_s);
    EXPECT_EQ(screen->torchButton()->glyph(), glyph::noFlash);
    EXPECT_FALSE(screen->cameraButton()->isEnabled());
    EXPECT_EQ(screen->topBar()->title(), u"Quét mã QR"_s);
    click(screen->topBar()->backButton());
    EXPECT_EQ(router().location(), u"/"_s);

    QrScannerScreen* without = openScanner(nullptr);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(without->cameraView()->notice(), u"Máy quét mã QR không khả dụng trên máy này."_s);
}

TEST_F(QrScreens, TheSignInNoticeSendsTheUserToPasswordSignIn)
{
    container().read(localeProvider).setLocale(u"en"_s);
    openScanner(service_);
    router().go(u"/qr-login"_s);
    QCoreApplication::processEvents();
    QrLoginScreen* screen = host_->screen<QrLoginScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->topBar()->title(), u"Login with QR Code"_s);
    EXPECT_EQ(screen->heading()->text(), u"QR Login Unavailable"_s);
    QTextDocument explanation;
    explanation.setHtml(screen->explanation()->text());
    EXPECT_TRUE(explanation.toPlainText().startsWith(u"The Matrix server does not currently support"_s));
    EXPECT_EQ(screen->passwordButton()->text(), u"Log in with Password"_s);
    click(screen->passwordButton());
    EXPECT_EQ(router().location(), u"/login"_s);
}

TEST_F(QrScreens, Screenshots)
{
    container().read(localeProvider).setLocale(u"vi"_s);
    openScanner(service_);
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setTheme(mode);
        const QString theme = mode == ThemeMode::light ? u"light"_s : u"dark"_s;
        router().go(u"/qr-login?theme="_s + theme);
        QCoreApplication::processEvents();
        screenshot(*host_, u"qr-login-"_s + theme);

        router().go(u"/qr-scanner?theme="_s + theme);
        QCoreApplication::processEvents();
        QrScannerScreen* scanner = host_->screen<QrScannerScreen>();
        ASSERT_NE(scanner, nullptr);
        ASSERT_TRUE(waitFor([&] { return scanner->scannerStatus().initialized; }));
        screenshot(*host_, u"qr-scanner-no-camera-"_s + theme);
        // A picture in the preview, as a camera would show it.
        scanner->cameraView()->setNotice(QString());
        scanner->cameraView()->setFrame(qrImage(u"@lan:example.org"_s, 8, QSize(640, 480)));
        screenshot(*host_, u"qr-scanner-preview-"_s + theme);
    }
}

} // namespace
} // namespace zv::test
