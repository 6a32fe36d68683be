#pragma once

#include "platform/matrix/store/matrix_store.h"
#include "platform/services/database_factory.h"

#include <QFile>
#include <QString>

#include <sqlite3.h>

// Opens files the way the host's factory does (busy timeout, foreign keys); the benchmarks run without the host.
class BenchDatabaseFactory final : public zv::platform::DatabaseFactory
{
public:
    QString databaseDirectory() const override { return {}; }

    OpenResult open(const QString& path, OpenMode) override
    {
        sqlite3* handle = nullptr;
        const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE, nullptr);
        if (opened != SQLITE_OK) {
            sqlite3_close_v2(handle);
            return {nullptr, opened, QStringLiteral("cannot open %1").arg(path)};
        }
        sqlite3_busy_timeout(handle, 5000);
        sqlite3_exec(handle, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
        return {handle, SQLITE_OK, {}};
    }

    bool removeDatabase(const QString& path) override { return matrix::MatrixStore::deleteFiles(path); }
};
