// The in-memory store of decrypted bodies and room snapshots: undecryptable texts refused, oldest-first
// eviction at 500 bodies and 20 rooms, 80 records per room, per-user scoping, and the removal of the plain-text
// entries earlier builds left in the preferences file.
#include "core/matrix/sync/local_decrypted_message_store.h"

#include "host/services/settings_preferences.h"
#include "platform/prefs/preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using Record = LocalDecryptedMessageStore::Record;

class DecryptedStore : public ::testing::Test
{
protected:
    void SetUp() override { setUser(u"@alice:hs.example"_s); }
    void TearDown() override { LocalDecryptedMessageStore::setCurrentUserIdResolver({}); }

    static void setUser(QString userId)
    {
        LocalDecryptedMessageStore::setCurrentUserIdResolver([userId] { return userId; });
    }

    static std::vector<Record> records(int count)
    {
        std::vector<Record> out;
        for (int i = 0; i < count; ++i)
            out.push_back(Record{{"eventId", "$" + std::to_string(i)}, {"body", "message " + std::to_string(i)}});
        return out;
    }

    LocalDecryptedMessageStore store_{[] { return std::unique_ptr<platform::prefs::Preferences>(); }};
};

class UndecryptableBody : public ::testing::TestWithParam<const char*> {};

TEST_P(UndecryptableBody, IsNeverStored)
{
    LocalDecryptedMessageStore::setCurrentUserIdResolver([] { return u"@alice:hs.example"_s; });
    LocalDecryptedMessageStore store([] { return std::unique_ptr<platform::prefs::Preferences>(); });
    store.saveDecryptedBody(u"$e"_s, QString::fromUtf8(GetParam()));
    EXPECT_FALSE(store.getDecryptedBody(u"$e"_s));
    LocalDecryptedMessageStore::setCurrentUserIdResolver({});
}

INSTANTIATE_TEST_SUITE_P(Table, UndecryptableBody, ::testing::Values("", "** Unable To Decrypt: no key **",
    "🔒 Tin nhắn chưa thể giải mã", "The sender has not sent us the session key", "m.megolm.v1.aes-sha2",
    "DECRYPTION ERROR", "Invalid MAC", "AnyhowException: x"));

TEST_F(DecryptedStore, KeepsReadableBodiesAndForgetsThemOnRequest)
{
    store_.saveDecryptedBody(u"$a"_s, u"xin chào"_s);
    EXPECT_EQ(store_.getDecryptedBody(u"$a"_s), u"xin chào"_s);
    store_.saveDecryptedBody(QString(), u"no id"_s);
    EXPECT_EQ(store_.bodyCountForTest(), 1);
    store_.removeDecryptedBody(u"$a"_s);
    EXPECT_FALSE(store_.getDecryptedBody(u"$a"_s));
}

TEST_F(DecryptedStore, The501stBodyEvictsTheFirstAlsoWhenItsKeyIsKnown)
{
    for (int i = 0; i < 500; ++i)
        store_.saveDecryptedBody(u"$%1"_s.arg(i), u"body %1"_s.arg(i));
    store_.saveDecryptedBody(u"$500"_s, u"newest"_s);
    EXPECT_FALSE(store_.getDecryptedBody(u"$0"_s));
    EXPECT_EQ(store_.getDecryptedBody(u"$500"_s), u"newest"_s);
    EXPECT_EQ(store_.bodyCountForTest(), 500);
    // Full: a new body for a key already present still pushes out the oldest entry.
    store_.saveDecryptedBody(u"$250"_s, u"changed"_s);
    EXPECT_FALSE(store_.getDecryptedBody(u"$1"_s));
    EXPECT_EQ(store_.getDecryptedBody(u"$250"_s), u"changed"_s);
}

TEST_F(DecryptedStore, SavingTheSameBodyAgainEvictsNothing)
{
    for (int i = 0; i < 500; ++i)
        store_.saveDecryptedBody(u"$%1"_s.arg(i), u"body %1"_s.arg(i));
    // Every timeline pass saves the bodies it shows again; the store must not drain itself doing so.
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 400; i < 500; ++i)
            store_.saveDecryptedBody(u"$%1"_s.arg(i), u"body %1"_s.arg(i));
    }
    EXPECT_EQ(store_.bodyCountForTest(), 500);
    EXPECT_EQ(store_.getDecryptedBody(u"$0"_s), u"body 0"_s);
}

