// The host's keychain service through SecureStore, against the real Secret Service of the keyring
// fixture. Every test works under a prefix of its own, so tests may run in parallel.
#include "host/services/keychain_secure_storage.h"
#include "host/services/registrations.h"
#include "platform/securestore/secure_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/support/run_task.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace zv::platform {
namespace {

using test::runTask;

QString uniquePrefix()
{
    return QStringLiteral("zv-test/%1/").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

class KeychainSecureStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerSecureStorage(registry_.registrarFor(names::secureStorage));
        store_ = SecureStore(registry_.require<SecureStorageService>(names::secureStorage));
    }

    void TearDown() override
    {
        for (const auto& key : runTask(store_.listKeys(prefix_)))
            runTask(store_.remove(key));
    }

    QString key(const char* name) const { return prefix_ + QString::fromLatin1(name); }

    PlatformRegistry registry_;
    SecureStore store_;
    const QString prefix_ = uniquePrefix();
};

TEST_F(KeychainSecureStorageTest, WritesReadsListsAndRemovesASecret)
{
    runTask(store_.write(key("access_token"), QByteArrayLiteral("syt_first")));
    runTask(store_.write(key("access_token"), QByteArrayLiteral("syt_second")));

    EXPECT_EQ(runTask(store_.read(key("access_token"))), QByteArrayLiteral("syt_second"));
    EXPECT_EQ(runTask(store_.listKeys(prefix_)), QStringList{key("access_token")});

    runTask(store_.remove(key("access_token")));

    EXPECT_EQ(runTask(store_.read(key("access_token"))), std::nullopt);
    EXPECT_TRUE(runTask(store_.listKeys(prefix_)).isEmpty());
}

TEST_F(KeychainSecureStorageTest, MissingKeyReadsAsNulloptAndRemovesWithoutError)
{
    EXPECT_EQ(runTask(store_.read(key("never_written"))), std::nullopt);
    EXPECT_NO_THROW(runTask(store_.remove(key("never_written"))));
}

TEST_F(KeychainSecureStorageTest, ListingKeepsToThePrefixAndTheServiceName)
{
    for (const char* name : {"vault/a", "vault/b", "vaults", "other/c"})
        runTask(store_.write(key(name), QByteArrayLiteral("x")));
    // The same key under another service name belongs to another application.
    SecureStore otherApplication(std::make_shared<host::KeychainSecureStorage>(QStringLiteral("Zentrivo-other-test")));
    runTask(otherApplication.write(key("vault/c"), QByteArrayLiteral("x")));

    const auto vault = runTask(store_.listKeys(key("vault/")));
    const auto all = runTask(store_.listKeys(prefix_));
    runTask(otherApplication.remove(key("vault/c")));

    EXPECT_EQ(vault, QStringList({key("vault/a"), key("vault/b")}));
    EXPECT_EQ(all, QStringList({key("other/c"), key("vault/a"), key("vault/b"), key("vaults")}));
}

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

struct ValueCase
{
    const char* name;
    QByteArray value;
};

void PrintTo(const ValueCase& value, std::ostream* out)
{
    *out << value.name;
}

class KeychainValueRoundTrip : public KeychainSecureStorageTest, public ::testing::WithParamInterface<ValueCase>
{
};

TEST_P(KeychainValueRoundTrip, ReadsBackTheExactBytes)
{
    runTask(store_.write(key("value"), GetParam().value));

    const auto read = runTask(store_.read(key("value")));

    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->toHex(), GetParam().value.toHex());
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeychainValueRoundTrip,
    ::testing::Values(ValueCase{"AllByteValues", allByteValues()},
                      ValueCase{"EmbeddedNul", QByteArray("key\0material", 12)},
                      ValueCase{"InvalidUtf8", QByteArray("\xff\xfe\xc3(\x80")},
                      ValueCase{"Base64LookingText", QByteArrayLiteral("c2VjcmV0")},
                      ValueCase{"Utf8TextWithNewlines", QByteArray("m\xe1\xba\xadt kh\xe1\xba\xa9u\n\t end  ")},
                      ValueCase{"Empty", QByteArray()},
                      ValueCase{"LargeRandom", randomBytes(64 * 1024)}));

} // namespace
namespace {

// A Secret Service on a bus of its own whose searches fail the first `failures` times with the given D-Bus
// error, as gnome-keyring answers a connection it has not taken note of yet, and then find nothing.
class FaultySecretService final : public QDBusVirtualObject
{
public:
    FaultySecretService(int failures, QString error)
        : failuresLeft_(failures)
        , error_(std::move(error))
    {
    }

