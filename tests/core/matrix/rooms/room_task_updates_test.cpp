// Task updates as the room service records them, without a server: which update wins for a task, who
// completed it and when, notes, and what does not parse. Also the receipt change notice before any load.
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/receipt_timestamp_persistence.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/rooms/room_tasks_and_reminders.h"
#include "core/matrix/session/matrix_service.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

QString updateText(const char* json)
{
    return u"✅ [TASK_UPDATE]: "_s + QString::fromUtf8(json);
}

class TaskUpdates : public ::testing::Test
{
protected:
    void SetUp() override { service_.setClock(clock_); }

    RoomTasksAndReminders& tasks() { return service_.tasks(); }
    QDateTime at(int seconds) const { return start_.addSecs(seconds); }

    QDateTime start_ = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    std::shared_ptr<ManualRoomServiceClock> clock_ = std::make_shared<ManualRoomServiceClock>(start_);
    MatrixService matrix_{MatrixService::Dependencies{}};
    MatrixRoomServiceImpl service_{matrix_};
};

TEST_F(TaskUpdates, DoneCompletesTheTaskWithTheSenderAndTimeUnderBothKeys)
{
    tasks().processIncomingTaskUpdateEvent(
        updateText(R"({"task_id":"t1","task_event_id":"$task","status":"done"})"), u"$u1"_s, u"@lan:hs"_s, at(5));
    for (const QString& key : {u"t1"_s, u"$task"_s}) {
        const auto overlay = tasks().taskOverlay(key);
        ASSERT_TRUE(overlay) << key.toStdString();
        EXPECT_EQ(overlay->status, TaskStatus::completed);
        EXPECT_EQ(overlay->completedBy, u"@lan:hs"_s);
        EXPECT_EQ(overlay->completedAt, at(5));
    }
}

TEST_F(TaskUpdates, AnOlderUpdateNeverReplacesANewerOneWhateverTheOrderOfArrival)
{
    // A history snapshot is read newest first: the reopening (newer) comes before the completion (older).
    tasks().processIncomingTaskUpdateEvent(updateText(R"({"task_id":"t1","status":"pending"})"), u"$u2"_s,
        u"@minh:hs"_s, at(20));
    tasks().processIncomingTaskUpdateEvent(updateText(R"({"task_id":"t1","status":"completed"})"), u"$u1"_s,
        u"@lan:hs"_s, at(10));
    const auto overlay = tasks().taskOverlay(u"t1"_s);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->status, TaskStatus::pending);
    EXPECT_EQ(overlay->updatedAt, at(20));
    EXPECT_TRUE(overlay->completedBy.isEmpty());
    EXPECT_FALSE(overlay->completedAt);
}

TEST_F(TaskUpdates, ReopeningClearsTheCompleterAndCompletionTime)
{
    tasks().recordTaskUpdate(u"t1"_s, u"$task"_s, TaskStatus::completed, u"@lan:hs"_s, at(10));
    tasks().recordTaskUpdate(u"t1"_s, u"$task"_s, TaskStatus::inProgress, u"@minh:hs"_s, at(30));
    const auto overlay = tasks().taskOverlay(u"$task"_s);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->status, TaskStatus::inProgress);
    EXPECT_TRUE(overlay->completedBy.isEmpty());
    EXPECT_FALSE(overlay->completedAt);
}

TEST_F(TaskUpdates, TakingBackAStatusKeepsAnUpdateThatCameMeanwhile)
{
    tasks().recordTaskUpdate(u"t1"_s, u"$task"_s, TaskStatus::inProgress, u"@lan:hs"_s, at(10));
    const auto before = tasks().taskOverlay(u"t1"_s);
    tasks().recordTaskUpdate(u"t1"_s, u"$task"_s, TaskStatus::completed, u"@me:hs"_s, at(20));
    tasks().restoreTaskOverlay(u"t1"_s, before, at(20));
    tasks().restoreTaskOverlay(u"$task"_s, std::nullopt, at(20));
    EXPECT_EQ(tasks().taskOverlay(u"t1"_s)->status, TaskStatus::inProgress);
    EXPECT_FALSE(tasks().taskOverlay(u"$task"_s)) << "a key without a record before has none again";

    tasks().recordTaskUpdate(u"t1"_s, QString(), TaskStatus::completed, u"@me:hs"_s, at(30));
    tasks().recordTaskUpdate(u"t1"_s, QString(), TaskStatus::cancelled, u"@minh:hs"_s, at(40));
    tasks().restoreTaskOverlay(u"t1"_s, before, at(30));
    EXPECT_EQ(tasks().taskOverlay(u"t1"_s)->status, TaskStatus::cancelled);
}

