#pragma once

#include "features/chat_cards/create_task_form.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zv {

class SnackBarHost;

// The modal dialog in which a member creates a task or an appointment in the room: title, description,
// deadline (picked or quick), reminder lead time, priority and a free-text assignee. Submitting sends the task
// through `send`; the card shows once the room reads it back.
class CreateTaskDialog : public QDialog
{
    Q_OBJECT

public:
    struct Services
    {
        std::function<QString()> userId;
        // The user's display name in the room; empty when unknown ("Tôi" is used).
        std::function<QString()> userName;
        std::function<QCoro::Task<void>(MatrixTask task)> send;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    };

    static CreateTaskDialog* show(QWidget* context, Services services, SnackBarHost* messenger);

    explicit CreateTaskDialog(Services services, QWidget* parent = nullptr);

    const CreateTaskForm::Fields& fields() const { return fields_; }
    QLineEdit* titleField() const { return title_; }
    QLineEdit* assigneeField() const { return assignee_; }
    QPushButton* submitButton() const { return submit_; }
    QLabel* dueLine() const { return due_; }
    void setMessenger(SnackBarHost* messenger) { messenger_ = messenger; }

    // The quick chips: 0 "Hôm nay 17h", 1 "Ngày mai 9h", 2 "Ngày mai 17h", 3 "Thứ Hai tới".
    void chooseQuickDue(int chip);
    void clearDue();
    void chooseReminder(int minutes);
    void choosePriority(TaskPriority priority);
    void submitTask();

private:
    void refresh();
    void notify(const QString& text, bool error);
    void sendTask(MatrixTask task);

    Services services_;
    QPointer<SnackBarHost> messenger_;
    CreateTaskForm::Fields fields_;
    QLineEdit* title_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QLineEdit* assignee_ = nullptr;
    QLabel* due_ = nullptr;
    QPushButton* clearDue_ = nullptr;
    QButtonGroup* reminders_ = nullptr;
    QButtonGroup* priorities_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* submit_ = nullptr;
    bool submitting_ = false;
};

} // namespace zv
