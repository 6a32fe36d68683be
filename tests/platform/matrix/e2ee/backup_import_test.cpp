// What the machine stores from an online backup: only the session the key really is, never over a copy its
// creator sent us, and never as proof of who wrote the messages it decrypts.
#include "host/services/registrations.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/megolm_inbound_session.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace matrix::test {
namespace {

const auto kImportRoom = u"!room:example.org"_s;
const auto kSenderKey = u"c2VuZGVyIGN1cnZlIGtleQ"_s;

enum class Already { Nothing, SentByItsCreator, RestoredLater };

struct ImportCase {
    const char* name;
    bool filedUnderItsOwnId;
    Already stored;
    bool imported;
    RoomKeySource sourceAfter;
};

class ImportMachine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        zv::host::registerSqlite(registry_.registrarFor(zv::platform::names::sqlite));
        zv::platform::setRegistry(&registry_);
        // Nothing here reaches the network.
        auto api = std::make_shared<Api>(std::make_shared<zv::platform::http::HttpClient>(),
                                         QUrl(u"http://127.0.0.1:9"_s), u"token"_s);
        store_ = MatrixStore::open(folder_.filePath(u"account.db"_s), zv::platform::crypto::randomBytes(32));
        machine_ = std::make_unique<e2ee::CryptoMachine>(api, store_->crypto(), u"@alice:example.org"_s,
                                                         u"DEVICEA"_s, pickleKey_);
        machine_->initialize();
    }

    void TearDown() override
    {
        machine_.reset();
        store_.reset();
        zv::platform::setRegistry(nullptr);
    }

    // The session as a stored record of another machine, so it can be exported the way an upload does.
    static e2ee::BackedUpRoomKey backedUp(const e2ee::MegolmOutboundSession& outbound, quint32 index)
    {
        auto inbound = e2ee::MegolmInboundSession::fromSessionKey(outbound.sessionKey());
        e2ee::BackedUpRoomKey key;
        key.senderKey = kSenderKey;
        key.senderClaimedEd25519Key = u"c2lnbmluZyBrZXk"_s;
        key.sessionKey = QString::fromLatin1(inbound.exportAt(index));
        return key;
    }

    QTemporaryDir folder_;
    zv::platform::PlatformRegistry registry_;
    QByteArray pickleKey_ = zv::platform::crypto::randomBytes(32);
    std::unique_ptr<MatrixStore> store_;
    std::unique_ptr<e2ee::CryptoMachine> machine_;
};

class BackupImport : public ImportMachine, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(BackupImport, StoresOnlyTheSessionTheKeyIsAndNeverAsAuthenticated)
{
    const auto& c = GetParam();
    auto outbound = e2ee::MegolmOutboundSession::create();
    const QString sessionId = outbound.sessionId();
    auto& crypto = store_->crypto();

    if (c.stored != Already::Nothing) {
        // What was stored before the restore, at the same first index.
        const auto key = backedUp(outbound, 0);
        if (c.stored == Already::RestoredLater) {
            ASSERT_TRUE(machine_->importBackedUpKey(kImportRoom, sessionId, key));
        } else {
            auto inbound = e2ee::MegolmInboundSession::fromSessionKey(outbound.sessionKey());
            InboundGroupSessionRecord record;
            record.roomId = kImportRoom;
            record.sessionId = sessionId;
            record.senderKey = kSenderKey;
            record.signingKey = u"c2lnbmluZyBrZXk"_s;
            record.pickle = inbound.pickle(pickleKey_);
            record.source = RoomKeySource::RoomKey;
            ASSERT_EQ(crypto.putInboundGroupSession(record), CryptoStore::InboundWrite::Stored);
        }
    }

    const QString filedUnder = c.filedUnderItsOwnId ? sessionId : e2ee::MegolmOutboundSession::create().sessionId();
    EXPECT_EQ(machine_->importBackedUpKey(kImportRoom, filedUnder, backedUp(outbound, 0)), c.imported);

