#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;

namespace zv {

class AccountTopBar;
class E2EENotifier;
class GlyphButton;
class SecurityButton;
class SecurityDialog;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// Shows the recovery key this device keeps for the signed-in user (route "/security/recovery-key-display"), so
// that the user can copy it or save it to a file, with the advice on keeping it. It reads the key once when it
// opens and changes nothing.
class RecoveryKeyDisplayScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCopiedMs = 3000;

    RecoveryKeyDisplayScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
        QWidget* parent = nullptr);
    ~RecoveryKeyDisplayScreen() override;

    // Where "Share" writes the key; a save dialog unless a test chooses the file.
    void setSaveLocationPicker(std::function<QString()> picker) { pickLocation_ = std::move(picker); }
    void setDialogObserver(std::function<void(SecurityDialog*)> observer) { dialogOpened_ = std::move(observer); }

    // The text "Share" hands over for the key.
    static QString shareText(const QString& key);

    // What the screen shows, for tests.
    bool isLoading() const { return loading_; }
    const std::optional<QString>& recoveryKey() const { return recoveryKey_; }
    bool isKeyVisible() const { return keyVisible_; }
    bool isCopied() const { return copied_; }
    QLabel* keyLabel() const { return key_; }
    GlyphButton* eyeButton() const { return eye_; }
    SecurityButton* copyButton() const { return copy_; }
    SecurityButton* shareButton() const { return share_; }

    void toggleKeyVisibility();
    void copyToClipboard();
    QCoro::Task<void> shareKey();

private:
    QCoro::Task<void> loadRecoveryKey();
    QWidget* buildContent();
    QWidget* buildStorageOption(char16_t glyph, const QString& title, const QString& description, bool recommended,
        QWidget* parent);
    void refresh();
    void leave();

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::function<QString()> pickLocation_;
    std::function<void(SecurityDialog*)> dialogOpened_;
    bool loading_ = true;
    std::optional<QString> recoveryKey_;
    bool copied_ = false;
    bool keyVisible_ = true;
    QTimer copiedTimer_;

    AccountTopBar* topBar_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLabel* key_ = nullptr;
    GlyphButton* eye_ = nullptr;
    SecurityButton* copy_ = nullptr;
    SecurityButton* share_ = nullptr;
};

} // namespace zv
