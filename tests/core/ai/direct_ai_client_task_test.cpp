// Reading one task from chat text: the instruction the model gets, the answers it may give, and the call's
// failures, which give nothing instead of an error.
#include "core/ai/direct_ai_client.h"

#include "tests/support/case_names.h"

#include <QCoro/QCoroTask>
#include <QTimeZone>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 5, 30));

struct AnswerCase
{
    std::string what;
    QString answer;
    std::optional<QString> userId;
    // Empty: no task.
    QString title;
    std::optional<QString> description = std::nullopt;
    std::optional<QDateTime> due = std::nullopt;
    TaskPriority priority = TaskPriority::medium;
    std::optional<QString> assignee = std::nullopt;
    QString creatorId = {};
};

class TaskAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(TaskAnswer, ReadsOneTask)
{
    const AnswerCase& c = GetParam();
    const std::optional<MatrixTask> task = DirectAIClient::taskFromAnswer(c.answer, c.userId, kNow);
    if (c.title.isEmpty()) {
        EXPECT_FALSE(task);
        return;
    }
    ASSERT_TRUE(task);
    EXPECT_EQ(task->title, c.title);
    EXPECT_EQ(task->description, c.description);
    EXPECT_EQ(task->dueDate, c.due);
    EXPECT_EQ(task->priority, c.priority);
    EXPECT_EQ(task->assigneeName, c.assignee);
    EXPECT_EQ(task->creatorId, c.creatorId);
    EXPECT_EQ(task->creatorName, u"Tôi"_s);
    EXPECT_EQ(task->createdAt, kNow);
    EXPECT_EQ(task->reminderMinutesBefore, 15);
    EXPECT_EQ(task->status, TaskStatus::pending);
    EXPECT_TRUE(task->id.startsWith(u"task_"_s));
    EXPECT_TRUE(task->eventId.isEmpty());
    EXPECT_FALSE(task->roomId);
    EXPECT_FALSE(task->assigneeId);
}

INSTANTIATE_TEST_SUITE_P(Answers, TaskAnswer, ::testing::Values(
    AnswerCase{"Plain", uR"({"title":" Họp dự án ","description":" Phòng 3 ","dueDate":"2026-12-15T09:00:00",)"
        uR"("priority":"low","assigneeName":" Minh "})"_s, u"@an:hs"_s, u"Họp dự án"_s, u"Phòng 3"_s,
        QDateTime(QDate(2026, 12, 15), QTime(9, 0)), TaskPriority::low, u"Minh"_s, u"@an:hs"_s},
    AnswerCase{"FencedWithJsonTag", u"```json\n{\"title\":\"Nộp báo cáo\",\"priority\":\"URGENT\"}\n```"_s,
        std::nullopt, u"Nộp báo cáo"_s, std::nullopt, std::nullopt, TaskPriority::high},
    AnswerCase{"TalkAroundTheObject", u"Đây là kết quả: {\"title\":\"Gọi khách\",\"dueDate\":null} Chúc vui!"_s,
        std::nullopt, u"Gọi khách"_s},
    AnswerCase{"UnreadableDueAndUnknownPriority", u"{\"title\":\"Gọi khách\",\"dueDate\":\"chiều mai\","
        u"\"priority\":\"critical\"}"_s, std::nullopt, u"Gọi khách"_s},
    AnswerCase{"ZonedDueInLocalTime", u"{\"title\":\"Demo\",\"dueDate\":\"2026-12-15T02:00:00Z\"}"_s, std::nullopt,
        u"Demo"_s, std::nullopt, QDateTime(QDate(2026, 12, 15), QTime(2, 0), QTimeZone::utc()).toLocalTime()},
    AnswerCase{"NoBraces", u"Không tìm thấy nhiệm vụ nào."_s, u"@an:hs"_s, {}},
    AnswerCase{"BracesReversed", u"} rồi {"_s, u"@an:hs"_s, {}},
    AnswerCase{"BlankTitle", u"{\"title\":\"   \",\"priority\":\"high\"}"_s, u"@an:hs"_s, {}},
    AnswerCase{"NullTitle", u"{\"title\":null}"_s, u"@an:hs"_s, {}}),
    test::CaseName{});

