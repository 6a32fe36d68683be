#include "core/storage/encrypted_draft_store.h"

#include "core/services/app_log_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/core/storage/store_test_support.h"
#include "tests/support/plaintext_scan.h"
#include "tests/support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;

class DraftStoreTest : public test::StoreTest
{
protected:
    DraftScope scope(const QString& roomId, std::optional<QString> thread = std::nullopt) const
    {
        return DraftScope{owner_, roomId, std::move(thread)};
    }

    QString envelopeKey() const { return u"vanu_drafts_v1_"_s + owner_.storageNamespace(); }
    QString aesKey() const { return u"vanu_drafts_key_v1_"_s + owner_.storageNamespace(); }

    void save(const DraftScope& where, const TextDraft& draft) { runTask(store_.save(where, draft, store_.epoch(owner_))); }
    std::optional<TextDraft> load(const DraftScope& where) { return runTask(store_.load(where)); }
    nlohmann::ordered_json plaintext() const { return nlohmann::ordered_json::parse(openStored(envelopeKey(), aesKey())); }

    const DraftOwner owner_ = owner();
    EncryptedDraftStore store_{dataStorage(), keyStorage()};
    const DraftScope room_ = scope(u"!room:example.org"_s);
};

TEST_F(DraftStoreTest, SavesAndLoadsDraftsPerRoomAndThread)
{
    const DraftScope thread = scope(u"!room:example.org"_s, u"$root"_s);
    save(room_, {u"xin chào"_s, u"$reply"_s});
    save(thread, {u"trong luồng"_s, std::nullopt});

    const auto mainDraft = load(room_);
    const auto threadDraft = load(thread);
    ASSERT_TRUE(mainDraft && threadDraft);
    EXPECT_TRUE(mainDraft->matches({u"xin chào"_s, u"$reply"_s}));
    EXPECT_TRUE(threadDraft->matches({u"trong luồng"_s, std::nullopt}));
    EXPECT_EQ(load(scope(u"!other:example.org"_s)), std::nullopt);
    // One sealed envelope per owner, its key in the secure store, nothing readable in the preferences file.
    // The envelope is base64 of random bytes, so only a whole text is evidence of clear text, never a fragment.
    const std::string stored = *storedText(envelopeKey());
    const QByteArray storedBytes = QByteArray::fromStdString(stored);
    const std::string opened = plaintext().dump();
    for (const QString& text : {u"xin chào"_s, u"trong luồng"_s, u"$reply"_s}) {
        for (const test::Needle& needle : test::textNeedles(text))
            EXPECT_FALSE(storedBytes.contains(needle.bytes)) << needle.label.toStdString();
        EXPECT_NE(opened.find(text.toStdString()), std::string::npos) << "the sealed envelope holds the draft";
    }
    EXPECT_EQ(stored.rfind(R"({"v":1,"iv":")", 0), 0u);
    EXPECT_EQ(secrets_->value(aesKey())->size(), 44);
}

TEST_F(DraftStoreTest, ScopeIdHashesRoomAndThreadWithNullForTheMainTimeline)
{
    EXPECT_EQ(room_.id(), u"df3cf8f7254ebee5bc5812f2dec83d164dc796bb3c085a304d3331314e3e5ce6"_s);
    EXPECT_NE(room_.id(), scope(u"!room:example.org"_s, u""_s).id());
}

TEST_F(DraftStoreTest, SealsTheOwnerAndKeepsEntryOrder)
{
    const DraftScope a = scope(u"!a:example.org"_s);
    const DraftScope b = scope(u"!b:example.org"_s);
    save(a, {u"one"_s, std::nullopt});
    save(b, {u"two"_s, std::nullopt});
    save(a, {u"one again"_s, std::nullopt});

    const auto plain = plaintext();
    EXPECT_EQ(plain.begin().key(), "owner");
    EXPECT_EQ(plain["owner"], owner_.storageNamespace().toStdString());
    std::vector<std::string> order;
    for (const auto& [id, entry] : plain["drafts"].items())
        order.push_back(id);
    EXPECT_EQ(order, (std::vector<std::string>{a.id().toStdString(), b.id().toStdString()}));
    EXPECT_EQ(plain["drafts"][a.id().toStdString()].dump(), R"({"text":"one again","replyEventId":null})");
}

TEST_F(DraftStoreTest, EmptyDraftRemovesTheEntryAndTheLastRemovalKeepsTheKey)
{
    save(room_, {u"text"_s, std::nullopt});
    save(room_, {});

    EXPECT_EQ(load(room_), std::nullopt);
    EXPECT_EQ(storedText(envelopeKey()), std::nullopt);
    EXPECT_TRUE(secrets_->value(aesKey()).has_value());
}

TEST_F(DraftStoreTest, ReplyIdThatIsNoServerIdIsStoredAsNull)
{
    save(room_, {u""_s, u"local-echo-1"_s});

    EXPECT_EQ(plaintext()["drafts"][room_.id().toStdString()].dump(), R"({"text":"","replyEventId":null})");
    const auto loaded = load(room_);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->matches({u""_s, std::nullopt}));
    // The stored draft lost its reply id, so the draft the composer still holds does not match it.
    EXPECT_FALSE(runTask(store_.clearMatching(room_, {u""_s, u"local-echo-1"_s}, store_.epoch(owner_))));
}

