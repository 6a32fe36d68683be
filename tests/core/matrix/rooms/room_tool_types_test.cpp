// The readers of the task payload parts the room service applies: statuses and notes of task updates.
#include "core/matrix/matrix_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct StatusCase
{
    const char* text;
    TaskStatus status;
};

class TaskStatusText : public ::testing::TestWithParam<StatusCase>
{
};

TEST_P(TaskStatusText, ReadsTheSpellingsOfEachStatusInAnyCase)
{
    EXPECT_EQ(taskStatusFromString(QString::fromUtf8(GetParam().text)), GetParam().status) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, TaskStatusText,
    ::testing::Values(StatusCase{"completed", TaskStatus::completed}, StatusCase{"DONE", TaskStatus::completed},
        StatusCase{"inProgress", TaskStatus::inProgress}, StatusCase{"in_progress", TaskStatus::inProgress},
        StatusCase{"Cancelled", TaskStatus::cancelled}, StatusCase{"canceled", TaskStatus::cancelled},
        StatusCase{"pending", TaskStatus::pending}, StatusCase{"in progress", TaskStatus::pending},
        StatusCase{"", TaskStatus::pending}));

TEST(TaskNoteFromJson, ReadsItsKeysAndTakesNowForAMissingOrBadTime)
{
    const TaskNote note = TaskNote::fromJson({{"id", "note_1"}, {"authorId", "@a:hs"}, {"authorName", "An"},
        {"text", "xong phần 1"}, {"createdAt", "2026-03-04T05:06:07.089Z"}});
    EXPECT_EQ(note.id, u"note_1"_s);
    EXPECT_EQ(note.authorId, u"@a:hs"_s);
    EXPECT_EQ(note.authorName, u"An"_s);
    EXPECT_EQ(note.text, u"xong phần 1"_s);
    EXPECT_EQ(note.createdAt.toUTC(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC));

    const QDateTime before = QDateTime::currentDateTime();
    const TaskNote sparse = TaskNote::fromJson({{"id", 5}, {"createdAt", "hôm qua"}});
    EXPECT_EQ(sparse.id, u""_s);
    EXPECT_EQ(sparse.text, u""_s);
    EXPECT_GE(sparse.createdAt, before);
    EXPECT_GE(TaskNote::fromJson(nlohmann::json::array()).createdAt, before);
}

} // namespace
} // namespace zv