TEST(TaskAnswer, ValuesOfAnotherKindAreRefused)
{
    EXPECT_ANY_THROW(DirectAIClient::taskFromAnswer(u"{\"title\":42}"_s, std::nullopt, kNow));
    EXPECT_ANY_THROW(DirectAIClient::taskFromAnswer(u"{\"title\":\"Họp\",\"dueDate\":[1]}"_s, std::nullopt, kNow));
    EXPECT_ANY_THROW(DirectAIClient::taskFromAnswer(u"{title: Họp}"_s, std::nullopt, kNow));
}

TEST(TaskInstruction, StatesNowWithTheWeekdayAndAsksForOneObject)
{
    const QStringList lines = DirectAIClient::taskExtractionInstruction(kNow).split(u'\n');
    ASSERT_EQ(lines.size(), 14);  // thirteen lines, each ended by a line feed
    EXPECT_EQ(lines[1], u"Thời điểm hiện tại: 2026-12-14 09:05 (Thứ Hai)."_s);
    EXPECT_EQ(lines[4], u"{"_s);
    EXPECT_TRUE(lines[5].startsWith(u"  \"title\": \""_s));
    EXPECT_EQ(lines[8], u"  \"priority\": \"high\" (nếu gấp, quan trọng, deadline sát) | \"medium\" | \"low\","_s);
    EXPECT_TRUE(lines[12].startsWith(u"QUAN TRỌNG: CHỈ trả về JSON nguyên bản"_s));
    EXPECT_TRUE(lines[13].isEmpty());
    EXPECT_TRUE(DirectAIClient::taskExtractionInstruction(kNow.addDays(6)).contains(u"(Chủ Nhật)."_s));
}

// Answers chat() with a fixed reply or failure and keeps what it was asked.
class ScriptedClient : public DirectAIClient
{
public:
    AiTextStreamPtr chatStream(const AIConfig&, const std::vector<DirectAIMessage>&) override { return nullptr; }
    QCoro::Task<QString> chat(AIConfig, std::vector<DirectAIMessage> messages, FallbackNotice) override
    {
        asked.push_back(messages);
        if (failure)
            throw std::runtime_error(failure->toStdString());
        co_return reply;
    }

    QString reply;
    std::optional<QString> failure;
    std::vector<std::vector<DirectAIMessage>> asked;
};

std::optional<MatrixTask> extract(DirectAIClient& client, const QString& text)
{
    std::optional<std::optional<MatrixTask>> result;
    auto run = [&]() -> QCoro::Task<void> {
        result = co_await client.extractTaskFromText(AIConfig{}, u"@an:hs"_s, text);
    };
    run();
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 2000));
    return result.value_or(std::nullopt);
}

TEST(ExtractTask, BlankTextAsksNothingAndFailuresGiveNothing)
{
    ScriptedClient client;
    EXPECT_FALSE(extract(client, u"  \n "_s));
    EXPECT_TRUE(client.asked.empty());

    client.reply = u"{\"title\":\"Họp rà soát\",\"priority\":\"high\"}"_s;
    const std::optional<MatrixTask> task = extract(client, u"  mai 9h họp rà soát gấp  "_s);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->title, u"Họp rà soát"_s);
    EXPECT_EQ(task->creatorId, u"@an:hs"_s);
    ASSERT_EQ(client.asked.size(), 1u);
    ASSERT_EQ(client.asked[0].size(), 2u);
    EXPECT_EQ(client.asked[0][0].role, u"system"_s);
    EXPECT_EQ(client.asked[0][1].role, u"user"_s);
    EXPECT_EQ(client.asked[0][1].content, u"mai 9h họp rà soát gấp"_s);

    client.failure = u"Tất cả các API AI dự phòng đều gặp sự cố."_s;
    EXPECT_FALSE(extract(client, u"mai họp"_s));
    client.failure.reset();
    client.reply = u"{\"title\":[\"Họp\"]}"_s;
    EXPECT_FALSE(extract(client, u"mai họp"_s));
}

} // namespace
} // namespace zv
