// The create task form: the title it starts with, the quick deadlines, the model's fill and the task it sends.
#include "features/chat_cards/create_task_form.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct MondayCase
{
    std::string what;
    QDate today;
    QDate monday;
};

class NextMonday : public ::testing::TestWithParam<MondayCase> {};

TEST_P(NextMonday, FromEachWeekday)
{
    const MondayCase& c = GetParam();
    EXPECT_EQ(CreateTaskForm::nextMonday(QDateTime(c.today, QTime(20, 30))), QDateTime(c.monday, QTime(9, 0)));
}

// 14 December 2026 is a Monday.
INSTANTIATE_TEST_SUITE_P(Week, NextMonday, ::testing::Values(
    MondayCase{"Monday", QDate(2026, 12, 14), QDate(2026, 12, 21)},
    MondayCase{"Tuesday", QDate(2026, 12, 15), QDate(2026, 12, 21)},
    MondayCase{"Wednesday", QDate(2026, 12, 16), QDate(2026, 12, 21)},
    MondayCase{"Thursday", QDate(2026, 12, 17), QDate(2026, 12, 21)},
    MondayCase{"Friday", QDate(2026, 12, 18), QDate(2026, 12, 21)},
    MondayCase{"Saturday", QDate(2026, 12, 19), QDate(2026, 12, 21)},
    MondayCase{"Sunday", QDate(2026, 12, 20), QDate(2026, 12, 21)}),
    test::CaseName{});

TEST(CreateTaskForm, TitlePrefillStopsAt60Units)
{
    const QString sixty(60, u'a');
    EXPECT_EQ(CreateTaskForm::prefillTitle(u"  "_s + sixty + u" \n"_s), sixty);
    EXPECT_EQ(CreateTaskForm::prefillTitle(sixty + u"b"_s), QString());
    // An emoji is two UTF-16 units: 59 letters and one emoji is 61.
    EXPECT_EQ(CreateTaskForm::prefillTitle(QString(59, u'a') + u"😀"_s), QString());
    EXPECT_EQ(CreateTaskForm::prefillTitle(std::nullopt), QString());
}

TEST(CreateTaskForm, QuickDeadlinesTakeTheDayAtTheHour)
{
    const QDateTime evening(QDate(2026, 12, 17), QTime(18, 45));
    // "Hôm nay 17h" after 17:00 lies before now.
    EXPECT_EQ(CreateTaskForm::quickDue(evening, 0, 17), QDateTime(QDate(2026, 12, 17), QTime(17, 0)));
    EXPECT_EQ(CreateTaskForm::quickDue(evening, 1, 9), QDateTime(QDate(2026, 12, 18), QTime(9, 0)));
}

TEST(CreateTaskForm, ModelFillKeepsBlankFieldsAndAlwaysTakesThePriority)
{
    CreateTaskForm::Fields fields;
    fields.title = u"Họp"_s;
    fields.description = u"Phòng 3"_s;
    fields.assignee = u"Minh"_s;
    fields.priority = TaskPriority::high;
    fields.reminderMinutes = 60;
    MatrixTask answer;
    answer.title = QString();
    answer.description = u""_s;
    answer.priority = TaskPriority::medium;
    answer.dueDate = QDateTime(QDate(2026, 12, 18), QTime(14, 0));
    CreateTaskForm::mergeFill(fields, answer);
    EXPECT_EQ(fields.title, u"Họp"_s);
    EXPECT_EQ(fields.description, u"Phòng 3"_s);
    EXPECT_EQ(fields.assignee, u"Minh"_s);
    EXPECT_EQ(fields.priority, TaskPriority::medium);
    EXPECT_EQ(fields.due, answer.dueDate);
    EXPECT_EQ(fields.reminderMinutes, 60);
    answer.title = u"Họp rà soát"_s;
    answer.assigneeName = u"Cả phòng"_s;
    CreateTaskForm::mergeFill(fields, answer);
    EXPECT_EQ(fields.title, u"Họp rà soát"_s);
    EXPECT_EQ(fields.assignee, u"Cả phòng"_s);
}

TEST(CreateTaskForm, TaskOfTheForm)
{
    CreateTaskForm::Fields fields;
    fields.title = u"   "_s;
    EXPECT_EQ(CreateTaskForm::refusalOf(fields), u"Vui lòng nhập tiêu đề nhiệm vụ"_s);
    fields.title = u"  Nộp báo cáo  "_s;
    fields.description = u"  "_s;
    fields.assignee = u"  "_s;
    EXPECT_FALSE(CreateTaskForm::refusalOf(fields));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1797000000123);
    const MatrixTask task = CreateTaskForm::taskOf(fields, u"@an:hs"_s, QString(), now);
    EXPECT_EQ(task.id, u"task_1797000000123"_s);
    EXPECT_EQ(task.title, u"Nộp báo cáo"_s);
    EXPECT_FALSE(task.description);
    EXPECT_FALSE(task.assigneeName);
    EXPECT_FALSE(task.dueDate);
    EXPECT_EQ(task.creatorName, u"Tôi"_s);
    EXPECT_EQ(task.reminderMinutesBefore, 15);
    EXPECT_EQ(task.status, TaskStatus::pending);
}

} // namespace
} // namespace zv
