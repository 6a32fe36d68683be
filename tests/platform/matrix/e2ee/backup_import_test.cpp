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

class BackupImport : public ::testing::TestWithParam<ImportCase>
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

} // namespace
} // namespace matrix::test
