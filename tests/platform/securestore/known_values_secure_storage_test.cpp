// The host's secure storage as registered: the layer that keeps unchanged values from the keyring, over the
// real Secret Service of the keyring fixture. Each test works under a key of its own.
#include "host/services/keychain_secure_storage.h"
#include "host/services/known_values_secure_storage.h"
#include "platform/securestore/secure_store.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/recording_secure_storage.h"
#include "tests/support/run_task.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace zv::platform {
namespace {

using namespace Qt::StringLiterals;
using test::runTask;

const QString kService = u"Zentrivo"_s;

struct Step
{
    enum Kind {
        Elsewhere,  // another process writes `value` straight to the keyring
        Read,
        Write,
        Remove,
        WriteWithAReadAnsweredMeanwhile, // a read of the key starts right after this write, before its answer
    };
    Kind kind;
    QByteArray value = {};
};

struct KnownValueCase
{
    const char* name;
    std::vector<Step> steps;
    int writesReachingTheKeyring;
    QByteArray keyringHoldsAtTheEnd;
};

void PrintTo(const KnownValueCase& value, std::ostream* out)
{
    *out << value.name;
}

class KnownValuesOverTheKeyring : public ::testing::TestWithParam<KnownValueCase>
{
protected:
    void TearDown() override { runTask(elsewhere_.remove(key_)); }

    std::shared_ptr<test::RecordingSecureStorage> keyring_ =
        std::make_shared<test::RecordingSecureStorage>(std::make_shared<host::KeychainSecureStorage>(kService));
    SecureStore store_{std::make_shared<host::KnownValuesSecureStorage>(keyring_)};
    SecureStore elsewhere_{std::make_shared<host::KeychainSecureStorage>(kService)};
    const QString key_ = u"zv-test/known/"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_P(KnownValuesOverTheKeyring, OnlyAValueTheKeyringMayNotHoldReachesIt)
{
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
        case Step::Elsewhere:
            runTask(elsewhere_.write(key_, step.value));
            break;
        case Step::Read:
            runTask(store_.read(key_));
            break;
        case Step::Write:
            runTask(store_.write(key_, step.value));
            break;
        case Step::Remove:
            runTask(store_.remove(key_));
            break;
        case Step::WriteWithAReadAnsweredMeanwhile: {
            auto writing = store_.write(key_, step.value);
            auto reading = store_.read(key_);
            runTask(std::move(writing));
            runTask(std::move(reading));
            break;
        }
        }
    }

    EXPECT_EQ(keyring_->writtenKeys().size(), GetParam().writesReachingTheKeyring)
        << keyring_->writtenKeys().join(u' ').toStdString();
    EXPECT_EQ(runTask(elsewhere_.read(key_)), GetParam().keyringHoldsAtTheEnd);
}

INSTANTIATE_TEST_SUITE_P(Table, KnownValuesOverTheKeyring,
    ::testing::Values(
        KnownValueCase{"TheValueJustReadIsNotSentAgain",
            {{Step::Elsewhere, "syt_a"}, {Step::Read}, {Step::Write, "syt_a"}}, 0, "syt_a"},
        KnownValueCase{"AChangedValueAfterAReadIsSent",
            {{Step::Elsewhere, "syt_a"}, {Step::Read}, {Step::Write, "syt_b"}}, 1, "syt_b"},
        KnownValueCase{"TheValueJustWrittenIsNotSentAgain",
            {{Step::Write, "syt_a"}, {Step::Write, "syt_a"}}, 1, "syt_a"},
        KnownValueCase{"AValueWrittenBackAfterAChangeIsSent",
            {{Step::Write, "syt_a"}, {Step::Write, "syt_b"}, {Step::Write, "syt_a"}}, 3, "syt_a"},
        KnownValueCase{"AKeyReadAsMissingIsWritten",
            {{Step::Read}, {Step::Write, "syt_a"}}, 1, "syt_a"},
        KnownValueCase{"AnEmptyValueIsNotTakenForAMissingKey",
            {{Step::Read}, {Step::Write, ""}}, 1, ""},
        KnownValueCase{"AValueWrittenAgainAfterARemovalIsSent",
            {{Step::Write, "syt_a"}, {Step::Remove}, {Step::Write, "syt_a"}}, 2, "syt_a"},
        KnownValueCase{"AReadAnsweredWhileAWriteIsPendingTeachesNothing",
            {{Step::Elsewhere, "syt_a"}, {Step::WriteWithAReadAnsweredMeanwhile, "syt_b"}, {Step::Write, "syt_a"}},
            2, "syt_a"}));

// A write the store refused leaves the key unknown: the same value is sent again (the store beneath fails on
// request; the real keyring cannot be made to).
TEST(KnownValuesAfterAFailure, AFailedWriteIsSentAgainAndItsFailureReachesTheCaller)
{
    auto memory = std::make_shared<test::InMemorySecureStorage>();
    auto recorded = std::make_shared<test::RecordingSecureStorage>(memory);
    SecureStore store(std::make_shared<host::KnownValuesSecureStorage>(recorded));
    runTask(store.write(u"token"_s, "syt_a"));

    memory->failWith(test::InMemorySecureStorage::Operation::Write, SecureStorageOutcome::Status::Denied);
    EXPECT_THROW(runTask(store.write(u"token"_s, "syt_b")), SecureStoreError);
    memory->clearFailures();
    runTask(store.write(u"token"_s, "syt_b"));
    runTask(store.write(u"token"_s, "syt_a"));

    EXPECT_EQ(recorded->writtenKeys().size(), 4);
    EXPECT_EQ(memory->value(u"token"_s), QByteArray("syt_a"));
}

} // namespace
} // namespace zv::platform
