#include "db_test_fixture.h"

#include "platform/db/transaction.h"
#include "platform/matrix/store/write_scope.h"

#include <sqlite3.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv::platform::db::test {
namespace {

class DbTransaction : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db_ = open();
        db_.execute(u"CREATE TABLE items (name TEXT NOT NULL)"_s);
    }

    void insert(const QString& name) { db_.prepare(u"INSERT INTO items (name) VALUES (?)"_s).bind(1, name).step(); }
    qint64 rows() { return scalar(db_, u"SELECT count(*) FROM items"_s); }
    qint64 named(const char* name)
    {
        return scalar(db_, u"SELECT count(*) FROM items WHERE name = '%1'"_s.arg(QLatin1String(name)));
    }

    Database db_;
};

TEST_F(DbTransaction, RollsBackWhenAnExceptionLeavesTheScope)
{
    EXPECT_THROW(
        {
            Transaction transaction(db_);
            insert(u"lost"_s);
            throw std::runtime_error("failure half-way");
        },
        std::runtime_error);
    EXPECT_EQ(rows(), 0);
}

TEST_F(DbTransaction, RollsBackWhenTheScopeEndsWithoutCommit)
{
    {
        Transaction transaction(db_);
        insert(u"lost"_s);
        EXPECT_EQ(rows(), 1);
    }
    EXPECT_EQ(rows(), 0);
}

TEST_F(DbTransaction, CommitPersistsAcrossReopen)
{
    {
        Transaction transaction(db_);
        insert(u"kept"_s);
        transaction.commit();
        EXPECT_FALSE(transaction.isActive());
    }
    db_.close();
    auto reopened = open();
    EXPECT_EQ(scalar(reopened, u"SELECT count(*) FROM items WHERE name = 'kept'"_s), 1);
}

TEST_F(DbTransaction, NestedRollbackUndoesOnlyTheInnerWork)
{
    {
        Transaction outer(db_);
        insert(u"outer"_s);
        {
            Transaction inner(db_);
            insert(u"inner"_s);
        }
        EXPECT_EQ(rows(), 1);
        outer.commit();
    }
    EXPECT_EQ(scalar(db_, u"SELECT count(*) FROM items WHERE name = 'outer'"_s), 1);
    EXPECT_EQ(rows(), 1);
}

TEST_F(DbTransaction, NestedCommitIsUndoneByTheOuterRollback)
{
    {
        Transaction outer(db_);
        insert(u"outer"_s);
        Transaction inner(db_);
        insert(u"inner"_s);
        inner.commit();
        outer.rollback();
    }
    EXPECT_EQ(rows(), 0);
}

TEST_F(DbTransaction, RefusesToEndTheOuterWhileAnInnerIsOpen)
{
    Transaction outer(db_);
    insert(u"outer"_s);
    Transaction inner(db_);
    EXPECT_THROW(outer.commit(), DatabaseError);
    EXPECT_THROW(outer.rollback(), DatabaseError);
    inner.commit();
    outer.commit();
    EXPECT_EQ(rows(), 1);
}

TEST_F(DbTransaction, CommittingTwiceIsRefused)
{
    Transaction transaction(db_);
    transaction.commit();
    EXPECT_THROW(transaction.commit(), DatabaseError);
}

// -- read transactions --

TEST_F(DbTransaction, ReadTransactionReadsOneStateOfTheFileUntilItEnds)
{
    auto other = open();
    {
        ReadTransaction reads(db_);
        EXPECT_EQ(rows(), 0);
        other.prepare(u"INSERT INTO items (name) VALUES ('elsewhere')"_s).step();
        EXPECT_EQ(rows(), 0) << "the reads share the transaction of the first";
    }
    EXPECT_TRUE(sqlite3_get_autocommit(db_.handle())) << "the scope ended its transaction";
    EXPECT_EQ(rows(), 1);
}

TEST_F(DbTransaction, WritesInsideAReadTransactionAreKeptOrUndoneOnTheirOwn)
{
    {
        ReadTransaction reads(db_);
        insert(u"single"_s);
        {
            Transaction kept(db_);
            insert(u"kept"_s);
            kept.commit();
        }
        {
            Transaction lost(db_);
            insert(u"lost"_s);
        }
        // The store's writes of several statements: one failing half-way undoes only itself.
        EXPECT_THROW(
            {
                matrix::WriteScope write(db_);
                insert(u"half"_s);
                throw std::runtime_error("write failed half-way");
            },
            std::runtime_error);
        {
            matrix::WriteScope write(db_);
            insert(u"whole"_s);
            write.commit();
        }
    }
    db_.close();
    db_ = open();
    EXPECT_EQ(named("single") + named("kept") + named("whole"), 3);
    EXPECT_EQ(named("lost") + named("half"), 0);
}

TEST_F(DbTransaction, ReadTransactionOnAClosedDatabaseLeavesTheReadsToTellIt)
{
    db_.close();
    EXPECT_NO_THROW({ ReadTransaction reads(db_); });
    EXPECT_THROW(db_.prepare(u"SELECT count(*) FROM items"_s), DatabaseError);
}

TEST_F(DbTransaction, ReadTransactionInsideATransactionLeavesItToTheOuter)
{
    {
        Transaction outer(db_);
        insert(u"outer"_s);
        {
            ReadTransaction reads(db_);
            matrix::WriteScope write(db_);
            insert(u"joined"_s);
            write.commit();
        }
        outer.rollback();
    }
    EXPECT_EQ(rows(), 0);
    {
        Transaction outer(db_);
        { ReadTransaction reads(db_); }
        insert(u"outer"_s);
        outer.commit();
    }
    EXPECT_EQ(rows(), 1);
}

} // namespace
} // namespace zv::platform::db::test
