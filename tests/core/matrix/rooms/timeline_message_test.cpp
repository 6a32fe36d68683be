// Timeline messages: copies never clear a field, the snapshot record has exactly its keys in their order and
// reads back as the reopened room shows it, the display order puts messages being sent on top, and the
// rebuild window coalesces bursts on a manual clock.
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/timeline_emission.h"
#include "core/matrix/rooms/timeline_message.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

TimelineMessage message(const QString& id, qint64 ms, MessageStatus status = MessageStatus::synced)
{
    TimelineMessage m;
    m.id = id;
    m.eventId = id;
    m.senderId = u"@bob:hs"_s;
    m.senderName = u"Bob"_s;
    m.body = u"body of "_s + id;
    m.timestamp = QDateTime::fromMSecsSinceEpoch(ms);
    m.status = status;
    return m;
}

TEST(TimelineMessageCopy, GivenArgumentsReplaceAndEmptyOnesKeep)
{
    TimelineMessage original = message(u"$1"_s, 1000);
    original.threadRootId = u"$root"_s;
    TimelineMessage::Changes changes;
    changes.body = QString();
    changes.threadRootId = QString();
    changes.editedEventId = u"$edit"_s;
    changes.threadReplyCount = 5;
    changes.type = MessageType::poll;
    const TimelineMessage copy = original.copyWith(changes);
    EXPECT_EQ(copy.body, original.body);
    EXPECT_EQ(copy.threadRootId, u"$root"_s);
    EXPECT_EQ(copy.editedEventId, u"$edit"_s);
    EXPECT_EQ(copy.threadReplyCount, 5);
    EXPECT_EQ(copy.type, MessageType::poll);
    EXPECT_EQ(copy.timestamp, original.timestamp);
}

TEST(TimelineSnapshotRecord, HoldsExactlyItsKeysInOrderAndReadsBack)
{
    TimelineMessage m = message(u"$1"_s, 1'700'000'000'123);
    m.type = MessageType::image;
    m.mediaUrl = u"https://hs/_matrix/media/r0/download/hs/abc"_s;
    m.systemNoticeKind = SystemNoticeKind::displayNameChange;
    m.threadLatestReplyAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'999);
    m.reactions.insert(u"👍"_s, 2);
    const auto record = buildSnapshotRecord(m);
    std::vector<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "eventId", "senderId", "senderName", "senderAvatar", "body",
                        "type", "timestamp", "isMe", "isEncrypted", "isRedacted", "replyToEventId", "threadRootId",
                        "threadReplyCount", "threadLatestReply", "threadLatestReplyAt", "threadLatestReplyIsMine",
                        "isSystemNotice", "systemNoticeKind", "mediaUrl", "thumbnailUrl"}));
    EXPECT_EQ(record["type"], 1);
    EXPECT_EQ(record["timestamp"], 1'700'000'000'123);
    EXPECT_TRUE(record["senderAvatar"].is_null());
    EXPECT_EQ(record["systemNoticeKind"], "displayNameChange");

    const TimelineMessage back = messageFromSnapshotRecord(record, u"@bob:hs"_s);
    EXPECT_EQ(back.type, MessageType::image);
    EXPECT_TRUE(back.isMe) << "the record's sender is the signed-in user";
    EXPECT_EQ(back.timestamp, m.timestamp);
    EXPECT_EQ(back.mediaUrl, m.mediaUrl);
    EXPECT_TRUE(back.reactions.isEmpty());
    EXPECT_EQ(back.status, MessageStatus::synced);
}

TEST(TimelineSnapshotRecord, UnknownKindAndMissingNameFallBack)
{
    nlohmann::ordered_json record{{"id", "$x"}, {"eventId", "$x"}, {"senderId", "@c:hs"}, {"body", "hi"},
        {"type", 15}, {"timestamp", 5}};
    const TimelineMessage back = messageFromSnapshotRecord(record, u"@me:hs"_s);
    EXPECT_EQ(back.type, MessageType::text);
    EXPECT_EQ(back.senderName, u"Thành viên"_s);
    EXPECT_FALSE(back.isMe);
}

TEST(TimelineOrder, MessagesBeingSentComeFirstThenNewestWithTiesInInputOrder)
{
    const auto sorted = sortTimelineNewestFirst({message(u"$old"_s, 1000), message(u"$sending"_s, 500,
        MessageStatus::sending), message(u"$new"_s, 3000), message(u"$tieA"_s, 2000), message(u"$tieB"_s, 2000),
        message(u"$error"_s, 4000, MessageStatus::error), message(u"$sent"_s, 100, MessageStatus::sent)});
    QStringList ids;
    for (const auto& m : sorted)
        ids.append(m.id);
    EXPECT_EQ(ids, (QStringList{u"$sending"_s, u"$sent"_s, u"$error"_s, u"$new"_s, u"$tieA"_s, u"$tieB"_s,
                       u"$old"_s}));
}

