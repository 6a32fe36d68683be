#include "core/notifications/context/notification_context_writer_service.h"

#include "core/matrix/rooms/room_info_list.h"
#include "tests/core/notifications/background/background_test_support.h"
#include "tests/support/wait_until.h"

#include "platform/prefs/preferences.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

RoomInfoList roomsNamed(const QStringList& names, bool spaceFirst = false)
{
    std::vector<RoomInfoList::Record> records;
    for (int i = 0; i < names.size(); ++i) {
        RoomInfo room;
        room.roomId = u"!r%1:x"_s.arg(i);
        room.name = names[i];
        room.isSpace = spaceFirst && i == 0;
        records.push_back(std::make_shared<const RoomInfo>(room));
    }
    return RoomInfoList(std::move(records));
}

class NotificationContextWriterTest : public BackgroundStoreTest
{
protected:
    std::shared_ptr<NotificationContextStore> store_ = std::make_shared<NotificationContextStore>(folder(), factory_);
    NotificationContextWriterService writer_{store_, preferences_, clock_.function()};
};

TEST_F(NotificationContextWriterTest, BurstIsWrittenOnceAfterTheLastCallWithTheLastList)
{
    for (int i = 0; i < 10; ++i) {
        writer_.scheduleWrite(roomsNamed({u"Phòng %1"_s.arg(i)}));
        clock_.advance(100);
    }
    EXPECT_TRUE(store_->all().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !writer_.hasPending(); }, std::chrono::seconds(5)));
    ASSERT_EQ(store_->all().size(), 1);
    EXPECT_EQ(store_->all().first().displayName, u"Phòng 9"_s);
}

TEST_F(NotificationContextWriterTest, AListWaitingThreeSecondsIsWrittenAtTheNextCall)
{
    writer_.scheduleWrite(roomsNamed({u"A"_s}));
    clock_.advance(2'999);
    writer_.scheduleWrite(roomsNamed({u"B"_s}));
    EXPECT_TRUE(store_->all().isEmpty());
    clock_.advance(1);
    writer_.scheduleWrite(roomsNamed({u"C"_s}));
    ASSERT_EQ(store_->all().size(), 1);
    EXPECT_EQ(store_->all().first().displayName, u"C"_s);
    EXPECT_FALSE(writer_.hasPending());
}

TEST_F(NotificationContextWriterTest, OnlyChangedNamedRoomsAreWrittenAndAFailedWriteIsRetried)
{
    writer_.scheduleWrite(roomsNamed({u"Space"_s, u"   "_s, u"Nhóm"_s}, true));
    writer_.flush();
    ASSERT_EQ(store_->all().size(), 1);
    const qint64 firstWrite = store_->all().first().updatedAtMs;
    clock_.advance(10);
    writer_.scheduleWrite(roomsNamed({u"Space"_s, u"   "_s, u"Nhóm"_s}, true));
    writer_.flush();
    EXPECT_EQ(store_->all().first().updatedAtMs, firstWrite); // unchanged: not written again

    // The file cannot be written for a while: the change is written once it can.
    auto db = platform::db::Database::open(*factory_, store_->databasePath());
    db.execute(u"CREATE TRIGGER refuse BEFORE INSERT ON notification_room_context BEGIN SELECT RAISE(ABORT, 'full'); END"_s);
    writer_.scheduleWrite(roomsNamed({u"Space"_s, u"   "_s, u"Nhóm mới"_s}, true));
    writer_.flush();
    EXPECT_EQ(store_->all().first().displayName, u"Nhóm"_s);
    db.execute(u"DROP TRIGGER refuse"_s);
    writer_.scheduleWrite(roomsNamed({u"Space"_s, u"   "_s, u"Nhóm mới"_s}, true));
    writer_.flush();
    EXPECT_EQ(store_->all().first().displayName, u"Nhóm mới"_s);
}

TEST_F(NotificationContextWriterTest, RemovingARoomRewritesEveryRoomAndClearingEmptiesTheFile)
{
    writer_.scheduleWrite(roomsNamed({u"A"_s, u"B"_s}));
    writer_.flush();
    writer_.removeRoom(u"!r0:x"_s);
    ASSERT_EQ(store_->all().size(), 1);
    writer_.scheduleWrite(roomsNamed({u"A"_s, u"B"_s}));
    writer_.flush();
    EXPECT_EQ(store_->all().size(), 2);

    writer_.scheduleWrite(roomsNamed({u"C"_s}));
    writer_.clearAll();
    EXPECT_FALSE(writer_.hasPending());
    EXPECT_TRUE(store_->all().isEmpty());
}

TEST_F(NotificationContextWriterTest, PurgeRunsAtMostOnceADay)
{
    store_->upsertAll({NotificationRoomContext{u"!old"_s, u"Old"_s, std::nullopt, false,
        clock_.now() - NotificationRoomContextPolicy::kFreshMs - 1}});
    platform::prefs::Preferences(preferences_).setInt(NotificationContextWriterService::kLastPurgeKey,
        clock_.now() + 60'000); // in the future: skipped
    writer_.purgeIfDue();
    EXPECT_EQ(store_->all().size(), 1);
    platform::prefs::Preferences(preferences_).setInt(NotificationContextWriterService::kLastPurgeKey,
        clock_.now() - NotificationContextWriterService::kPurgeIntervalMs);
    writer_.purgeIfDue();
    EXPECT_TRUE(store_->all().isEmpty());
    EXPECT_EQ(platform::prefs::Preferences(preferences_).getInt(NotificationContextWriterService::kLastPurgeKey),
        clock_.now());
}

} // namespace
} // namespace zv::test
