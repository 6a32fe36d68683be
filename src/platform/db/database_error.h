#pragma once

#include <QString>

#include <stdexcept>

struct sqlite3;

namespace zv::platform::db {

// A failure reported by SQLite or by the wrapper. The message carries SQLite's own text and the SQL that
// failed, never a bound value: values may be secrets.
class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(const QString& message, int code);

    // The connection's last error, prefixed with what was being done.
    static DatabaseError fromConnection(sqlite3* handle, const QString& what);

    QString message() const { return message_; }
    // SQLite's extended result code (SQLITE_CONSTRAINT_UNIQUE, ...); SQLITE_MISUSE for faults of the caller.
    int code() const { return code_; }
    int primaryCode() const { return code_ & 0xff; }

private:
    QString message_;
    int code_;
};

} // namespace zv::platform::db
