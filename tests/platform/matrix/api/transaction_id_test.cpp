#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/transaction_id.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

TEST(TransactionIdGenerator, IdsAreUniqueAndNeedNoEncodingInAPath)
{
    matrix::TransactionIdGenerator generator;
    const QRegularExpression safe(u"^[A-Za-z0-9.]+$"_s);
    QSet<QString> seen;
    for (int i = 0; i < 10000; ++i) {
        const QString id = generator.next();
        ASSERT_TRUE(safe.match(id).hasMatch()) << id.toStdString();
        EXPECT_EQ(matrix::Api::encodeSegment(id), id);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 10000);
}

TEST(TransactionIdGenerator, SeparateGeneratorsDoNotCollide)
{
    // Two runs of the client (two generators) must not reuse ids: the server would take them for retries.
    matrix::TransactionIdGenerator first;
    matrix::TransactionIdGenerator second;
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        seen.insert(first.next());
        seen.insert(second.next());
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(TransactionIdGenerator, ConcurrentCallersGetDistinctIds)
{
    std::mutex lock;
    QSet<QString> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            QList<QString> mine;
            for (int i = 0; i < 2000; ++i)
                mine.append(matrix::newTransactionId());
            const std::lock_guard guard(lock);
            for (const QString& id : mine)
                seen.insert(id);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(seen.size(), 8000);
}

} // namespace
