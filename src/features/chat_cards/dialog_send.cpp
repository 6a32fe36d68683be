#include "features/chat_cards/dialog_send.h"

namespace zv {

void showNote(SnackBarHost* messenger, const QString& text, SnackBar::Style style, int milliseconds)
{
    if (!messenger)
        return;
    SnackBar bar;
    bar.text = text;
    bar.style = style;
    bar.duration = std::chrono::milliseconds(milliseconds);
    messenger->show(bar);
}

QCoro::Task<void> sendFromDialog(QPointer<QDialog> dialog, QPointer<SnackBarHost> messenger,
    std::function<QCoro::Task<void>()> send, QString done, QString failurePrefix, std::function<void()> settle)
{
    std::optional<QString> failure;
    try {
        if (send)
            co_await send();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!dialog)
        co_return;
    if (settle)
        settle();
    if (failure) {
        showNote(messenger, failurePrefix + *failure, SnackBar::Style::error);
        co_return;
    }
    dialog->accept();
    showNote(messenger, done, SnackBar::Style::success);
}

} // namespace zv
