// The viewer's remembered peer identities over a real preferences file.
#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "tests/core/matrix/accounts/test_printers.h"

#include "host/services/settings_preferences.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;

// The real preferences file, counting the writes made through it.
class CountingPreferences final : public platform::PreferencesService
{
public:
    explicit CountingPreferences(std::shared_ptr<platform::PreferencesService> file) : file_(std::move(file)) {}
    QVariant value(const QString& key) const override { return file_->value(key); }
    bool contains(const QString& key) const override { return file_->contains(key); }
    QStringList keys(const QString& prefix = {}) const override { return file_->keys(prefix); }
    bool setValue(const QString& key, const QVariant& value) override
    {
        ++writes;
        return file_->setValue(key, value);
    }
    bool remove(const QString& key) override { return file_->remove(key); }
    void reload() override { file_->reload(); }
    QString filePath() const override { return file_->filePath(); }

    int writes = 0;

private:
    std::shared_ptr<platform::PreferencesService> file_;
};

class ViewerPeerIdentityStoreTest : public ::testing::Test
{
protected:
    // Runs the saves scheduled on the event loop.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    std::optional<nlohmann::json> stored(const QString& viewerId) const
    {
        preferences_->reload();
        const QVariant value = preferences_->value(ViewerPeerIdentityStore::storageKeyFor(viewerId));
        if (!value.isValid())
            return std::nullopt;
        return nlohmann::json::parse(value.toString().toStdString());
    }

    void putStored(const QString& viewerId, const std::string& json)
    {
        preferences_->setValue(ViewerPeerIdentityStore::storageKeyFor(viewerId), QString::fromStdString(json));
    }

    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> preferences_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    ViewerPeerIdentityStore store_{preferences_};
};

TEST_F(ViewerPeerIdentityStoreTest, StorageKeyTurnsEveryOtherCharacterIntoAnUnderscore)
{
    EXPECT_EQ(ViewerPeerIdentityStore::storageKeyFor(u"@lan.pham:hs.home"_s),
        u"zidirera_viewer_peer_identities_v1__lan_pham_hs_home"_s);
    EXPECT_EQ(ViewerPeerIdentityStore::storageKeyFor(u"a_B9-ổ"_s), u"zidirera_viewer_peer_identities_v1_a_B9__"_s);
}

TEST_F(ViewerPeerIdentityStoreTest, RememberedIdentitiesAreSavedAndLoadedForTheViewer)
{
    runTask(store_.loadForViewer(u" @me:hs.home "_s));
    EXPECT_EQ(store_.viewerId(), u"@me:hs.home"_s);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    store_.remember(u" mxc://hs.home/a "_s, u"  Lan Phạm "_s, u"@lan:hs.home"_s);
    store_.remember(std::nullopt, u"Minh"_s, u"@minh:hs.home"_s);

    const auto lan = store_.get(u"@lan:hs.home"_s);
    ASSERT_TRUE(lan);
    EXPECT_EQ(lan->displayName, u"Lan Phạm"_s);
    EXPECT_EQ(lan->avatarUrl, u"mxc://hs.home/a"_s);
    EXPECT_GE(lan->lastSeenMs, before);

    settle();
    const auto json = stored(u"@me:hs.home"_s);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->at("@lan:hs.home").at("display_name"), "Lan Phạm");
    EXPECT_FALSE(json->at("@minh:hs.home").contains("avatar_url"));

    ViewerPeerIdentityStore reopened(preferences_);
    runTask(reopened.loadForViewer(u"@me:hs.home"_s));
    EXPECT_EQ(reopened.get(u"@lan:hs.home"_s), lan);
    EXPECT_EQ(reopened.get(u"@minh:hs.home"_s)->displayName, u"Minh"_s);
    EXPECT_EQ(reopened.get(u"@nobody:hs.home"_s), std::nullopt);
    EXPECT_EQ(reopened.get(u""_s), std::nullopt);
    EXPECT_EQ(reopened.get(std::nullopt), std::nullopt);
}

TEST_F(ViewerPeerIdentityStoreTest, RawOrInvalidNamesAreNotRemembered)
{
    runTask(store_.loadForViewer(u"@me:hs.home"_s));
    for (const std::optional<QString>& name : {std::optional<QString>(), std::optional<QString>(u"   "_s),
             std::optional<QString>(u"@lan:hs.home"_s), std::optional<QString>(u"Loading..."_s)}) {
        store_.remember(u"mxc://a"_s, name, u"@lan:hs.home"_s);
    }
    store_.remember(u"mxc://a"_s, u"Lan"_s, u""_s);
    EXPECT_EQ(store_.get(u"@lan:hs.home"_s), std::nullopt);
    settle();
    EXPECT_EQ(stored(u"@me:hs.home"_s), std::nullopt);
}

