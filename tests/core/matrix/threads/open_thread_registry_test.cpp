// Open threads per account and room, and the room screen's notice of replies in threads not open anywhere.
#include "core/matrix/threads/open_thread_registry.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kRegistryRoom = u"!r:x"_s;

class Registry : public ::testing::Test
{
protected:
    Registry() { OpenThreadRegistry::activeAccount = u"@a:x"_s; }
    ~Registry() override
    {
        OpenThreadRegistry::resetAccount(u"@a:x"_s);
        OpenThreadRegistry::resetAccount(u"@b:x"_s);
    }
};

TEST_F(Registry, CountsScreensAndPanesPerAccount)
{
    OpenThreadRegistry::close(kRegistryRoom, u"$never"_s);
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$never"_s));

    OpenThreadRegistry::open(kRegistryRoom, u"$t"_s);
    OpenThreadRegistry::open(kRegistryRoom, u"$t"_s);
    OpenThreadRegistry::close(kRegistryRoom, u"$t"_s);
    EXPECT_TRUE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$t"_s));
    OpenThreadRegistry::close(kRegistryRoom, u"$t"_s);
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$t"_s));
    OpenThreadRegistry::close(kRegistryRoom, u"$t"_s);
    OpenThreadRegistry::open(kRegistryRoom, u"$t"_s);
    EXPECT_TRUE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$t"_s));
    OpenThreadRegistry::close(kRegistryRoom, u"$t"_s);
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$t"_s));

    OpenThreadRegistry::setPaneThread(kRegistryRoom, u"$p"_s);
    EXPECT_TRUE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$p"_s));
    EXPECT_FALSE(OpenThreadRegistry::isOpen(u"!other:x"_s, u"$p"_s));

    // Another account sees none of it.
    OpenThreadRegistry::open(kRegistryRoom, u"$t"_s);
    OpenThreadRegistry::activeAccount = u"@b:x"_s;
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$p"_s));
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$t"_s));
    OpenThreadRegistry::resetAccount(u"@a:x"_s);
    EXPECT_EQ(OpenThreadRegistry::activeAccount, u"@b:x"_s);
    OpenThreadRegistry::activeAccount = u"@a:x"_s;
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$t"_s));

    OpenThreadRegistry::setPaneThread(kRegistryRoom, u"$p"_s);
    OpenThreadRegistry::setPaneThread(kRegistryRoom, std::nullopt);
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$p"_s));
    OpenThreadRegistry::resetAccount(u"@a:x"_s);
    EXPECT_EQ(OpenThreadRegistry::activeAccount, u""_s);
}

const QDateTime kNoticeSeen = QDateTime(QDate(2026, 12, 17), QTime(9, 0));

TimelineMessage reply(const QString& id, const QString& root, qint64 secondsAfterSeen, const QString& sender = u"@b:x"_s)
{
    TimelineMessage m;
    m.id = m.eventId = id;
    m.threadRootId = root;
    m.senderId = sender;
    m.senderName = u"Bình"_s;
    m.timestamp = kNoticeSeen.addSecs(secondsAfterSeen);
    return m;
}

TEST(ReplyNotice, KeepsOnlyNewRepliesOfThreadsNotOpen)
{
    TimelineMessage old;
    old.eventId = u"$old"_s;
    old.timestamp = kNoticeSeen;
    const std::vector<TimelineMessage> previous{old};

    TimelineMessage fromMyOtherDevice = reply(u"$mine"_s, u"$t"_s, 5, u"@me:x"_s);
    TimelineMessage own = reply(u"$own"_s, u"$t"_s, 5);
    own.isMe = true;
    TimelineMessage edit = reply(u"$edit"_s, u"$t"_s, 5);
    edit.editedEventId = u"$e"_s;
    TimelineMessage redacted = reply(u"$red"_s, u"$t"_s, 5);
    redacted.isRedacted = true;
    TimelineMessage mainTimeline = reply(u"$main"_s, u""_s, 5);
    const std::vector<TimelineMessage> messages{old, reply(u"$older"_s, u"$t"_s, -1), fromMyOtherDevice, own, edit,
        redacted, mainTimeline, reply(u"$open"_s, u"$opened"_s, 5), reply(u"$equal"_s, u"$t"_s, 0),
        reply(u"$new"_s, u"$t2"_s, 9)};
    auto isOpen = [](const QString& root) { return root == u"$opened"_s; };

    EXPECT_TRUE(ThreadReplyNotice::incomingReplies(isOpen, u"@me:x"_s, messages, {}).empty());
    QStringList kept;
    for (const TimelineMessage& m : ThreadReplyNotice::incomingReplies(isOpen, u"@me:x"_s, messages, previous))
        kept << m.eventId;
    EXPECT_EQ(kept, (QStringList{u"$equal"_s, u"$new"_s}));
}

TEST(ReplyNotice, MergesByEventIdAndLabels)
{
    EXPECT_FALSE(ThreadReplyNotice::merge(std::nullopt, {}));
    auto notice = ThreadReplyNotice::merge(std::nullopt, {reply(u"$1"_s, u"$t"_s, 1), reply(u"$2"_s, u"$t"_s, 3)});
    ASSERT_TRUE(notice);
    TimelineMessage edited = reply(u"$1"_s, u"$t"_s, 1);
    edited.senderName = u"Bình mới"_s;
    notice = ThreadReplyNotice::merge(notice, {edited, reply(u"$3"_s, u"$t"_s, 3)});
    ASSERT_EQ(notice->replies().size(), 3u);
    EXPECT_EQ(notice->replies()[0].senderName, u"Bình mới"_s);
    // Equal times: the first in the list is the newest.
    EXPECT_EQ(notice->latest().eventId, u"$2"_s);
    EXPECT_EQ(notice->latestRootId(), u"$t"_s);
    EXPECT_EQ(notice->label(), u"Bình vừa trả lời trong một luồng"_s);

    notice = ThreadReplyNotice::merge(notice, {reply(u"$4"_s, u"$t2"_s, 0)});
    EXPECT_EQ(notice->label(), u"4 phản hồi mới trong luồng"_s);
}

} // namespace
} // namespace zv
