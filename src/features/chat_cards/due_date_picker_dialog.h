#pragma once

#include <QDateTime>
#include <QDialog>

class QCalendarWidget;
class QTimeEdit;

namespace zv {

// The deadline pickers of the create dialogs: a calendar bounded to the days a deadline may take, opened on
// `initial`, and a time of day. Accepting gives the chosen day at the chosen hour and minute (seconds 0);
// cancelling gives nothing.
class DueDatePickerDialog : public QDialog
{
    Q_OBJECT

public:
    DueDatePickerDialog(QDate initial, QDate first, QDate last, QTime time, QWidget* parent = nullptr);

    QDateTime chosen() const;
    QCalendarWidget* calendar() const { return calendar_; }
    QTimeEdit* timeEdit() const { return time_; }

private:
    QCalendarWidget* calendar_ = nullptr;
    QTimeEdit* time_ = nullptr;
};

} // namespace zv
