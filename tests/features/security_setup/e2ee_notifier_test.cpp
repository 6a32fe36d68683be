// The encryption set-up state holder without a server: what a fresh holder reports, how failures read, and
// that a change of account or session generation starts it again.
#include "core/matrix/providers/e2ee_notifier.h"
#include "tests/support/case_names.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

// An engine that serves no session: every operation that needs the client fails as after a sign-out.
struct DetachedHolder
{
    MatrixCryptoService engine;
    std::optional<QString> userId = u"@a:example.org"_s;
    qint64 generation = 1;
    E2EENotifier holder{engine, E2EESessionAccess{
        .userId = [this] { return userId; },
        .sessionGeneration = [this] { return generation; },
    }};
};

TEST(E2EENotifierState, FailuresReadAsTheirPrefixAndTextAndSkippingClearsThem)
{
    DetachedHolder detached;
    E2EENotifier& holder = detached.holder;
    EXPECT_EQ(holder.value().setupState, E2EESetupState::unknown);
    EXPECT_FALSE(holder.value().isLoading);
    EXPECT_FALSE(holder.value().error.has_value());
    EXPECT_TRUE(holder.value().unverifiedDevices.empty());

    runTask(holder.checkSetupStatus());
    EXPECT_EQ(holder.value().setupState, E2EESetupState::error);
    EXPECT_EQ(holder.value().error, u"MatrixServiceError: Matrix client not initialized"_s);
    EXPECT_FALSE(holder.value().isLoading);

    EXPECT_EQ(runTask(holder.setupSecretStorageAndBackup(u"pw"_s)), std::nullopt);
    EXPECT_EQ(holder.value().setupState, E2EESetupState::error) << "a failed set-up leaves the verdict";
    EXPECT_EQ(holder.value().error, u"Key backup setup failed: MatrixServiceError: Matrix client not initialized"_s);
    EXPECT_EQ(runTask(holder.setupCrossSigning(u"pw"_s)), std::nullopt);
    EXPECT_TRUE(holder.value().error->startsWith(u"Cross-signing setup failed: "_s));
    EXPECT_FALSE(runTask(holder.restoreFromPassphrase(u"words"_s)));
    EXPECT_TRUE(holder.value().error->startsWith(u"Key restore failed: "_s));
    EXPECT_FALSE(holder.value().isLoading);

    holder.skipSetup();
    EXPECT_EQ(holder.value().setupState, E2EESetupState::complete);
    EXPECT_FALSE(holder.value().error.has_value());
    EXPECT_FALSE(holder.value().isDeviceVerified);
    holder.completeSetup();
    EXPECT_TRUE(holder.value().isDeviceVerified);
}

struct SwitchCase
{
    const char* what;
    std::optional<QString> userId;
    qint64 generation;
    bool startsAgain;
};

class E2EENotifierSession : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(E2EENotifierSession, StartsAgainOnlyForAnotherSession)
{
    const SwitchCase& row = GetParam();
    DetachedHolder detached;
    detached.holder.completeSetup();
    ASSERT_EQ(detached.holder.value().setupState, E2EESetupState::complete);

    detached.userId = row.userId;
    detached.generation = row.generation;
    EXPECT_EQ(detached.holder.ownsCurrentSession(), !row.startsAgain);
    detached.holder.followSession();
    if (row.startsAgain) {
        EXPECT_EQ(detached.holder.value().setupState, E2EESetupState::unknown);
        EXPECT_FALSE(detached.holder.value().isDeviceVerified);
    } else {
        EXPECT_EQ(detached.holder.value().setupState, E2EESetupState::complete);
    }
    EXPECT_TRUE(detached.holder.ownsCurrentSession());
}

INSTANTIATE_TEST_SUITE_P(Table, E2EENotifierSession,
    ::testing::Values(SwitchCase{"same_session", u"@a:example.org"_s, 1, false},
        SwitchCase{"another_account", u"@b:example.org"_s, 2, true},
        SwitchCase{"same_account_signed_in_again", u"@a:example.org"_s, 2, true},
        SwitchCase{"signed_out", std::nullopt, 2, true}),
    CaseName{});

} // namespace
} // namespace zv::test
