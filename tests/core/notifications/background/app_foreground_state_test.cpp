#include "core/notifications/background/app_foreground_state.h"

#include "tests/core/notifications/background/background_test_support.h"

#include "platform/prefs/preferences.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

class ForegroundMarkerTest : public BackgroundStoreTest
{
protected:
    void store(const QString& key, const std::string& text)
    {
        platform::prefs::Preferences(preferences_).setRawString(key, text);
    }

    AppForegroundState main_{preferences_, clock_.function()};
    // The background context reads the file through its own preferences object.
    AppForegroundState background_{newPreferences(), clock_.function()};
};

TEST_F(ForegroundMarkerTest, MarkerHoldsForTwentySecondsAndIsRemovedInTheBackground)
{
    EXPECT_FALSE(background_.isForeground());
    main_.markForeground();
    EXPECT_TRUE(background_.isForeground());
    clock_.advance(AppForegroundState::kLifetimeMs - 1);
    EXPECT_TRUE(background_.isForeground());
    clock_.advance(1); // expiry equals now
    EXPECT_FALSE(background_.isForeground());

    main_.markForeground();
    main_.markBackground();
    EXPECT_FALSE(background_.isForeground());

    for (const std::string& bad : {std::string("nope"), std::string("{}"), std::string(R"({"expires_at_ms":"9"})")}) {
        store(AppForegroundState::kKey, bad);
        EXPECT_FALSE(background_.isForeground()) << bad;
    }
}

struct LeaseCase
{
    const char* stored; // nullptr: no lease
    qint64 expiryOffsetMs;
    bool acquires;
};

class StoreLeaseDecision : public ForegroundMarkerTest, public ::testing::WithParamInterface<LeaseCase> {};

TEST_P(StoreLeaseDecision, AcquireAndRenewFollowTheStoredLease)
{
    const LeaseCase& c = GetParam();
    if (c.stored)
        store(StoreOwnershipLock::kKey,
            QString::fromUtf8(c.stored).arg(clock_.now() + c.expiryOffsetMs).toStdString());
    StoreOwnershipLock lock(newPreferences(), clock_.function());
    EXPECT_EQ(lock.renew(), c.acquires);
    EXPECT_EQ(lock.acquire(), c.acquires);
    const auto lease = StoreOwnershipLock::decodeLease(
        platform::prefs::Preferences(newPreferences()).getRawString(StoreOwnershipLock::kKey));
    ASSERT_TRUE(lease || !c.acquires);
    if (c.acquires)
        EXPECT_EQ(*lease, (StoreOwnershipLock::Lease{u"main"_s, clock_.now() + StoreOwnershipLock::kLeaseMs}));
    lock.release();
    const bool leftToOther = c.stored && !c.acquires;
    EXPECT_EQ(newPreferences()->contains(StoreOwnershipLock::kKey), leftToOther);
}

INSTANTIATE_TEST_SUITE_P(Table, StoreLeaseDecision, ::testing::Values(
    LeaseCase{nullptr, 0, true},
    LeaseCase{R"({"owner":"main","expires_at_ms":%1})", 60'000, true},
    LeaseCase{R"({"owner":"background","expires_at_ms":%1})", 60'000, false},
    LeaseCase{R"({"owner":"background","expires_at_ms":%1})", 0, true},   // expired
    LeaseCase{R"({"owner":"background","expires_at_ms":"%1"})", 60'000, true}, // not an integer: no lease
    LeaseCase{R"({"expires_at_ms":%1})", 60'000, true},
    LeaseCase{"not json %1", 60'000, true}));

TEST(StoreOwnershipLockCodec, EncodesOwnerFirst)
{
    EXPECT_EQ(StoreOwnershipLock::encodeLease(42), R"({"owner":"main","expires_at_ms":42})");
}

} // namespace
} // namespace zv::test
