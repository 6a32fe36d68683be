#include "features/chat_cards/due_date_picker_dialog.h"

#include "core/theme/app_colors.h"
#include "features/chat_cards/dialog_send.h"
#include "shared/widgets/widget_theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

DueDatePickerDialog::DueDatePickerDialog(QDate initial, QDate first, QDate last, QTime time, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(u"due_date_picker"_s);
    setWindowTitle(u"Chọn ngày giờ"_s);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(u"due_date_calendar"_s);
    calendar_->setDateRange(first, last);
    calendar_->setSelectedDate(initial);
    calendar_->setLocale(QLocale(QLocale::Vietnamese, QLocale::Vietnam));
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setGridVisible(false);
    column->addWidget(calendar_);
    auto* timeRow = new QHBoxLayout;
    auto* timeLabel = new QLabel(u"Giờ:"_s, this);
    time_ = new QTimeEdit(time, this);
    time_->setObjectName(u"due_time_edit"_s);
    time_->setDisplayFormat(u"HH:mm"_s);
    timeRow->addWidget(timeLabel);
    timeRow->addWidget(time_, 1);
    column->addLayout(timeRow);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    const AppThemeData theme = WidgetTheme::of(this);
    auto* cancel = new QPushButton(u"Hủy"_s, this);
    cancel->setStyleSheet(cancelButtonStyle(AppColors::textSecondary(theme)));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* choose = new QPushButton(u"Chọn"_s, this);
    choose->setObjectName(u"due_date_choose"_s);
    choose->setDefault(true);
    choose->setStyleSheet(submitButtonStyle(AppColors::primaryOf(theme)));
    connect(choose, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(cancel);
    actions->addWidget(choose);
    column->addLayout(actions);
}

QDateTime DueDatePickerDialog::chosen() const
{
    const QTime time = time_->time();
    return QDateTime(calendar_->selectedDate(), QTime(time.hour(), time.minute()));
}

} // namespace zv
