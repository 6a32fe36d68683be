#pragma once

#include <QString>

#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace zv::platform::db::detail {

// The state a Database shares with its statements and transactions: the handle, the statements kept for
// reuse and how deep transactions are nested. Internal to platform/db.
class Connection
{
public:
    Connection(sqlite3* handle, QString path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return handle_ != nullptr; }
    // The open handle; throws DatabaseError once the connection is closed.
    sqlite3* handle() const;
    const QString& path() const { return path_; }

    // A prepared statement for sql: a kept one when there is one, else a new one.
    sqlite3_stmt* acquire(const std::string& sql);
    // Takes back a statement acquire() gave out: kept for the next acquire() of the same SQL while the
    // connection is open, else finalized.
    void release(const std::string& sql, sqlite3_stmt* statement);

    // Runs SQL without parameters (one or more statements); throws DatabaseError.
    void exec(const char* sql, const QString& what);
    // Runs one statement without parameters and rows through a kept statement (the statements that begin and
    // end transactions, which run for every write: parsed once rather than each time); throws DatabaseError.
    void run(const char* sql, const QString& what);

    void close();

    int transactionDepth = 0;
    // The depth of the open read transaction (ReadTransaction); 0 when none is open.
    int readTransactionLevel = 0;

private:
    sqlite3* handle_;
    QString path_;
    std::unordered_map<std::string, sqlite3_stmt*> kept_;
};

} // namespace zv::platform::db::detail
