#pragma once

#include "core/matrix/matrix_task.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace zv {

// What the task card decides apart from drawing: its tags and lines, the status its main button sends, the
// guard against a second status change while one runs, and the open notes list.
class TaskCardState
{
public:
    enum class Tag { none, done, overdue };

    TaskCardState(MatrixTask task, std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); });

    void setTask(MatrixTask task) { task_ = std::move(task); }
    const MatrixTask& task() const { return task_; }

    bool isCompleted() const { return task_.status == TaskStatus::completed; }
    // Done beats overdue; a cancelled task is never overdue.
    Tag tag() const;
    QString priorityLabel() const { return priorityLabel(task_.priority); }
    // "Quan trọng / Gấp", "Trung bình" or "Thấp".
    static QString priorityLabel(TaskPriority priority);
    QString assigneeLine() const;
    // The description trimmed; none when blank.
    std::optional<QString> description() const;
    // "<N> ghi chú tiến độ"; none without notes.
    std::optional<QString> notesLine() const;
    bool notesOpen() const { return notesOpen_; }
    void toggleNotes() { notesOpen_ = !notesOpen_; }
    QString mainButtonLabel() const;
    bool offersReminder() const { return !isCompleted(); }
    QString creatorLine() const;

    // The main button: the status to send (completed from every other status, pending from completed), none
    // while a change runs.
    std::optional<TaskStatus> startToggle();
    void finishToggle() { updating_ = false; }
    bool isUpdating() const { return updating_; }
    static QString toggleDoneText(TaskStatus sent);
    static QString toggleFailedText(const QString& error);

private:
    MatrixTask task_;
    std::function<QDateTime()> now_;
    bool updating_ = false;
    bool notesOpen_ = false;
};

} // namespace zv
