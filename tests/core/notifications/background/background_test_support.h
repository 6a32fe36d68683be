#pragma once

// What the tests of the background notification stores share: a private folder with a real preferences file and
// the real SQLite factory, and a clock the test moves by hand.

#include "host/services/settings_preferences.h"
#include "host/services/sqlite_database_factory.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace zv::test {

class FakeClock
{
public:
    explicit FakeClock(qint64 startMs = 1'750'000'000'000) : now_(startMs) {}
    qint64 now() const { return now_.load(); }
    void advance(qint64 ms) { now_ += ms; }
    void set(qint64 ms) { now_ = ms; }
    std::function<qint64()> function() { return [this] { return now_.load(); }; }

private:
    std::atomic<qint64> now_;
};

class BackgroundStoreTest : public ::testing::Test
{
protected:
    QString folder() const { return dir_.path(); }
    QString preferencesPath() const { return QDir(dir_.path()).filePath(QStringLiteral("preferences.ini")); }
    // A new preferences object on the one file: what another context holds.
    std::shared_ptr<host::SettingsPreferences> newPreferences() const
    {
        return std::make_shared<host::SettingsPreferences>(preferencesPath());
    }

    QTemporaryDir dir_;
    std::shared_ptr<host::SqliteDatabaseFactory> factory_ = std::make_shared<host::SqliteDatabaseFactory>();
    std::shared_ptr<host::SettingsPreferences> preferences_ = newPreferences();
    FakeClock clock_;
};

} // namespace zv::test
