#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace zv {

// The prompts of a device sign-out that the server guards with user-interactive authentication, shared by the
// session list and the new-device alert. Each is a window-modal dialog over `parent`.
class SessionAuthPrompts
{
public:
    SessionAuthPrompts() = delete;

    // "Xác thực bảo mật Matrix (UIA)": the account password as typed (untrimmed), none when cancelled.
    // `actionText` completes "Máy chủ yêu cầu xác nhận mật khẩu để ...:".
    static QCoro::Task<std::optional<QString>> promptPassword(QWidget* parent, QString actionText);
    // "Xác thực trên trình duyệt": true only when the user says the browser step is done.
    static QCoro::Task<bool> confirmBrowserStep(QWidget* parent);
    // A sign-out's confirmation: `title`, `text`, "Hủy" and the red `confirmLabel`; true only for the latter
    // (closing the dialog any other way counts as no).
    static QCoro::Task<bool> confirmRemoval(QWidget* parent, QString title, QString text, QString confirmLabel);
};

} // namespace zv
