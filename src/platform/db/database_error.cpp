#include "platform/db/database_error.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace zv::platform::db {

DatabaseError::DatabaseError(const QString& message, int code)
    : std::runtime_error(message.toStdString())
    , message_(message)
    , code_(code)
{
}

DatabaseError DatabaseError::fromConnection(sqlite3* handle, const QString& what)
{
    const int code = sqlite3_extended_errcode(handle);
    return DatabaseError(u"%1: %2 (code %3)"_s.arg(what, QString::fromUtf8(sqlite3_errmsg(handle))).arg(code), code);
}

} // namespace zv::platform::db
