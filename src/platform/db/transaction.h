#pragma once

#include <QByteArray>

#include <memory>

namespace zv::platform::db {

class Database;

namespace detail {
class Connection;
}

// A transaction on a Database for the lifetime of a scope. Nothing is kept unless commit() is called:
// the destructor rolls back, so an exception that leaves the scope undoes the work. Outside any
// transaction it begins one (BEGIN IMMEDIATE, so a writer waits for the write lock up front instead of
// failing half-way); inside another it becomes a SAVEPOINT, whose rollback undoes only its own work and
// whose commit keeps it for the outer transaction to decide. Nested transactions end innermost first.
class Transaction
{
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool isActive() const { return active_; }

private:
    void requireInnermost(const char* action) const;
    void finish();

    std::shared_ptr<detail::Connection> connection_;
    int level_ = 0;
    QByteArray savepoint_; // empty for a real transaction
    bool active_ = false;
};

// One read transaction around many reads, for the lifetime of a scope. Outside a transaction each statement
// begins and ends one of its own, taking and dropping SQLite's file locks and reading the write-ahead log's
// index every time; inside this scope the reads share one, and see the database as it stood at the first of
// them. Inside another transaction, or on a closed database, it does nothing. A write made inside the scope
// still runs in a transaction of its own (a savepoint, so that a write failing half-way undoes only itself),
// kept when the scope ends.
class ReadTransaction
{
public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    std::shared_ptr<detail::Connection> connection_;
    int level_ = 0; // 0: it joined a transaction already open
};

} // namespace zv::platform::db