struct ReplyIdCase
{
    const char* name;
    std::optional<QString> value;
    bool serverId;
};

void PrintTo(const ReplyIdCase& c, std::ostream* out)
{
    *out << c.name;
}

class ServerReplyId : public ::testing::TestWithParam<ReplyIdCase>
{
};

TEST_P(ServerReplyId, AcceptsOnlyDollarAndVisibleCharacters)
{
    EXPECT_EQ(isServerReplyId(GetParam().value), GetParam().serverId);
}

INSTANTIATE_TEST_SUITE_P(Table, ServerReplyId,
    ::testing::Values(ReplyIdCase{"event id", u"$abc:example.org"_s, true},
        ReplyIdCase{"longest", u"$"_s + QString(4095, u'x'), true},
        ReplyIdCase{"one too long", u"$"_s + QString(4096, u'x'), false},
        ReplyIdCase{"lone dollar", u"$"_s, false}, ReplyIdCase{"space", u"$ab c"_s, false},
        ReplyIdCase{"no-break space", u"$ab\u00a0c"_s, false}, ReplyIdCase{"tab", u"$ab\tc"_s, false},
        ReplyIdCase{"delete", u"$ab\x7f"_s, false}, ReplyIdCase{"no dollar", u"abc"_s, false},
        ReplyIdCase{"none", std::nullopt, false}));

struct LimitCase
{
    const char* name;
    TextDraft draft;
    bool saved;
};

void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << c.name;
}

class DraftLimits : public DraftStoreTest, public ::testing::WithParamInterface<LimitCase>
{
};

TEST_P(DraftLimits, SavesUpToTheLimitAndRefusesBeyond)
{
    if (GetParam().saved) {
        save(room_, GetParam().draft);
        const auto loaded = load(room_);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->text, GetParam().draft.text);
        EXPECT_EQ(loaded->replyEventId, GetParam().draft.replyEventId);
    } else {
        EXPECT_THROW(save(room_, GetParam().draft), DraftUnavailable);
        EXPECT_EQ(storedText(envelopeKey()), std::nullopt);
    }
}

// "é" is two bytes of UTF-8: the limit counts bytes, not characters.
INSTANTIATE_TEST_SUITE_P(Table, DraftLimits,
    ::testing::Values(LimitCase{"text of 65536 bytes", {QString(32768, u'é'), std::nullopt}, true},
        LimitCase{"text of 65537 bytes", {QString(32768, u'é') + u"a"_s, std::nullopt}, false},
        LimitCase{"reply id of 4096 units", {u"x"_s, u"$"_s + QString(4095, u'e')}, true},
        LimitCase{"reply id of 4097 units", {u"x"_s, u"$"_s + QString(4096, u'e')}, false}));

TEST_F(DraftStoreTest, TwoHundredScopesFillTheOwnerButStoredScopesStillChange)
{
    for (int i = 0; i < EncryptedDraftStore::kMaxScopes; ++i)
        save(scope(u"!room%1:example.org"_s.arg(i)), {u"draft %1"_s.arg(i), std::nullopt});

    EXPECT_THROW(save(scope(u"!room200:example.org"_s), {u"one more"_s, std::nullopt}), DraftUnavailable);

    save(scope(u"!room7:example.org"_s), {u"updated"_s, std::nullopt});
    EXPECT_EQ(load(scope(u"!room7:example.org"_s))->text, u"updated"_s);
    EXPECT_TRUE(runTask(store_.clearMatching(scope(u"!room8:example.org"_s), {u"draft 8"_s, std::nullopt}, 0)));
    save(scope(u"!room200:example.org"_s), {u"now it fits"_s, std::nullopt});
    EXPECT_EQ(load(scope(u"!room200:example.org"_s))->text, u"now it fits"_s);
}