TEST_F(ViewerPeerIdentityStoreTest, SameIdentityAgainChangesNothingAndSavesNothing)
{
    runTask(store_.loadForViewer(u"@me:hs.home"_s));
    store_.remember(u"mxc://a"_s, u"Lan"_s, u"@lan:hs.home"_s);
    settle();
    const auto first = store_.get(u"@lan:hs.home"_s);
    preferences_->remove(ViewerPeerIdentityStore::storageKeyFor(u"@me:hs.home"_s));

    store_.remember(u"mxc://a"_s, u" Lan "_s, u"@lan:hs.home"_s);
    // Without an avatar the remembered one stays, so this is the same identity too.
    store_.remember(std::nullopt, u"Lan"_s, u"@lan:hs.home"_s);
    settle();

    EXPECT_EQ(store_.get(u"@lan:hs.home"_s), first);
    EXPECT_EQ(stored(u"@me:hs.home"_s), std::nullopt);
}

// Many people met at once (the first directory of a large account) make one save holding them all, not one
// full write each; a change after that save saves again, and so does a change for the next viewer while the
// previous viewer's save still waits.
TEST_F(ViewerPeerIdentityStoreTest, ChangesInARowMakeOneSave)
{
    const auto counting = std::make_shared<CountingPreferences>(preferences_);
    ViewerPeerIdentityStore store(counting);
    runTask(store.loadForViewer(u"@me:hs.home"_s));
    for (int i = 0; i < 300; ++i)
        store.remember(std::nullopt, u"Người %1"_s.arg(i), u"@p%1:hs.home"_s.arg(i));
    settle();
    EXPECT_EQ(counting->writes, 1);
    ASSERT_TRUE(stored(u"@me:hs.home"_s).has_value());
    EXPECT_EQ(stored(u"@me:hs.home"_s)->size(), 300u);

    store.remember(std::nullopt, u"Lan"_s, u"@lan:hs.home"_s);
    settle();
    EXPECT_EQ(counting->writes, 2);
    EXPECT_TRUE(stored(u"@me:hs.home"_s)->contains("@lan:hs.home"));

    store.remember(std::nullopt, u"Lan Mới"_s, u"@lan:hs.home"_s);
    runTask(store.loadForViewer(u"@other:hs.home"_s));
    store.remember(std::nullopt, u"Minh"_s, u"@minh:hs.home"_s);
    settle();
    EXPECT_EQ(counting->writes, 3);
    ASSERT_TRUE(stored(u"@other:hs.home"_s).has_value());
    EXPECT_TRUE(stored(u"@other:hs.home"_s)->contains("@minh:hs.home"));
}

TEST_F(ViewerPeerIdentityStoreTest, NewNameWithoutAvatarKeepsTheRememberedAvatar)
{
    runTask(store_.loadForViewer(u"@me:hs.home"_s));
    store_.remember(u"mxc://a"_s, u"Lan"_s, u"@lan:hs.home"_s);
    store_.remember(u"  "_s, u"Lan Anh"_s, u"@lan:hs.home"_s);
    const auto lan = store_.get(u"@lan:hs.home"_s);
    EXPECT_EQ(lan->displayName, u"Lan Anh"_s);
    EXPECT_EQ(lan->avatarUrl, u"mxc://a"_s);
}

TEST_F(ViewerPeerIdentityStoreTest, LoadSkipsEntriesWithoutUserIdOrWithRawNamesAndKeysByTheIdentitysOwnId)
{
    putStored(u"@me:hs.home"_s, R"({
        "@good:hs.home": {"user_id": "@good:hs.home", "display_name": "Good", "last_seen_ms": 12.9},
        "@raw:hs.home": {"user_id": "@raw:hs.home", "display_name": "@raw:hs.home"},
        "@empty:hs.home": {"user_id": "", "display_name": "Nobody"},
        "stale-key": {"user_id": "@moved:hs.home", "display_name": "Moved", "avatar_url": "mxc://m"},
        "@not-object:hs.home": "Text"
    })");
    runTask(store_.loadForViewer(u"@me:hs.home"_s));

    EXPECT_EQ(store_.get(u"@good:hs.home"_s)->lastSeenMs, 12);
    EXPECT_EQ(store_.get(u"@raw:hs.home"_s), std::nullopt);
    EXPECT_EQ(store_.get(u"stale-key"_s), std::nullopt);
    EXPECT_EQ(store_.get(u"@moved:hs.home"_s)->avatarUrl, u"mxc://m"_s);
}

