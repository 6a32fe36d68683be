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

} // namespace zv::platform::db
