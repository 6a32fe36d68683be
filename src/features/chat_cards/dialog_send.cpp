#include "features/chat_cards/dialog_send.h"

#include "shared/widgets/busy_spinner.h"

#include <QColor>
#include <QPushButton>

namespace zv {

QString cancelButtonStyle(const QColor& muted)
{
    return QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 8px 14px; }")
        .arg(muted.name());
}

QString submitButtonStyle(const QColor& primary)
{
    return QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px;"
                          " padding: 8px 14px; font-weight: 600; }")
        .arg(primary.name());
}

void setSubmitBusy(QPushButton* button, bool busy, const QString& label)
{
    if (!button)
        return;
    auto* spinner = button->findChild<BusySpinner*>(QStringLiteral("submit_busy_spinner"), Qt::FindDirectChildrenOnly);
    if (busy && !spinner) {
        spinner = new BusySpinner(16, Qt::white, button);
        spinner->setObjectName(QStringLiteral("submit_busy_spinner"));
    }
    if (busy) {
        button->setMinimumWidth(button->width());
        button->setText(QString());
        spinner->move((button->width() - spinner->width()) / 2, (button->height() - spinner->height()) / 2);
        spinner->show();
    } else {
        button->setText(label);
        if (spinner)
            spinner->hide();
    }
    button->setEnabled(!busy);
}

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
