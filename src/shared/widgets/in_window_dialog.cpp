#include "shared/widgets/in_window_dialog.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/widget_theme.h"

#include <QDialog>
#include <QVBoxLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace zv {

namespace {

constexpr int kMargin = 24;

class InWindowBarrier : public QWidget
{
public:
    InWindowBarrier(QDialog* dialog, QWidget* window, bool dismisses)
        : QWidget(window)
        , dialog_(dialog)
        , dismisses_(dismisses)
    {
        setObjectName(QStringLiteral("in_window_dialog_barrier"));
        setGeometry(window->rect());
        window->installEventFilter(this);
        dialog->setParent(this, Qt::Widget);
        // A child paints the window colour (or its style sheet's background) under itself, as a window would.
        dialog->setAttribute(Qt::WA_StyledBackground);
        dialog->setAutoFillBackground(true);
        dialog->installEventFilter(this);
        const auto leave = [this] {
            hide();
            deleteLater();
        };
        connect(dialog, &QDialog::finished, this, leave);
        connect(dialog, &QObject::destroyed, this, leave);
    }

    void place()
    {
        if (!dialog_)
            return;
        const QSize room = size() - QSize(2 * kMargin, 2 * kMargin);
        const QSize wanted = dialog_->sizeHint().expandedTo(dialog_->minimumSizeHint());
        const QSize shown(std::clamp(wanted.width(), std::min(dialog_->minimumWidth(), room.width()), room.width()),
                          std::clamp(wanted.height(), std::min(dialog_->minimumHeight(), room.height()), room.height()));
        dialog_->resize(shown);
        // Centred at the size it took, which its own limits may have set (a message box fixes its size).
        dialog_->move((width() - dialog_->width()) / 2, (height() - dialog_->height()) / 2);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            place();
        } else if (watched == dialog_ && event->type() == QEvent::LayoutRequest) {
            place();
        } else if (watched == dialog_ && event->type() == QEvent::Resize) {
            // A dialog that sizes itself as it shows (a message box) stays centred.
            dialog_->move((width() - dialog_->width()) / 2, (height() - dialog_->height()) / 2);
        }
        return QWidget::eventFilter(watched, event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        if (dismisses_ && dialog_)
            dialog_->reject();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The dim of a modal barrier, whatever the theme.
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
    }

private:
    QPointer<QDialog> dialog_;
    bool dismisses_;
};

} // namespace

void presentInWindow(QDialog* dialog, QWidget* context, bool barrierDismisses)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window) {
        dialog->setModal(true);
        dialog->show();
        return;
    }
    auto* barrier = new InWindowBarrier(dialog, window, barrierDismisses);
    barrier->show();
    barrier->raise();
    dialog->show();
    barrier->place();
    dialog->setFocus(Qt::OtherFocusReason);
}

AlertFrame makeAlertFrame(QWidget* context, const QString& name)
{
    auto* dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(name);
    dialog->setMinimumWidth(360);
    dialog->setMaximumWidth(460);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, AppColors::surface(WidgetTheme::of(context)));
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 14);
    column->setSpacing(12);
    return {dialog, column};
}

} // namespace zv