TEST_F(ViewerPeerIdentityStoreTest, UnreadableStoredTextEndsTheReadingAndKeepsWhatWasRead)
{
    // Objects are read in key order: "a" before the damaged "b" before "c".
    putStored(u"@me:hs.home"_s, R"({
        "a": {"user_id": "@a:hs.home", "display_name": "Anh"},
        "b": {"user_id": "@b:hs.home", "display_name": "Bình", "last_seen_ms": "yesterday"},
        "c": {"user_id": "@c:hs.home", "display_name": "Cúc"}
    })");
    runTask(store_.loadForViewer(u"@me:hs.home"_s));
    EXPECT_TRUE(store_.get(u"@a:hs.home"_s));
    EXPECT_EQ(store_.get(u"@b:hs.home"_s), std::nullopt);
    EXPECT_EQ(store_.get(u"@c:hs.home"_s), std::nullopt);

    putStored(u"@other:hs.home"_s, "{not json");
    runTask(store_.loadForViewer(u"@other:hs.home"_s));
    EXPECT_EQ(store_.get(u"@a:hs.home"_s), std::nullopt);
    EXPECT_EQ(store_.viewerId(), u"@other:hs.home"_s);
}

TEST_F(ViewerPeerIdentityStoreTest, LoadingTheSameViewerAgainKeepsTheMemory)
{
    runTask(store_.loadForViewer(u"@me:hs.home"_s));
    store_.remember(std::nullopt, u"Lan"_s, u"@lan:hs.home"_s);
    putStored(u"@me:hs.home"_s, "{}");

    runTask(store_.loadForViewer(u"@me:hs.home"_s));
    EXPECT_TRUE(store_.get(u"@lan:hs.home"_s));
}

TEST_F(ViewerPeerIdentityStoreTest, BlankViewerResetsTheMemoryAndKeepsTheStoredIdentities)
{
    runTask(store_.loadForViewer(u"@me:hs.home"_s));
    store_.remember(std::nullopt, u"Lan"_s, u"@lan:hs.home"_s);
    settle();

    runTask(store_.loadForViewer(u"  "_s));
    EXPECT_EQ(store_.viewerId(), std::nullopt);
    EXPECT_EQ(store_.get(u"@lan:hs.home"_s), std::nullopt);
    // Nothing is saved without a viewer.
    store_.remember(std::nullopt, u"Minh"_s, u"@minh:hs.home"_s);
    settle();

    store_.resetMemory();
    runTask(store_.loadForViewer(u"@me:hs.home"_s));
    EXPECT_TRUE(store_.get(u"@lan:hs.home"_s));
    EXPECT_EQ(store_.get(u"@minh:hs.home"_s), std::nullopt);
}

TEST_F(ViewerPeerIdentityStoreTest, SaveScheduledForAViewerThatIsNoLongerCurrentWritesNothing)
{
    runTask(store_.loadForViewer(u"@me:hs.home"_s));
    store_.remember(std::nullopt, u"Lan"_s, u"@lan:hs.home"_s);
    runTask(store_.loadForViewer(u"@other:hs.home"_s));
    settle();

    EXPECT_EQ(stored(u"@me:hs.home"_s), std::nullopt);
    EXPECT_EQ(stored(u"@other:hs.home"_s), std::nullopt);
    EXPECT_EQ(store_.get(u"@lan:hs.home"_s), std::nullopt);
}

TEST_F(ViewerPeerIdentityStoreTest, SaveScheduledBeforeTheStoreIsDestroyedDoesNotRun)
{
    {
        ViewerPeerIdentityStore shortLived(preferences_);
        runTask(shortLived.loadForViewer(u"@me:hs.home"_s));
        shortLived.remember(std::nullopt, u"Lan"_s, u"@lan:hs.home"_s);
    }
    settle();
    EXPECT_EQ(stored(u"@me:hs.home"_s), std::nullopt);
}

} // namespace
} // namespace zv
