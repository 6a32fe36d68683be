// The trimmer over a pretend allocator: it asks once a burst of changes is over, and trims only when the
// allocator holds enough free memory to be worth it.
#include "app/heap_trimmer.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zv {
namespace {

TEST(HeapTrimmer, TrimsOnceABurstIsOverWhenMuchIsFree)
{
    std::size_t free = HeapTrimmer::kWorthTrimming - 1;
    int asked = 0;
    int trims = 0;
    HeapTrimmer trimmer(100ms, {[&] {
                                    ++asked;
                                    return free;
                                },
                                [&] {
                                    ++trims;
                                    free = 0;
                                }});

    // Little free: asked once after the burst, no trim.
    for (int i = 0; i < 5; ++i)
        trimmer.poke();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(test::waitUntil([&] { return asked == 1; }, 5s));
    EXPECT_EQ(trims, 0);

    // A large sync left much free: one trim, and the next quiet moment finds nothing left to give back.
    free = 40 * 1024 * 1024;
    trimmer.poke();
    trimmer.poke();
    ASSERT_TRUE(test::waitUntil([&] { return asked == 2; }, 5s));
    EXPECT_EQ(trims, 1);
    trimmer.poke();
    ASSERT_TRUE(test::waitUntil([&] { return asked == 3; }, 5s));
    EXPECT_EQ(trims, 1);
    QTest::qWait(300);
    EXPECT_EQ(asked, 3);
}

} // namespace
} // namespace zv
