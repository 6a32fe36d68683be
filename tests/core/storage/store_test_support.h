#pragma once

// What the tests of the encrypted stores share: a real preferences file that can be told to refuse writes,
// the in-memory secure storage, and a way to open what a store sealed.

#include "core/storage/draft_owner.h"
#include "core/storage/draft_storage.h"
#include "host/services/settings_preferences.h"
#include "platform/services/preferences_service.h"
#include "tests/support/in_memory_secure_storage.h"

#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace zv::test {

// A preferences file that refuses writes on demand, the way a full disk or a read-only file would, and
// records the keys it wrote.
class RefusingPreferences final : public platform::PreferencesService
{
public:
    explicit RefusingPreferences(const QString& filePath);

    QVariant value(const QString& key) const override { return file_.value(key); }
    bool contains(const QString& key) const override { return file_.contains(key); }
    QStringList keys(const QString& prefix = {}) const override { return file_.keys(prefix); }
    bool setValue(const QString& key, const QVariant& value) override;
    bool remove(const QString& key) override;
    void reload() override { file_.reload(); }
    QString filePath() const override { return file_.filePath(); }

    bool refuseWrites = false;
    bool refuseRemovals = false;
    // Writes of longer texts are refused.
    std::optional<qsizetype> maxValueLength;
    QStringList writtenKeys;

private:
    host::SettingsPreferences file_;
};

class StoreTest : public ::testing::Test
{
public:
    static DraftOwner owner(const char* userId = "@alice:example.org");

protected:
    StoreTest();

    PreferenceDraftStorage dataStorage() const { return PreferenceDraftStorage(preferences_); }
    SecureDraftKeys keyStorage() const;

    // The raw stored text under a preference key, if any.
    std::optional<std::string> storedText(const QString& preferenceKey) const;
    // Opens the envelope under preferenceKey with the key under secureKey: the plaintext, exactly.
    std::string openStored(const QString& preferenceKey, const QString& secureKey) const;
    // An envelope of `plaintext` sealed under the key held under secureKey (which must exist).
    std::string sealWithStoredKey(const QString& secureKey, const std::string& plaintext) const;

    QTemporaryDir folder_;
    std::shared_ptr<RefusingPreferences> preferences_;
    std::shared_ptr<InMemorySecureStorage> secrets_ = std::make_shared<InMemorySecureStorage>();
};

} // namespace zv::test
