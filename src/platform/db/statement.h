#pragma once

#include <QByteArray>
#include <QString>

#include <concepts>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

struct sqlite3_stmt;

namespace zv::platform::db {

namespace detail {
class Connection;
}

// One prepared statement of a Database (from Database::prepare). Values always go in through bind();
// parameters count from 1 ("?1") or are named with their prefix (":id"); result columns count from 0.
// When the statement is destroyed it goes back, reset and with its bindings cleared, to the database's
// cache, so preparing the same SQL again costs nothing. Throws DatabaseError on failure.
class Statement
{
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Any integer (bool included) is stored as a 64-bit integer; unsigned 64-bit values do not fit.
    template <std::integral T>
        requires(std::is_signed_v<T> || sizeof(T) < sizeof(qint64))
    Statement& bind(int index, T value)
    {
        return bindInt64(index, static_cast<qint64>(value));
    }
    template <std::integral T>
        requires(std::is_unsigned_v<T> && sizeof(T) >= sizeof(qint64))
    Statement& bind(int index, T value) = delete;
    Statement& bind(int index, double value);
    Statement& bind(int index, const QString& text);
    Statement& bind(int index, const std::string& text); // UTF-8
    Statement& bind(int index, const char* text);        // UTF-8; a null pointer binds NULL
    Statement& bind(int index, const QByteArray& blob);  // an empty array is an empty blob, not NULL
    Statement& bind(int index, std::nullptr_t);

    template <class T>
    Statement& bind(const char* name, T&& value)
    {
        return bind(parameterIndex(name), std::forward<T>(value));
    }
    template <class T>
    Statement& bind(const QString& name, T&& value)
    {
        return bind(parameterIndex(name.toUtf8().constData()), std::forward<T>(value));
    }

    // Runs the statement to its next row: true when a row is ready to read, false when it is done.
    bool step();
    // Makes the statement ready to run again; the bindings are cleared too.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    qint64 columnInt64(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;
    std::string columnString(int column) const; // UTF-8
    // The UTF-8 text in SQLite's own buffer, without a copy: valid until the next step(), reset() or read of the
    // column in another form.
    std::string_view columnView(int column) const;
    QByteArray columnBlob(int column) const;

private:
    friend class Database;
    Statement(std::shared_ptr<detail::Connection> connection, std::string sql, sqlite3_stmt* statement);

    Statement& bindInt64(int index, qint64 value);
    int parameterIndex(const char* name) const;
    void check(int result, const char* what) const;
    sqlite3_stmt* require() const;
    void release();

    std::shared_ptr<detail::Connection> connection_;
    std::string sql_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace zv::platform::db
