#include "core/notifications/push/store_ownership_keeper.h"

#include "tests/core/notifications/background/background_test_support.h"

#include "platform/prefs/preferences.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

class StoreOwnershipKeeperTest : public BackgroundStoreTest
{
protected:
    bool markerValid() { return AppForegroundState(newPreferences(), clock_.function()).isForeground(); }
    std::optional<StoreOwnershipLock::Lease> lease()
    {
        return StoreOwnershipLock::decodeLease(
            platform::prefs::Preferences(newPreferences()).getRawString(StoreOwnershipLock::kKey));
    }

    int summariesCancelled = 0;
    StoreOwnershipKeeper keeper_{preferences_, [this] { ++summariesCancelled; }, clock_.function()};
};

TEST_F(StoreOwnershipKeeperTest, LifecycleDrivesTheMarkerTheLeaseAndTheSummary)
{
    keeper_.start();
    EXPECT_TRUE(markerValid());
    EXPECT_TRUE(keeper_.holdsLease());
    ASSERT_TRUE(lease());
    EXPECT_EQ(lease()->owner, u"main"_s);

    clock_.advance(AppForegroundState::kLifetimeMs); // not refreshed while in front
    EXPECT_FALSE(markerValid());
    keeper_.didChangeAppLifecycleState(StoreOwnershipKeeper::LifecycleState::resumed);
    EXPECT_TRUE(markerValid());
    EXPECT_EQ(summariesCancelled, 1);

    for (auto state : {StoreOwnershipKeeper::LifecycleState::inactive, StoreOwnershipKeeper::LifecycleState::hidden,
             StoreOwnershipKeeper::LifecycleState::paused}) {
        keeper_.didChangeAppLifecycleState(StoreOwnershipKeeper::LifecycleState::resumed);
        keeper_.didChangeAppLifecycleState(state);
        EXPECT_FALSE(markerValid());
        EXPECT_TRUE(keeper_.isStarted());
    }

    keeper_.didChangeAppLifecycleState(StoreOwnershipKeeper::LifecycleState::detached);
    EXPECT_FALSE(markerValid());
    EXPECT_FALSE(lease());
    EXPECT_FALSE(keeper_.isStarted());
}

TEST_F(StoreOwnershipKeeperTest, LeaseOfAnotherOwnerIsRetriedUntilItExpires)
{
    platform::prefs::Preferences(preferences_).setRawString(StoreOwnershipLock::kKey,
        R"({"owner":"other","expires_at_ms":)" + std::to_string(clock_.now() + 60'000) + "}");
    keeper_.start();
    EXPECT_FALSE(keeper_.holdsLease());
    clock_.advance(StoreOwnershipKeeper::kRenewalMs);
    keeper_.renewNow();
    EXPECT_FALSE(keeper_.holdsLease());
    clock_.advance(StoreOwnershipKeeper::kRenewalMs);
    keeper_.renewNow();
    EXPECT_TRUE(keeper_.holdsLease());

    // Someone else takes it over: the next renewal loses it, the one after takes it back once expired.
    platform::prefs::Preferences(newPreferences()).setRawString(StoreOwnershipLock::kKey,
        R"({"owner":"other","expires_at_ms":)" + std::to_string(clock_.now() + 1'000) + "}");
    keeper_.renewNow();
    EXPECT_FALSE(keeper_.holdsLease());
    clock_.advance(1'000);
    keeper_.renewNow();
    EXPECT_TRUE(keeper_.holdsLease());
}

} // namespace
} // namespace zv::test
