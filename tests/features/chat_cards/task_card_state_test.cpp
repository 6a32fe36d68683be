// The task card's tags, lines and the status its main button sends, apart from drawing.
#include "features/chat_cards/task_card_state.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QDateTime kTaskNow(QDate(2026, 12, 17), QTime(12, 0));

MatrixTask taskOf(TaskStatus status, std::optional<QDateTime> due)
{
    MatrixTask task;
    task.id = u"task_1"_s;
    task.title = u"Nộp báo cáo"_s;
    task.status = status;
    task.dueDate = due;
    task.creatorName = u"Lan Anh"_s;
    return task;
}

struct TagCase
{
    std::string what;
    TaskStatus status;
    int dueInHours;
    TaskCardState::Tag tag;
    QString mainButton;
    TaskStatus sends;
    bool offersReminder;
};

class TaskTags : public ::testing::TestWithParam<TagCase> {};

TEST_P(TaskTags, TagButtonAndToggle)
{
    const TagCase& c = GetParam();
    TaskCardState state(taskOf(c.status, kTaskNow.addSecs(c.dueInHours * 3600)), [] { return kTaskNow; });
    EXPECT_EQ(state.tag(), c.tag);
    EXPECT_EQ(state.mainButtonLabel(), c.mainButton);
    EXPECT_EQ(state.offersReminder(), c.offersReminder);
    EXPECT_EQ(state.startToggle(), c.sends);
    // A second tap while the first change runs sends nothing.
    EXPECT_EQ(state.startToggle(), std::nullopt);
    state.finishToggle();
    EXPECT_EQ(state.startToggle(), c.sends);
}

const QString kComplete = u"Đánh dấu đã hoàn thành"_s;

INSTANTIATE_TEST_SUITE_P(Table, TaskTags, ::testing::Values(
    TagCase{"pending future", TaskStatus::pending, 5, TaskCardState::Tag::none, kComplete, TaskStatus::completed, true},
    TagCase{"pending past", TaskStatus::pending, -5, TaskCardState::Tag::overdue, kComplete, TaskStatus::completed,
            true},
    TagCase{"in progress past", TaskStatus::inProgress, -1, TaskCardState::Tag::overdue, kComplete,
            TaskStatus::completed, true},
    TagCase{"completed past beats overdue", TaskStatus::completed, -5, TaskCardState::Tag::done,
            u"Mở lại nhiệm vụ"_s, TaskStatus::pending, false},
    TagCase{"cancelled past shows neither", TaskStatus::cancelled, -5, TaskCardState::Tag::none, kComplete,
            TaskStatus::completed, true}),
    test::CaseName{});

TEST(TaskCard, LinesOfAssigneeDescriptionNotesAndCreator)
{
    MatrixTask task = taskOf(TaskStatus::pending, std::nullopt);
    task.description = u"  \n "_s;
    TaskCardState state(task);
    EXPECT_EQ(state.assigneeLine(), u"Thực hiện: Cả nhóm"_s);
    EXPECT_FALSE(state.description());
    EXPECT_FALSE(state.notesLine());
    EXPECT_EQ(state.creatorLine(), u"Giao bởi Lan Anh"_s);

    task.assigneeName = u"Minh"_s;
    task.description = u"  Gửi trước 17h  "_s;
    task.notes = {TaskNote{u"n1"_s, u"@b:hs"_s, u"Bình"_s, u"xong phần 1"_s, kTaskNow},
        TaskNote{u"n2"_s, u"@b:hs"_s, u"Bình"_s, u"xong phần 2"_s, kTaskNow}};
    task.priority = TaskPriority::high;
    state.setTask(task);
    EXPECT_EQ(state.assigneeLine(), u"Thực hiện: Minh"_s);
    EXPECT_EQ(state.description(), u"Gửi trước 17h"_s);
    EXPECT_EQ(state.notesLine(), u"2 ghi chú tiến độ"_s);
    EXPECT_FALSE(state.notesOpen());
    state.toggleNotes();
    EXPECT_TRUE(state.notesOpen());
    EXPECT_EQ(state.priorityLabel(), u"Quan trọng / Gấp"_s);
    EXPECT_EQ(TaskCardState::toggleDoneText(TaskStatus::pending), u"Đã mở lại nhiệm vụ."_s);
}

} // namespace
} // namespace zv
