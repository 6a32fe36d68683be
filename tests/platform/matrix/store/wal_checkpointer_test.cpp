// The write-ahead log folded back into the database file by a second connection beside the writer: a commit that
// makes the log long ends without copying it, the copy lands in the file, and the store stays readable throughout.
#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "platform/matrix/store/wal_checkpointer.h"

#include "tests/platform/matrix/store/store_test_fixture.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using zv::platform::db::Database;

namespace matrix::test {
namespace {

using WalCheckpointerTest = StoreTest;

TEST_F(WalCheckpointerTest, LongLogIsCopiedIntoTheFileBesideTheWriter)
{
    const auto file = folder_.filePath(u"log.db"_s);
    auto writer = Database::open(file);
    writer.execute(u"CREATE TABLE t (v BLOB NOT NULL)"_s);
    constexpr int kRows = WalCheckpointer::kCheckpointPages + 200; // one page each at least
    {
        WalCheckpointer checkpointer(writer, Database::open(file));
        zv::platform::db::Transaction transaction(writer);
        const QByteArray page(4096, 'x');
        for (int i = 0; i < kRows; ++i)
            writer.prepare(u"INSERT INTO t (v) VALUES (?1)"_s).bind(1, page).step();
        transaction.commit();

        checkpointer.wait();
        EXPECT_GT(QFileInfo(file).size(), qint64(kRows) * 4096);
        auto count = writer.prepare(u"SELECT count(*) FROM t"_s);
        ASSERT_TRUE(count.step());
        EXPECT_EQ(count.columnInt64(0), kRows);
    }
    // Without it the writer checkpoints by itself again, and closing folds the log back and removes it.
    writer.prepare(u"DELETE FROM t"_s).step();
    writer.close();
    EXPECT_FALSE(QFileInfo::exists(file + u"-wal"_s));
    auto reader = Database::open(file);
    auto count = reader.prepare(u"SELECT count(*) FROM t"_s);
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnInt64(0), 0);
}

} // namespace
} // namespace matrix::test
