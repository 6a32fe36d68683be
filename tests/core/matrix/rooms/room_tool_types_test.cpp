// The poll and task records carried in message texts: the bodies they write, byte for byte, the lenient
// readers of such bodies, the readers of their enumerations and the deadline texts of a task.
#include "core/matrix/matrix_poll.h"
#include "core/matrix/matrix_task.h"

#include <gtest/gtest.h>

#include <climits>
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

TEST(TaskNoteFromJson, ReadsItsKeysTakesNowForAMissingOrBadTimeAndRefusesWrongKinds)
{
    const TaskNote note = TaskNote::fromJson({{"id", "note_1"}, {"authorId", "@a:hs"}, {"authorName", "An"},
        {"text", "xong phần 1"}, {"createdAt", "2026-03-04T05:06:07.089Z"}});
    EXPECT_EQ(note.id, u"note_1"_s);
    EXPECT_EQ(note.authorId, u"@a:hs"_s);
    EXPECT_EQ(note.authorName, u"An"_s);
    EXPECT_EQ(note.text, u"xong phần 1"_s);
    EXPECT_EQ(note.createdAt.toUTC(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC));

    const QDateTime now(QDate(2026, 3, 5), QTime(9, 0));
    const TaskNote sparse = TaskNote::fromJson({{"id", nullptr}, {"createdAt", "hôm qua"}}, now);
    EXPECT_EQ(sparse.id, u""_s);
    EXPECT_EQ(sparse.text, u""_s);
    EXPECT_EQ(sparse.createdAt, now);
    EXPECT_EQ(TaskNote::fromJson(nlohmann::json::object(), now).createdAt, now);

    EXPECT_THROW(TaskNote::fromJson({{"id", 5}}), std::invalid_argument);
    EXPECT_THROW(TaskNote::fromJson({{"createdAt", 1700000000}}), std::invalid_argument);
    EXPECT_THROW(TaskNote::fromJson(nlohmann::json::array()), std::invalid_argument);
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

TEST(RoomToolBodies, ControlCharactersAreEscapedAndEverythingElseWrittenAsItIs)
{
    MatrixPoll poll = lunchPoll();
    poll.question = u"Dòng 1\nDòng\t2 \\ \"x\" "_s + QChar(0x01) + QChar(0x1F) + u" 👍🏽 ꦲ ‎/"_s;
    poll.options.clear();
    poll.endsAt = QDateTime(QDate(2026, 3, 6), QTime(8, 0), Qt::UTC);
    const QString body = poll.encodeToMessageBody();
    EXPECT_TRUE(body.contains(QString::fromUtf8(
        R"("question":"Dòng 1\nDòng\t2 \\ \"x\" \u0001\u001f 👍🏽 ꦲ ‎/","options":[],)"
        R"("maxSelections":1,"isAnonymous":false,"endsAt":"2026-03-06T08:00:00.000Z",)")))
        << body.toStdString();
    EXPECT_EQ(MatrixPoll::parseFromMessageBody(body, {}, {}, {}, kCreated)->question, poll.question);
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

    // The task's own creation time wins; the message gives its event id and its sender is the creator.
    const auto task = MatrixTask::parseFromMessageBody(reportTask().encodeToMessageBody(), u"$task"_s, u"@lan:hs"_s,
        u"Lan"_s, sentAt);
    ASSERT_TRUE(task);
    MatrixTask expectedTask = reportTask();
    expectedTask.eventId = u"$task"_s;
    EXPECT_EQ(*task, expectedTask);

    // Without a carrying event (a preview) the payload's own creator stands.
    const auto preview = MatrixTask::parseFromMessageBody(reportTask().encodeToMessageBody(), {}, {}, {}, sentAt);
    ASSERT_TRUE(preview);
    EXPECT_EQ(*preview, reportTask());
}

// A written task reads back whole, and reads the same as the payload written out of the writer's exact form
// (spaces between its tokens), which only the general JSON reader accepts.
struct WrittenTaskCase
{
    const char* name;
    std::function<void(MatrixTask&)> change;
};

class WrittenTask : public ::testing::TestWithParam<WrittenTaskCase>
{
};

