#include "platform/securestore/secure_store.h"

#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace zv::platform {
namespace {

using test::InMemorySecureStorage;
using test::runTask;
using Operation = InMemorySecureStorage::Operation;
using Status = SecureStorageOutcome::Status;
using Code = SecureStoreError::Code;

class SecureStoreTest : public ::testing::Test
{
protected:
    std::shared_ptr<InMemorySecureStorage> storage_ = std::make_shared<InMemorySecureStorage>();
    SecureStore store_{storage_};
};

TEST_F(SecureStoreTest, ReadsBackTheLastValueWritten)
{
    const QByteArray binary("\x00\xff\x80pickle\n", 9);
    runTask(store_.write(QStringLiteral("pickle_key"), QByteArrayLiteral("first")));
    runTask(store_.write(QStringLiteral("pickle_key"), binary));

    EXPECT_EQ(runTask(store_.read(QStringLiteral("pickle_key"))), binary);
    EXPECT_EQ(storage_->value(QStringLiteral("pickle_key")), binary);
}

TEST_F(SecureStoreTest, MissingKeyReadsAsNulloptAndEmptyValueAsPresent)
{
    storage_->setValue(QStringLiteral("empty"), QByteArray());

    EXPECT_EQ(runTask(store_.read(QStringLiteral("absent"))), std::nullopt);
    const auto empty = runTask(store_.read(QStringLiteral("empty")));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
}

TEST_F(SecureStoreTest, RemoveDeletesTheValueAndAcceptsAMissingKey)
{
    storage_->setValue(QStringLiteral("token"), QByteArrayLiteral("secret"));

    runTask(store_.remove(QStringLiteral("token")));
    runTask(store_.remove(QStringLiteral("token")));

    EXPECT_EQ(runTask(store_.read(QStringLiteral("token"))), std::nullopt);
}

TEST_F(SecureStoreTest, ListsTheKeysWithThePrefixSorted)
{
    for (const char* key : {"vault_b", "vault_a", "vaul", "other_vault_c", "Vault_d"})
        storage_->setValue(QString::fromLatin1(key), QByteArrayLiteral("x"));

    EXPECT_EQ(runTask(store_.listKeys(QStringLiteral("vault_"))), QStringList({"vault_a", "vault_b"}));
    EXPECT_EQ(runTask(store_.listKeys(QString())).size(), 5);
}

TEST_F(SecureStoreTest, PendingOperationFinishesAfterTheStoreIsGone)
{
    storage_->setValue(QStringLiteral("token"), QByteArrayLiteral("secret"));
    auto pending = std::make_unique<SecureStore>(storage_)->read(QStringLiteral("token"));

    EXPECT_EQ(runTask(std::move(pending)), QByteArrayLiteral("secret"));
}

// Each operation of the service that fails surfaces as SecureStoreError with the matching code and the
// service's reason, and leaves the stored value alone.
struct FailureCase
{
    Operation operation;
    Status status;
    Code code;
    std::string name;
};

void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

std::vector<FailureCase> failureCases()
{
    const std::pair<Operation, const char*> operations[] = {
        {Operation::Read, "Read"}, {Operation::Write, "Write"}, {Operation::Remove, "Remove"}, {Operation::List, "List"}};
    const std::tuple<Status, Code, const char*> outcomes[] = {{Status::Unavailable, Code::Unavailable, "Unavailable"},
                                                              {Status::Denied, Code::Denied, "Denied"},
                                                              {Status::Failed, Code::Other, "Failed"}};
    std::vector<FailureCase> cases;
    for (const auto& [operation, operationName] : operations) {
        for (const auto& [status, code, statusName] : outcomes)
            cases.push_back({operation, status, code, std::string(operationName) + statusName});
    }
    return cases;
}

class SecureStoreFailure : public ::testing::TestWithParam<FailureCase>
{
protected:
    static QCoro::Task<void> run(const SecureStore& store, Operation operation)
    {
        switch (operation) {
        case Operation::Read:
            co_await store.read(QStringLiteral("token"));
            break;
        case Operation::Write:
            co_await store.write(QStringLiteral("token"), QByteArrayLiteral("new secret"));
            break;
        case Operation::Remove:
            co_await store.remove(QStringLiteral("token"));
            break;
        case Operation::List:
            co_await store.listKeys(QString());
            break;
        }
    }
};

TEST_P(SecureStoreFailure, RaisesTheMatchingCode)
{
    const auto& failure = GetParam();
    auto storage = std::make_shared<InMemorySecureStorage>();
    storage->setValue(QStringLiteral("token"), QByteArrayLiteral("old secret"));
    storage->failWith(failure.operation, failure.status);
    SecureStore store(storage);

    try {
        runTask(run(store, failure.operation));
        FAIL() << "the operation did not fail";
    } catch (const SecureStoreError& error) {
        EXPECT_EQ(error.code(), failure.code);
        EXPECT_EQ(error.message(), QStringLiteral("in-memory secure storage told to fail"));
        EXPECT_STREQ(error.what(), "in-memory secure storage told to fail");
    }
    EXPECT_EQ(storage->value(QStringLiteral("token")), QByteArrayLiteral("old secret"));
}

INSTANTIATE_TEST_SUITE_P(Table, SecureStoreFailure, ::testing::ValuesIn(failureCases()));

// A store made without a service uses the one registered as the secure storage.
class SecureStoreRegistry : public ::testing::Test
{
protected:
    void TearDown() override { setRegistry(nullptr); }

    static Code failureCode(const SecureStore& store, QString* message)
    {
        try {
            runTask(store.read(QStringLiteral("token")));
        } catch (const SecureStoreError& error) {
            *message = error.message();
            return error.code();
        }
        ADD_FAILURE() << "the read did not fail";
        return Code::Other;
    }

    PlatformRegistry registry_;
};

TEST_F(SecureStoreRegistry, UsesTheRegisteredService)
{
    auto storage = std::make_shared<InMemorySecureStorage>();
    registry_.registrarFor(names::secureStorage).provide(storage);
    setRegistry(&registry_);

    runTask(SecureStore().write(QStringLiteral("token"), QByteArrayLiteral("secret")));

    EXPECT_EQ(storage->value(QStringLiteral("token")), QByteArrayLiteral("secret"));
}

TEST_F(SecureStoreRegistry, ServiceThatIsMissingOrUnusableFailsAsUnavailable)
{
    QString message;
    EXPECT_EQ(failureCode(SecureStore(), &message), Code::Unavailable) << "no registry";

    setRegistry(&registry_);
    EXPECT_EQ(failureCode(SecureStore(), &message), Code::Unavailable) << "nothing registered";
    EXPECT_TRUE(message.contains(QStringLiteral("not registered"))) << message.toStdString();

    registry_.registrarFor(names::secureStorage).provide(std::make_shared<UnavailableService>(QStringLiteral("no keyring")));
    EXPECT_EQ(failureCode(SecureStore(), &message), Code::Unavailable) << "unavailable service";
    EXPECT_TRUE(message.contains(QStringLiteral("no keyring"))) << message.toStdString();
}

} // namespace
} // namespace zv::platform
