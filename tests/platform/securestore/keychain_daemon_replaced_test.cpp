// The host's keychain service when the Secret Service daemon is replaced while the process runs (the desktop's
// keyring restarted, or started anew after a crash): the next reads and writes reach the new daemon instead of
// failing on the session the old one held, until a restart of the application.
//
// The process has a private session bus with the project's test keyring on it, which the cases stop and start.
#include "host/services/keychain_secure_storage.h"
#include "platform/securestore/secure_store.h"
#include "platform/securestore/secure_store_error.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/run_task.h"

#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

namespace zv::platform {
namespace {

using test::PrivateSessionBus;
using test::runTask;

const auto* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

class KeychainDaemonReplaced : public ::testing::Test
{
protected:
    void keyring(const QString& command)
    {
        const auto failure = PrivateSessionBus::keyring(command);
        ASSERT_FALSE(failure) << failure->toStdString();
    }

    QString key(const char* name) const { return prefix_ + QString::fromLatin1(name); }

    // The store opens its session with a first daemon, which is then replaced by a new one with a fresh login
    // keyring: what the old one held is gone with it.
    void openASessionThenReplaceTheDaemon()
    {
        keyring(QStringLiteral("start"));
        ASSERT_FALSE(HasFatalFailure());
        runTask(store_.write(key("pickle_key"), QByteArrayLiteral("first daemon")));
        ASSERT_EQ(runTask(store_.read(key("pickle_key"))), QByteArrayLiteral("first daemon"));
        keyring(QStringLiteral("stop"));
        keyring(QStringLiteral("start"));
    }

    const QString service_ = QStringLiteral("Zentrivo-restart-test");
    const QString prefix_ =
        QStringLiteral("zv-test/%1/").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    SecureStore store_{std::make_shared<host::KeychainSecureStorage>(service_)};
};

TEST_F(KeychainDaemonReplaced, WritesReachTheNewDaemon)
{
    openASessionThenReplaceTheDaemon();
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_NO_THROW(runTask(store_.write(key("pickle_key"), QByteArrayLiteral("second daemon"))));
    EXPECT_EQ(runTask(store_.read(key("pickle_key"))), QByteArrayLiteral("second daemon"));
    EXPECT_NO_THROW(runTask(store_.write(key("access_token"), QByteArrayLiteral("syt_again"))));
    EXPECT_EQ(runTask(store_.listKeys(prefix_)), QStringList({key("access_token"), key("pickle_key")}));
    EXPECT_NO_THROW(runTask(store_.remove(key("pickle_key"))));
    EXPECT_EQ(runTask(store_.read(key("pickle_key"))), std::nullopt);
    runTask(store_.remove(key("access_token")));
}

// The first call after the replacement is a read of a secret the new daemon holds (another client put it there
// in the keychain's own form).
TEST_F(KeychainDaemonReplaced, AReadFirstReachesTheNewDaemon)
{
    openASessionThenReplaceTheDaemon();
    ASSERT_FALSE(HasFatalFailure());
    QProcess secretTool;
    secretTool.setProcessChannelMode(QProcess::MergedChannels);
    secretTool.start(QStringLiteral("secret-tool"),
        {QStringLiteral("store"), QStringLiteral("--label=restart test"), QStringLiteral("user"), key("pickle_key"),
            QStringLiteral("server"), service_, QStringLiteral("type"), QStringLiteral("base64")});
    ASSERT_TRUE(secretTool.waitForStarted(10000));
    secretTool.write(QByteArrayLiteral("kept by the new daemon").toBase64());
    secretTool.closeWriteChannel();
    ASSERT_TRUE(secretTool.waitForFinished(30000));
    ASSERT_EQ(secretTool.exitCode(), 0) << secretTool.readAll().toStdString();

    EXPECT_EQ(runTask(store_.read(key("pickle_key"))), QByteArrayLiteral("kept by the new daemon"));
    runTask(store_.remove(key("pickle_key")));
}

} // namespace
} // namespace zv::platform
