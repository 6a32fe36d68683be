#pragma once

#include "host/services/registrations.h"
#include "platform/services/database_factory.h"

namespace zv::host {

// Opens SQLite files through the system libsqlite3. Every connection starts with a busy timeout, so two
// processes sharing a file wait for each other instead of failing at once, and with foreign keys enforced.
class SqliteDatabaseFactory final : public platform::DatabaseFactory
{
public:
    static constexpr int kBusyTimeoutMs = 5000;

    QString databaseDirectory() const override;
    OpenResult open(const QString& path, OpenMode mode) override;
    bool removeDatabase(const QString& path) override;
};

} // namespace zv::host
