// Database names of the accounts, and the owner record that keeps two accounts whose names collide apart, on
// real SQLite files under the test's private documents folder.
#include "core/matrix/accounts/matrix_database_helper.h"
#include "tests/core/matrix/accounts/test_printers.h"
#include "host/services/registrations.h"
#include "platform/crypto/random.h"
#include "platform/crypto/sha256.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct NameCase
{
    const char* name;
    std::optional<const char*> userId;
    std::optional<const char*> homeserver;
    const char* expected;
};

std::optional<QString> optionalText(const std::optional<const char*>& value)
{
    return value ? std::optional<QString>(QString::fromUtf8(*value)) : std::nullopt;
}

void PrintTo(const NameCase& value, std::ostream* out)
{
    *out << value.name;
}

class DbNameForUser : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(DbNameForUser, GivesTheAccountsDatabaseName)
{
    EXPECT_EQ(MatrixDatabaseHelper::dbNameForUser(optionalText(GetParam().userId), optionalText(GetParam().homeserver)),
        QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, DbNameForUser,
    ::testing::Values(NameCase{"NoUser", std::nullopt, std::nullopt, "vanu_matrix_db"},
        NameCase{"EmptyUser", "", "https://home", "vanu_matrix_db"},
        NameCase{"FullId", "@alice:home", std::nullopt, "vanu_matrix_db_alice_home"},
        NameCase{"BareNameTakesTheHomeserverHost", "alice", "home:8448", "vanu_matrix_db_alice_home"},
        NameCase{"BareNameWithHttpAddress", "alice", "http://localhost:8008/", "vanu_matrix_db_alice_localhost"},
        NameCase{"BareNameWithoutHomeserver", "alice", std::nullopt, "vanu_matrix_db_alice"},
        NameCase{"FullIdIgnoresTheHomeserver", "@alice:home", "https://other.example", "vanu_matrix_db_alice_home"},
        NameCase{"LeadingAtSigns", "@@bob:home", std::nullopt, "vanu_matrix_db_bob_home"},
        NameCase{"Trimmed", "  @bob:home  ", std::nullopt, "vanu_matrix_db_bob_home"},
        NameCase{"DotsAndDashes", "@a.b-c:matrix.example.org", std::nullopt, "vanu_matrix_db_a_b_c_matrix_example_org"},
        NameCase{"NonAscii", "@lân:hs", std::nullopt, "vanu_matrix_db_l_n_hs"},
        NameCase{"PathCharacters", "@../x:hs/..", std::nullopt, "vanu_matrix_db____x_hs___"}),
    [](const auto& info) { return std::string(info.param.name); });

// A real documents folder with the host's SQLite factory; the accounts' database folder is emptied around
// every test.
class DatabaseOwners : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerSqlite(registry_.registrarFor(platform::names::sqlite));
        platform::setRegistry(&registry_);
        QDir(MatrixDatabaseHelper::directory()).removeRecursively();
    }

    void TearDown() override
    {
        QDir(MatrixDatabaseHelper::directory()).removeRecursively();
        platform::setRegistry(nullptr);
    }

    static QString hashed(const char* base, const char* identity)
    {
        return QString::fromUtf8(base) + u'_'
            + QString::fromLatin1(platform::crypto::sha256(QByteArray(identity)).toHex().left(8));
    }

    platform::PlatformRegistry registry_;
};

TEST_F(DatabaseOwners, DatabasesLiveInTheAccountsFolderOfTheDocumentsDirectory)
{
    EXPECT_EQ(MatrixDatabaseHelper::databasePath(u"vanu_matrix_db_alice_home"_s),
        registry_.require<platform::DatabaseFactory>(platform::names::sqlite)->databaseDirectory()
            + u"/vanu_matrix/vanu_matrix_db_alice_home.db"_s);
}

TEST_F(DatabaseOwners, SecondAccountWithACollidingNameGetsItsOwnDatabase)
{
    const QString first = u"@a.b:c"_s;
    const QString second = u"@a_b:c"_s;
    ASSERT_EQ(MatrixDatabaseHelper::dbNameForUser(first), MatrixDatabaseHelper::dbNameForUser(second));

    EXPECT_EQ(MatrixDatabaseHelper::claimDatabaseForUser(first), u"vanu_matrix_db_a_b_c"_s);
    const QString expected = hashed("vanu_matrix_db_a_b_c", "@a_b:c");
    EXPECT_EQ(MatrixDatabaseHelper::databaseNameForUser(second), expected);
    EXPECT_EQ(MatrixDatabaseHelper::claimDatabaseForUser(second), expected);

    EXPECT_EQ(MatrixDatabaseHelper::ownerOf(u"vanu_matrix_db_a_b_c"_s), first);
    EXPECT_EQ(MatrixDatabaseHelper::ownerOf(expected), second);
    // Both keep their names, whichever asks.
    EXPECT_EQ(MatrixDatabaseHelper::claimDatabaseForUser(first), u"vanu_matrix_db_a_b_c"_s);
    EXPECT_EQ(MatrixDatabaseHelper::databaseNameForUser(second), expected);
}

