// The host's keychain service through SecureStore, against the real Secret Service of the keyring
// fixture. Every test works under a prefix of its own, so tests may run in parallel.
#include "host/services/keychain_secure_storage.h"
#include "host/services/registrations.h"
#include "platform/securestore/secure_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/support/run_task.h"

#include <QRandomGenerator>
#include <QUuid>

#include <gtest/gtest.h>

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
} // namespace zv::platform
