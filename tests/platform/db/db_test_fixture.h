#pragma once

#include "host/services/registrations.h"
#include "platform/db/database.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zv::platform::db::test {

// Real SQLite files in a temporary folder, opened through the host's real factory, which is also installed
// as the process registry for the test's duration.
class DbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        host::registerSqlite(registry_.registrarFor(names::sqlite));
        factory_ = registry_.require<DatabaseFactory>(names::sqlite);
        setRegistry(&registry_);
    }

    void TearDown() override { setRegistry(nullptr); }

    QString pathFor(const QString& name) const { return folder_.filePath(name); }

    Database open(const QString& name = QStringLiteral("test.db"), Database::OpenMode mode = Database::OpenMode::Create)
    {
        return Database::open(*factory_, pathFor(name), mode);
    }

    // The single integer a query yields.
    static qint64 scalar(Database& db, const QString& sql)
    {
        auto statement = db.prepare(sql);
        EXPECT_TRUE(statement.step()) << sql.toStdString();
        return statement.columnInt64(0);
    }

    QTemporaryDir folder_;
    PlatformRegistry registry_;
    std::shared_ptr<DatabaseFactory> factory_;
};

} // namespace zv::platform::db::test