    int searches() const { return searches_; }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("SearchItems"))
            return false;
        ++searches_;
        if (failuresLeft_-- > 0) {
            connection.send(message.createErrorReply(error_, QStringLiteral("Method SearchItems is not implemented")));
            return true;
        }
        const QList<QDBusObjectPath> none;
        connection.send(message.createReply(QVariantList{QVariant::fromValue(none), QVariant::fromValue(none)}));
        return true;
    }

private:
    int failuresLeft_;
    QString error_;
    int searches_ = 0;
};

// A message bus daemon of the test's own, so that the fault-injecting service can own the Secret Service's name.
class PrivateBus
{
public:
    PrivateBus()
    {
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
        if (daemon_.waitForReadyRead(10000))
            address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    }
    ~PrivateBus()
    {
        daemon_.kill();
        daemon_.waitForFinished();
    }

    QString address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

struct SearchFault
{
    const char* name;
    int failures;
    const char* error;
    SecureStorageOutcome::Status expected;
    int searches;
};

std::ostream& operator<<(std::ostream& out, const SearchFault& fault) { return out << fault.name; }

class KeychainSearchFaults : public ::testing::TestWithParam<SearchFault>
{
};

TEST_P(KeychainSearchFaults, AConnectionTheServiceHasNotNotedYetIsAskedAgainOtherFailuresAreNot)
{
    const SearchFault& fault = GetParam();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FaultySecretService service(fault.failures, QString::fromLatin1(fault.error));
    const QString serviceSide = QStringLiteral("secrets-%1").arg(fault.name);
    const QString clientSide = QStringLiteral("client-%1").arg(fault.name);
    {
        QDBusConnection secrets = QDBusConnection::connectToBus(bus.address(), serviceSide);
        ASSERT_TRUE(secrets.registerService(QStringLiteral("org.freedesktop.secrets")));
        ASSERT_TRUE(secrets.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &service));
        host::KeychainSecureStorage storage(QStringLiteral("Zentrivo-fault-test"),
                                            QDBusConnection::connectToBus(bus.address(), clientSide));

        std::optional<SecureStorageOutcome> outcome;
        QStringList keys{QStringLiteral("not answered")};
        QEventLoop loop;
        storage.listKeys(QString(), [&](const SecureStorageOutcome& answer, const QStringList& listed) {
            outcome = answer;
            keys = listed;
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();

        ASSERT_TRUE(outcome.has_value()) << "the listing never finished";
        EXPECT_EQ(outcome->status, fault.expected) << outcome->message.toStdString();
        EXPECT_TRUE(keys.isEmpty());
        EXPECT_EQ(service.searches(), fault.searches);
        secrets.unregisterObject(QStringLiteral("/org/freedesktop/secrets"));
    }
    QDBusConnection::disconnectFromBus(serviceSide);
    QDBusConnection::disconnectFromBus(clientSide);
}

constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";

INSTANTIATE_TEST_SUITE_P(
    Table, KeychainSearchFaults,
    ::testing::Values(SearchFault{"answers_at_once", 0, kUnknownMethod, SecureStorageOutcome::Status::Ok, 1},
                      SearchFault{"unknown_method_once", 1, kUnknownMethod, SecureStorageOutcome::Status::Ok, 2},
                      SearchFault{"unknown_method_twice", 2, kUnknownMethod, SecureStorageOutcome::Status::Ok, 3},
                      SearchFault{"unknown_method_every_time", 100, kUnknownMethod,
                                  SecureStorageOutcome::Status::Failed, 3},
                      SearchFault{"access_denied_not_asked_again", 100, "org.freedesktop.DBus.Error.AccessDenied",
                                  SecureStorageOutcome::Status::Denied, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv::platform