TEST_F(DatabaseOwners, SuffixedDatabaseStaysWithItsAccountAfterTheOtherIsDeleted)
{
    MatrixDatabaseHelper::claimDatabaseForUser(u"@a.b:c"_s);
    const QString second = MatrixDatabaseHelper::claimDatabaseForUser(u"@a_b:c"_s);
    ASSERT_TRUE(QFile::remove(MatrixDatabaseHelper::databasePath(u"vanu_matrix_db_a_b_c"_s)));

    EXPECT_EQ(MatrixDatabaseHelper::databaseNameForUser(u"@a_b:c"_s), second);
    // The freed plain name goes to the next account that asks for it.
    EXPECT_EQ(MatrixDatabaseHelper::claimDatabaseForUser(u"@a.b:c"_s), u"vanu_matrix_db_a_b_c"_s);
}

TEST_F(DatabaseOwners, OneAccountWrittenDifferentlyKeepsOneDatabase)
{
    const QString name = MatrixDatabaseHelper::claimDatabaseForUser(u"@bob:home"_s);
    EXPECT_EQ(name, u"vanu_matrix_db_bob_home"_s);
    EXPECT_EQ(MatrixDatabaseHelper::claimDatabaseForUser(u"@@bob:home"_s), name);
    EXPECT_EQ(MatrixDatabaseHelper::claimDatabaseForUser(u" bob:home"_s), name);
    EXPECT_EQ(MatrixDatabaseHelper::claimDatabaseForUser(u"bob"_s, u"https://home"_s), name);
    EXPECT_EQ(MatrixDatabaseHelper::ownerOf(name), u"@bob:home"_s);
}

TEST_F(DatabaseOwners, SharedDatabaseBelongsToNobody)
{
    EXPECT_EQ(MatrixDatabaseHelper::claimDatabaseForUser(std::nullopt), u"vanu_matrix_db"_s);
    EXPECT_EQ(MatrixDatabaseHelper::ownerOf(u"vanu_matrix_db"_s), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(MatrixDatabaseHelper::databasePath(u"vanu_matrix_db"_s)));
}

TEST_F(DatabaseOwners, DatabaseWithoutAnOwnerRecordGoesToTheFirstAccountThatOpensIt)
{
    // A database left by a version that recorded no owner.
    QDir().mkpath(MatrixDatabaseHelper::directory());
    const auto key = platform::crypto::randomBytes(32);
    {
        auto store = matrix::MatrixStore::open(MatrixDatabaseHelper::databasePath(u"vanu_matrix_db_a_b_c"_s), key);
        store->setSyncToken(u"s1"_s);
    }
    EXPECT_EQ(MatrixDatabaseHelper::ownerOf(u"vanu_matrix_db_a_b_c"_s), std::nullopt);
    EXPECT_EQ(MatrixDatabaseHelper::databaseNameForUser(u"@a_b:c"_s), u"vanu_matrix_db_a_b_c"_s);

    EXPECT_EQ(MatrixDatabaseHelper::claimDatabaseForUser(u"@a.b:c"_s), u"vanu_matrix_db_a_b_c"_s);
    EXPECT_EQ(MatrixDatabaseHelper::databaseNameForUser(u"@a_b:c"_s), hashed("vanu_matrix_db_a_b_c", "@a_b:c"));
    // The store's own data is untouched by the owner record.
    auto store = matrix::MatrixStore::open(MatrixDatabaseHelper::databasePath(u"vanu_matrix_db_a_b_c"_s), key);
    EXPECT_EQ(store->syncToken(), u"s1"_s);
}

TEST_F(DatabaseOwners, OwnerRecordSurvivesTheStoreAndItsSignOutClear)
{
    const QString name = MatrixDatabaseHelper::claimDatabaseForUser(u"@alice:home"_s);
    {
        auto store = matrix::MatrixStore::open(MatrixDatabaseHelper::databasePath(name), platform::crypto::randomBytes(32));
        matrix::ClientRecord record;
        record.userId = u"@alice:home"_s;
        record.deviceId = u"DEVICE"_s;
        store->saveClientRecord(record);
        store->clear();
        // Read while the store holds the file open.
        EXPECT_EQ(MatrixDatabaseHelper::ownerOf(name), u"@alice:home"_s);
    }
    EXPECT_EQ(MatrixDatabaseHelper::ownerOf(name), u"@alice:home"_s);
    EXPECT_EQ(MatrixDatabaseHelper::databaseNameForUser(u"@alice_home"_s), hashed("vanu_matrix_db_alice_home", "@alice_home"));
}

TEST_F(DatabaseOwners, FileThatIsNoDatabaseHasNoOwner)
{
    QDir().mkpath(MatrixDatabaseHelper::directory());
    QFile garbage(MatrixDatabaseHelper::databasePath(u"vanu_matrix_db_x_y"_s));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();

    EXPECT_EQ(MatrixDatabaseHelper::ownerOf(u"vanu_matrix_db_x_y"_s), std::nullopt);
    EXPECT_EQ(MatrixDatabaseHelper::ownerOf(u"vanu_matrix_db_missing"_s), std::nullopt);
}

} // namespace
} // namespace zv