TEST(TimelineSnapshot, KeepsTheNewestEightyReadableSyncedMessagesWithoutCalls)
{
    RoomTimelines::Host host;
    host.isUndecryptedText = [](const QString& text) { return MessageBodies::isUndecryptedTextImpl(text); };
    RoomTimelines timelines(host, std::make_shared<ManualRoomServiceClock>());

    std::vector<TimelineMessage> list;
    list.push_back(message(u"$sending"_s, 9000, MessageStatus::sending));
    TimelineMessage call = message(u"$call"_s, 8000);
    call.type = MessageType::call;
    list.push_back(call);
    TimelineMessage locked = message(u"$locked"_s, 7000);
    locked.body = u"🔒 Tin nhắn chưa thể giải mã"_s;
    list.push_back(locked);
    for (int i = 0; i < 100; ++i)
        list.push_back(message(u"$m%1"_s.arg(i), 6000 - i));
    const auto records = timelines.buildRoomSnapshot(list);
    ASSERT_EQ(records.size(), 80u);
    EXPECT_EQ(records.front()["eventId"], "$m0");
    EXPECT_EQ(records.back()["eventId"], "$m79");
}

TEST(TimelineCache, TwentyRoomsStayAndTheOpenRoomIsNeverTheOneRemoved)
{
    RoomTimelines timelines(RoomTimelines::Host{}, std::make_shared<ManualRoomServiceClock>());
    timelines.setOpenRoomId(u"!room0"_s);
    for (int i = 0; i < 21; ++i)
        timelines.storeCachedMessages(u"!room%1"_s.arg(i), {message(u"$%1"_s.arg(i), i)});
    timelines.storeCachedMessages(u"!room5"_s, {message(u"$again"_s, 99)}); // replaced in place
    timelines.trimCachedMessagesRooms();
    const QStringList rooms = timelines.cachedRoomIds();
    EXPECT_EQ(rooms.size(), 20);
    EXPECT_EQ(rooms.front(), u"!room0"_s);
    EXPECT_FALSE(rooms.contains(u"!room1"_s));
    EXPECT_EQ(rooms.at(4), u"!room5"_s);
    EXPECT_EQ(timelines.cachedMessages(u"!room5"_s).front().id, u"$again"_s);
}

class RebuildWindow : public ::testing::Test
{
protected:
    std::shared_ptr<ManualRoomServiceClock> clock_ = std::make_shared<ManualRoomServiceClock>();
    QSet<QString> open_{u"!room"_s};
    std::vector<std::pair<QString, qint64>> passes_;
    TimelineEmissionScheduler scheduler_{clock_, [this](const QString& roomId) { return open_.contains(roomId); },
        [this](const QString& roomId) { passes_.emplace_back(roomId, clock_->now().toMSecsSinceEpoch()); }};
    const qint64 start_ = clock_->now().toMSecsSinceEpoch();
};

TEST_F(RebuildWindow, ThreeChangesTenMillisecondsApartGiveOnePassSixtyAfterTheFirst)
{
    scheduler_.request(u"!room"_s);
    clock_->advance(10ms);
    scheduler_.request(u"!room"_s);
    clock_->advance(10ms);
    scheduler_.request(u"!room"_s);
    clock_->advance(39ms);
    EXPECT_TRUE(passes_.empty());
    clock_->advance(1ms);
    ASSERT_EQ(passes_.size(), 1u);
    EXPECT_EQ(passes_[0].second - start_, 60);
    clock_->advance(200ms);
    EXPECT_EQ(passes_.size(), 1u);
}

TEST_F(RebuildWindow, AnImmediateRequestPassesAtOnceAndCancelsTheWindow)
{
    scheduler_.request(u"!room"_s);
    clock_->advance(20ms);
    scheduler_.request(u"!room"_s, true);
    ASSERT_EQ(passes_.size(), 1u);
    EXPECT_EQ(passes_[0].second - start_, 20);
    clock_->advance(100ms);
    EXPECT_EQ(passes_.size(), 1u);
}

TEST_F(RebuildWindow, RoomsWithoutAnOpenTimelineAreNeverRebuilt)
{
    scheduler_.request(u"!other"_s);
    scheduler_.request(u"!other"_s, true);
    scheduler_.request(u"!room"_s);
    open_.clear(); // closed while its window ran
    clock_->advance(100ms);
    EXPECT_TRUE(passes_.empty());
}

} // namespace
} // namespace zv
