// The post-login gate's dialogs on their own: which screen each answer opens, and what an unknown requirement
// or a closed context gives.
#include "features/security_setup/encryption_setup_gate_listener.h"
#include "features/security_setup/widgets/security_widgets.h"
#include "tests/support/case_names.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

struct GateCase
{
    const char* what;
    EncryptionGateRequirement requirement;
    QString dialog;
    QString button; // empty: nothing is shown
    QString location;
    EncryptionGateOutcome outcome;
};

class GateDialogs : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateDialogs, OpenTheChosenScreen)
{
    const GateCase& row = GetParam();
    QWidget context;
    context.resize(500, 700);
    context.show();
    QStringList pushed;
    QString shown;
    EncryptionGateActions actions{
        .requirement = [&]() -> QCoro::Task<EncryptionGateRequirement> { co_return row.requirement; },
        .push = [&](const QString& location) { pushed.append(location); },
        .dialogOpened =
            [&](SecurityDialog* dialog) {
                shown = dialog->objectName();
                QMetaObject::invokeMethod(dialog, [dialog, button = row.button] {
                    for (QAbstractButton* candidate : dialog->findChildren<QAbstractButton*>()) {
                        if (QString(candidate->text()).replace(u"&&"_s, u"&"_s) == button)
                            QTest::mouseClick(candidate, Qt::LeftButton);
                    }
                }, Qt::QueuedConnection);
            },
    };
    const EncryptionGateOutcome outcome = runTask(runPostLoginEncryptionGate(&context, actions));
    EXPECT_EQ(outcome, row.outcome);
    EXPECT_EQ(shown, row.dialog);
    if (row.location.isEmpty())
        EXPECT_TRUE(pushed.isEmpty());
    else
        EXPECT_EQ(pushed, QStringList{row.location});
}

INSTANTIATE_TEST_SUITE_P(Table, GateDialogs,
    ::testing::Values(
        GateCase{"new_account_creates_a_key", EncryptionGateRequirement::needsSetup, u"encryption-gate-setup"_s,
            u"Tạo khóa bảo mật"_s, u"/recovery-key-setup"_s, EncryptionGateOutcome::navigated},
        GateCase{"new_account_later", EncryptionGateRequirement::needsSetup, u"encryption-gate-setup"_s, u"Để sau"_s,
            QString(), EncryptionGateOutcome::postponed},
        GateCase{"restore_with_the_key", EncryptionGateRequirement::needsRestore, u"encryption-gate-restore"_s,
            u"Khôi phục / Xác minh"_s, u"/recovery-key-restore"_s, EncryptionGateOutcome::navigated},
        GateCase{"restore_from_another_device", EncryptionGateRequirement::needsRestore, u"encryption-gate-restore"_s,
            u"Xác minh thiết bị khác"_s, u"/recovery-key-restore?tab=devices"_s, EncryptionGateOutcome::navigated},
        GateCase{"restore_lost_everything", EncryptionGateRequirement::needsRestore, u"encryption-gate-restore"_s,
            u"Quên khóa & mất thiết bị cũ? Tạo khóa bảo mật mới"_s, u"/recovery-key-setup"_s,
            EncryptionGateOutcome::navigated},
        GateCase{"restore_later", EncryptionGateRequirement::needsRestore, u"encryption-gate-restore"_s, u"Để sau"_s,
            QString(), EncryptionGateOutcome::postponed},
        GateCase{"unlocked_shows_nothing", EncryptionGateRequirement::alreadyUnlocked, QString(), QString(), QString(),
            EncryptionGateOutcome::skipped}),
    CaseName{});

TEST(GateRun, AFailedOrSlowRequirementIsUndeterminedAndAHiddenContextSkips)
{
    QWidget context;
    context.show();
    EncryptionGateActions failing{
        .requirement = []() -> QCoro::Task<EncryptionGateRequirement> {
            throw std::runtime_error("keys/query failed");
            co_return EncryptionGateRequirement::needsSetup;
        },
        .push = [](const QString&) { FAIL() << "nothing to open"; },
    };
    EXPECT_EQ(runTask(runPostLoginEncryptionGate(&context, failing)), EncryptionGateOutcome::undetermined);

    EncryptionGateActions slow{
        .requirement = []() -> QCoro::Task<EncryptionGateRequirement> {
            co_await QCoro::sleepFor(std::chrono::seconds(5));
            co_return EncryptionGateRequirement::needsSetup;
        },
        .push = [](const QString&) { FAIL() << "nothing to open"; },
        .requirementLimit = std::chrono::milliseconds(50),
    };
    EXPECT_EQ(runTask(runPostLoginEncryptionGate(&context, slow)), EncryptionGateOutcome::undetermined);

    context.hide();
    EncryptionGateActions needsSetup{
        .requirement = []() -> QCoro::Task<EncryptionGateRequirement> { co_return EncryptionGateRequirement::needsSetup; },
        .push = [](const QString&) { FAIL() << "nothing to open"; },
    };
    EXPECT_EQ(runTask(runPostLoginEncryptionGate(&context, needsSetup)), EncryptionGateOutcome::skipped);
}

} // namespace
} // namespace zv::test
