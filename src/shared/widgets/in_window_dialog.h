#pragma once

class QDialog;
class QString;
class QVBoxLayout;
class QWidget;

namespace zv {

// Lays `dialog` over the window of `context` as a part of that window: behind it a barrier that dims the window
// and keeps it from being used while the dialog is open, the dialog centred on it (as large as its size hint,
// within the window less a margin) and following the window's size. A click on the barrier rejects the dialog when
// `barrierDismisses`. The barrier goes with the dialog. Without a window the dialog opens modal on its own.
//
// A dialog of its own window would need a window manager to be framed and placed (without one it opens unframed
// at the screen's corner) and a compositing one for a translucent barrier.
void presentInWindow(QDialog* dialog, QWidget* context, bool barrierDismisses);

// An alert's frame, not shown yet: a dialog of the window of `context` named `name`, 360 to 460 wide, on the theme's
// surface colour, and the column its title, text and buttons go in.
struct AlertFrame
{
    QDialog* dialog = nullptr;
    QVBoxLayout* column = nullptr;
};
AlertFrame makeAlertFrame(QWidget* context, const QString& name);

} // namespace zv
