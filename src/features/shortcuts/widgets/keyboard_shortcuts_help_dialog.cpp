#include "features/shortcuts/widgets/keyboard_shortcuts_help_dialog.h"

#include "features/shortcuts/logic/layout_safe_reading_order_traversal_policy.h"
#include "features/shortcuts/widgets/keyboard_shortcuts_view.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroFuture>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace zv::shortcuts {

namespace {

constexpr int kMargin = 16;
constexpr qreal kDialogRadius = 20;

// The card: the theme's surface with rounded corners, clipping the help view inside it.
class Card : public QWidget
{
public:
    explicit Card(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppThemeData theme = WidgetTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.border, 1));
        painter.setBrush(theme.surface);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kDialogRadius, kDialogRadius);
    }
};

} // namespace

KeyboardShortcutsHelpDialog* KeyboardShortcutsHelpDialog::open(QWidget* context)
{
    QWidget* host = context ? context->window() : nullptr;
    auto* dialog = new KeyboardShortcutsHelpDialog(host);
    dialog->QWidget::show();
    dialog->raise();
    dialog->setFocus(Qt::PopupFocusReason);
    return dialog;
}

QCoro::Task<void> KeyboardShortcutsHelpDialog::show(QWidget* context)
{
    // The dialog may be gone by the time the waiting resumes (it deletes itself, or goes with its window), so
    // the wait is on a future of our own that the closing finishes directly.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> finished = promise->future();
    promise->start();
    KeyboardShortcutsHelpDialog* dialog = open(context);
    connect(dialog, &KeyboardShortcutsHelpDialog::closed, [promise] { promise->finish(); });
    co_await finished;
}

KeyboardShortcutsHelpDialog::KeyboardShortcutsHelpDialog(QWidget* host)
    : QWidget(host)
    , host_(host)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    if (!host)
        setWindowFlag(Qt::FramelessWindowHint);
    card_ = new Card(this);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new KeyboardShortcutsView(true, [this] { dismiss(); }, card_);
    layout->addWidget(view_);
    if (host_) {
        host_->installEventFilter(this);
        setGeometry(host_->rect());
    } else {
        resize(kWidth + 2 * kMargin, kHeight + 2 * kMargin);
    }
}

KeyboardShortcutsHelpDialog::~KeyboardShortcutsHelpDialog()
{
    if (!dismissed_) {
        dismissed_ = true;
        emit closed();
    }
}

QRect KeyboardShortcutsHelpDialog::cardGeometry() const
{
    return card_->geometry();
}

void KeyboardShortcutsHelpDialog::dismiss()
{
    if (dismissed_)
        return;
    dismissed_ = true;
    if (host_)
        host_->removeEventFilter(this);
    emit closed();
    close();
}

bool KeyboardShortcutsHelpDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == host_ && event->type() == QEvent::Resize)
        setGeometry(host_->rect());
    return QWidget::eventFilter(watched, event);
}

void KeyboardShortcutsHelpDialog::resizeEvent(QResizeEvent* event)
{
    const int width = std::min(kWidth, std::max(0, this->width() - 2 * kMargin));
    const int height = std::min(kHeight, std::max(0, this->height() - 2 * kMargin));
    card_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
    QWidget::resizeEvent(event);
}

bool KeyboardShortcutsHelpDialog::focusNextPrevChild(bool next)
{
    return LayoutSafeReadingOrderTraversalPolicy::moveFocus(this, next);
}

void KeyboardShortcutsHelpDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 138));
}

void KeyboardShortcutsHelpDialog::mousePressEvent(QMouseEvent* event)
{
    if (!card_->geometry().contains(event->position().toPoint()))
        dismiss();
    event->accept();
}

void KeyboardShortcutsHelpDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zv::shortcuts
