#pragma once

#include "core/media_saver/snack_bar_host.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>

class QColor;
class QPushButton;

namespace zv {

// The two action buttons of a form dialog: a text button for "Hủy" in `muted`, and the filled button that
// submits in `primary`.
QString cancelButtonStyle(const QColor& muted);
QString submitButtonStyle(const QColor& primary);

// The submit button of a form dialog: enabled with its label, or while busy disabled with a small white
// spinner in place of the label (the button keeps its width).
void setSubmitBusy(QPushButton* button, bool busy, const QString& label);

// Shows a note on the messenger; nothing without one.
void showNote(SnackBarHost* messenger, const QString& text, SnackBar::Style style, int milliseconds = 4000);

// The send of a form dialog: awaits `send`; on success closes the dialog and says `done`; on failure, while the
// dialog is open, says `failurePrefix` with the error and leaves everything entered as it was. `settle` runs
// after either outcome while the dialog is open (its busy state ends). A dialog closed meanwhile hears nothing.
QCoro::Task<void> sendFromDialog(QPointer<QDialog> dialog, QPointer<SnackBarHost> messenger,
    std::function<QCoro::Task<void>()> send, QString done, QString failurePrefix, std::function<void()> settle);

} // namespace zv
