#pragma once

#include "core/matrix/matrix_poll.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zv {

class SnackBarHost;

// What a member wrote in the create poll dialog.
struct PollDraft
{
    QString question;
    QStringList options;
    bool multipleChoice = false;
    bool anonymous = false;
    std::optional<QDateTime> deadline;
};

// The modal dialog in which a member writes a new poll for the room: a question, two to ten options, multiple
// choice, anonymity and an optional deadline. Submitting builds the poll and sends it through `send`; the
// poll shows in the conversation once the room reads it back.
class CreatePollDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMinOptions = 2;
    static constexpr int kMaxOptions = 10;

    struct Services
    {
        // The signed-in user's id and room display name (the id itself when the room is not held).
        std::function<QString()> userId;
        std::function<QString()> userName;
        std::function<QCoro::Task<void>(MatrixPoll poll)> send;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        // The deadline picker: a local date and time, none when cancelled. Given the earliest, the first shown
        // and the latest day.
        std::function<std::optional<QDateTime>(QWidget* parent, QDate first, QDate shown, QDate last)> pickDeadline;
    };

    // The refusal of a draft, none when it may be sent.
    static std::optional<QString> refusalOf(const PollDraft& draft);
    // The poll of a draft that may be sent: options opt_1..opt_N over the non-blank texts.
    static MatrixPoll pollOf(const PollDraft& draft, const QString& id, const QString& creatorId,
        const QString& creatorName, const QDateTime& now);

    // Opens the dialog over the window of `context` for the room.
    static CreatePollDialog* show(QWidget* context, Services services, SnackBarHost* messenger);

    CreatePollDialog(Services services, QWidget* parent = nullptr);

    PollDraft draft() const;
    QPlainTextEdit* questionField() const { return question_; }
    QList<QLineEdit*> optionFields() const { return options_; }
    QList<QPushButton*> removeButtons() const;
    QPushButton* addButton() const { return add_; }
    QPushButton* submitButton() const { return submit_; }
    QCheckBox* multipleSwitch() const { return multiple_; }
    QCheckBox* anonymousSwitch() const { return anonymous_; }
    QLabel* deadlineTitle() const { return deadlineTitle_; }
    void setMessenger(SnackBarHost* messenger) { messenger_ = messenger; }

    void addOption();
    void removeOption(int index);
    void pickDeadline();
    void clearDeadline();
    void submitPoll();

private:
    void notify(const QString& text, bool error = false);
    void refresh();
    void sendPoll(MatrixPoll poll);

    Services services_;
    QPointer<SnackBarHost> messenger_;
    QPlainTextEdit* question_ = nullptr;
    QVBoxLayout* optionRows_ = nullptr;
    QList<QLineEdit*> options_;
    QList<QWidget*> rows_;
    QPushButton* add_ = nullptr;
    QCheckBox* multiple_ = nullptr;
    QCheckBox* anonymous_ = nullptr;
    QLabel* deadlineTitle_ = nullptr;
    QPushButton* deadlineButton_ = nullptr;
    std::optional<QDateTime> deadline_;
    QPushButton* cancel_ = nullptr;
    QPushButton* submit_ = nullptr;
    bool sending_ = false;
};

} // namespace zv
