#pragma once

#include <QPointer>
#include <QWidget>

#include <exception>

class QLabel;
class QStackedLayout;

namespace zv {

class MatrixService;
class VanuButton;
struct RootWrappers;

// Whether a failure is, or wraps (std::nested_exception), a failure of the system's secure credential store.
bool isSecureStorageFailure(std::exception_ptr failure);

// Stands in front of every page while the Matrix service could not start because the system's Secret Service
// (gnome-keyring, KWallet) gave it no usable keyring: none is running, it has no collection yet (a first start
// outside a desktop session) or the unlock prompt was cancelled. Without the keyring no session key can be kept,
// so nothing behind would work; the notice says so, says what to do, and retries the service's start-up.
// Any other state shows the page as it is.
class SecureStorageGate : public QWidget
{
    Q_OBJECT

public:
    SecureStorageGate(QWidget* page, MatrixService& service, QWidget* parent = nullptr);

    bool isBlocking() const;
    QWidget* notice() const { return notice_; }
    QLabel* title() const { return title_; }
    QLabel* body() const { return body_; }
    QLabel* status() const { return status_; }
    VanuButton* retryButton() const { return retry_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void follow();
    void retry();
    void applyTheme();

    QPointer<MatrixService> service_;
    QStackedLayout* stack_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* notice_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
    QLabel* status_ = nullptr;
    VanuButton* retry_ = nullptr;
    bool retrying_ = false;
};

// Puts the gate around the pages of the root view, over `service`.
void addSecureStorageGate(RootWrappers& wrappers, MatrixService& service);

} // namespace zv
