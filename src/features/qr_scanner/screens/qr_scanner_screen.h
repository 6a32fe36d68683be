#pragma once

#include "platform/qr/qr_scanner_service.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

#include <QDialog>
class QLabel;

namespace zv {

class AccountTopBar;
class GlyphButton;
class QrCameraView;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// Reads a QR code with the camera (route "/qr-scanner") and opens the profile of the Matrix user the code
// names. A request to link a new device is answered with a notice: linking by QR is not offered, and no
// credential is ever taken from a code. Without a camera (or a scanner) the screen says so.
class QrScannerScreen : public QWidget
{
    Q_OBJECT

public:
    // `scanner` may be null: the platform has no camera scanner.
    QrScannerScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        std::shared_ptr<platform::QrScannerService> scanner, QString permalinkHost, QWidget* parent = nullptr);
    ~QrScannerScreen() override;

    bool isProcessing() const { return processing_; }
    platform::QrScannerStatus scannerStatus() const;

    // What the screen shows, for tests.
    AccountTopBar* topBar() const { return topBar_; }
    GlyphButton* torchButton() const { return torch_; }
    GlyphButton* cameraButton() const { return camera_; }
    QrCameraView* cameraView() const { return view_; }
    QDialog* deviceLinkNotice() const { return notice_; }

public slots:
    // A detection of the camera: the codes' texts in the order found.
    void handleScan(const QStringList& codes);

private:
    void onStatus(const platform::QrScannerStatus& status);
    void onApplicationStateChanged(Qt::ApplicationState state);
    void showDeviceLinkNotice();
    void resume();
    void leave();

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    QString permalinkHost_;
    std::unique_ptr<platform::QrScanner> scanner_;
    bool processing_ = false;

    AccountTopBar* topBar_ = nullptr;
    GlyphButton* torch_ = nullptr;
    GlyphButton* camera_ = nullptr;
    QrCameraView* view_ = nullptr;
    QPointer<QDialog> notice_;
};

} // namespace zv