    if (!c.filedUnderItsOwnId) {
        EXPECT_FALSE(machine_->hasInboundSession(kImportRoom, filedUnder));
    }
    const auto stored = crypto.inboundGroupSession(kImportRoom, sessionId);
    if (c.stored == Already::Nothing && !c.imported) {
        EXPECT_FALSE(stored);
        return;
    }
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->source, c.sourceAfter);
    EXPECT_EQ(stored->authenticated(), c.sourceAfter == RoomKeySource::RoomKey);
    if (c.sourceAfter == RoomKeySource::Backup) {
        // Already held by the backup: not uploaded again.
        EXPECT_TRUE(stored->backedUp);
        EXPECT_FALSE(stored->waitingForBackup);
    }

    // What is stored exports back to the same session for the next upload.
    const auto exported = machine_->exportForBackup(*stored);
    ASSERT_TRUE(exported);
    EXPECT_EQ(e2ee::MegolmInboundSession::fromExportedKey(exported->sessionKey.toLatin1()).sessionId(), sessionId);
    EXPECT_EQ(exported->senderKey, kSenderKey);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BackupImport,
    ::testing::Values(ImportCase{"New", true, Already::Nothing, true, RoomKeySource::Backup},
                      ImportCase{"FiledUnderAnotherId", false, Already::Nothing, false, RoomKeySource::Backup},
                      ImportCase{"OverTheCreatorsCopy", true, Already::SentByItsCreator, false, RoomKeySource::RoomKey},
                      ImportCase{"AgainOverARestoredCopy", true, Already::RestoredLater, false, RoomKeySource::Backup}),
    [](const auto& info) { return std::string(info.param.name); });

// A page of a restore goes to the store in one transaction: each key gets the answer it would get alone,
// whatever else the page holds, and the keys are announced only once the whole page is stored.
TEST_F(ImportMachine, APageOfKeysGetsTheAnswersEachKeyGetsAlone)
{
    auto fresh = e2ee::MegolmOutboundSession::create();
    auto misfiled = e2ee::MegolmOutboundSession::create();
    auto creatorsOwn = e2ee::MegolmOutboundSession::create();
    auto twice = e2ee::MegolmOutboundSession::create();
    {
        auto inbound = e2ee::MegolmInboundSession::fromSessionKey(creatorsOwn.sessionKey());
        InboundGroupSessionRecord record;
        record.roomId = kImportRoom;
        record.sessionId = creatorsOwn.sessionId();
        record.senderKey = kSenderKey;
        record.signingKey = u"c2lnbmluZyBrZXk"_s;
        record.pickle = inbound.pickle(pickleKey_);
        record.source = RoomKeySource::RoomKey;
        ASSERT_EQ(store_->crypto().putInboundGroupSession(record), CryptoStore::InboundWrite::Stored);
    }
    e2ee::BackedUpRoomKey notMegolm = backedUp(fresh, 0);
    notMegolm.algorithm = u"m.unknown.algorithm"_s;

    std::vector<e2ee::CryptoMachine::RestoredRoomKey> page{
        {kImportRoom, fresh.sessionId(), backedUp(fresh, 0)},
        {kImportRoom, e2ee::MegolmOutboundSession::create().sessionId(), backedUp(misfiled, 0)},
        {kImportRoom, creatorsOwn.sessionId(), backedUp(creatorsOwn, 0)},
        {kImportRoom, twice.sessionId(), backedUp(twice, 1)},
        {kImportRoom, twice.sessionId(), backedUp(twice, 0)}, // a better copy later in the same page
        {u"!other:example.org"_s, fresh.sessionId(), notMegolm},
    };
    std::vector<std::pair<QString, qint64>> announced; // session, its first index in the store when announced
    QObject::connect(machine_.get(), &e2ee::CryptoMachine::roomKeyArrived,
                     [&](const QString& roomId, const QString& sessionId) {
                         const auto held = store_->crypto().inboundGroupSession(roomId, sessionId);
                         announced.emplace_back(sessionId, held ? held->firstKnownIndex : -1);
                         // Every stored key of the page is in the store by the first announcement.
                         EXPECT_TRUE(store_->crypto().inboundGroupSession(kImportRoom, fresh.sessionId()));
                         EXPECT_TRUE(store_->crypto().inboundGroupSession(kImportRoom, twice.sessionId()));
                     });

    const std::vector<bool> stored = machine_->importBackedUpKeys(page);

    EXPECT_EQ(stored, (std::vector<bool>{true, false, false, true, true, false}));
    const std::vector<std::pair<QString, qint64>> expected{
        {fresh.sessionId(), 0}, {twice.sessionId(), 0}, {twice.sessionId(), 0}};
    EXPECT_EQ(announced, expected);
    const auto kept = store_->crypto().inboundGroupSession(kImportRoom, creatorsOwn.sessionId());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->source, RoomKeySource::RoomKey);
    const auto better = store_->crypto().inboundGroupSession(kImportRoom, twice.sessionId());
    ASSERT_TRUE(better);
    EXPECT_EQ(better->firstKnownIndex, 0);
    EXPECT_TRUE(machine_->hasInboundSession(kImportRoom, twice.sessionId()));
    EXPECT_FALSE(store_->crypto().inboundGroupSession(u"!other:example.org"_s, fresh.sessionId()));
}

} // namespace
} // namespace matrix::test
