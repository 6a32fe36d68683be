#pragma once

#include "core/matrix/crypto/devices/device_records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace zv {

class AccountTopBar;
class E2EENotifier;
class MessageCard;
class SecretField;
class SecurityButton;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// Gives this device the account's encrypted history (routes "/recovery-key-restore" with its "tab" query and
// "/security/recovery-key-restore"): by the recovery key, by the secret-storage passphrase, or by verifying
// from another signed-in device of the account. One restore runs at a time; a run that finishes after the
// screen closed, the account changed or a newer run started has no effect here. Success goes to "/".
class RecoveryKeyRestoreScreen : public QWidget
{
    Q_OBJECT

public:
    enum Tab { keyTab = 0, passphraseTab = 1, devicesTab = 2 };

    RecoveryKeyRestoreScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        int initialTab = keyTab, QWidget* parent = nullptr);
    ~RecoveryKeyRestoreScreen() override;

    // How long a run lasts before the slow notice shows.
    void setSlowNoticeDelay(std::chrono::milliseconds delay) { slowDelay_ = delay; }

    void restoreWithKey();
    void restoreWithPassphrase();
    QCoro::Task<void> loadOtherDevices();

    // What the screen shows, for tests.
    int currentTab() const;
    QTabBar* tabBar() const { return tabs_; }
    QPlainTextEdit* keyField() const { return keyField_; }
    SecretField* passphraseField() const { return passphraseField_; }
    SecurityButton* keyButton() const { return keyButton_; }
    SecurityButton* passphraseButton() const { return passphraseButton_; }
    bool isRestoring() const { return restoring_; }
    bool isRestoreSlow() const { return restoreSlow_; }
    const std::optional<QString>& errorText() const { return errorText_; }
    const std::vector<matrix::StoredDevice>& otherDevices() const { return otherDevices_; }
    bool isLoadingDevices() const { return loadingDevices_; }
    QWidget* devicesPage() const { return devicesPage_; }

private:
    struct TabStatus
    {
        QLabel* slow = nullptr;
        MessageCard* error = nullptr;
    };

    QWidget* buildKeyTab();
    QWidget* buildPassphraseTab();
    QWidget* buildDevicesTab();
    QWidget* header(char16_t glyph, const QString& title, const QString& description, QWidget* parent);
    SecurityButton* resetLink(QWidget* parent);
    MessageCard* helpCard(const QString& title, const QString& text, QWidget* parent);
    void refresh();
    void refreshDevices();
    void clearError();
    bool isCurrentRestore(int generation) const;
    QCoro::Task<void> performRestore(bool withKey, QString secret);
    QCoro::Task<void> openDeviceVerification(QString deviceId);
    E2EENotifier& notifier() const;
    void goBack();

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::chrono::milliseconds slowDelay_{30000};

    bool restoring_ = false;
    bool restoreSlow_ = false;
    int restoreGeneration_ = 0;
    QTimer slowTimer_;
    std::optional<QString> errorText_;
    std::vector<matrix::StoredDevice> otherDevices_;
    QHash<QString, matrix::Device> deviceInfo_;
    bool loadingDevices_ = false;

    AccountTopBar* topBar_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QList<TabStatus> statuses_;
    QPlainTextEdit* keyField_ = nullptr;
    SecretField* passphraseField_ = nullptr;
    SecurityButton* keyButton_ = nullptr;
    SecurityButton* passphraseButton_ = nullptr;
    QList<SecurityButton*> resetLinks_;
    QWidget* devicesPage_ = nullptr;
    QStackedWidget* devicesState_ = nullptr;
    QWidget* devicesLoading_ = nullptr;
    QWidget* devicesEmpty_ = nullptr;
    QWidget* devicesList_ = nullptr;
    QVBoxLayout* deviceRows_ = nullptr;
    SecurityButton* sendRequest_ = nullptr;
};

} // namespace zv
