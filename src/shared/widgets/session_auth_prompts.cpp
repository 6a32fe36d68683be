#include "shared/widgets/session_auth_prompts.h"

#include <QDialog>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QDialog* makeDialog(QWidget* parent, const QString& title, const QString& text)
{
    // Deleted by the caller once its answer is read: the answer comes through a queued signal, which a dialog
    // deleted on close would drop.
    auto* dialog = new QDialog(parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    auto* heading = new QLabel(title, dialog);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setBold(true);
    font.setPixelSize(18);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* body = new QLabel(text, dialog);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    layout->addWidget(body);
    return dialog;
}

QDialogButtonBox* addButtons(QDialog* dialog, const QString& cancel, const QString& accept)
{
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    auto* ok = buttons->addButton(accept, QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->layout()->addWidget(buttons);
    return buttons;
}

} // namespace

QCoro::Task<std::optional<QString>> SessionAuthPrompts::promptPassword(QWidget* parent, QString actionText)
{
    QPointer<QDialog> dialog = makeDialog(parent, u"Xác thực bảo mật Matrix (UIA)"_s,
                                          u"Máy chủ yêu cầu xác nhận mật khẩu để "_s + actionText + u":"_s);
    dialog->setObjectName(u"UiaPasswordPrompt"_s);
    auto* label = new QLabel(u"🔒 Mật khẩu tài khoản"_s, dialog);
    auto* field = new QLineEdit(dialog);
    field->setObjectName(u"UiaPasswordField"_s);
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(u"lineedit-password-character: 8226;"_s);
    dialog->layout()->addWidget(label);
    dialog->layout()->addWidget(field);
    addButtons(dialog, u"Hủy"_s, u"Xác nhận"_s);
    QPointer<QLineEdit> typed = field;
    dialog->open();
    field->setFocus();
    int result = co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<QString> password;
    if (result == QDialog::Accepted && typed)
        password = typed->text();
    if (dialog)
        dialog->deleteLater();
    co_return password;
}

QCoro::Task<bool> SessionAuthPrompts::confirmBrowserStep(QWidget* parent)
{
    QPointer<QDialog> dialog = makeDialog(parent, u"Xác thực trên trình duyệt"_s,
        u"Hoàn tất xác thực trên trang máy chủ vừa mở, sau đó chọn Đã hoàn tất. Mở trình duyệt chưa đồng nghĩa "
        u"xác thực thành công."_s);
    dialog->setObjectName(u"UiaBrowserPrompt"_s);
    addButtons(dialog, u"Hủy"_s, u"Đã hoàn tất"_s);
    dialog->open();
    int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

QCoro::Task<bool> SessionAuthPrompts::confirmRemoval(QWidget* parent, QString title, QString text,
                                                    QString confirmLabel)
{
    QPointer<QDialog> dialog = makeDialog(parent, title, text);
    dialog->setObjectName(u"SessionRemovalConfirm"_s);
    QDialogButtonBox* buttons = addButtons(dialog, u"Hủy"_s, confirmLabel);
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
            button->setObjectName(u"SessionRemovalConfirmButton"_s);
            button->setStyleSheet(u"QPushButton { background: #EF4444; color: white; border: none; border-radius: 6px;"
                                  u" padding: 6px 14px; font-weight: 600; }"_s);
        }
    }
    dialog->open();
    int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace zv
