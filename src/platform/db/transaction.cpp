#include "platform/db/transaction.h"

#include "platform/db/connection.h"
#include "platform/db/database.h"

#include <QDebug>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace zv::platform::db {

Transaction::Transaction(Database& db)
    : connection_(db.connection_)
{
    if (!connection_)
        throw DatabaseError(u"database is not open"_s, SQLITE_MISUSE);
    sqlite3* handle = connection_->handle();
    level_ = connection_->transactionDepth + 1;
    if (sqlite3_get_autocommit(handle)) {
        const bool readOnly = sqlite3_db_readonly(handle, "main") == 1;
        connection_->run(readOnly ? "BEGIN" : "BEGIN IMMEDIATE", u"cannot begin a transaction"_s);
    } else {
        savepoint_ = "zv_tx_" + QByteArray::number(level_);
        connection_->run(("SAVEPOINT " + savepoint_).constData(), u"cannot begin a nested transaction"_s);
    }
    connection_->transactionDepth = level_;
    active_ = true;
}

Transaction::~Transaction()
{
    if (!active_ || !connection_->isOpen())
        return;
    try {
        rollback();
    } catch (const DatabaseError& error) {
        qWarning().noquote() << "transaction rollback failed:" << error.message();
    }
}

void Transaction::requireInnermost(const char* action) const
{
    if (!active_)
        throw DatabaseError(u"cannot %1 a transaction that has ended"_s.arg(QLatin1String(action)), SQLITE_MISUSE);
    if (connection_->transactionDepth != level_)
        throw DatabaseError(u"cannot %1 a transaction while an inner one is open"_s.arg(QLatin1String(action)),
                            SQLITE_MISUSE);
}

void Transaction::commit()
{
    requireInnermost("commit");
    if (savepoint_.isEmpty())
        connection_->run("COMMIT", u"cannot commit"_s);
    else
        connection_->run(("RELEASE " + savepoint_).constData(), u"cannot commit a nested transaction"_s);
    finish();
}

void Transaction::rollback()
{
    requireInnermost("roll back");
    finish();
    // SQLite rolls the whole transaction back by itself after some errors (disk full, I/O); then there is
    // nothing left to undo.
    if (sqlite3_get_autocommit(connection_->handle()))
        return;
    if (savepoint_.isEmpty())
        connection_->run("ROLLBACK", u"cannot roll back"_s);
    else
        connection_->exec(("ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_).constData(),
                          u"cannot roll back a nested transaction"_s);
}

void Transaction::finish()
{
    active_ = false;
    connection_->transactionDepth = level_ - 1;
}

ReadTransaction::ReadTransaction(Database& db)
    : connection_(db.connection_)
{
    // On a closed database there is nothing to share: the reads themselves tell that it is closed.
    if (!connection_ || !connection_->isOpen() || !sqlite3_get_autocommit(connection_->handle()))
        return;
    connection_->run("BEGIN", u"cannot begin a read transaction"_s);
    level_ = connection_->transactionDepth + 1;
    connection_->transactionDepth = level_;
    connection_->readTransactionLevel = level_;
}

ReadTransaction::~ReadTransaction()
{
    if (level_ == 0 || !connection_->isOpen())
        return;
    connection_->readTransactionLevel = 0;
    connection_->transactionDepth = level_ - 1;
    if (sqlite3_get_autocommit(connection_->handle()))
        return;
    try {
        connection_->run("COMMIT", u"cannot end a read transaction"_s);
    } catch (const DatabaseError& error) {
        qWarning().noquote() << "read transaction commit failed:" << error.message();
        try {
            connection_->exec("ROLLBACK", u"cannot roll back a read transaction"_s);
        } catch (const DatabaseError&) {
        }
    }
}

} // namespace zv::platform::db
