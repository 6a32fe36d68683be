#pragma once

#include "core/ai/direct_ai_client.h"
#include "core/media_saver/snack_bar_host.h"
#include "features/chat_cards/create_task_form.h"
#include "features/chat_cards/due_date_picker_dialog.h"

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

class BusySpinner;
class TaskAiConsent;


// The modal dialog in which a member creates a task or an appointment in the room: title, description,
// deadline (picked or quick), reminder lead time, priority and a free-text assignee. Submitting sends the task
// through `send`; the card shows once the room reads it back. Opened from a message, it shows the message's
// text and can have the language model fill the form from it, once the account agreed to send the text to its
// AI provider.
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
        // The text of the message the dialog was opened from, if any.
        std::optional<QString> initialText;
        // The user's AI configuration and the client that reads a task from the text.
        std::function<QCoro::Task<AIConfig>()> aiConfig = [] { return AIConfigService::instance().loadConfig(); };
        std::function<DirectAIClient&()> aiClient = []() -> DirectAIClient& { return DirectAIClient::instance(); };
        // Null: the account's consent in the registered preferences store.
        TaskAiConsent* consent = nullptr;
    };

    static CreateTaskDialog* show(QWidget* context, Services services, SnackBarHost* messenger);

    explicit CreateTaskDialog(Services services, QWidget* parent = nullptr);

    const CreateTaskForm::Fields& fields() const { return fields_; }
    QLineEdit* titleField() const { return title_; }
    QLineEdit* assigneeField() const { return assignee_; }
    QPushButton* submitButton() const { return submit_; }
    QPlainTextEdit* descriptionField() const { return description_; }
    QLabel* dueLine() const { return due_; }
    // Null when the dialog was not opened from a message with text.
    QPushButton* aiFillButton() const { return aiFill_; }
    bool isAnalyzing() const { return analyzing_; }
    void setMessenger(SnackBarHost* messenger) { messenger_ = messenger; }

    // The quick chips: 0 "Hôm nay 17h", 1 "Ngày mai 9h", 2 "Ngày mai 17h", 3 "Thứ Hai tới".
    void chooseQuickDue(int chip);
    void clearDue();
    void chooseReminder(int minutes);
    void choosePriority(TaskPriority priority);
    void submitTask();
    // Opens the deadline pickers; a chosen day and time become the deadline.
    void pickDueDate();
    // Has the language model fill the form from `text` (after the account's consent); ignored while one runs.
    QCoro::Task<void> analyzeWithAi(QString text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    QPushButton* aiFill_ = nullptr;
    BusySpinner* titleSpinner_ = nullptr;
    bool submitting_ = false;
    bool analyzing_ = false;
};

} // namespace zv
