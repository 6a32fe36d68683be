// Preparing a room opened before it is loaded: one run per generation and room, shared by every caller, no
// result after an account change, failures reaching every caller.
#include "core/matrix/sync/room_hydration_coordinator.h"

#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QCoroSignal>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;
using test::waitUntil;

// An operation that counts its calls and ends when the test says so, well or with a failure.
class Step : public QObject
{
    Q_OBJECT

public:
    int calls = 0;

    RoomHydrationCoordinator::Operation operation()
    {
        return [this] { return run(); };
    }
    void succeed() { emit ended(false); }
    void fail() { emit ended(true); }

signals:
    void ended(bool failed);

private:
    QCoro::Task<void> run()
    {
        ++calls;
        const bool failed = co_await qCoro(this, &Step::ended);
        if (failed)
            throw std::runtime_error("room gone");
    }
};

struct HydrationFixture
{
    qint64 generation = 7;
    RoomHydrationCoordinator coordinator{[this](qint64 g) { return g == generation; }};
    Step roomWait;
    Step timeline;

    QCoro::Task<std::optional<RoomHydrationResult>> hydrate(const QString& roomId = u"r"_s, qint64 g = 7)
    {
        return coordinator.hydrate(roomId, timeline.operation(), g, roomWait.operation());
    }
};

// Collects a detached call's outcome.
struct Outcome
{
    bool done = false;
    std::optional<RoomHydrationResult> result;
    QString error;
};

QCoro::Task<void> collect(QCoro::Task<std::optional<RoomHydrationResult>> call, Outcome& into)
{
    try {
        into.result = co_await std::move(call);
    } catch (const std::exception& e) {
        into.error = QString::fromUtf8(e.what());
    }
    into.done = true;
}

TEST(RoomHydration, OverlappingCallsShareOneRunAndAFinishedRunLeavesNoTrace)
{
    HydrationFixture f;
    Outcome first, second;
    auto a = collect(f.hydrate(), first);
    auto b = collect(f.hydrate(), second);
    EXPECT_TRUE(f.coordinator.isRunning(7, u"r"_s));
    f.roomWait.succeed();
    ASSERT_TRUE(waitUntil([&] { return f.timeline.calls == 1; }));
    f.timeline.succeed();
    ASSERT_TRUE(waitUntil([&] { return first.done && second.done; }));
    EXPECT_EQ(f.roomWait.calls, 1);
    EXPECT_EQ(f.timeline.calls, 1);
    EXPECT_TRUE(first.result && second.result);
    EXPECT_FALSE(f.coordinator.isRunning(7, u"r"_s));

    Outcome again;
    auto c = collect(f.hydrate(), again);
    EXPECT_EQ(f.roomWait.calls, 2) << "a later call starts a new run";
    Outcome otherGeneration;
    f.generation = 8;
    auto d = collect(f.hydrate(u"r"_s, 8), otherGeneration);
    EXPECT_EQ(f.roomWait.calls, 3) << "another generation runs on its own";
    f.roomWait.succeed();
    ASSERT_TRUE(waitUntil([&] { return f.timeline.calls == 2; }));
    f.timeline.succeed();
    ASSERT_TRUE(waitUntil([&] { return again.done && otherGeneration.done; }));
    EXPECT_FALSE(again.result) << "generation 7 is no longer current";
    EXPECT_TRUE(otherGeneration.result);
}

TEST(RoomHydration, AnAccountChangeDuringTheRoomWaitEndsWithoutResultOrTimeline)
{
    HydrationFixture f;
    Outcome outcome;
    auto a = collect(f.hydrate(), outcome);
    f.generation = 8;
    f.roomWait.succeed();
    ASSERT_TRUE(waitUntil([&] { return outcome.done; }));
    EXPECT_FALSE(outcome.result);
    EXPECT_TRUE(outcome.error.isEmpty());
    EXPECT_EQ(f.timeline.calls, 0);
}

TEST(RoomHydration, AFailureReachesEveryCallerAndFreesTheKey)
{
    for (const bool failTimeline : {false, true}) {
        SCOPED_TRACE(failTimeline ? "timeline fails" : "room wait fails");
        HydrationFixture f;
        Outcome first, second;
        auto a = collect(f.hydrate(), first);
        auto b = collect(f.hydrate(), second);
        if (failTimeline) {
            f.roomWait.succeed();
            ASSERT_TRUE(waitUntil([&] { return f.timeline.calls == 1; }));
            f.timeline.fail();
        } else {
            f.roomWait.fail();
        }
        ASSERT_TRUE(waitUntil([&] { return first.done && second.done; }));
        EXPECT_EQ(first.error, u"room gone"_s);
        EXPECT_EQ(second.error, u"room gone"_s);
        EXPECT_FALSE(f.coordinator.isRunning(7, u"r"_s));
        EXPECT_EQ(f.timeline.calls, failTimeline ? 1 : 0);
    }
}

} // namespace
} // namespace zv

#include "room_hydration_coordinator_test.moc"
