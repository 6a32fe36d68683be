#include "host/services/sqlite_database_factory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv::host {

namespace {

int flagsFor(platform::DatabaseFactory::OpenMode mode)
{
    using Mode = platform::DatabaseFactory::OpenMode;
    // No SQLITE_OPEN_URI: a path is always a file name, never a URI with options of its own.
    const int common = SQLITE_OPEN_EXRESCODE;
    switch (mode) {
    case Mode::ReadOnly:
        return common | SQLITE_OPEN_READONLY;
    case Mode::ReadWrite:
        return common | SQLITE_OPEN_READWRITE;
    case Mode::Create:
        return common | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    }
    return common | SQLITE_OPEN_READONLY;
}

bool isFileDatabase(const QString& path)
{
    return !path.isEmpty() && path != u":memory:"_s;
}

platform::DatabaseFactory::OpenResult failure(sqlite3* handle, int code, const QString& what)
{
    const QString text = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(code));
    sqlite3_close_v2(handle);
    return {nullptr, code, u"%1: %2 (code %3)"_s.arg(what, text).arg(code)};
}

} // namespace

QString SqliteDatabaseFactory::databaseDirectory() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

platform::DatabaseFactory::OpenResult SqliteDatabaseFactory::open(const QString& path, OpenMode mode)
{
    if (mode == OpenMode::Create && isFileDatabase(path)) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            return {nullptr, SQLITE_CANTOPEN, u"cannot create the folder of database %1"_s.arg(path)};
    }

    sqlite3* handle = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, flagsFor(mode), nullptr);
    if (opened != SQLITE_OK)
        return failure(handle, opened, u"cannot open database %1"_s.arg(path));

    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    const int pragma = sqlite3_exec(handle, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    if (pragma != SQLITE_OK)
        return failure(handle, sqlite3_extended_errcode(handle), u"cannot set up database %1"_s.arg(path));
    return {handle, SQLITE_OK, {}};
}

bool SqliteDatabaseFactory::removeDatabase(const QString& path)
{
    bool removed = true;
    for (const QString& suffix : {QString(), u"-wal"_s, u"-shm"_s, u"-journal"_s}) {
        const QString file = path + suffix;
        if (QFileInfo::exists(file) && !QFile::remove(file))
            removed = false;
    }
    return removed;
}

void registerSqlite(const Registrar& registrar)
{
    registrar.provide(std::make_shared<SqliteDatabaseFactory>());
}

} // namespace zv::host
