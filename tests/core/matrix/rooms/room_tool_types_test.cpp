// The poll and task records carried in message texts: the bodies they write, byte for byte, the lenient
// readers of such bodies, the readers of their enumerations and the deadline texts of a task.
#include "core/matrix/matrix_poll.h"
#include "core/matrix/matrix_task.h"

#include <gtest/gtest.h>

#include <functional>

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

const QDateTime kCreated(QDate(2026, 3, 5), QTime(14, 7, 9, 120));

MatrixPoll lunchPoll()
{
    MatrixPoll poll;
    poll.id = u"p-1"_s;
    poll.question = u"Ăn trưa ở đâu? \"quán\""_s;
    poll.options = {PollOption{u"opt_1"_s, u"Phở 🍜"_s, {}, {}},
        PollOption{u"opt_2"_s, u"Bún chả"_s, {u"@an:hs"_s}, {u"An"_s}}};
    poll.creatorId = u"@lan:hs"_s;
    poll.creatorName = u"Lan"_s;
    poll.createdAt = kCreated;
    return poll;
}

MatrixTask reportTask()
{
    MatrixTask task;
    task.id = u"task_1"_s;
    task.title = u"Nộp báo cáo"_s;
    task.description = u"Q1"_s;
    task.dueDate = QDateTime(QDate(2026, 3, 6), QTime(9, 30));
    task.priority = TaskPriority::high;
    task.creatorId = u"@lan:hs"_s;
    task.creatorName = u"Lan"_s;
    task.assigneeName = u"Minh"_s;
    task.createdAt = kCreated;
    task.reminderMinutesBefore = 30;
    task.notes = {TaskNote{u"note_1"_s, u"@an:hs"_s, u"An"_s, u"xong 1/2"_s, QDateTime(QDate(2026, 3, 5), QTime(15, 0))}};
    return task;
}

TEST(RoomToolBodies, APollIsOneLineOfCompactJsonAfterItsMarker)
{
    EXPECT_EQ(lunchPoll().encodeToMessageBody(),
        QString::fromUtf8(R"(📊 [POLL_DATA]: {"type":"poll","poll":{"id":"p-1","eventId":"","question":"Ăn trưa ở đâu? \"quán\"",)"
                          R"("options":[{"id":"opt_1","text":"Phở 🍜","voterIds":[],"voterNames":[]},)"
                          R"({"id":"opt_2","text":"Bún chả","voterIds":["@an:hs"],"voterNames":["An"]}],"maxSelections":1,)"
                          R"("isAnonymous":false,"endsAt":null,"creatorId":"@lan:hs","creatorName":"Lan","isClosed":false,)"
                          R"("createdAt":"2026-03-05T14:07:09.120"}})"));
}

struct TaskBodyCase
{
    const char* name;
    std::function<void(MatrixTask&)> change;
    const char* readable; // the three lines before the payload
};

class TaskBody : public ::testing::TestWithParam<TaskBodyCase>
{
};

TEST_P(TaskBody, ThreeReadableLinesThenThePayload)
{
    MatrixTask task = reportTask();
    GetParam().change(task);
    const QString body = task.encodeToMessageBody();
    const QString readable = QString::fromUtf8(GetParam().readable);
    ASSERT_TRUE(body.startsWith(readable + u"\n[TASK_DATA]: {\"type\":\"task\",\"task\":{"_s)) << body.toStdString();
    EXPECT_EQ(body.count(u'\n'), 3);
}

