#include "db_test_fixture.h"

#include <sqlite3.h>

#include <limits>
#include <variant>

using namespace Qt::StringLiterals;

namespace zv::platform::db::test {
namespace {

using Value = std::variant<qint64, double, QString, std::string, QByteArray, std::nullptr_t>;

struct RoundTripCase
{
    const char* name;
    Value value;
    const char* sqlType; // what SQLite stored, as typeof() names it
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

class DbBindRoundTrip : public DbTest, public ::testing::WithParamInterface<RoundTripCase>
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db_ = open();
        db_.execute(u"CREATE TABLE v (x)"_s); // no type affinity: the value is stored as bound
    }

    void expectStored(Statement& row, const Value& expected)
    {
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, qint64>) {
                    EXPECT_EQ(row.columnInt64(0), value);
                } else if constexpr (std::is_same_v<T, double>) {
                    EXPECT_EQ(row.columnDouble(0), value);
                } else if constexpr (std::is_same_v<T, QString>) {
                    EXPECT_EQ(row.columnText(0), value);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    EXPECT_EQ(row.columnString(0), value);
                } else if constexpr (std::is_same_v<T, QByteArray>) {
                    EXPECT_EQ(row.columnBlob(0), value);
                }
                EXPECT_EQ(row.isNull(0), (std::is_same_v<T, std::nullptr_t>));
            },
            expected);
    }

    Database db_;
};

TEST_P(DbBindRoundTrip, ReadsBackWhatWasBoundByIndexAndByName)
{
    const auto& c = GetParam();
    for (const char* sql : {"INSERT INTO v (x) VALUES (?1)", "INSERT INTO v (x) VALUES (:value)"}) {
        db_.execute(u"DELETE FROM v"_s);
        auto insert = db_.prepare(QString::fromLatin1(sql));
        std::visit(
            [&](const auto& value) {
                if (QByteArray(sql).contains(':'))
                    insert.bind(":value", value);
                else
                    insert.bind(1, value);
            },
            c.value);
        EXPECT_FALSE(insert.step());

        auto select = db_.prepare(u"SELECT x, typeof(x) FROM v"_s);
        ASSERT_TRUE(select.step()) << sql;
        EXPECT_EQ(select.columnString(1), c.sqlType) << sql;
        expectStored(select, c.value);
        EXPECT_FALSE(select.step());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DbBindRoundTrip,
    ::testing::Values(
        RoundTripCase{"Int64Max", std::numeric_limits<qint64>::max(), "integer"},
        RoundTripCase{"Int64Min", std::numeric_limits<qint64>::min(), "integer"},
        RoundTripCase{"Zero", qint64(0), "integer"},
        RoundTripCase{"Double", -1234.5e-300, "real"},
        RoundTripCase{"UnicodeText", QString::fromUtf8("Tiếng Việt, 中文, ខ្មែរ 🎉"), "text"},
        RoundTripCase{"EmptyTextIsNotNull", QString(u""_s), "text"},
        RoundTripCase{"Utf8TextWithNul", std::string("before\0after", 12), "text"},
        RoundTripCase{"BlobWithNulsAndHighBytes", QByteArray("\0\x01\xff\0zz\0", 7), "blob"},
        RoundTripCase{"EmptyBlobIsNotNull", QByteArray(), "blob"},
        RoundTripCase{"Null", nullptr, "null"}),
    [](const auto& info) { return std::string(info.param.name); });

class DbStatement : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db_ = open();
        db_.execute(u"CREATE TABLE accounts (user TEXT PRIMARY KEY, token TEXT)"_s);
    }

    Database db_;
};

TEST_F(DbStatement, PrepareErrorCarriesSqliteText)
{
    try {
        db_.prepare(u"SELECT * FROM missing"_s);
        FAIL() << "prepare succeeded";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().contains(u"no such table: missing"_s)) << error.what();
        EXPECT_EQ(error.code(), SQLITE_ERROR);
    }
}

TEST_F(DbStatement, ConstraintErrorNamesTheConstraintButNeverTheBoundValue)
{
    const QString secret = u"syt_secret_token_value"_s;
    auto insert = db_.prepare(u"INSERT INTO accounts (user, token) VALUES (?, ?)"_s);
    insert.bind(1, u"@alice:home"_s).bind(2, secret).step();
    insert.reset();
    insert.bind(1, u"@alice:home"_s).bind(2, secret);
    try {
        insert.step();
        FAIL() << "duplicate insert succeeded";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT_PRIMARYKEY);
        EXPECT_EQ(error.primaryCode(), SQLITE_CONSTRAINT);
        EXPECT_TRUE(error.message().contains(u"UNIQUE constraint failed: accounts.user"_s)) << error.what();
        EXPECT_FALSE(error.message().contains(secret));
        EXPECT_FALSE(error.message().contains(u"@alice:home"_s));
    }
}

TEST_F(DbStatement, StatementTakenFromTheCacheStartsWithoutOldBindings)
{
    {
        auto first = db_.prepare(u"SELECT ?"_s);
        first.bind(1, qint64(42));
        ASSERT_TRUE(first.step());
        EXPECT_EQ(first.columnInt64(0), 42);
    }
    auto again = db_.prepare(u"SELECT ?"_s);
    ASSERT_TRUE(again.step());
    EXPECT_TRUE(again.isNull(0));
}

TEST_F(DbStatement, SameSqlCanRunTwiceAtOnce)
{
    for (const char* user : {"@a:x", "@b:x"})
        db_.prepare(u"INSERT INTO accounts (user) VALUES (?)"_s).bind(1, user).step();

    auto outer = db_.prepare(u"SELECT user FROM accounts ORDER BY user"_s);
    QStringList pairs;
    while (outer.step()) {
        auto inner = db_.prepare(u"SELECT user FROM accounts ORDER BY user"_s);
        while (inner.step())
            pairs << outer.columnText(0) + u"/"_s + inner.columnText(0);
    }
    EXPECT_EQ(pairs, (QStringList{u"@a:x/@a:x"_s, u"@a:x/@b:x"_s, u"@b:x/@a:x"_s, u"@b:x/@b:x"_s}));
    outer = db_.prepare(u"SELECT user FROM accounts ORDER BY user"_s); // the one kept after both were given back
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(outer.columnText(0), u"@a:x"_s);
}

TEST_F(DbStatement, ResetRunsTheStatementAgainWithNewValues)
{
    auto insert = db_.prepare(u"INSERT INTO accounts (user) VALUES (:user)"_s);
    insert.bind(":user", "@a:x").step();
    insert.reset();
    insert.bind(u":user"_s, u"@b:x"_s).step();
    EXPECT_EQ(scalar(db_, u"SELECT count(*) FROM accounts"_s), 2);
    EXPECT_EQ(db_.changes(), 1);
}

TEST_F(DbStatement, RefusesTextWithMoreThanOneStatement)
{
    EXPECT_THROW(db_.prepare(u"DELETE FROM accounts; DROP TABLE accounts"_s), DatabaseError);
    EXPECT_EQ(scalar(db_, u"SELECT count(*) FROM sqlite_master WHERE name = 'accounts'"_s), 1);
}

TEST_F(DbStatement, UnknownParameterNameIsAnError)
{
    auto insert = db_.prepare(u"INSERT INTO accounts (user) VALUES (:user)"_s);
    EXPECT_THROW(insert.bind(":usr", "@a:x"), DatabaseError);
}

} // namespace
} // namespace zv::platform::db::test