TEST_P(WrittenTask, ReadsBackAsTheGeneralReaderReadsIt)
{
    MatrixTask task = reportTask();
    GetParam().change(task);
    const QString body = task.encodeToMessageBody();
    const qsizetype payload = body.indexOf(u"{\"type\""_s);
    ASSERT_GT(payload, 0);
    // A space after every comma and colon between the tokens (not inside the texts).
    QString spaced = body.left(payload);
    bool inText = false;
    bool escaped = false;
    for (const QChar c : QStringView(body).mid(payload)) {
        spaced += c;
        if (inText) {
            inText = escaped || c != u'"';
            escaped = !escaped && c == u'\\';
        } else if (c == u'"') {
            inText = true;
        } else if (c == u',' || c == u':') {
            spaced += u' ';
        }
    }
    for (const QString& sender : {u"@s:hs"_s, QString()}) {
        SCOPED_TRACE(sender.toStdString());
        const auto written = MatrixTask::parseFromMessageBody(body, u"$e"_s, sender, u"Sơn"_s, kCreated);
        const auto general = MatrixTask::parseFromMessageBody(spaced, u"$e"_s, sender, u"Sơn"_s, kCreated);
        ASSERT_TRUE(written.has_value());
        ASSERT_TRUE(general.has_value());
        EXPECT_EQ(*written, *general);
        MatrixTask expected = task;
        expected.eventId = u"$e"_s;
        if (!sender.isEmpty()) {
            expected.creatorId = sender;
            expected.creatorName = u"Sơn"_s;
        }
        EXPECT_EQ(*written, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WrittenTask,
    ::testing::Values(WrittenTaskCase{"Report", [](MatrixTask&) {}},
        WrittenTaskCase{"NullsNoNotesAndANegativeLead",
            [](MatrixTask& task) {
                task.description.reset();
                task.dueDate.reset();
                task.assigneeName.reset();
                task.notes.clear();
                task.reminderMinutesBefore = -5;
            }},
        WrittenTaskCase{"CompletedInARoomWithEmojiAndQuotes",
            [](MatrixTask& task) {
                task.title = u"Chốt \"hợp đồng\" 📄 {v2}"_s;
                task.roomId = u"!r:hs"_s;
                task.status = TaskStatus::completed;
                task.completedAt = kCreated.addSecs(3600);
                task.completedBy = u"@minh:hs"_s;
                task.assigneeId = u"@minh:hs"_s;
                task.notes.push_back(TaskNote{u"note_2"_s, u"@minh:hs"_s, u"Minh 😀"_s, u"dòng 1\ndòng 2 \\ \t"_s,
                    kCreated.addSecs(60)});
            }},
        WrittenTaskCase{"LargestLeadAndEmptyTexts",
            [](MatrixTask& task) {
                task.reminderMinutesBefore = INT_MAX;
                task.title = QString();
                task.description = QString();
                task.creatorName = QString();
            }}),
    [](const auto& info) { return std::string(info.param.name); });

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
        PollReadCase{"PlainText", "📊 bình chọn nào", false},
        PollReadCase{"MarkerNotAtTheStartWithoutAnEnvelope", "xem: 📊 [POLL_DATA]: {\"id\":\"p\",\"question\":\"Q\"}",
            false},
        PollReadCase{"ForgedCreatorAndTimeGiveWayToTheMessage",
            R"(📊 [POLL_DATA]: {"poll":{"creatorId":"@boss:hs","creatorName":"Sếp","eventId":"$x","createdAt":"2020-01-01T00:00:00.000"}})",
            true,
            [](const MatrixPoll& poll) {
                EXPECT_EQ(poll.creatorId, u"@s:hs"_s);
                EXPECT_EQ(poll.creatorName, u"S"_s);
                EXPECT_EQ(poll.eventId, u"$e"_s);
                EXPECT_EQ(poll.createdAt, kCreated);
            }},
        PollReadCase{"WrongKinds", R"(📊 [POLL_DATA]: {"poll":{"isClosed":"yes"}})", false},
        PollReadCase{"StringMaxSelections", R"(📊 [POLL_DATA]: {"poll":{"maxSelections":"2"}})", false},
        PollReadCase{"NumericDeadline", R"(📊 [POLL_DATA]: {"poll":{"endsAt":1700000000}})", false},
        PollReadCase{"VoterIdsThatAreNotAList", R"(📊 [POLL_DATA]: {"poll":{"options":[{"voterIds":"@a:hs"}]}})", false},
        PollReadCase{"BraceInTheQuestion", R"(📊 [POLL_DATA]: {"type":"poll","poll":{"question":"Chọn {a} hay }b{?"}})", true,
            [](const MatrixPoll& poll) { EXPECT_EQ(poll.question, u"Chọn {a} hay }b{?"_s); }},
        PollReadCase{"EmptyDeadlineAndNullMembers",
            R"(📊 [POLL_DATA]: {"poll":{"endsAt":"","options":[{"id":"o","text":null,"voterIds":null}]}})", true,
            [](const MatrixPoll& poll) {
                EXPECT_FALSE(poll.endsAt);
                EXPECT_FALSE(poll.isExpired(kCreated.addYears(10)));
                ASSERT_EQ(poll.options.size(), 1u);
                EXPECT_EQ(poll.options[0].votes(), 0);
            }}),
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
        TaskReadCase{"ForgedCreatorGivesWayToTheSender",
            R"([TASK_DATA]: {"creatorId":"@boss:hs","creatorName":"Sếp","createdAt":"2026-01-02T03:04:05.006"})", true,
            [](const MatrixTask& task) {
                EXPECT_EQ(task.creatorId, u"@s:hs"_s);
                EXPECT_EQ(task.creatorName, u"Sơn"_s);
                EXPECT_EQ(task.createdAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)));
            }},
        TaskReadCase{"NoSpaceAfterTheMarkerAndALineAfterThePayload",
            "[TASK_DATA]:{\"task\":{\"id\":\"t\",\"status\":\"IN_PROGRESS\",\"priority\":\"low\"}}\n(đã sửa)", true,
            [](const MatrixTask& task) {
                EXPECT_EQ(task.id, u"t"_s);
                EXPECT_EQ(task.status, TaskStatus::inProgress);
                EXPECT_EQ(task.priority, TaskPriority::low);
            }},
        TaskReadCase{"TaskThatIsAText", R"([TASK_DATA]: {"type":"task","task":"t"})", false},
        TaskReadCase{"NullTaskReadsTheTopLevel", R"([TASK_DATA]: {"type":"task","task":null,"id":"top","status":"archived"})",
            true,
            [](const MatrixTask& task) {
                EXPECT_EQ(task.id, u"top"_s);
                EXPECT_EQ(task.status, TaskStatus::pending);
            }},
        TaskReadCase{"DueDateThatIsANumber", R"([TASK_DATA]: {"dueDate":1700000000})", false},
        TaskReadCase{"UnreadableDueDateAndZonedCompletion",
            R"([TASK_DATA]: {"dueDate":"mai","completedAt":"2026-03-05T08:00:00Z","createdAt":"x"})", true,
            [](const MatrixTask& task) {
                EXPECT_FALSE(task.dueDate);
                ASSERT_TRUE(task.completedAt);
                EXPECT_EQ(*task.completedAt, QDateTime(QDate(2026, 3, 5), QTime(8, 0), Qt::UTC));
            }},
        TaskReadCase{"AnotherClientsKeyOrderAndDateForms",
            R"([TASK_DATA]: {"task":{"notes":[{"text":"ok","createdAt":"20261217T0930"}],"title":"Gọi khách 📞","dueDate":"2026-12-20 17:00:00,5+07:00","status":"canceled","reminderMinutesBefore":5},"type":"task"})",
            true,
            [](const MatrixTask& task) {
                EXPECT_EQ(task.title, u"Gọi khách 📞"_s);
                ASSERT_TRUE(task.dueDate);
                EXPECT_EQ(task.dueDate->toUTC(), QDateTime(QDate(2026, 12, 20), QTime(10, 0, 0, 500), Qt::UTC));
                EXPECT_EQ(task.status, TaskStatus::cancelled);
                EXPECT_EQ(task.reminderMinutesBefore, 5);
                ASSERT_EQ(task.notes.size(), 1u);
                EXPECT_EQ(task.notes[0].createdAt, QDateTime(QDate(2026, 12, 17), QTime(9, 30)));
            }},
        TaskReadCase{"MarkerWithoutBraces", "[TASK_DATA]: task", false},
        TaskReadCase{"EnvelopeWithBracesOutOfOrder", "} \"type\":\"task\" {", false},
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
        DeadlineCase{march(6, 9), TaskStatus::pending, "Ngày mai lúc 09:00"},
        DeadlineCase{march(6, 11), TaskStatus::pending, "Ngày mai lúc 11:00"},
        DeadlineCase{march(8, 10), TaskStatus::inProgress, "3 ngày nữa (10:00 08/03)"},
        DeadlineCase{march(12, 10), TaskStatus::pending, "10:00 12/03/2026"},
        DeadlineCase{march(5, 9, 30), TaskStatus::pending, "Vừa quá hạn"},
        DeadlineCase{march(5, 7), TaskStatus::cancelled, "Quá hạn 3 giờ"},
        DeadlineCase{march(3, 9), TaskStatus::pending, "Quá hạn 2 ngày"},
        DeadlineCase{QDateTime(), TaskStatus::completed, "Đã hoàn thành"},
        DeadlineCase{march(4, 10), TaskStatus::pending, "Quá hạn 1 ngày"},
        DeadlineCase{march(4, 10, 1), TaskStatus::pending, "Quá hạn 23 giờ"},
        DeadlineCase{march(5, 9, 1), TaskStatus::pending, "Vừa quá hạn"},
        DeadlineCase{march(5, 9), TaskStatus::pending, "Quá hạn 1 giờ"},
        DeadlineCase{march(5, 23, 59), TaskStatus::pending, "Hôm nay lúc 23:59"},
        DeadlineCase{march(11, 23, 59), TaskStatus::pending, "6 ngày nữa (23:59 11/03)"},
        DeadlineCase{march(12, 9, 59), TaskStatus::pending, "09:59 12/03/2026"},
        DeadlineCase{march(6, 23, 59), TaskStatus::pending, "Ngày mai lúc 23:59"},
        DeadlineCase{march(7, 9, 59), TaskStatus::pending, "2 ngày nữa (09:59 07/03)"},
        DeadlineCase{march(7, 10), TaskStatus::pending, "2 ngày nữa (10:00 07/03)"}));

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

