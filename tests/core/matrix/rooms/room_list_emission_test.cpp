// The room list's timing on a clock the test moves: the 350 ms coalescing of emissions, immediate
// emissions, the sync handler's emission rules, and the healing queue (180 s per room, unread rooms first,
// two heals at a time).
#include "core/matrix/rooms/last_event_heal_queue.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class RoomListEmission : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service_.setClock(clock_);
        QObject::connect(&service_, &MatrixRoomService::roomListEmitted, [this] { ++emissions_; });
        service_.hooks().refreshOpenTimelines = [this](const std::optional<QSet<QString>>& rooms) {
            refreshed_.push_back(rooms);
        };
    }

    std::shared_ptr<ManualRoomServiceClock> clock_ = std::make_shared<ManualRoomServiceClock>();
    MatrixService matrix_{MatrixService::Dependencies{}};
    MatrixRoomServiceImpl service_{matrix_};
    int emissions_ = 0;
    std::vector<std::optional<QSet<QString>>> refreshed_;
};

TEST_F(RoomListEmission, TenRequestsWithin100MsGiveOneEmission350MsAfterTheFirst)
{
    for (int i = 0; i < 10; ++i) {
        service_.notifyRoomListChanged();
        clock_->advance(10ms);
    }
    EXPECT_EQ(emissions_, 0);
    clock_->advance(249ms); // 349 ms after the first request
    EXPECT_EQ(emissions_, 0);
    clock_->advance(1ms);
    EXPECT_EQ(emissions_, 1);
    clock_->advance(2s);
    EXPECT_EQ(emissions_, 1);
}

TEST_F(RoomListEmission, AnImmediateEmissionCancelsThePendingOneAndTheNextRequestStartsANewTimer)
{
    service_.emitRoomList();
    clock_->advance(100ms);
    service_.emitRoomList(true);
    EXPECT_EQ(emissions_, 1);
    clock_->advance(1s);
    EXPECT_EQ(emissions_, 1);

    service_.emitRoomList();
    clock_->advance(349ms);
    EXPECT_EQ(emissions_, 1);
    clock_->advance(1ms);
    EXPECT_EQ(emissions_, 2);
}

TEST_F(RoomListEmission, ASyncWithoutRoomsRefreshesEveryOpenTimelineAndEmitsOnlyWhenDirectChatsChanged)
{
    service_.handleSyncUpdate({{"next_batch", "s1"}});
    clock_->advance(1s);
    EXPECT_EQ(emissions_, 0);
    ASSERT_EQ(refreshed_.size(), 1u);
    EXPECT_EQ(refreshed_[0], std::nullopt);

    service_.handleSyncUpdate({{"account_data", {{"events", {{{"type", "m.direct"}, {"content", {}}}}}}}});
    clock_->advance(1s);
    EXPECT_EQ(emissions_, 1);
}

TEST_F(RoomListEmission, ASyncWithRoomsRefreshesOnlyTheirTimelinesAndEmits)
{
    service_.handleSyncUpdate({{"rooms", {{"join", {{"!a:x", nlohmann::json::object()}}},
                                           {"leave", {{"!b:x", nlohmann::json::object()}}}}}});
    clock_->advance(1s);
    EXPECT_EQ(emissions_, 1);
    ASSERT_EQ(refreshed_.size(), 1u);
    EXPECT_EQ(refreshed_[0], (QSet<QString>{u"!a:x"_s, u"!b:x"_s}));
}

TEST_F(RoomListEmission, RoomStateBatchesIntoOneFlush250MsLater)
{
    const matrix::Event pinned(nlohmann::json{{"type", "m.room.pinned_events"}, {"state_key", ""},
        {"content", {{"pinned", nlohmann::json::array()}}}});
    const matrix::Event topic(nlohmann::json{{"type", "m.room.topic"}, {"state_key", ""}, {"content", {}}});
    QStringList pinnedRooms;
    QObject::connect(&service_, &MatrixRoomService::pinnedEventIdsChanged,
        [&](const QString& roomId, const QStringList&) { pinnedRooms.append(roomId); });
    service_.handleRoomStateEvent(u"!a:x"_s, topic);
    clock_->advance(100ms);
    service_.handleRoomStateEvent(u"!b:x"_s, pinned);
    clock_->advance(149ms);
    EXPECT_TRUE(refreshed_.empty());
    clock_->advance(1ms);
    ASSERT_EQ(refreshed_.size(), 1u);
    EXPECT_EQ(refreshed_[0], (QSet<QString>{u"!a:x"_s, u"!b:x"_s}));
    EXPECT_EQ(pinnedRooms, QStringList{u"!b:x"_s});
    clock_->advance(350ms);
    EXPECT_EQ(emissions_, 1);
}

