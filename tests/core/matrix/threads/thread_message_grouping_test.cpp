// Runs of a thread's replies: sender, gap to the predecessor, calendar date, media and notices.
#include "core/matrix/threads/thread_message_grouping.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QDateTime kStart = QDateTime(QDate(2026, 12, 17), QTime(10, 0));

struct Reply
{
    const char* sender;
    qint64 atMs; // from kStart
    MessageType type = MessageType::text;
    bool notice = false;
    std::optional<QString> mediaUrl = std::nullopt;
};

struct GroupingCase
{
    const char* name;
    std::vector<Reply> replies;
    std::vector<int> groupSizes;
    QDateTime start = kStart;
};

void PrintTo(const GroupingCase& c, std::ostream* os)
{
    *os << c.name;
}

class Grouping : public ::testing::TestWithParam<GroupingCase>
{
};

TEST_P(Grouping, CutsRuns)
{
    std::vector<TimelineMessage> messages;
    for (const Reply& r : GetParam().replies) {
        TimelineMessage m;
        m.eventId = u"$%1"_s.arg(messages.size());
        m.senderId = QString::fromUtf8(r.sender);
        m.timestamp = GetParam().start.addMSecs(r.atMs);
        m.type = r.type;
        m.isSystemNotice = r.notice;
        m.mediaUrl = r.mediaUrl;
        messages.push_back(m);
    }
    const auto groups = ThreadMessageGrouping::group(messages);
    std::vector<int> sizes;
    std::size_t next = 0;
    for (const ThreadMessageGroup& g : groups) {
        sizes.push_back(int(g.messages.size()));
        EXPECT_EQ(g.showAvatar, !g.messages.front().isSystemNotice);
        EXPECT_EQ(g.showSenderName, g.showAvatar);
        for (const TimelineMessage& m : g.messages)
            EXPECT_EQ(m.eventId, messages[next++].eventId); // input order kept
    }
    EXPECT_EQ(sizes, GetParam().groupSizes);
}

INSTANTIATE_TEST_SUITE_P(Table, Grouping,
    ::testing::Values(GroupingCase{"empty", {}, {}}, GroupingCase{"one", {{"@a", 0}}, {1}},
        GroupingCase{"exactly120s", {{"@a", 0}, {"@a", 120'000}}, {2}},
        GroupingCase{"over120s", {{"@a", 0}, {"@a", 120'001}}, {1, 1}},
        // Each gap is under two minutes: the run lasts as long as the chat.
        GroupingCase{"longChatShortPauses", {{"@a", 0}, {"@a", 100'000}, {"@a", 200'000}, {"@a", 300'000}}, {4}},
        GroupingCase{"midnight", {{"@a", 0}, {"@a", 40'000}}, {1, 1},
            QDateTime(QDate(2026, 12, 17), QTime(23, 59, 30))},
        GroupingCase{"backward30s", {{"@a", 60'000}, {"@a", 30'000}}, {2}},
        GroupingCase{"backward3min", {{"@a", 200'000}, {"@a", 20'000}}, {1, 1}},
        GroupingCase{"threeNotices", {{"@a", 0, MessageType::notice, true}, {"@a", 1, MessageType::notice, true},
            {"@a", 2, MessageType::notice, true}}, {1, 1, 1}},
        GroupingCase{"imageBetweenTexts", {{"@a", 0}, {"@a", 10'000, MessageType::image}, {"@a", 20'000}},
            {1, 1, 1}},
        GroupingCase{"emptyMediaUrlIsText", {{"@a", 0}, {"@a", 1, MessageType::text, false, u""_s}}, {2}},
        GroupingCase{"mediaUrlStandsAlone", {{"@a", 0}, {"@a", 1, MessageType::text, false, u"mxc://x/y"_s}},
            {1, 1}},
        GroupingCase{"alternatingSenders", {{"@a", 0}, {"@b", 100}, {"@a", 200}}, {1, 1, 1}}));

TEST(Grouping, NoticeRunHidesAvatarAndName)
{
    TimelineMessage notice;
    notice.isSystemNotice = true;
    const auto groups = ThreadMessageGrouping::group({notice});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_FALSE(groups[0].showAvatar);
    EXPECT_FALSE(groups[0].showSenderName);
}

} // namespace
} // namespace zv
