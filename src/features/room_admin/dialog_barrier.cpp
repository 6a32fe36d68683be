#include "features/room_admin/dialog_barrier.h"

#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace zv {

DialogBarrier::DialogBarrier(QDialog* dialog, QWidget* window)
    : QWidget(window)
    , dialog_(dialog)
{
    setObjectName(QStringLiteral("room_admin_dialog_barrier"));
    setGeometry(window->rect());
    window->installEventFilter(this);
    const auto leave = [this] {
        hide();
        deleteLater();
    };
    connect(dialog, &QObject::destroyed, this, leave);
    connect(dialog, &QDialog::finished, this, leave);
}

DialogBarrier* DialogBarrier::open(QDialog* dialog, QWidget* context)
{
    QWidget* window = context ? context->window() : nullptr;
    DialogBarrier* barrier = nullptr;
    if (window) {
        barrier = new DialogBarrier(dialog, window);
        barrier->show();
        barrier->raise();
    } else {
        dialog->setModal(true);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return barrier;
}

bool DialogBarrier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DialogBarrier::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (dialog_)
        dialog_->reject();
}

void DialogBarrier::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The dim of a modal barrier, whatever the theme.
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

} // namespace zv