TEST_F(DraftStoreTest, PlaintextOverTwoMebibytesFailsAndKeepsWhatWasStored)
{
    // 31 drafts of the longest text fit in 2,097,152 bytes with the JSON around them; a 32nd does not.
    save(room_, {u"first"_s, std::nullopt});
    nlohmann::ordered_json plain;
    plain["owner"] = owner_.storageNamespace().toStdString();
    for (int i = 0; i < 31; ++i)
        plain["drafts"][scope(u"!big%1:example.org"_s.arg(i)).id().toStdString()] = {
            {"text", std::string(EncryptedDraftStore::kMaxTextBytes, 'x')}, {"replyEventId", nullptr}};
    ASSERT_LT(plain.dump().size(), std::size_t(EncryptedDraftStore::kMaxPlaintextBytes));
    dataStorage().write(envelopeKey(), sealWithStoredKey(aesKey(), plain.dump()));
    const auto before = storedText(envelopeKey());

    EXPECT_THROW(save(scope(u"!big31:example.org"_s), {QString(EncryptedDraftStore::kMaxTextBytes, u'x'), std::nullopt}),
        DraftUnavailable);

    EXPECT_EQ(storedText(envelopeKey()), before);
    EXPECT_EQ(load(scope(u"!big30:example.org"_s))->text.size(), EncryptedDraftStore::kMaxTextBytes);
    save(scope(u"!big30:example.org"_s), {u"shorter"_s, std::nullopt});
    EXPECT_EQ(load(scope(u"!big30:example.org"_s))->text, u"shorter"_s);
}

TEST_F(DraftStoreTest, StoredTextOverTheLimitFailsTheLoad)
{
    save(room_, {u"hi"_s, std::nullopt});
    const std::string tooLong = R"({"owner":")" + owner_.storageNamespace().toStdString() + R"(","drafts":{")"
        + room_.id().toStdString() + R"(":{"text":")" + std::string(65537, 'x') + R"(","replyEventId":null}}})";
    dataStorage().write(envelopeKey(), sealWithStoredKey(aesKey(), tooLong));

    EXPECT_THROW(load(room_), DraftUnavailable);
}

TEST_F(DraftStoreTest, RefusedPreferenceWriteFailsTheSaveAndKeepsTheEnvelope)
{
    save(room_, {u"kept"_s, std::nullopt});
    const auto before = storedText(envelopeKey());
    preferences_->refuseWrites = true;

    EXPECT_THROW(save(room_, {u"lost"_s, std::nullopt}), DraftUnavailable);

    preferences_->refuseWrites = false;
    EXPECT_EQ(storedText(envelopeKey()), before);
    EXPECT_EQ(load(room_)->text, u"kept"_s);
}

TEST_F(DraftStoreTest, KeyThatDoesNotReadBackFailsTheFirstSave)
{
    // The store accepts the new key but answers every read with "nothing".
    secrets_->failWith(test::InMemorySecureStorage::Operation::Read, test::InMemorySecureStorage::Status::NotFound);

    EXPECT_THROW(save(room_, {u"text"_s, std::nullopt}), DraftUnavailable);
    EXPECT_EQ(storedText(envelopeKey()), std::nullopt);
}

TEST_F(DraftStoreTest, LostKeyFailsEveryOperationUntilThePurge)
{
    save(room_, {u"text"_s, std::nullopt});
    runTask(platform::SecureStore(secrets_).remove(aesKey()));

    // The next start finds the envelope without its key (the running store keeps the key it already read).
    EncryptedDraftStore restarted{dataStorage(), keyStorage()};
    EXPECT_THROW(runTask(restarted.load(room_)), DraftUnavailable);
    EXPECT_THROW(runTask(restarted.save(room_, {u"new"_s, std::nullopt}, restarted.epoch(owner_))), DraftUnavailable);
    EXPECT_THROW(runTask(restarted.clearMatching(room_, {u"text"_s, std::nullopt}, restarted.epoch(owner_))),
                 DraftUnavailable);
    EXPECT_FALSE(secrets_->value(aesKey()).has_value()) << "a read never creates a key";

    runTask(restarted.purge(owner_));
    runTask(restarted.save(room_, {u"fresh"_s, std::nullopt}, restarted.epoch(owner_)));
    EXPECT_EQ(runTask(restarted.load(room_))->text, u"fresh"_s);
}

// A purge drops the key the store keeps in memory: what is saved afterwards is sealed under the new key the
// keyring holds, so the next start opens it.
TEST_F(DraftStoreTest, SaveAfterAPurgeIsSealedUnderTheNewKey)
{
    save(room_, {u"before"_s, std::nullopt});
    const auto oldKey = secrets_->value(aesKey());
    runTask(store_.purge(owner_));
    save(room_, {u"after"_s, std::nullopt});

    EXPECT_NE(secrets_->value(aesKey()), oldKey);
    EncryptedDraftStore restarted{dataStorage(), keyStorage()};
    EXPECT_EQ(runTask(restarted.load(room_))->text, u"after"_s);
}

