#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace zv {

class VerificationCoordinator;
class MatrixCryptoService;

enum class IncomingDialogResult { accepted, rejected, aborted };

// The dialog of another device's verification request: accept (the coordinator accepts, then `onAccepted`
// opens the comparison) or reject (the request is cancelled with "m.user"). It closes by itself with
// `aborted` when the request ends elsewhere or no longer belongs to the current session, and turns into an
// expiry notice when the request grows 600 s old. Escape and clicks outside do not close it.
class IncomingVerificationDialog : public QDialog
{
    Q_OBJECT

public:
    struct Hooks {
        // The request still belongs to the current client, user and session generation.
        std::function<bool()> ownerIsCurrent;
        // Milliseconds since the epoch.
        std::function<qint64()> now;
        // Opens the comparison after an accept; false when nothing could be opened.
        std::function<bool()> openComparison;
        // Stops tracking the request in the encryption engine.
        std::function<void()> release;
    };

    static constexpr int kExpiryTickMs = 400;

    IncomingVerificationDialog(std::shared_ptr<VerificationCoordinator> coordinator, QString device, Hooks hooks,
        QWidget* parent = nullptr);
    ~IncomingVerificationDialog() override;

    std::optional<IncomingDialogResult> result() const { return result_; }
    bool isBusy() const { return busy_; }
    bool isExpired() const { return expired_; }
    QString message() const { return message_; }
    QPushButton* acceptButton() const { return accept_; }
    QPushButton* rejectButton() const { return reject_; }

    // The device mark for a device text: laptop, phone, desktop or the generic devices mark.
    static char16_t deviceIcon(const QString& device);

signals:
    void closedWith(zv::IncomingDialogResult result);

public slots:
    void reject() override; // Escape: ignored

private:
    void accept_clicked();
    void reject_clicked();
    void close(IncomingDialogResult result);
    void abortStaleClient();
    void onExpiryTick();
    void refresh();
    void showSnackBar(const QString& text);

    std::shared_ptr<VerificationCoordinator> coordinator_;
    QString device_;
    Hooks hooks_;
    bool busy_ = false;
    bool expired_ = false;
    bool closed_ = false;
    QString message_;
    std::optional<IncomingDialogResult> result_;
    QTimer expiry_;
    QLabel* messageLabel_ = nullptr;
    QPushButton* reject_ = nullptr;
    QPushButton* accept_ = nullptr;
};

} // namespace zv