TEST(PollFigures, CountVotesVotersAndTheUsersChoices)
{
    MatrixPoll poll = lunchPoll();
    poll.options = {PollOption{u"a"_s, u"A"_s, {u"@an:hs"_s, u"@binh:hs"_s}, {u"An"_s, u"Bình"_s}},
        PollOption{u"b"_s, u"B"_s, {u"@an:hs"_s, u"@binh:hs"_s}, {u"An"_s}}, PollOption{u"c"_s, u"C"_s, {}, {}}};
    EXPECT_EQ(poll.totalVotes(), 4);
    EXPECT_EQ(poll.totalVoters(), 2);
    EXPECT_EQ(poll.getUserSelectedOptionIds(u"@an:hs"_s), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_TRUE(poll.hasUserVoted(u"@binh:hs"_s));
    EXPECT_FALSE(poll.hasUserVoted(u"@chi:hs"_s));
    EXPECT_TRUE(poll.getUserSelectedOptionIds(u"@chi:hs"_s).isEmpty());
    EXPECT_EQ(poll.options[2].votes(), 0);

    // Names run short of the ids: the id stands in, and an index past the voters gives nothing.
    EXPECT_EQ(poll.options[1].voterNameAt(0), u"An"_s);
    EXPECT_EQ(poll.options[1].voterNameAt(1), u"@binh:hs"_s);
    EXPECT_EQ(poll.options[1].voterNameAt(2), QString());
    EXPECT_EQ(poll.options[1].voterNameAt(-1), QString());
}

TEST(PollExpiry, OnlyStrictlyAfterTheDeadlineAndWhateverTheClosedFlag)
{
    MatrixPoll poll = lunchPoll();
    const QDateTime end(QDate(2026, 3, 5), QTime(18, 0));
    EXPECT_FALSE(poll.isExpired(end.addYears(5)));
    poll.endsAt = end;
    EXPECT_FALSE(poll.isExpired(end.addMSecs(-1)));
    EXPECT_FALSE(poll.isExpired(end));
    EXPECT_TRUE(poll.isExpired(end.addMSecs(1)));
    EXPECT_FALSE(poll.isClosed);
    poll.isClosed = true;
    EXPECT_FALSE(poll.isExpired(end));
}

TEST(TaskOverdue, OnlyAnOpenTaskStrictlyPastItsDueTime)
{
    MatrixTask task = reportTask();
    task.dueDate = march(5, 10);
    EXPECT_FALSE(task.isOverdue(march(5, 10)));
    EXPECT_TRUE(task.isOverdue(march(5, 10).addMSecs(1)));
    task.status = TaskStatus::completed;
    EXPECT_FALSE(task.isOverdue(march(6, 10)));
    task.status = TaskStatus::cancelled;
    EXPECT_FALSE(task.isOverdue(march(6, 10)));
    task.status = TaskStatus::inProgress;
    EXPECT_TRUE(task.isOverdue(march(6, 10)));
}

TEST(TaskDueToday, ComparesTheLocalCalendarDay)
{
    MatrixTask task = reportTask();
    task.dueDate = march(5, 23, 59);
    EXPECT_TRUE(task.isDueToday(march(5, 0)));
    EXPECT_FALSE(task.isDueToday(march(6, 0)));
    task.dueDate.reset();
    EXPECT_FALSE(task.isDueToday(march(5, 0)));
}

} // namespace
} // namespace zv