TEST_F(DraftStoreTest, PurgeVoidsASaveAlreadyQueuedBehindIt)
{
    save(room_, {u"before"_s, std::nullopt});
    preferences_->writtenKeys.clear();

    // A store that has not read the key yet: its load waits for the keyring and holds the owner's chain, so
    // the save waits in it when the purge is issued.
    EncryptedDraftStore started{dataStorage(), keyStorage()};
    const qint64 epoch = started.epoch(owner_);
    auto loading = started.load(room_);
    auto saving = started.save(room_, {u"stale"_s, std::nullopt}, epoch);
    auto purging = started.purge(owner_);
    EXPECT_EQ(started.epoch(owner_), epoch + 1);
    EXPECT_TRUE(runTask(std::move(loading)).has_value());
    EXPECT_NO_THROW(runTask(std::move(saving)));
    runTask(std::move(purging));

    EXPECT_TRUE(preferences_->writtenKeys.isEmpty()) << "the voided save wrote nothing";
    EXPECT_EQ(storedText(envelopeKey()), std::nullopt);
    EXPECT_FALSE(secrets_->value(aesKey()).has_value());
    // The new epoch writes again, under a new key (the load's key read before the purge is not kept).
    runTask(started.save(room_, {u"after"_s, std::nullopt}, started.epoch(owner_)));
    EXPECT_EQ(runTask(started.load(room_))->text, u"after"_s);
    EncryptedDraftStore restarted{dataStorage(), keyStorage()};
    EXPECT_EQ(runTask(restarted.load(room_))->text, u"after"_s);
}

TEST_F(DraftStoreTest, StaleEpochDoesNothingAndIsNoFailure)
{
    runTask(store_.purge(owner_));

    EXPECT_NO_THROW(runTask(store_.save(room_, {u"old"_s, std::nullopt}, 0)));
    EXPECT_EQ(load(room_), std::nullopt);
    store_.retainSession(room_, {u"old"_s, std::nullopt}, 0);
    EXPECT_EQ(runTask(store_.loadSession(room_)), std::nullopt);
    save(room_, {u"current"_s, std::nullopt});
    EXPECT_FALSE(runTask(store_.clearMatching(room_, {u"current"_s, std::nullopt}, 0)));
    EXPECT_EQ(load(room_)->text, u"current"_s);
}

TEST_F(DraftStoreTest, PurgeRemovesTheKeyEvenWhenTheEntryRemovalFails)
{
    save(room_, {u"text"_s, std::nullopt});
    preferences_->refuseRemovals = true;

    EXPECT_THROW(runTask(store_.purge(owner_)), DraftUnavailable);
    EXPECT_FALSE(secrets_->value(aesKey()).has_value());
}

TEST_F(DraftStoreTest, SessionMemoryComesFirstAndAnEmptySessionDraftHidesTheStoredOne)
{
    const qint64 epoch = store_.epoch(owner_);
    save(room_, {u"durable"_s, std::nullopt});
    store_.retainSession(room_, {u"typing"_s, std::nullopt}, epoch);
    EXPECT_EQ(runTask(store_.loadSession(room_))->text, u"typing"_s);

    store_.clearSessionMatching(room_, {u"something else"_s, std::nullopt}, epoch);
    EXPECT_EQ(runTask(store_.loadSession(room_))->text, u"typing"_s);

    store_.clearSessionMatching(room_, {u"typing"_s, std::nullopt}, epoch);
    EXPECT_EQ(runTask(store_.loadSession(room_)), std::nullopt);
    EXPECT_EQ(load(room_)->text, u"durable"_s);

    const DraftScope other = scope(u"!other:example.org"_s);
    save(other, {u"only durable"_s, std::nullopt});
    EXPECT_EQ(runTask(store_.loadSession(other))->text, u"only durable"_s);
}

TEST_F(DraftStoreTest, DurableFailureInSessionLoadIsLoggedOncePerOwner)
{
    save(room_, {u"text"_s, std::nullopt});
    dataStorage().write(envelopeKey(), "not an envelope");
    AppLogService::clear();

    EXPECT_EQ(runTask(store_.loadSession(room_)), std::nullopt);
    EXPECT_EQ(runTask(store_.loadSession(scope(u"!other:example.org"_s))), std::nullopt);

    int reports = 0;
    for (const LogEntry& entry : AppLogService::logs()) {
        if (entry.tag == u"DRAFT"_s) {
            ++reports;
            EXPECT_EQ(entry.level, LogLevel::warn);
            EXPECT_EQ(entry.message, u"DRAFT_DURABLE_UNAVAILABLE: session memory retained; DraftUnavailable"_s);
        }
    }
    EXPECT_EQ(reports, 1);
}