TEST_F(DecryptedStore, SnapshotsKeepEightyRecordsAndTwentyRooms)
{
    store_.saveRoomMessagesSnapshot(u"!r0"_s, records(100));
    const auto kept = store_.getRoomMessagesSnapshot(u"!r0"_s);
    ASSERT_EQ(kept.size(), 80u);
    EXPECT_EQ(kept.front()["eventId"], "$0");
    EXPECT_EQ(kept.back()["eventId"], "$79");

    store_.saveRoomMessagesSnapshot(u"!r0"_s, {});
    EXPECT_EQ(store_.getRoomMessagesSnapshot(u"!r0"_s).size(), 80u) << "an empty list leaves the snapshot alone";

    for (int i = 1; i <= 20; ++i)
        store_.saveRoomMessagesSnapshot(u"!r%1"_s.arg(i), records(1));
    EXPECT_TRUE(store_.getRoomMessagesSnapshot(u"!r0"_s).empty());
    EXPECT_EQ(store_.getRoomMessagesSnapshot(u"!r20"_s).size(), 1u);
    EXPECT_EQ(store_.roomCountForTest(), 20);
}

TEST_F(DecryptedStore, EntriesBelongToTheSignedInUser)
{
    store_.saveDecryptedBody(u"$a"_s, u"alice's"_s);
    setUser(u"@bob:hs.example"_s);
    EXPECT_FALSE(store_.getDecryptedBody(u"$a"_s));
    store_.saveDecryptedBody(u"$a"_s, u"bob's"_s);
    store_.clearUserStore(u"@bob:hs.example"_s);
    EXPECT_FALSE(store_.getDecryptedBody(u"$a"_s));
    setUser(u"@alice:hs.example"_s);
    EXPECT_EQ(store_.getDecryptedBody(u"$a"_s), u"alice's"_s);

    EXPECT_EQ(LocalDecryptedMessageStore::sanitizeUserId(u"@a.b:hs.example"_s), u"_a_b_hs_example"_s);
}

TEST(DecryptedStoreLegacy, PurgeDeletesTheLegacyPlainTextKeysAndNothingElse)
{
    QTemporaryDir folder;
    auto service = std::make_shared<host::SettingsPreferences>(folder.filePath(u"preferences.ini"_s));
    platform::prefs::Preferences prefs(service);
    prefs.setString(u"vanu_dec_body__alice_hs_example_$1"_s, u"secret words"_s);
    prefs.setString(u"vanu_dec_index__alice_hs_example"_s, u"$1"_s);
    prefs.setString(u"vanu_room_snapshot__bob_hs_example_!r"_s, u"[]"_s);
    prefs.setString(u"vanu_dec_body__bob_hs_example_$2"_s, u"bob's words"_s);
    prefs.setString(u"app_font_size_scale"_s, u"1.1"_s);

    LocalDecryptedMessageStore store([service] { return std::make_unique<platform::prefs::Preferences>(service); });
    store.clearUserStore(u"@alice:hs.example"_s);
    EXPECT_FALSE(prefs.contains(u"vanu_dec_body__alice_hs_example_$1"_s, platform::prefs::Preferences::Read::Fresh));
    EXPECT_FALSE(prefs.contains(u"vanu_dec_index__alice_hs_example"_s, platform::prefs::Preferences::Read::Fresh));
    EXPECT_TRUE(prefs.contains(u"vanu_dec_body__bob_hs_example_$2"_s, platform::prefs::Preferences::Read::Fresh));

    store.purgeLegacyPlaintextStorage();
    const QStringList left = prefs.keys({}, platform::prefs::Preferences::Read::Fresh);
    EXPECT_EQ(left, QStringList{u"app_font_size_scale"_s});
}

} // namespace
} // namespace zv
