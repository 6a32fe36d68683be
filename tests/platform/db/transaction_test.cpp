#include "db_test_fixture.h"

#include "platform/db/transaction.h"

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

} // namespace
} // namespace zv::platform::db::test
