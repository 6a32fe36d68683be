#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

class QLabel;
class QPushButton;

namespace zv {

// The modal question before signing out. Signing out deletes this device's message keys, so the message says
// how encrypted history can be read again and warns when the account has no key backup.
class LogoutConfirmDialog : public QDialog
{
    Q_OBJECT

public:
    LogoutConfirmDialog(const QString& userId, bool hasKeyBackup, QWidget* parent = nullptr);

    // The message for `userId` (empty: the current session without an account name).
    static QString message(const QString& userId, bool hasKeyBackup);

    // Opens the dialog over `context` and answers whether the user chose to sign out; any other way of closing
    // it answers no.
    static QCoro::Task<bool> ask(QWidget* context, QString userId, bool hasKeyBackup);

    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }

private:
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

} // namespace zv
