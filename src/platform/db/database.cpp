#include "platform/db/database.h"

#include "platform/db/connection.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace zv::platform::db {

namespace {

std::shared_ptr<DatabaseFactory> registeredFactory()
{
    return registry().require<DatabaseFactory>(names::sqlite);
}

bool isFileDatabase(const QString& path)
{
    return !path.isEmpty() && path != u":memory:"_s;
}

// Switches the file to the write-ahead log. While another connection holds the file (two contexts creating it
// at once), SQLite refuses the switch at once without waiting for the lock like other statements do: the switch
// is tried again for as long as a statement would wait, since failing here would leave the caller without its
// database over a lock held for a moment.
void useWriteAheadLog(Database& db, const QString& path)
{
    constexpr auto kLockWait = std::chrono::seconds(5);
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        try {
            auto journal = db.prepare(u"PRAGMA journal_mode = WAL"_s);
            if (!journal.step() || journal.columnText(0) != u"wal"_s)
                throw DatabaseError(u"database %1 cannot use WAL journal mode"_s.arg(path), SQLITE_CANTOPEN);
            return;
        } catch (const DatabaseError& error) {
            const bool locked = error.primaryCode() == SQLITE_BUSY || error.primaryCode() == SQLITE_LOCKED;
            if (!locked || std::chrono::steady_clock::now() >= deadline)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

Database Database::open(const QString& path, OpenMode mode)
{
    return open(*registeredFactory(), path, mode);
}

Database Database::open(DatabaseFactory& factory, const QString& path, OpenMode mode)
{
    const auto opened = factory.open(path, mode);
    if (!opened.handle)
        throw DatabaseError(opened.error, opened.code);

    Database db(std::make_shared<detail::Connection>(opened.handle, path));
    if (mode != OpenMode::ReadOnly && isFileDatabase(path))
        useWriteAheadLog(db, path);
    return db;
}

QString Database::defaultDirectory()
{
    return registeredFactory()->databaseDirectory();
}

bool Database::remove(const QString& path)
{
    return registeredFactory()->removeDatabase(path);
}

Database::Database(std::shared_ptr<detail::Connection> connection)
    : connection_(std::move(connection))
{
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        close();
        connection_ = std::move(other.connection_);
    }
    return *this;
}

Database::~Database()
{
    close();
}

bool Database::isOpen() const
{
    return connection_ && connection_->isOpen();
}

bool Database::inReadTransaction() const
{
    return connection_ && connection_->readTransactionLevel != 0
        && connection_->readTransactionLevel == connection_->transactionDepth;
}

QString Database::path() const
{
    return connection_ ? connection_->path() : QString();
}

void Database::close()
{
    if (connection_)
        connection_->close();
}

detail::Connection& Database::openConnection() const
{
    if (!connection_ || !connection_->isOpen())
        throw DatabaseError(u"database %1 is not open"_s.arg(path()), SQLITE_MISUSE);
    return *connection_;
}

sqlite3* Database::handle() const
{
    return openConnection().handle();
}

Statement Database::prepare(const QString& sql)
{
    std::string text = sql.toStdString();
    sqlite3_stmt* statement = openConnection().acquire(text);
    return Statement(connection_, std::move(text), statement);
}

void Database::execute(const QString& sql)
{
    openConnection().exec(sql.toUtf8().constData(), u"cannot run \"%1\""_s.arg(sql));
}

qint64 Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(handle());
}

int Database::changes() const
{
    return sqlite3_changes(handle());
}

} // namespace zv::platform::db
