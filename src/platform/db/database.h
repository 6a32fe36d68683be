#pragma once

#include "platform/db/database_error.h"
#include "platform/db/statement.h"
#include "platform/services/database_factory.h"

#include <QString>

#include <memory>

struct sqlite3;

namespace zv::platform::db {

namespace detail {
class Connection;
}

// One connection to a SQLite database, opened through the host's database factory. File databases run in
// WAL journal mode (readers do not block the writer, and the background context shares the files).
// A Database is used from one thread at a time. Throws DatabaseError on failure.
class Database
{
public:
    using OpenMode = DatabaseFactory::OpenMode;

    // Through the factory registered under names::sqlite.
    static Database open(const QString& path, OpenMode mode = OpenMode::Create);
    // Through the given factory (tests, or a caller that already holds one).
    static Database open(DatabaseFactory& factory, const QString& path, OpenMode mode = OpenMode::Create);
    // Where databases live by default; from the registered factory.
    static QString defaultDirectory();
    // Deletes a database file and its side files through the registered factory; true when none is left.
    static bool remove(const QString& path);

    Database() = default; // closed
    Database(Database&& other) noexcept = default;
    Database& operator=(Database&& other) noexcept;
    ~Database();

    bool isOpen() const;
    QString path() const;
    // Closes the connection. Statements still alive keep it from closing until they are gone.
    void close();

    // A prepared statement for one SQL statement; taken from the cache when the same SQL ran before.
    Statement prepare(const QString& sql);
    // Runs SQL without parameters, one or more statements (schema scripts).
    void execute(const QString& sql);

    qint64 lastInsertRowId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;

    // The raw handle, for code that must call SQLite itself; owned by this Database.
    sqlite3* handle() const;

    // Whether the innermost open transaction is a ReadTransaction's: a write then takes a transaction of its own
    // (a savepoint) instead of joining it.
    bool inReadTransaction() const;

private:
    friend class Transaction;
    friend class ReadTransaction;
    explicit Database(std::shared_ptr<detail::Connection> connection);
    // The connection, or DatabaseError when the database is closed.
    detail::Connection& openConnection() const;

    std::shared_ptr<detail::Connection> connection_;
};

} // namespace zv::platform::db
