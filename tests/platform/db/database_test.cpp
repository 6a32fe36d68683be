#include "db_test_fixture.h"

#include "platform/db/transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <chrono>
#include <atomic>
#include <latch>
#include <thread>

using namespace Qt::StringLiterals;

namespace zv::platform::db::test {
namespace {

using DbOpen = DbTest;

QString journalMode(Database& db)
{
    auto statement = db.prepare(u"PRAGMA journal_mode"_s);
    statement.step();
    return statement.columnText(0);
}

TEST_F(DbOpen, FileDatabaseRunsInWalMode)
{
    auto db = open();
    EXPECT_EQ(journalMode(db), u"wal"_s);
    db.execute(u"CREATE TABLE t (x)"_s);
    EXPECT_TRUE(QFileInfo::exists(pathFor(u"test.db-wal"_s)));
}

TEST_F(DbOpen, InMemoryDatabaseOpensWithoutWal)
{
    auto db = Database::open(*factory_, u":memory:"_s);
    EXPECT_EQ(journalMode(db), u"memory"_s);
}

TEST_F(DbOpen, ForeignKeysAreEnforced)
{
    auto db = open();
    db.execute(u"CREATE TABLE rooms (id TEXT PRIMARY KEY);"
               u"CREATE TABLE events (room TEXT NOT NULL REFERENCES rooms(id))"_s);
    try {
        db.prepare(u"INSERT INTO events (room) VALUES (?)"_s).bind(1, "!nowhere:x").step();
        FAIL() << "an event without its room was stored";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
}

TEST_F(DbOpen, WriterWaitsForAnotherConnectionsWriteLock)
{
    auto first = open();
    first.execute(u"CREATE TABLE t (x)"_s);
    auto second = open();

    auto holding = std::make_unique<Transaction>(first);
    first.execute(u"INSERT INTO t VALUES (1)"_s);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holding->commit();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_NO_THROW({
        Transaction waiting(second);
        second.execute(u"INSERT INTO t VALUES (2)"_s);
        waiting.commit();
    });
    const auto waited = std::chrono::steady_clock::now() - started;
    releaser.join();
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_EQ(scalar(second, u"SELECT count(*) FROM t"_s), 2);
}

// Two contexts creating one file at once: the switch to the write-ahead log can meet the other's lock, which
// SQLite may report at once instead of waiting for it; either open must still succeed.
TEST_F(DbOpen, TwoConnectionsCreatingOneFileAtOnceBothOpenIt)
{
    for (int round = 0; round < 200; ++round) {
        const QString name = u"race-%1.db"_s.arg(round);
        std::latch start(2);
        std::atomic<int> failures{0};
        const auto opener = [&] {
            start.arrive_and_wait();
            try {
                Database db = open(name);
                if (journalMode(db) != u"wal"_s)
                    ++failures;
            } catch (const DatabaseError&) {
                ++failures;
            }
        };
        std::thread first(opener);
        std::thread second(opener);
        first.join();
        second.join();
        ASSERT_EQ(failures.load(), 0) << "round " << round;
    }
}

TEST_F(DbOpen, ReadOnlyConnectionCannotWrite)
{
    open().execute(u"CREATE TABLE t (x)"_s);
    auto db = open(u"test.db"_s, Database::OpenMode::ReadOnly);
    EXPECT_EQ(scalar(db, u"SELECT count(*) FROM t"_s), 0);
    try {
        db.execute(u"INSERT INTO t VALUES (1)"_s);
        FAIL() << "a read-only connection wrote";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_READONLY);
    }
}

TEST_F(DbOpen, OpeningAMissingFileWithoutCreateFails)
{
    for (auto mode : {Database::OpenMode::ReadOnly, Database::OpenMode::ReadWrite}) {
        try {
            open(u"missing.db"_s, mode);
            FAIL() << "a missing database opened";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.primaryCode(), SQLITE_CANTOPEN);
            EXPECT_TRUE(error.message().contains(pathFor(u"missing.db"_s))) << error.what();
            EXPECT_TRUE(error.message().contains(u"unable to open database file"_s)) << error.what();
        }
        EXPECT_FALSE(QFileInfo::exists(pathFor(u"missing.db"_s)));
    }
}

TEST_F(DbOpen, CreateMakesMissingFolders)
{
    auto db = open(u"accounts/nested/alice.db"_s);
    db.execute(u"CREATE TABLE t (x)"_s);
    EXPECT_TRUE(QFileInfo(pathFor(u"accounts/nested/alice.db"_s)).isFile());
}

TEST_F(DbOpen, RegisteredFactoryKeepsDatabasesInTheDataFolder)
{
    const QString folder = Database::defaultDirectory();
    EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_DATA_HOME"))) << folder.toStdString();
    const QString path = folder + u"/vanu_matrix/registered.db"_s;
    {
        auto db = Database::open(path);
        db.execute(u"CREATE TABLE t (x)"_s);
    }
    EXPECT_TRUE(QFileInfo(path).isFile());
}

TEST_F(DbOpen, RemoveDeletesTheFileAndItsSideFiles)
{
    {
        auto db = open();
        db.execute(u"CREATE TABLE t (x)"_s);
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        QFile side(pathFor(u"test.db"_s) + QLatin1String(suffix));
        ASSERT_TRUE(side.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(Database::remove(pathFor(u"test.db"_s)));
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(Database::remove(pathFor(u"test.db"_s))) << "removing what is gone is not a failure";
}

TEST_F(DbOpen, ClosedDatabaseRefusesWork)
{
    auto db = open();
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_THROW(db.prepare(u"SELECT 1"_s), DatabaseError);
}

} // namespace
} // namespace zv::platform::db::test