TEST_F(RoomListEmission, AnAccountResetDropsPendingRoomStateAndStillEmitsTheNewList)
{
    int resets = 0;
    service_.hooks().onAccountReset.push_back([&] { ++resets; });
    int cleanups = 0;
    service_.registerAccountCleanup([&] { ++cleanups; });
    const quint64 before = service_.generation();
    service_.handleRoomStateEvent(u"!a:x"_s, matrix::Event(nlohmann::json{{"type", "m.room.name"}, {"state_key", ""}}));
    service_.resetForNewAccount();
    service_.resetForNewAccount();
    EXPECT_EQ(service_.generation(), before + 2);
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(cleanups, 1) << "a clean-up runs once";
    clock_->advance(1s);
    EXPECT_TRUE(refreshed_.empty()) << "the room-state flush was cancelled";
    EXPECT_EQ(emissions_, 1);
}

// -- healing --

// Heals that end when the test says so.
class HealGate : public QObject
{
    Q_OBJECT
public:
    QCoro::Task<void> heal(QString roomId)
    {
        started.append(roomId);
        for (;;) {
            auto released = qCoro(this, &HealGate::released);
            const QString id = co_await std::move(released);
            if (id == roomId)
                co_return;
        }
    }
    QStringList started;
signals:
    void released(const QString& roomId);
};

class HealQueue : public ::testing::Test
{
protected:
    ManualRoomServiceClock clock_;
    HealGate gate_;
    // Ends a heal and lets its completion run.
    void release(const QString& roomId)
    {
        emit gate_.released(roomId);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    LastEventHealQueue queue_{[this] { return clock_.now(); }, [this](QString id) { return gate_.heal(std::move(id)); }};
};

TEST_F(HealQueue, ARoomIsHealedAgainOnlyAfter180Seconds)
{
    EXPECT_TRUE(queue_.schedule(u"!a"_s, false));
    EXPECT_FALSE(queue_.schedule(u"!a"_s, false)) << "pending";
    release(u"!a"_s);
    EXPECT_EQ(queue_.inFlight(), 0);
    clock_.advance(100s);
    EXPECT_FALSE(queue_.schedule(u"!a"_s, false));
    clock_.advance(80s);
    EXPECT_TRUE(queue_.schedule(u"!a"_s, false));
    EXPECT_EQ(gate_.started, (QStringList{u"!a"_s, u"!a"_s}));
}

TEST_F(HealQueue, TwoRunAtATimeAndAnUnreadRoomJumpsTheQueue)
{
    for (const char* id : {"!r1", "!r2", "!r3", "!r4", "!r5", "!r6", "!r7"})
        queue_.schedule(QString::fromUtf8(id), false);
    EXPECT_EQ(queue_.inFlight(), 2);
    EXPECT_EQ(gate_.started, (QStringList{u"!r1"_s, u"!r2"_s}));
    queue_.schedule(u"!unread"_s, true);
    EXPECT_EQ(queue_.queued().first(), u"!unread"_s);

    release(u"!r1"_s);
    EXPECT_EQ(gate_.started.last(), u"!unread"_s);
    EXPECT_EQ(queue_.inFlight(), 2);
    release(u"!r2"_s);
    EXPECT_EQ(gate_.started.last(), u"!r3"_s);
}

TEST_F(HealQueue, ClearingForgetsQueueAndAttemptsWhileRunningHealsCountOut)
{
    queue_.schedule(u"!a"_s, false);
    queue_.schedule(u"!b"_s, false);
    queue_.schedule(u"!c"_s, false);
    queue_.clear();
    EXPECT_TRUE(queue_.queued().isEmpty());
    EXPECT_TRUE(queue_.schedule(u"!c"_s, false)) << "attempt times were forgotten";
    release(u"!a"_s);
    release(u"!b"_s);
    EXPECT_EQ(gate_.started.last(), u"!c"_s);
}

} // namespace
} // namespace zv

#include "room_list_emission_test.moc"
