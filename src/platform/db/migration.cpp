#include "platform/db/migration.h"

#include "platform/db/database.h"
#include "platform/db/transaction.h"

using namespace Qt::StringLiterals;

namespace zv::platform::db {

int userVersion(Database& db)
{
    auto statement = db.prepare(u"PRAGMA user_version"_s);
    statement.step();
    return int(statement.columnInt64(0));
}

MigrationResult migrate(Database& db, const std::vector<MigrationStep>& steps)
{
    const int target = int(steps.size());
    const int from = userVersion(db);
    if (from > target)
        return {MigrationOutcome::NewerThanCode, from, from};
    if (from == target)
        return {MigrationOutcome::AlreadyCurrent, from, from};

    int version = from;
    while (version < target) {
        Transaction transaction(db);
        // Read again under the write lock: another connection may have migrated in the meantime.
        version = userVersion(db);
        if (version >= target)
            break;
        steps[std::size_t(version)](db);
        // PRAGMA takes no parameters; the number comes from the code, not from outside.
        db.execute(u"PRAGMA user_version = %1"_s.arg(version + 1));
        transaction.commit();
        ++version;
    }
    if (version > target)
        return {MigrationOutcome::NewerThanCode, from, version};
    return {MigrationOutcome::Migrated, from, version};
}

} // namespace zv::platform::db