INSTANTIATE_TEST_SUITE_P(Table, TaskBody,
    ::testing::Values(
        TaskBodyCase{"DueAndAssignee", [](MatrixTask&) {},
            "📋 [NHIỆM VỤ]: Nộp báo cáo\n⏰ Hạn chót: 09:30 06/03/2026\n👤 Người thực hiện: Minh"},
        TaskBodyCase{"NeitherDueNorAssignee",
            [](MatrixTask& task) {
                task.dueDate.reset();
                task.assigneeName.reset();
            },
            "📋 [NHIỆM VỤ]: Nộp báo cáo\n⏰ Hạn chót: Không có hạn chót\n👤 Người thực hiện: Cả nhóm"},
        TaskBodyCase{"EmptyAssigneeAndABraceInTheTitle",
            [](MatrixTask& task) {
                task.assigneeName = QString();
                task.title = u"Sửa {lỗi}"_s;
            },
            "📋 [NHIỆM VỤ]: Sửa {lỗi}\n⏰ Hạn chót: 09:30 06/03/2026\n👤 Người thực hiện: Cả nhóm"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoomToolBodies, ATaskPayloadHoldsEveryKeyInOrder)
{
    const QString body = reportTask().encodeToMessageBody();
    EXPECT_EQ(body.section(u"[TASK_DATA]: "_s, 1),
        QString::fromUtf8(R"({"type":"task","task":{"id":"task_1","eventId":"","roomId":null,"title":"Nộp báo cáo",)"
                          R"("description":"Q1","dueDate":"2026-03-06T09:30:00.000","priority":"high","status":"pending",)"
                          R"("creatorId":"@lan:hs","creatorName":"Lan","assigneeId":null,"assigneeName":"Minh",)"
                          R"("completedAt":null,"completedBy":null,"createdAt":"2026-03-05T14:07:09.120",)"
                          R"("reminderMinutesBefore":30,"notes":[{"id":"note_1","authorId":"@an:hs","authorName":"An",)"
                          R"("text":"xong 1/2","createdAt":"2026-03-05T15:00:00.000"}]}})"));
}

TEST(RoomToolBodies, WrittenBodiesReadBackWithTheMessagesIds)
{
    const QDateTime sentAt(QDate(2026, 3, 5), QTime(14, 8));
    const auto poll = MatrixPoll::parseFromMessageBody(lunchPoll().encodeToMessageBody(), u"$poll"_s, u"@minh:hs"_s,
        u"Minh"_s, sentAt);
    ASSERT_TRUE(poll);
    MatrixPoll expected = lunchPoll();
    expected.eventId = u"$poll"_s;
    expected.creatorId = u"@minh:hs"_s;
    expected.creatorName = u"Minh"_s;
    expected.createdAt = sentAt;
    EXPECT_EQ(*poll, expected);

    // The task's own creator and creation time win; the message gives only its event id.
    const auto task = MatrixTask::parseFromMessageBody(reportTask().encodeToMessageBody(), u"$task"_s, u"@minh:hs"_s,
        u"Minh"_s, sentAt);
    ASSERT_TRUE(task);
    MatrixTask expectedTask = reportTask();
    expectedTask.eventId = u"$task"_s;
    EXPECT_EQ(*task, expectedTask);
}

struct PollReadCase
{
    const char* name;
    const char* body;
    bool read;
    std::function<void(const MatrixPoll&)> check = {};
};

class PollRead : public ::testing::TestWithParam<PollReadCase>
{
};

TEST_P(PollRead, ReadsPollBodiesLeniently)
{
    const auto poll = MatrixPoll::parseFromMessageBody(QString::fromUtf8(GetParam().body), u"$e"_s, u"@s:hs"_s,
        u"S"_s, kCreated);
    ASSERT_EQ(poll.has_value(), GetParam().read);
    if (poll && GetParam().check)
        GetParam().check(*poll);
}

INSTANTIATE_TEST_SUITE_P(Table, PollRead,
    ::testing::Values(
        PollReadCase{"MarkerWithoutSpace", R"(📊 [POLL_DATA]:{"type":"poll","poll":{"id":"p","question":"Q"}})", true,
            [](const MatrixPoll& poll) {
                EXPECT_EQ(poll.question, u"Q"_s);
                EXPECT_EQ(poll.maxSelections, 1);
                EXPECT_EQ(poll.creatorId, u"@s:hs"_s);
            }},
        PollReadCase{"TextAfterThePayload", "📊 [POLL_DATA]: {\"poll\":{\"id\":\"p\"}}\nthêm", false},
        PollReadCase{"EnvelopeQuotedInOtherText", R"(xem nè {"type":"poll","poll":{"id":"p","question":"Q"}} nhé)",
            true, [](const MatrixPoll& poll) { EXPECT_EQ(poll.id, u"p"_s); }},
        PollReadCase{"NullPollReadsTheTopLevel", R"(📊 [POLL_DATA]: {"type":"poll","poll":null,"id":"top"})", true,
            [](const MatrixPoll& poll) { EXPECT_EQ(poll.id, u"top"_s); }},
        PollReadCase{"PollThatIsAText", R"(📊 [POLL_DATA]: {"type":"poll","poll":"p"})", false},
        PollReadCase{"FractionalMaxSelections", R"(📊 [POLL_DATA]: {"poll":{"maxSelections":2.0}})", false},
        PollReadCase{"OptionThatIsNotAnObject", R"(📊 [POLL_DATA]: {"poll":{"options":["a"]}})", false},
        PollReadCase{"UnreadableDeadline", R"(📊 [POLL_DATA]: {"poll":{"endsAt":"soon"}})", true,
            [](const MatrixPoll& poll) { EXPECT_FALSE(poll.endsAt); }},
        PollReadCase{"NumericVoterIds", R"(📊 [POLL_DATA]: {"poll":{"options":[{"id":"o","voterIds":[42]},{"id":"x"}]}})",
            true,
            [](const MatrixPoll& poll) {
                ASSERT_EQ(poll.options.size(), 2u);
                EXPECT_EQ(poll.options[0].voterIds, QStringList{u"42"_s});
                EXPECT_TRUE(poll.options[1].voterIds.isEmpty());
            }},
        PollReadCase{"PlainText", "📊 bình chọn nào", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct TaskReadCase
{
    const char* name;
    const char* body;
    bool read;
    std::function<void(const MatrixTask&)> check = {};
};

class TaskRead : public ::testing::TestWithParam<TaskReadCase>
{
};

TEST_P(TaskRead, ReadsTaskBodiesLeniently)
{
    const auto task = MatrixTask::parseFromMessageBody(QString::fromUtf8(GetParam().body), u"$e"_s, u"@s:hs"_s,
        u"Sơn"_s, kCreated);
    ASSERT_EQ(task.has_value(), GetParam().read);
    if (task && GetParam().check)
        GetParam().check(*task);
}

INSTANTIATE_TEST_SUITE_P(Table, TaskRead,
    ::testing::Values(
        TaskReadCase{"EnvelopeOnlyWithDefaults", R"({"type":"task","task":{"id":"t","status":"Done","priority":"URGENT"}})",
            true,
            [](const MatrixTask& task) {
                EXPECT_EQ(task.title, u"Nhiệm vụ"_s);
                EXPECT_EQ(task.creatorId, u"@s:hs"_s);
                EXPECT_EQ(task.creatorName, u"Sơn"_s);
                EXPECT_EQ(task.createdAt, kCreated);
                EXPECT_EQ(task.reminderMinutesBefore, 15);
                EXPECT_EQ(task.status, TaskStatus::completed);
                EXPECT_EQ(task.priority, TaskPriority::high);
                EXPECT_EQ(task.eventId, u"$e"_s);
                EXPECT_FALSE(task.assigneeName);
            }},
        TaskReadCase{"BraceInTheReadableTitle",
            "📋 [NHIỆM VỤ]: Sửa {lỗi\n[TASK_DATA]: {\"type\":\"task\",\"task\":{\"title\":\"Sửa {lỗi\",\"priority\":\"normal\"}}",
            true,
            [](const MatrixTask& task) {
                EXPECT_EQ(task.title, u"Sửa {lỗi"_s);
                EXPECT_EQ(task.priority, TaskPriority::medium);
            }},
        TaskReadCase{"PayloadCreatorWins", R"([TASK_DATA]: {"creatorId":"@lan:hs","createdAt":"2026-01-02T03:04:05.006"})",
            true,
            [](const MatrixTask& task) {
                EXPECT_EQ(task.creatorId, u"@lan:hs"_s);
                EXPECT_EQ(task.createdAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)));
            }},
        TaskReadCase{"TitleThatIsANumber", R"([TASK_DATA]: {"title":5})", false},
        TaskReadCase{"FractionalLead", R"([TASK_DATA]: {"reminderMinutesBefore":1.5})", false},
        TaskReadCase{"NoteThatIsNotAnObject", R"([TASK_DATA]: {"notes":[1]})", false},
        TaskReadCase{"NoMarker", R"({"id":"t"})", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TaskPriorityText, ReadsHighLowAndMediumForAnythingElse)
{
    EXPECT_EQ(taskPriorityFromString(u"URGENT"_s), TaskPriority::high);
    EXPECT_EQ(taskPriorityFromString(u"High"_s), TaskPriority::high);
    EXPECT_EQ(taskPriorityFromString(u"low"_s), TaskPriority::low);
    EXPECT_EQ(taskPriorityFromString(u"normal"_s), TaskPriority::medium);
    EXPECT_EQ(taskPriorityFromString(QString()), TaskPriority::medium);
}

struct DeadlineCase
{
    QDateTime due;
    TaskStatus status;
    const char* text;
};

class Deadline : public ::testing::TestWithParam<DeadlineCase>
{
};

QDateTime march(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute));
}

TEST_P(Deadline, IsWordedFromTheTimeLeft)
{
    MatrixTask task = reportTask();
    task.dueDate = GetParam().due;
    task.status = GetParam().status;
    EXPECT_EQ(task.deadlineFormatted(march(5, 10)), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, Deadline,
    ::testing::Values(DeadlineCase{march(5, 18, 30), TaskStatus::pending, "Hôm nay lúc 18:30"},
        DeadlineCase{march(6, 9), TaskStatus::pending, "0 ngày nữa (09:00 06/03)"},
        DeadlineCase{march(6, 11), TaskStatus::pending, "Ngày mai lúc 11:00"},
        DeadlineCase{march(8, 10), TaskStatus::inProgress, "3 ngày nữa (10:00 08/03)"},
        DeadlineCase{march(12, 10), TaskStatus::pending, "10:00 12/03/2026"},
        DeadlineCase{march(5, 9, 30), TaskStatus::pending, "Vừa quá hạn"},
        DeadlineCase{march(5, 7), TaskStatus::cancelled, "Quá hạn 3 giờ"},
        DeadlineCase{march(3, 9), TaskStatus::pending, "Quá hạn 2 ngày"},
        DeadlineCase{QDateTime(), TaskStatus::completed, "Đã hoàn thành"}));

TEST(TaskDeadline, ACompletedTaskNamesItsCompletionAndAMissingDueDateSaysSo)
{
    MatrixTask task = reportTask();
    task.status = TaskStatus::completed;
    task.completedAt = march(4, 16, 5);
    EXPECT_EQ(task.deadlineFormatted(march(5, 10)), u"Đã xong lúc 16:05 04/03"_s);
    task.status = TaskStatus::pending;
    task.dueDate.reset();
    EXPECT_EQ(task.deadlineFormatted(march(5, 10)), u"Không có thời hạn"_s);
    EXPECT_FALSE(task.isOverdue(march(5, 10)));
}

TEST(TaskOverdue, OnlyAnOpenTaskStrictlyPastItsDueTime)
{
    MatrixTask task = reportTask();
    task.dueDate = march(5, 10);
    EXPECT_FALSE(task.isOverdue(march(5, 10)));
    EXPECT_TRUE(task.isOverdue(march(5, 10).addMSecs(1)));
    task.status = TaskStatus::completed;
    EXPECT_FALSE(task.isOverdue(march(6, 10)));
}

} // namespace
} // namespace zv
