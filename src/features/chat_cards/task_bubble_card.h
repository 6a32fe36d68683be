#pragma once

#include "features/chat_cards/embedded_card.h"
#include "features/chat_cards/task_card_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zv {

// What the task card sends through the room service; each throws on failure.
struct TaskCardActions
{
    std::function<QCoro::Task<void>(TaskStatus status)> updateStatus;
    std::function<QCoro::Task<void>(QString note)> addNote;
    std::function<QCoro::Task<void>()> pingAssignee;
};

// The card a conversation shows for a task message: tags, title, deadline, assignee, progress notes and the
// follow-up actions (done or reopen, a note, a reminder in the room). It shows the task as the room service
// folds it and changes only when given a new task.
class TaskBubbleCard : public EmbeddedCard
{
    Q_OBJECT

public:
    static constexpr int kWidth = 360;

    TaskBubbleCard(MatrixTask task, TaskCardActions actions, QWidget* parent = nullptr);

    void setTask(MatrixTask task);
    void setClock(std::function<QDateTime()> now);
    const TaskCardState& state() const { return *state_; }

    void toggleStatus();
    void toggleNotes();
    void pingAssignee();
    // The note dialog: it stays open, its save button busy, until the note is sent; a failure shows in it.
    QDialog* openNoteDialog();
    QPushButton* mainButton() const { return main_; }

protected:
    void restyle() override { refresh(); }

private:
    void refresh();
    QCoro::Task<void> sendStatus(TaskStatus status);
    QCoro::Task<void> sendPing();

    std::unique_ptr<TaskCardState> state_;
    TaskCardActions actions_;
    QWidget* body_ = nullptr;
    QPushButton* main_ = nullptr;
};

} // namespace zv