TEST_F(DraftStoreTest, ClearMatchingRemovesOnlyTheMatchingDraft)
{
    save(room_, {u"sent text"_s, u"$reply"_s});
    const qint64 epoch = store_.epoch(owner_);

    EXPECT_FALSE(runTask(store_.clearMatching(room_, {u"sent text"_s, std::nullopt}, epoch)));
    EXPECT_FALSE(runTask(store_.clearMatching(room_, {u"other"_s, u"$reply"_s}, epoch)));
    EXPECT_TRUE(load(room_).has_value());

    EXPECT_TRUE(runTask(store_.clearMatching(room_, {u"sent text"_s, u"$reply"_s}, epoch)));
    EXPECT_EQ(load(room_), std::nullopt);
}

TEST_F(DraftStoreTest, LaterClaimTakesTheScopeFromTheEarlier)
{
    const auto first = store_.claim(room_);
    EXPECT_TRUE(store_.owns(room_, first));
    const auto second = store_.claim(room_);
    EXPECT_FALSE(store_.owns(room_, first));
    EXPECT_TRUE(store_.owns(room_, second));
    EXPECT_FALSE(store_.owns(scope(u"!other:example.org"_s), second));
}

QCoro::Task<void> flushLater(std::vector<int>* finished, int id, bool fail)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(10 * id));
    co_await timer;
    finished->push_back(id);
    if (fail)
        throw std::runtime_error("flush " + std::to_string(id));
}

TEST_F(DraftStoreTest, FlushAllWaitsForEveryCallbackAndPassesTheFirstFailureOn)
{
    std::vector<int> finished;
    int a, b, c;
    store_.registerFlusher(&a, [&] { return flushLater(&finished, 3, false); });
    store_.registerFlusher(&b, [&] { return flushLater(&finished, 2, true); });
    store_.registerFlusher(&c, [&] { return flushLater(&finished, 1, true); });
    store_.registerFlusher(&a, [&] { return flushLater(&finished, 4, false); }); // replaces a's callback

    try {
        runTask(store_.flushAll());
        ADD_FAILURE() << "flushAll hid the failures";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "flush 2");
    }
    // Every callback ended before flushAll did; the failure passed on is the first registered, whichever
    // failed first.
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(finished, (std::vector<int>{1, 2, 4}));

    store_.unregisterFlusher(&b);
    store_.unregisterFlusher(&c);
    finished.clear();
    EXPECT_NO_THROW(runTask(store_.flushAll()));
    EXPECT_EQ(finished, (std::vector<int>{4}));
}

TEST_F(DraftStoreTest, OwnersAreSealedApart)
{
    const DraftOwner bob = owner("@bob:example.org");
    save(room_, {u"alice"_s, std::nullopt});
    runTask(store_.save(DraftScope{bob, room_.roomId, std::nullopt}, {u"bob"_s, std::nullopt}, 0));

    EXPECT_EQ(load(room_)->text, u"alice"_s);
    EXPECT_EQ(runTask(store_.load(DraftScope{bob, room_.roomId, std::nullopt}))->text, u"bob"_s);
    runTask(store_.purge(bob));
    EXPECT_EQ(load(room_)->text, u"alice"_s);
}

TEST(EncryptedDraftStoreInstance, UsesTheRegisteredServices)
{
    platform::PlatformRegistry registry;
    QTemporaryDir folder;
    registry.registrarFor(platform::names::preferences)
        .provide(std::make_shared<host::SettingsPreferences>(folder.filePath(u"p.ini"_s)));
    registry.registrarFor(platform::names::secureStorage).provide(std::make_shared<test::InMemorySecureStorage>());
    platform::setRegistry(&registry);
    const DraftScope where{test::StoreTest::owner("@instance:example.org"), u"!r:example.org"_s, std::nullopt};
    auto& store = EncryptedDraftStore::instance();

    runTask(store.save(where, {u"via registry"_s, std::nullopt}, store.epoch(where.owner)));
    EXPECT_EQ(runTask(store.load(where))->text, u"via registry"_s);
    runTask(store.purge(where.owner));

    platform::setRegistry(nullptr);
}

} // namespace
} // namespace zv
