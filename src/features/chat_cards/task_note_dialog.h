#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace zv {

// The progress-note dialog of a task ("Ghi chú tiến độ"): a field of up to three lines (object name
// "task_note_field"), "Hủy" and "Lưu ghi chú" ("task_note_save"). Saving a text that is blank once trimmed does
// nothing. Otherwise the dialog stays (Esc included), both buttons disabled, until `save` (given the trimmed text)
// completes: then it closes and `onSaved` runs; when `save` throws, the error shows in red under the field
// ("task_note_error": "Không thể lưu ghi chú: <error>") and the text stays for another try. The dialog is shown,
// deletes itself on close and is coloured in the theme of `themeSource`.
QDialog* openTaskNoteDialog(QWidget* parent, const QWidget* themeSource, const QString& hint,
    std::function<QCoro::Task<void>(QString)> save, std::function<void()> onSaved);

} // namespace zv
