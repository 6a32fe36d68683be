#pragma once

#include "core/matrix/matrix_task.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zv {

// What the create task dialog holds and decides apart from drawing: the title it starts with, the quick
// deadlines, the merge of a language-model fill and the task it sends.
namespace CreateTaskForm {

inline constexpr int kPrefillLimit = 60;
inline constexpr int kDefaultReminderMinutes = 15;

struct Fields
{
    QString title;
    QString description;
    QString assignee;
    std::optional<QDateTime> due;
    TaskPriority priority = TaskPriority::medium;
    int reminderMinutes = kDefaultReminderMinutes;
};

// The title a dialog opened from a message starts with: the text trimmed when it is at most 60 UTF-16 units.
QString prefillTitle(const std::optional<QString>& initialText);
// The quick deadline: the calendar day of now plus `days` (of 24 hours) at `hour`:00.
QDateTime quickDue(const QDateTime& now, int days, int hour);
// "Thứ Hai tới": the next Monday at 09:00, a week on from a Monday.
QDateTime nextMonday(const QDateTime& now);
// Where the deadline pickers open: the proposed day (the deadline, else now plus 24 hours; never before now),
// the bounds (now minus 24 hours to now plus 365 days) and the time (the deadline's, else 17:00).
struct PickerStart
{
    QDate initial;
    QDate first;
    QDate last;
    QTime time;
};
PickerStart pickerStart(const std::optional<QDateTime>& due, const QDateTime& now);
// A model's task over the form: blank fields of the answer keep what the user typed; the priority is always
// taken; the reminder is left.
void mergeFill(Fields& fields, const MatrixTask& answer);
// The refusal of a form, none when it may be sent.
std::optional<QString> refusalOf(const Fields& fields);
MatrixTask taskOf(const Fields& fields, const QString& creatorId, const QString& creatorName, const QDateTime& now);

} // namespace CreateTaskForm

} // namespace zv
