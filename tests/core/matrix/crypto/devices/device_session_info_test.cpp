// The session list's names and order, and what the engine answers with no session to serve.
#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/crypto/devices/device_session_info.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

TEST(DeviceSessionInfo, NameComesFromTheServerThenTheKeysThenTheId)
{
    struct Case {
        const char* what;
        QString local;
        std::optional<QString> server;
        QString expected;
    };
    const std::vector<Case> cases{
        {"server name wins over a different local name", u"Laptop"_s, u"Điện thoại"_s, u"Điện thoại"_s},
        {"blank server name falls back to the local name", u"  Laptop "_s, u"   "_s, u"Laptop"_s},
        {"no server name", u"Laptop"_s, std::nullopt, u"Laptop"_s},
        {"server name is trimmed", QString(), u"\tMáy bàn \n"_s, u"Máy bàn"_s},
        {"neither gives the id", u" "_s, QString(), u"Thiết bị ABCDEF"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceSessionInfo::resolveDisplayName(c.local, u"ABCDEF"_s, c.server), c.expected) << c.what;
}

TEST(DeviceSessionInfo, ThisDeviceComesFirstThenTheMostRecentlySeen)
{
    const auto row = [](const char* id, bool current, std::optional<qint64> seenMs) {
        DeviceSessionInfo info;
        info.deviceId = QString::fromLatin1(id);
        info.isCurrent = current;
        if (seenMs)
            info.lastSeenAt = QDateTime::fromMSecsSinceEpoch(*seenMs);
        return info;
    };
    const std::vector<DeviceSessionInfo> rows{row("never", false, std::nullopt), row("old", false, 1000),
        row("this", true, 10), row("new", false, 5000)};
    const auto sorted = DeviceSessionInfo::sortForDisplay(rows);
    QStringList order;
    for (const auto& info : sorted)
        order.append(info.deviceId);
    EXPECT_EQ(order, (QStringList{u"this"_s, u"new"_s, u"old"_s, u"never"_s}));
    EXPECT_EQ(rows.front().deviceId, u"never"_s); // the input is left alone
}

TEST(MatrixCryptoServiceWithoutSession, AnswersWithoutAClientOrFailsAsNotInitialized)
{
    MatrixCryptoService engine;
    EXPECT_FALSE(engine.isEncryptionEnabled());
    EXPECT_FALSE(engine.isDeviceVerified());
    EXPECT_EQ(engine.currentDeviceId(), std::nullopt);
    EXPECT_EQ(runTask(engine.getKeyBackupState()), KeyBackupState::error);
    EXPECT_FALSE(runTask(engine.hasExistingBackup()));
    EXPECT_FALSE(runTask(engine.hasExistingCrossSigning()));
    EXPECT_FALSE(runTask(engine.hasOtherActiveDevices()));
    EXPECT_EQ(runTask(engine.checkEncryptionGateRequirement()), EncryptionGateRequirement::needsSetup);
    EXPECT_THROW(engine.isCrossSigningEnabled(), MatrixServiceError);
    EXPECT_THROW(runTask(engine.hasSecretStorage()), MatrixServiceError);
    EXPECT_THROW(runTask(engine.getCrossSigningStatus()), MatrixServiceError);
    EXPECT_THROW(runTask(engine.getDetailedSessions()), MatrixServiceError);
    try {
        runTask(engine.removeSessions({u"OTHER"_s}));
        ADD_FAILURE() << "removal without a session";
    } catch (const std::logic_error& failure) {
        EXPECT_STREQ(failure.what(), "No active session");
    }
    try {
        runTask(engine.removeAllOtherSessions({u"OTHER"_s}));
        ADD_FAILURE() << "removal while signed out";
    } catch (const std::logic_error& failure) {
        EXPECT_STREQ(failure.what(), "Session changed");
    }
}

} // namespace
} // namespace zv::test
