#include "db_test_fixture.h"

#include "platform/db/migration.h"

#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace zv::platform::db::test {
namespace {

struct MigrationCase
{
    const char* name;
    int startVersion;
    int failingStep; // index of the step that throws, -1 for none
    MigrationOutcome outcome;
    int finalVersion;
    std::vector<int> stepsRun;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const MigrationCase& c, std::ostream* os)
{
    *os << c.name;
}

class DbMigrate : public DbTest, public ::testing::WithParamInterface<MigrationCase>
{
protected:
    // Three steps; step i creates table t<i+1>. The failing step creates its table, then throws.
    std::vector<MigrationStep> steps(int failingStep)
    {
        std::vector<MigrationStep> result;
        for (int i = 0; i < 3; ++i) {
            result.push_back([this, i, failingStep](Database& db) {
                run_.push_back(i);
                db.execute(u"CREATE TABLE t%1 (x)"_s.arg(i + 1));
                if (i == failingStep)
                    throw std::runtime_error("step failed");
            });
        }
        return result;
    }

    bool tableExists(Database& db, int number)
    {
        auto statement = db.prepare(u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"_s);
        statement.bind(1, u"t%1"_s.arg(number));
        statement.step();
        return statement.columnInt64(0) == 1;
    }

    std::vector<int> run_;
};

TEST_P(DbMigrate, AppliesMissingStepsInOrder)
{
    const auto& c = GetParam();
    auto db = open();
    if (c.startVersion <= 3) {
        auto first = steps(-1);
        first.resize(std::size_t(c.startVersion));
        migrate(db, first);
    } else {
        db.execute(u"PRAGMA user_version = %1"_s.arg(c.startVersion));
    }
    run_.clear();

    if (c.failingStep >= 0) {
        EXPECT_THROW(migrate(db, steps(c.failingStep)), std::runtime_error);
        EXPECT_FALSE(tableExists(db, c.failingStep + 1)) << "the failed step was not rolled back";
    } else {
        const auto result = migrate(db, steps(-1));
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.fromVersion, c.startVersion);
        EXPECT_EQ(result.toVersion, c.finalVersion);
    }
    EXPECT_EQ(run_, c.stepsRun);

    db.close();
    auto reopened = open();
    EXPECT_EQ(userVersion(reopened), c.finalVersion);
    for (int table = 1; table <= 3; ++table)
        EXPECT_EQ(tableExists(reopened, table), table <= c.finalVersion && c.startVersion <= 3) << "t" << table;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DbMigrate,
    ::testing::Values(MigrationCase{"Fresh", 0, -1, MigrationOutcome::Migrated, 3, {0, 1, 2}},
                      MigrationCase{"Partial", 1, -1, MigrationOutcome::Migrated, 3, {1, 2}},
                      MigrationCase{"AlreadyCurrent", 3, -1, MigrationOutcome::AlreadyCurrent, 3, {}},
                      MigrationCase{"FailingStepKeepsEarlierSteps", 0, 1, MigrationOutcome::Migrated, 1, {0, 1}},
                      MigrationCase{"NewerThanCodeIsNotDowngraded", 5, -1, MigrationOutcome::NewerThanCode, 5, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv::platform::db::test
