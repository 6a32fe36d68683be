#include "platform/db/statement.h"

#include "platform/db/connection.h"
#include "platform/db/database_error.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace zv::platform::db {

Statement::Statement(std::shared_ptr<detail::Connection> connection, std::string sql, sqlite3_stmt* statement)
    : connection_(std::move(connection))
    , sql_(std::move(sql))
    , statement_(statement)
{
}

Statement::Statement(Statement&& other) noexcept
    : connection_(std::move(other.connection_))
    , sql_(std::move(other.sql_))
    , statement_(std::exchange(other.statement_, nullptr))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        release();
        connection_ = std::move(other.connection_);
        sql_ = std::move(other.sql_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

Statement::~Statement()
{
    release();
}

void Statement::release()
{
    if (statement_)
        connection_->release(sql_, std::exchange(statement_, nullptr));
}

sqlite3_stmt* Statement::require() const
{
    if (!statement_)
        throw DatabaseError(u"statement was moved from"_s, SQLITE_MISUSE);
    return statement_;
}

void Statement::check(int result, const char* what) const
{
    if (result != SQLITE_OK)
        throw DatabaseError::fromConnection(sqlite3_db_handle(statement_),
                                            u"%1 \"%2\""_s.arg(QLatin1String(what), QString::fromStdString(sql_)));
}

int Statement::parameterIndex(const char* name) const
{
    const int index = sqlite3_bind_parameter_index(require(), name);
    if (index == 0)
        throw DatabaseError(u"no parameter %1 in \"%2\""_s.arg(QString::fromUtf8(name), QString::fromStdString(sql_)),
                            SQLITE_RANGE);
    return index;
}

Statement& Statement::bindInt64(int index, qint64 value)
{
    check(sqlite3_bind_int64(require(), index, value), "cannot bind to");
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    check(sqlite3_bind_double(require(), index, value), "cannot bind to");
    return *this;
}

Statement& Statement::bind(int index, const QString& text)
{
    return bind(index, text.toStdString());
}

Statement& Statement::bind(int index, const std::string& text)
{
    // data() is never null, so an empty text stays an empty text.
    check(sqlite3_bind_text64(require(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
          "cannot bind to");
    return *this;
}

Statement& Statement::bind(int index, const char* text)
{
    if (!text)
        return bind(index, nullptr);
    return bind(index, std::string(text));
}

Statement& Statement::bind(int index, const QByteArray& blob)
{
    // constData() is never null, so an empty array stays an empty blob.
    check(sqlite3_bind_blob64(require(), index, blob.constData(), quint64(blob.size()), SQLITE_TRANSIENT),
          "cannot bind to");
    return *this;
}

Statement& Statement::bind(int index, std::nullptr_t)
{
    check(sqlite3_bind_null(require(), index), "cannot bind to");
    return *this;
}

bool Statement::step()
{
    const int result = sqlite3_step(require());
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    const auto error = DatabaseError::fromConnection(sqlite3_db_handle(statement_),
                                                     u"cannot run \"%1\""_s.arg(QString::fromStdString(sql_)));
    sqlite3_reset(statement_);
    throw error;
}

void Statement::reset()
{
    sqlite3_reset(require());
    sqlite3_clear_bindings(statement_);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(require());
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(require(), column));
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(require(), column) == SQLITE_NULL;
}

qint64 Statement::columnInt64(int column) const
{
    return sqlite3_column_int64(require(), column);
}

double Statement::columnDouble(int column) const
{
    return sqlite3_column_double(require(), column);
}

QString Statement::columnText(int column) const
{
    const auto text = columnString(column);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string Statement::columnString(int column) const
{
    return std::string(columnView(column));
}

std::string_view Statement::columnView(int column) const
{
    // Pointer first, then the size: the size call must see the text form the pointer call produced.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(require(), column));
    const int size = sqlite3_column_bytes(statement_, column);
    return text ? std::string_view(text, std::size_t(size)) : std::string_view();
}

QByteArray Statement::columnBlob(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(require(), column));
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? QByteArray(data, size) : QByteArray();
}

} // namespace zv::platform::db
