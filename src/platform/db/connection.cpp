#include "platform/db/connection.h"

#include "platform/db/database_error.h"

#include <sqlite3.h>

#include <cctype>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv::platform::db::detail {

Connection::Connection(sqlite3* handle, QString path)
    : handle_(handle)
    , path_(std::move(path))
{
}

Connection::~Connection()
{
    close();
}

sqlite3* Connection::handle() const
{
    if (!handle_)
        throw DatabaseError(u"database %1 is closed"_s.arg(path_), SQLITE_MISUSE);
    return handle_;
}

sqlite3_stmt* Connection::acquire(const std::string& sql)
{
    // A statement given out leaves its entry in place, empty: taking and giving back a kept statement allocates
    // nothing, which counts for the many small queries of a walk over every room.
    if (auto kept = kept_.find(sql); kept != kept_.end() && kept->second)
        return std::exchange(kept->second, nullptr);

    sqlite3* db = handle();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const auto quoted = u"cannot prepare \"%1\""_s.arg(QString::fromStdString(sql));
    if (sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, &tail) != SQLITE_OK)
        throw DatabaseError::fromConnection(db, quoted);
    if (!statement)
        throw DatabaseError(quoted + u": no statement in the text"_s, SQLITE_MISUSE);
    // Only the first statement would run; refuse the rest rather than drop it silently.
    for (; tail && *tail; ++tail) {
        if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') {
            sqlite3_finalize(statement);
            throw DatabaseError(quoted + u": more than one statement"_s, SQLITE_MISUSE);
        }
    }
    return statement;
}

void Connection::release(const std::string& sql, sqlite3_stmt* statement)
{
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (!handle_) {
        sqlite3_finalize(statement);
        return;
    }
    auto& kept = kept_[sql];
    if (kept)
        sqlite3_finalize(statement); // one of the same SQL was given back first
    else
        kept = statement;
}

void Connection::exec(const char* sql, const QString& what)
{
    sqlite3* db = handle();
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DatabaseError::fromConnection(db, what);
}

void Connection::run(const char* sql, const QString& what)
{
    const std::string text(sql);
    sqlite3_stmt* statement = acquire(text);
    const int result = sqlite3_step(statement);
    if (result != SQLITE_DONE && result != SQLITE_ROW) {
        // The message before the reset, which may replace it.
        DatabaseError error = DatabaseError::fromConnection(handle_, what);
        release(text, statement);
        throw error;
    }
    release(text, statement);
}

void Connection::close()
{
    if (!handle_)
        return;
    for (auto& [sql, statement] : kept_) {
        if (statement)
            sqlite3_finalize(statement);
    }
    kept_.clear();
    // _v2: statements still held by callers keep the connection alive until they are finalized.
    sqlite3_close_v2(handle_);
    handle_ = nullptr;
    transactionDepth = 0;
}

} // namespace zv::platform::db::detail
