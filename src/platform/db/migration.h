#pragma once

#include <functional>
#include <vector>

namespace zv::platform::db {

class Database;

// steps[i] brings a database from schema version i to i + 1; the code's version is steps.size().
using MigrationStep = std::function<void(Database&)>;

enum class MigrationOutcome {
    AlreadyCurrent,
    Migrated,
    NewerThanCode, // written by a newer version of the application; left untouched
};

struct MigrationResult
{
    MigrationOutcome outcome;
    int fromVersion;
    int toVersion;
};

// The schema version kept in the database header (PRAGMA user_version); 0 for a new database.
int userVersion(Database& db);

// Applies the steps the database lacks, in order, each in a transaction of its own together with the
// version it reaches. A step that throws is rolled back and its exception passed on; the steps before it
// stay applied. A database newer than the code is reported, never downgraded.
MigrationResult migrate(Database& db, const std::vector<MigrationStep>& steps);

} // namespace zv::platform::db
