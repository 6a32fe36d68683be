#pragma once

#include "platform/services/platform_service.h"

#include <QString>

struct sqlite3;

namespace zv::platform {

// Opens SQLite database files for the application. The host owns where databases live and the settings
// every connection starts with (busy timeout, foreign keys); the application library wraps the handle it
// gets (see platform/db/database.h). Both binaries link the same system libsqlite3, so the handle may
// cross between them; the caller owns it and closes it with sqlite3_close_v2.
class DatabaseFactory : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.sqlite/1";
    const char* interfaceId() const override { return kInterfaceId; }

    enum class OpenMode {
        ReadOnly,  // the file must exist; nothing may be written
        ReadWrite, // the file must exist
        Create,    // read and write; the file and its missing parent folders are created
    };

    struct OpenResult
    {
        sqlite3* handle = nullptr; // null when opening failed
        int code = 0;              // SQLite's extended result code of the failure
        QString error;             // what went wrong, for logs; empty on success
    };

    // The folder the application's databases live in by default (the application documents directory).
    virtual QString databaseDirectory() const = 0;

    // Opens the database at path (":memory:" for a private in-memory database). The path is taken as a
    // file name, never as a URI.
    virtual OpenResult open(const QString& path, OpenMode mode) = 0;

    // Deletes the database file at path and its side files (-wal, -shm, -journal). True when none of
    // them is left.
    virtual bool removeDatabase(const QString& path) = 0;
};

} // namespace zv::platform
