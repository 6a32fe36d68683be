#pragma once

#include <QString>

#include <optional>

namespace zv {

// The per-account SQLite databases of the Matrix client: their names, where their files live, and which
// account each one belongs to.
//
// dbNameForUser is not one-to-one ("@a.b:c" and "@a_b:c" give one name), so each database records the user
// id of the account it was opened for. When the database of a name already belongs to another account, the
// second account uses that name followed by "_" and the first 8 hex digits of the SHA-256 of its user id;
// one account's sign-in never reuses, and so never wipes, another account's database.
//
// A user id counts as the same account however it is written: leading at signs and the surrounding blanks
// do not matter, and a bare name is qualified with the homeserver's host as dbNameForUser does.
//
// Files are opened through the registered database factory. Main thread only.
class MatrixDatabaseHelper
{
public:
    MatrixDatabaseHelper() = delete;

    // The database name of an account: "vanu_matrix_db" without a user id; else the trimmed id (a bare name
    // followed by ":" and the host of homeserverUrl when one is given), leading at signs removed, every
    // character other than an ASCII letter, digit or underscore turned into "_", after "vanu_matrix_db_".
    // "@alice:home" gives "vanu_matrix_db_alice_home".
    static QString dbNameForUser(const std::optional<QString>& userId,
        const std::optional<QString>& homeserverUrl = std::nullopt);

    // The name the account's database has on this machine: dbNameForUser, or its suffixed form when that
    // database belongs to another account (or when this account's database already has the suffixed name).
    // Reads the recorded owners; creates nothing.
    static QString databaseNameForUser(const std::optional<QString>& userId,
        const std::optional<QString>& homeserverUrl = std::nullopt);

    // databaseNameForUser, after recording the account as the owner of that database (creating its folder
    // and file when missing). Call it before opening the account's database. Without a user id this is the
    // shared "vanu_matrix_db", which belongs to nobody. Throws zv::platform::db::DatabaseError when the file
    // cannot be written.
    static QString claimDatabaseForUser(const std::optional<QString>& userId,
        const std::optional<QString>& homeserverUrl = std::nullopt);

    // The user id recorded in the named database; nothing when the file does not exist, records no owner or
    // cannot be read.
    static std::optional<QString> ownerOf(const QString& databaseName);

    // "<application documents directory>/vanu_matrix".
    static QString directory();
    // "<directory>/<name>.db".
    static QString databasePath(const QString& databaseName);
};

} // namespace zv