TEST_F(TaskUpdates, AnUpdateNamingOnlyTheTaskEventIdIsKeptUnderThatId)
{
    tasks().processIncomingTaskUpdateEvent(updateText(R"({"task_event_id":"$task","status":"cancelled"})"),
        u"$u1"_s, u"@lan:hs"_s, at(1));
    ASSERT_TRUE(tasks().taskOverlay(u"$task"_s));
    EXPECT_EQ(tasks().taskOverlay(u"$task"_s)->status, TaskStatus::cancelled);
    EXPECT_FALSE(tasks().taskOverlay(u"$u1"_s));
}

TEST_F(TaskUpdates, WithoutATaskEventIdTheUpdateMessageItselfIsTheKey)
{
    tasks().processIncomingTaskUpdateEvent(updateText(R"({"status":"in_progress"})"), u"$u1"_s, u"@lan:hs"_s, at(1));
    ASSERT_TRUE(tasks().taskOverlay(u"$u1"_s));
    EXPECT_EQ(tasks().taskOverlay(u"$u1"_s)->status, TaskStatus::inProgress);
}

TEST_F(TaskUpdates, ANoteReceivedTwiceIsListedOnce)
{
    const char* update = R"({"task_id":"t1","note":{"id":"n1","authorId":"@lan:hs","text":"đã gửi"}})";
    tasks().processIncomingTaskUpdateEvent(updateText(update), u"$u1"_s, u"@lan:hs"_s, at(1));
    tasks().processIncomingTaskUpdateEvent(updateText(update), u"$u2"_s, u"@lan:hs"_s, at(2));
    tasks().processIncomingTaskUpdateEvent(
        updateText(R"({"task_id":"t1","note":{"id":"n2","text":"xong"}})"), u"$u3"_s, u"@lan:hs"_s, at(3));
    const auto notes = tasks().taskNotes(u"t1"_s);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].text, u"đã gửi"_s);
    EXPECT_EQ(notes[1].id, u"n2"_s);
    // A note alone changes no status.
    EXPECT_FALSE(tasks().taskOverlay(u"t1"_s));
}

struct BrokenUpdate
{
    const char* name;
    const char* text;
};

class BrokenTaskUpdates : public TaskUpdates, public ::testing::WithParamInterface<BrokenUpdate> {};

TEST_P(BrokenTaskUpdates, ChangeNothing)
{
    tasks().processIncomingTaskUpdateEvent(QString::fromUtf8(GetParam().text), u"$u1"_s, u"@lan:hs"_s, at(1));
    EXPECT_FALSE(tasks().taskOverlay(u"t1"_s));
    EXPECT_FALSE(tasks().taskOverlay(u"$u1"_s));
    EXPECT_TRUE(tasks().taskNotes(u"t1"_s).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenTaskUpdates, ::testing::Values(
    BrokenUpdate{"NoBraces", "[TASK_UPDATE]: status done"},
    BrokenUpdate{"ClosingBeforeOpening", "[TASK_UPDATE]: } \"status\":\"done\" {"},
    BrokenUpdate{"NotJson", "[TASK_UPDATE]: {status: done}"},
    BrokenUpdate{"StatusNotText", R"([TASK_UPDATE]: {"task_id":"t1","status":3})"},
    BrokenUpdate{"TaskIdNotText", R"([TASK_UPDATE]: {"task_id":1,"status":"done"})"},
    BrokenUpdate{"NoteNotAnObject", R"([TASK_UPDATE]: {"task_id":"t1","note":"hi"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskUpdates, AnAccountResetForgetsEveryUpdate)
{
    tasks().recordTaskUpdate(u"t1"_s, {}, TaskStatus::completed, u"@lan:hs"_s, at(1));
    service_.resetForNewAccount(false);
    EXPECT_FALSE(tasks().taskOverlay(u"t1"_s));
}

TEST_F(TaskUpdates, WithoutASignedInAccountThereAreNoTasksStarsOrRemindersAndNoScan)
{
    EXPECT_TRUE(tasks().getAllTasksAcrossRooms().empty());
    EXPECT_TRUE(tasks().getStarredMessages().empty());
    EXPECT_TRUE(tasks().getPersonalReminders().empty());
    tasks().scheduleKnownTaskReminders();
    EXPECT_FALSE(tasks().lastScanAt());
    EXPECT_FALSE(tasks().isScanRunning());
}

TEST_F(TaskUpdates, AReceiptChangeBeforeAnyLoadIsDropped)
{
    service_.receipts().schedulePersistReceiptTimestamps();
    EXPECT_FALSE(service_.receipts().isDirty());
    EXPECT_FALSE(service_.receipts().hasPendingFlush());
    EXPECT_EQ(clock_->pendingTimers(), 0);
}

} // namespace
} // namespace zv
