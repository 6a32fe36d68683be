// Opened-at markers of threads in a real preferences file, and the gate of thread read receipts.
#include "core/matrix/rooms/thread_receipt_send_gate.h"
#include "core/matrix/threads/thread_read_markers.h"

#include "host/services/settings_preferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kUser = u"@an:example.org"_s;
const QDateTime kTen = QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC);

class MarkerStore : public ::testing::Test
{
protected:
    QString iniPath() const { return folder_.filePath(u"preferences.ini"_s); }
    QString stored(const QString& user = kUser) const
    {
        return prefs_->value(ThreadReadMarkerStore::storageKeyForUser(user)).toString();
    }

    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> prefs_ = std::make_shared<host::SettingsPreferences>(iniPath());
    ThreadReadMarkerStore store_{prefs_};
};

TEST_F(MarkerStore, NeverMovesBackAndSurvivesReopening)
{
    store_.markOpened(u"$root"_s, kTen, kUser);
    store_.markOpened(u"$root"_s, kTen.addSecs(-60), kUser);
    EXPECT_EQ(store_.getOpenedAt(u"$root"_s, kUser), kTen);

    // Marking the same time again writes nothing: a text changed behind the store's back stays.
    const QString before = stored();
    store_.markOpened(u" $root "_s, kTen, u" "_s + kUser);
    EXPECT_EQ(stored(), before);

    store_.markOpened(u"$other"_s, kTen.addMSecs(1500), kUser);
    const ThreadReadMarkerStore reopened(std::make_shared<host::SettingsPreferences>(iniPath()));
    EXPECT_EQ(reopened.getOpenedAt(u"$root"_s, kUser), kTen);
    EXPECT_EQ(reopened.getOpenedAt(u"$other"_s, kUser), kTen.addMSecs(1500));
    EXPECT_EQ(reopened.getOpenedAt(u"$other"_s, kUser)->timeSpec(), Qt::LocalTime);
}

TEST_F(MarkerStore, BlankIdsDoNothing)
{
    store_.markOpened(u"$root"_s, kTen, u"   "_s);
    store_.markOpened(u"  "_s, kTen, kUser);
    EXPECT_EQ(store_.getOpenedAt(u"$root"_s, u"   "_s), std::nullopt);
    EXPECT_TRUE(prefs_->keys(u"vanu_thread_last_opened_"_s).isEmpty());
    store_.clearForUser(u"  "_s);
}

TEST_F(MarkerStore, KeepsOnlyWellFormedMembers)
{
    ASSERT_TRUE(prefs_->setValue(ThreadReadMarkerStore::storageKeyForUser(kUser),
        uR"({"": 1, " ": 2, "$text": "5", "$float": 12.9, "$int": 7})"_s));
    EXPECT_EQ(store_.getOpenedAt(u"$float"_s, kUser), QDateTime::fromMSecsSinceEpoch(12));
    EXPECT_EQ(store_.getOpenedAt(u"$int"_s, kUser), QDateTime::fromMSecsSinceEpoch(7));
    EXPECT_EQ(store_.getOpenedAt(u"$text"_s, kUser), std::nullopt);

    store_.markOpened(u"$new"_s, kTen, kUser);
    const QJsonObject object = QJsonDocument::fromJson(stored().toUtf8()).object();
    EXPECT_EQ(object.keys(), (QStringList{u"$float"_s, u"$int"_s, u"$new"_s}));
    EXPECT_EQ(object.value(u"$float"_s).toInteger(), 12);
}

TEST_F(MarkerStore, UnreadableEntryIsReplaced)
{
    for (const QString& text : {u"[1, 2]"_s, u"not json"_s, u""_s, u"  "_s}) {
        ASSERT_TRUE(prefs_->setValue(ThreadReadMarkerStore::storageKeyForUser(kUser), text));
        EXPECT_EQ(store_.getOpenedAt(u"$root"_s, kUser), std::nullopt) << text.toStdString();
        store_.markOpened(u"$root"_s, kTen, kUser);
        EXPECT_EQ(QJsonDocument::fromJson(stored().toUtf8()).object(),
            (QJsonObject{{u"$root"_s, kTen.toMSecsSinceEpoch()}}))
            << text.toStdString();
    }
}

TEST_F(MarkerStore, UsersNeverMix)
{
    // "@a:b" encodes to "QGE6Yg==": the padding stays in the key.
    EXPECT_EQ(ThreadReadMarkerStore::storageKeyForUser(u" @a:b "_s), u"vanu_thread_last_opened_QGE6Yg=="_s);
    // Characters that plain base64 writes as "+" and "/" come out URL-safe.
    EXPECT_EQ(ThreadReadMarkerStore::storageKeyForUser(u"@\u00fe\u00ff"_s), u"vanu_thread_last_opened_QMO-w78="_s);

    const QString upper = u"@An:example.org"_s;
    EXPECT_NE(ThreadReadMarkerStore::storageKeyForUser(upper), ThreadReadMarkerStore::storageKeyForUser(kUser));
    store_.markOpened(u"$root"_s, kTen, kUser);
    EXPECT_EQ(store_.getOpenedAt(u"$root"_s, upper), std::nullopt);

    store_.markOpened(u"$root"_s, kTen.addSecs(5), upper);
    store_.clearForUser(kUser);
    EXPECT_EQ(store_.getOpenedAt(u"$root"_s, kUser), std::nullopt);
    EXPECT_EQ(store_.getOpenedAt(u"$root"_s, upper), kTen.addSecs(5));
}

TEST(ThreadReceiptGate, SendsEachReceiptOnce)
{
    ThreadReceiptSendGate gate;
    const QString room = u"!r:x"_s;
    EXPECT_TRUE(gate.shouldSend(room, u"$root"_s, u"$e1"_s));
    gate.markSent(room, u"$root"_s, u"$e1"_s);
    EXPECT_FALSE(gate.shouldSend(room, u"$root"_s, u"$e1"_s));
    EXPECT_TRUE(gate.shouldSend(room, u"$root"_s, u"$e2"_s));
    EXPECT_TRUE(gate.shouldSend(room, u"$other"_s, u"$e1"_s));
    EXPECT_TRUE(gate.shouldSend(u"!s:x"_s, u"$root"_s, u"$e1"_s));
    gate.reset();
    EXPECT_TRUE(gate.shouldSend(room, u"$root"_s, u"$e1"_s));

    struct Case
    {
        const char* name;
        QString room, root, event;
    };
    const Case refused[] = {
        {"emptyRoom", u""_s, u"$root"_s, u"$e"_s},
        {"emptyRoot", room, u""_s, u"$e"_s},
        {"emptyEvent", room, u"$root"_s, u""_s},
        {"pendingRoot", room, u"vanu.pending.7"_s, u"$e"_s},
        {"pendingEvent", room, u"$root"_s, u"vanu.pending.8"_s},
        {"echoEvent", room, u"$root"_s, u"~txn1"_s},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(gate.shouldSend(c.room, c.root, c.event)) << c.name;
        gate.markSent(c.room, c.root, c.event);
    }
    // Empty arguments stored nothing: the thread's receipt is still due.
    EXPECT_TRUE(gate.shouldSend(room, u"$root"_s, u"$e"_s));
}

} // namespace
} // namespace zv
