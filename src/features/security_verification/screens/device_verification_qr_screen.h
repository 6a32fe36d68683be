#pragma once

#include "features/security_verification/screens/verification_screen_engine.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace zv::platform::router {
class Router;
}

namespace zv {

class VanuAppBar;
class VerificationCoordinator;

// The QR exchange of a verification under way: this device's code for the other device to scan, or the
// camera for the other device's code; the confirmation when the other device scanned ours; success. When
// either side prefers emoji comparison the page is replaced by the emoji verification screen on the same
// coordinator. Without a coordinator it leads to the device list.
class DeviceVerificationQrScreen : public QWidget
{
    Q_OBJECT

public:
    enum class QrTab { myQr, scanCamera };

    // `replaceWithEmoji` puts the emoji screen on the same coordinator in place of this page.
    DeviceVerificationQrScreen(std::shared_ptr<VerificationCoordinator> coordinator, platform::router::Router* router,
        std::function<void(std::shared_ptr<VerificationCoordinator>)> replaceWithEmoji, QWidget* parent = nullptr);

    QrTab selectedTab() const { return tab_; }
    void selectTab(QrTab tab);
    bool isConfirming() const { return confirming_; }
    // "deviceList", "success", "confirmScan" or "tabs".
    QString viewName() const { return viewName_; }
    VanuAppBar* appBar() const { return appBar_; }

signals:
    void closed(std::optional<bool> result);

private:
    void attachListener();
    void switchToEmoji();
    void confirmScan();
    void closeWith(std::optional<bool> result);
    void rebuild();
    QWidget* buildNoActiveCoordinator();
    QWidget* buildSuccessScreen();
    QWidget* buildConfirmQrScanScreen();
    QWidget* buildTabs();
    QWidget* buildMyQrTab();
    QWidget* buildScannerTab();

    std::shared_ptr<VerificationCoordinator> coordinator_;
    QPointer<platform::router::Router> router_;
    std::function<void(std::shared_ptr<VerificationCoordinator>)> replaceWithEmoji_;
    QrTab tab_ = QrTab::myQr;
    bool confirming_ = false;
    bool switched_ = false;
    VanuAppBar* appBar_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QPointer<QWidget> content_;
    QString signature_;
    QString viewName_;
};

} // namespace zv
