#include "store_test_fixture.h"

#include "platform/db/database.h"
#include "platform/db/migration.h"
#include "platform/matrix/store/store_schema.h"

#include <QFile>

#include <ostream>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace matrix::test {
namespace {

using zv::platform::db::Database;
using zv::platform::db::DatabaseError;

const auto kAlice = u"@alice:example.org"_s;
const auto kBob = u"@bob:example.org"_s;
const auto kCryptoRoom = u"!room:example.org"_s;

// A device's keys object as /keys/query returns it (signature values are not checked by the store).
nlohmann::json deviceKeys(const QString& userId, const QString& deviceId, const std::string& ed25519,
                          const std::string& curve25519, const std::string& displayName = "Laptop")
{
    const auto user = userId.toStdString();
    const auto device = deviceId.toStdString();
    return {{"user_id", user},
            {"device_id", device},
            {"algorithms", {"m.olm.v1.curve25519-aes-sha2", "m.megolm.v1.aes-sha2"}},
            {"keys", {{"curve25519:" + device, curve25519}, {"ed25519:" + device, ed25519}}},
            {"signatures", {{user, {{"ed25519:" + device, "sig-of-" + device}}}}},
            {"unsigned", {{"device_display_name", displayName}}}};
}

DeviceKeysRecord deviceRecord(const QString& userId, const QString& deviceId, const std::string& ed25519,
                              const std::string& curve25519, std::optional<qint64> lastActiveMs = std::nullopt)
{
    return {userId, deviceId, deviceKeys(userId, deviceId, ed25519, curve25519), lastActiveMs};
}

CrossSigningKeyRecord crossSigningRecord(const QString& userId, const std::string& usage, const std::string& publicKey)
{
    const auto user = userId.toStdString();
    return {userId,
            {{"user_id", user},
             {"usage", {usage}},
             {"keys", {{"ed25519:" + publicKey, publicKey}}},
             {"signatures", {{user, {{"ed25519:DEVICE", "sig"}}}}}}};
}

InboundGroupSessionRecord inboundSession(const QString& sessionId, qint64 firstKnownIndex,
                                         RoomKeySource source = RoomKeySource::RoomKey)
{
    InboundGroupSessionRecord session;
    session.roomId = kCryptoRoom;
    session.sessionId = sessionId;
    session.senderKey = u"senderCurve"_s;
    session.signingKey = u"senderEd"_s;
    session.pickle = "pickle-of-" + sessionId.toUtf8() + "-at-" + QByteArray::number(firstKnownIndex);
    session.firstKnownIndex = firstKnownIndex;
    session.source = source;
    session.waitingForBackup = source != RoomKeySource::Backup;
    session.backedUp = source == RoomKeySource::Backup;
    return session;
}

using CryptoStoreTest = StoreTest;

// ---- Olm account

TEST_F(CryptoStoreTest, OlmAccountIsTheClientRecordsColumn)
{
    EXPECT_TRUE(store().crypto().olmAccount().isEmpty());
    store().saveClientRecord({kAlice, u"DEVICEA"_s, u"https://example.org"_s, u"syt_token"_s, {}, {}, u"pickle-1"_s});
    EXPECT_EQ(store().crypto().olmAccount(), u"pickle-1"_s);

    store().crypto().setOlmAccount(u"pickle-2"_s);
    reopen();
    EXPECT_EQ(store().clientRecord()->olmAccount, u"pickle-2"_s);
    EXPECT_EQ(store().clientRecord()->accessToken, u"syt_token"_s);
    EXPECT_EQ(store().crypto().olmAccount(), u"pickle-2"_s);
}

// Every session pickle is sealed under the store key: the file never holds one in the clear, and a store
// opened with another key (a key lost from the keyring) reads them as absent rather than as damaged pickles.
TEST_F(CryptoStoreTest, SessionPicklesAreSealedUnderTheStoreKey)
{
    auto& crypto = store().crypto();
    ASSERT_TRUE(crypto.putOlmSession({u"keyA"_s, u"s1"_s, "OLMSESSIONPICKLEMARKER", 1}));
    auto inbound = inboundSession(u"in1"_s, 0);
    inbound.pickle = "INBOUNDPICKLEMARKER";
    ASSERT_EQ(crypto.putInboundGroupSession(inbound), CryptoStore::InboundWrite::Stored);
    ASSERT_TRUE(crypto.putOutboundGroupSession({kCryptoRoom, u"out1"_s, "OUTBOUNDPICKLEMARKER", 1, 0}));
    store_.reset();

    QByteArray fileBytes;
    for (const QString& suffix : {QString(), u"-wal"_s}) {
        QFile file(path() + suffix);
        if (file.open(QIODevice::ReadOnly))
            fileBytes += file.readAll();
    }
    ASSERT_FALSE(fileBytes.isEmpty());
    for (const char* marker : {"OLMSESSIONPICKLEMARKER", "INBOUNDPICKLEMARKER", "OUTBOUNDPICKLEMARKER"}) {
        EXPECT_FALSE(fileBytes.contains(marker)) << marker;
    }

    {
        auto other = MatrixStore::open(path(), zv::platform::crypto::randomBytes(32));
        EXPECT_TRUE(other->crypto().olmSessions(u"keyA"_s).empty());
        EXPECT_FALSE(other->crypto().inboundGroupSession(kCryptoRoom, u"in1"_s));
        EXPECT_FALSE(other->crypto().outboundGroupSession(kCryptoRoom));
    }

    auto& same = reopen();
    ASSERT_EQ(same.crypto().olmSessions(u"keyA"_s).size(), 1u);
    EXPECT_EQ(same.crypto().olmSessions(u"keyA"_s).front().pickle, QByteArray("OLMSESSIONPICKLEMARKER"));
    EXPECT_EQ(same.crypto().inboundGroupSession(kCryptoRoom, u"in1"_s)->pickle, QByteArray("INBOUNDPICKLEMARKER"));
    EXPECT_EQ(same.crypto().outboundGroupSession(kCryptoRoom)->pickle, QByteArray("OUTBOUNDPICKLEMARKER"));
}

// ---- Olm sessions

TEST_F(CryptoStoreTest, OlmSessionsComeBackBySenderKeyMostRecentlyUsedFirst)
{
    auto& crypto = store().crypto();
    ASSERT_TRUE(crypto.putOlmSession({u"keyA"_s, u"s1"_s, "pickle-s1", 10}));
    ASSERT_TRUE(crypto.putOlmSession({u"keyA"_s, u"s2"_s, "pickle-s2", 30}));
    ASSERT_TRUE(crypto.putOlmSession({u"keyA"_s, u"s3"_s, "pickle-s3", 20}));
    ASSERT_TRUE(crypto.putOlmSession({u"keyB"_s, u"s4"_s, "pickle-s4", 50}));
    // s1 decrypts a message: its ratchet (pickle) and last use change.
    ASSERT_TRUE(crypto.putOlmSession({u"keyA"_s, u"s1"_s, "pickle-s1-advanced", 40}));

    const auto sessions = reopen().crypto().olmSessions(u"keyA"_s);
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[0].sessionId, u"s1"_s);
    EXPECT_EQ(sessions[0].pickle, QByteArray("pickle-s1-advanced"));
    EXPECT_EQ(sessions[0].lastUsedMs, 40);
    EXPECT_EQ(sessions[0].senderKey, u"keyA"_s);
    EXPECT_EQ(sessions[1].sessionId, u"s2"_s);
    EXPECT_EQ(sessions[2].sessionId, u"s3"_s);

    EXPECT_EQ(store().crypto().olmSessions(u"keyB"_s).size(), 1u);
    EXPECT_TRUE(store().crypto().hasOlmSession(u"keyB"_s));
    EXPECT_FALSE(store().crypto().hasOlmSession(u"keyC"_s));
    EXPECT_TRUE(store().crypto().olmSessions(u"keyC"_s).empty());
}

TEST_F(CryptoStoreTest, OlmSessionWithoutKeyIdOrPickleIsRefused)
{
    auto& crypto = store().crypto();
    EXPECT_FALSE(crypto.putOlmSession({{}, u"s1"_s, "pickle", 1}));
    EXPECT_FALSE(crypto.putOlmSession({u"keyA"_s, {}, "pickle", 1}));
    EXPECT_FALSE(crypto.putOlmSession({u"keyA"_s, u"s1"_s, {}, 1}));
    EXPECT_FALSE(crypto.hasOlmSession(u"keyA"_s));
    EXPECT_FALSE(crypto.hasOlmSession({}));
}

// ---- Inbound Megolm sessions

TEST_F(CryptoStoreTest, InboundSessionRoundTripsEveryField)
{
    auto session = inboundSession(u"sess"_s, 7, RoomKeySource::Forwarded);
    session.forwardingChain = {u"forwarderCurve1"_s, u"forwarderCurve2"_s};
    session.waitingForBackup = true;
    session.backedUp = false;
    ASSERT_EQ(store().crypto().putInboundGroupSession(session), CryptoStore::InboundWrite::Stored);

    const auto read = reopen().crypto().inboundGroupSession(kCryptoRoom, u"sess"_s);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->roomId, kCryptoRoom);
    EXPECT_EQ(read->sessionId, u"sess"_s);
    EXPECT_EQ(read->senderKey, u"senderCurve"_s);
    EXPECT_EQ(read->signingKey, u"senderEd"_s);
    EXPECT_EQ(read->pickle, session.pickle);
    EXPECT_EQ(read->firstKnownIndex, 7);
    EXPECT_EQ(read->forwardingChain, session.forwardingChain);
    EXPECT_EQ(read->source, RoomKeySource::Forwarded);
    EXPECT_TRUE(read->waitingForBackup);
    EXPECT_FALSE(read->backedUp);

    EXPECT_FALSE(store().crypto().inboundGroupSession(kCryptoRoom, u"other"_s));
    EXPECT_FALSE(store().crypto().inboundGroupSession(u"!other:x"_s, u"sess"_s));
}

struct AuthenticityCase
{
    const char* name;
    RoomKeySource source;
    bool authenticated;
};

void PrintTo(const AuthenticityCase& param, std::ostream* out)
{
    *out << param.name;
}

class InboundAuthenticity : public StoreTest, public ::testing::WithParamInterface<AuthenticityCase>
{};

TEST_P(InboundAuthenticity, OnlyAKeyFromTheSessionsCreatorIsAuthenticated)
{
    ASSERT_EQ(store().crypto().putInboundGroupSession(inboundSession(u"sess"_s, 0, GetParam().source)),
              CryptoStore::InboundWrite::Stored);
    const auto read = reopen().crypto().inboundGroupSession(kCryptoRoom, u"sess"_s);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->source, GetParam().source);
    EXPECT_EQ(read->authenticated(), GetParam().authenticated);
}

INSTANTIATE_TEST_SUITE_P(Table, InboundAuthenticity,
                         ::testing::Values(AuthenticityCase{"RoomKeyOverOlm", RoomKeySource::RoomKey, true},
                                           AuthenticityCase{"Forwarded", RoomKeySource::Forwarded, false},
                                           AuthenticityCase{"RestoredFromBackup", RoomKeySource::Backup, false}));

struct ReplacementCase
{
    const char* name;
    qint64 storedIndex;
    RoomKeySource storedSource;
    qint64 newIndex;
    RoomKeySource newSource;
    bool sameCreator;
    CryptoStore::InboundWrite result;
};

void PrintTo(const ReplacementCase& param, std::ostream* out)
{
    *out << param.name;
}

class InboundReplacement : public StoreTest, public ::testing::WithParamInterface<ReplacementCase>
{};

TEST_P(InboundReplacement, KeepsTheCopyThatDecryptsMoreAndIsTrustedMore)
{
    const auto& param = GetParam();
    const auto stored = inboundSession(u"sess"_s, param.storedIndex, param.storedSource);
    ASSERT_EQ(store().crypto().putInboundGroupSession(stored), CryptoStore::InboundWrite::Stored);

    auto incoming = inboundSession(u"sess"_s, param.newIndex, param.newSource);
    if (!param.sameCreator)
        incoming.senderKey = u"impostorCurve"_s;
    EXPECT_EQ(store().crypto().putInboundGroupSession(incoming), param.result);

    const auto& expected = param.result == CryptoStore::InboundWrite::Stored ? incoming : stored;
    const auto read = reopen().crypto().inboundGroupSession(kCryptoRoom, u"sess"_s);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pickle, expected.pickle);
    EXPECT_EQ(read->firstKnownIndex, expected.firstKnownIndex);
    EXPECT_EQ(read->source, expected.source);
    EXPECT_EQ(read->senderKey, expected.senderKey);
}

using Source = RoomKeySource;
constexpr auto kStored = CryptoStore::InboundWrite::Stored;
constexpr auto kKept = CryptoStore::InboundWrite::KeptExisting;

INSTANTIATE_TEST_SUITE_P(
    Table, InboundReplacement,
    ::testing::Values(
        ReplacementCase{"BackupCopyKeepsTheCreatorsKey", 0, Source::RoomKey, 0, Source::Backup, true, kKept},
        ReplacementCase{"ForwardedCopyKeepsTheCreatorsKey", 0, Source::RoomKey, 0, Source::Forwarded, true, kKept},
        ReplacementCase{"CreatorsKeyUpgradesABackupCopy", 0, Source::Backup, 0, Source::RoomKey, true, kStored},
        ReplacementCase{"LowerIndexReplacesHigher", 10, Source::RoomKey, 2, Source::Backup, true, kStored},
        ReplacementCase{"HigherIndexDoesNotReplaceLower", 2, Source::Backup, 10, Source::RoomKey, true, kKept},
        ReplacementCase{"SameCopyAgainChangesNothing", 3, Source::Forwarded, 3, Source::Forwarded, true, kKept},
        ReplacementCase{"CopyNamingAnotherCreatorIsIgnored", 10, Source::Backup, 0, Source::RoomKey, false, kKept}));

TEST_F(CryptoStoreTest, InboundSessionMissingAnIdKeyOrPickleIsRefused)
{
    const auto base = inboundSession(u"sess"_s, 0);
    std::vector<InboundGroupSessionRecord> broken(6, base);
    broken[0].roomId.clear();
    broken[1].sessionId.clear();
    broken[2].senderKey.clear();
    broken[3].signingKey.clear();
    broken[4].pickle.clear();
    broken[5].firstKnownIndex = -1;
    for (const auto& session : broken)
        EXPECT_EQ(store().crypto().putInboundGroupSession(session), CryptoStore::InboundWrite::Refused);
    EXPECT_FALSE(store().crypto().inboundGroupSession(kCryptoRoom, u"sess"_s));
}

// ---- Backup flags and version

TEST_F(CryptoStoreTest, SessionsWaitForBackupUntilMarkedBackedUp)
{
    auto& crypto = store().crypto();
    for (const auto& id : {u"a"_s, u"b"_s, u"c"_s})
        crypto.putInboundGroupSession(inboundSession(id, 0, RoomKeySource::RoomKey));
    crypto.putInboundGroupSession(inboundSession(u"restored"_s, 0, RoomKeySource::Backup));

    const auto firstBatch = crypto.inboundGroupSessionsWaitingForBackup(2);
    ASSERT_EQ(firstBatch.size(), 2u);
    EXPECT_EQ(firstBatch[0].sessionId, u"a"_s);
    EXPECT_EQ(firstBatch[1].sessionId, u"b"_s);
    crypto.markInboundGroupSessionsBackedUp({{kCryptoRoom, u"a"_s}, {kCryptoRoom, u"b"_s}});

    auto& reopened = reopen().crypto();
    const auto rest = reopened.inboundGroupSessionsWaitingForBackup(10);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].sessionId, u"c"_s);
    const auto a = reopened.inboundGroupSession(kCryptoRoom, u"a"_s);
    EXPECT_TRUE(a->backedUp);
    EXPECT_FALSE(a->waitingForBackup);
}

TEST_F(CryptoStoreTest, ANewBackupVersionPutsEverySessionBackInTheQueue)
{
    auto& crypto = store().crypto();
    EXPECT_TRUE(crypto.backupVersion().isEmpty());
    crypto.setBackupVersion(u"1"_s);
    crypto.putInboundGroupSession(inboundSession(u"a"_s, 0, RoomKeySource::RoomKey));
    crypto.putInboundGroupSession(inboundSession(u"restored"_s, 0, RoomKeySource::Backup));
    crypto.markInboundGroupSessionsBackedUp({{kCryptoRoom, u"a"_s}});
    ASSERT_TRUE(crypto.inboundGroupSessionsWaitingForBackup(10).empty());

    crypto.setBackupVersion(u"1"_s); // the same version: nothing changes
    EXPECT_TRUE(crypto.inboundGroupSessionsWaitingForBackup(10).empty());

    crypto.setBackupVersion(u"2"_s);
    EXPECT_EQ(reopen().crypto().backupVersion(), u"2"_s);
    const auto waiting = store().crypto().inboundGroupSessionsWaitingForBackup(10);
    ASSERT_EQ(waiting.size(), 2u);
    for (const auto& session : waiting)
        EXPECT_FALSE(session.backedUp) << session.sessionId.toStdString();

    store().crypto().setBackupVersion({});
    EXPECT_TRUE(reopen().crypto().backupVersion().isEmpty());
}

// ---- Outbound Megolm sessions

TEST_F(CryptoStoreTest, OutboundSessionAndItsSharesRoundTrip)
{
    auto& crypto = store().crypto();
    ASSERT_TRUE(crypto.putOutboundGroupSession({kCryptoRoom, u"out1"_s, "pickle-out1", 1700000000000LL, 0}));
    ASSERT_TRUE(crypto.addOutboundShares(kCryptoRoom, u"out1"_s, {{kBob, u"BOB1"_s, 0}, {kAlice, u"ALICE2"_s, 0}}));
    // Two messages later the session advanced, and a new device of Bob's got the key at index 2.
    ASSERT_TRUE(crypto.putOutboundGroupSession({kCryptoRoom, u"out1"_s, "pickle-out1-at-2", 1700000000000LL, 2}));
    ASSERT_TRUE(crypto.addOutboundShares(kCryptoRoom, u"out1"_s, {{kBob, u"BOB2"_s, 2}, {kBob, u"BOB1"_s, 2}}));

    auto& reopened = reopen().crypto();
    const auto session = reopened.outboundGroupSession(kCryptoRoom);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->sessionId, u"out1"_s);
    EXPECT_EQ(session->pickle, QByteArray("pickle-out1-at-2"));
    EXPECT_EQ(session->createdAtMs, 1700000000000LL);
    EXPECT_EQ(session->messageCount, 2);

    const auto shares = reopened.outboundShares(kCryptoRoom);
    ASSERT_EQ(shares.size(), 3u);
    EXPECT_EQ(shares[0].userId, kAlice);
    EXPECT_EQ(shares[0].deviceId, u"ALICE2"_s);
    EXPECT_EQ(shares[1].deviceId, u"BOB1"_s);
    EXPECT_EQ(shares[1].messageIndex, 0); // shared again later, it still holds the key from index 0
    EXPECT_EQ(shares[2].deviceId, u"BOB2"_s);
    EXPECT_EQ(shares[2].messageIndex, 2);
    EXPECT_FALSE(reopened.outboundGroupSession(u"!other:x"_s));
}

TEST_F(CryptoStoreTest, RotatedOrDiscardedSessionTakesItsSharesAlong)
{
    auto& crypto = store().crypto();
    crypto.putOutboundGroupSession({kCryptoRoom, u"out1"_s, "pickle-out1", 1, 0});
    crypto.addOutboundShares(kCryptoRoom, u"out1"_s, {{kBob, u"BOB1"_s, 0}});

    crypto.putOutboundGroupSession({kCryptoRoom, u"out2"_s, "pickle-out2", 2, 0});
    EXPECT_TRUE(crypto.outboundShares(kCryptoRoom).empty());
    // A share of the rotated session arriving late is not recorded for the new one.
    EXPECT_FALSE(crypto.addOutboundShares(kCryptoRoom, u"out1"_s, {{kBob, u"BOB1"_s, 0}}));
    EXPECT_TRUE(crypto.outboundShares(kCryptoRoom).empty());

    crypto.addOutboundShares(kCryptoRoom, u"out2"_s, {{kBob, u"BOB1"_s, 0}});
    crypto.removeOutboundGroupSession(kCryptoRoom);
    reopen();
    EXPECT_FALSE(store().crypto().outboundGroupSession(kCryptoRoom));
    EXPECT_TRUE(store().crypto().outboundShares(kCryptoRoom).empty());
    // Nothing of a discarded session comes back with a session of the same id.
    store().crypto().putOutboundGroupSession({kCryptoRoom, u"out2"_s, "pickle-out2", 2, 0});
    EXPECT_TRUE(store().crypto().outboundShares(kCryptoRoom).empty());
}

TEST_F(CryptoStoreTest, OutboundSessionWithoutRoomIdOrPickleIsRefused)
{
    auto& crypto = store().crypto();
    EXPECT_FALSE(crypto.putOutboundGroupSession({{}, u"out1"_s, "pickle", 1, 0}));
    EXPECT_FALSE(crypto.putOutboundGroupSession({kCryptoRoom, {}, "pickle", 1, 0}));
    EXPECT_FALSE(crypto.putOutboundGroupSession({kCryptoRoom, u"out1"_s, {}, 1, 0}));
    EXPECT_FALSE(crypto.outboundGroupSession(kCryptoRoom));
    EXPECT_FALSE(crypto.addOutboundShares(kCryptoRoom, u"out1"_s, {{kBob, u"BOB1"_s, 0}}));
}

// ---- Device lists

TEST_F(CryptoStoreTest, DeviceListRoundTripsDevicesKeysAndFlags)
{
    auto& crypto = store().crypto();
    crypto.markDeviceListsOutdated({kAlice, kBob});
    DeviceListUpdate alice{kAlice, false,
                           std::vector{deviceRecord(kAlice, u"A1"_s, "edA1", "cvA1", 1700000000000LL),
                                       deviceRecord(kAlice, u"A2"_s, "edA2", "cvA2")},
                           {crossSigningRecord(kAlice, "master", "masterA"),
                            crossSigningRecord(kAlice, "self_signing", "selfA"),
                            crossSigningRecord(kAlice, "user_signing", "userA")},
                           {}};
    EXPECT_EQ(crypto.writeDeviceLists({alice}), 0);

    auto& reopened = reopen().crypto();
    EXPECT_EQ(reopened.isDeviceListOutdated(kAlice), false);
    EXPECT_EQ(reopened.isDeviceListOutdated(kBob), true);
    EXPECT_EQ(reopened.isDeviceListOutdated(u"@carol:x"_s), std::nullopt);
    EXPECT_EQ(reopened.outdatedUsers(), QStringList{kBob});
    EXPECT_EQ(reopened.trackedUsers(), (QStringList{kAlice, kBob}));

    const auto devices = reopened.devices(kAlice);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].deviceId, u"A1"_s);
    EXPECT_EQ(devices[0].userId, kAlice);
    EXPECT_EQ(devices[0].ed25519(), u"edA1"_s);
    EXPECT_EQ(devices[0].curve25519(), u"cvA1"_s);
    EXPECT_EQ(devices[0].displayName(), u"Laptop"_s);
    EXPECT_EQ(devices[0].keys, alice.devices->at(0).keys); // kept whole, signatures included
    EXPECT_EQ(devices[0].lastActiveMs, 1700000000000LL);
    EXPECT_FALSE(devices[0].verified);
    EXPECT_FALSE(devices[0].blocked);
    EXPECT_FALSE(devices[1].lastActiveMs.has_value());
    EXPECT_TRUE(reopened.device(kAlice, u"A2"_s));
    EXPECT_FALSE(reopened.device(kAlice, u"A3"_s));
    EXPECT_TRUE(reopened.devices(kBob).empty());

    EXPECT_EQ(reopened.crossSigningKeys(kAlice).size(), 3u);
    const auto master = reopened.crossSigningKey(kAlice, u"master"_s);
    ASSERT_TRUE(master);
    EXPECT_EQ(master->publicKey(), u"masterA"_s);
    EXPECT_EQ(master->key, alice.crossSigningKeys[0].key);
    EXPECT_EQ(reopened.crossSigningKey(kAlice, u"self_signing"_s)->publicKey(), u"selfA"_s);
    EXPECT_EQ(reopened.crossSigningKey(kAlice, u"user_signing"_s)->publicKey(), u"userA"_s);
    EXPECT_FALSE(reopened.crossSigningKey(kBob, u"master"_s));
}

TEST_F(CryptoStoreTest, ListedDevicesReplaceTheStoredOnesAndAnAbsentListKeepsThem)
{
    auto& crypto = store().crypto();
    crypto.writeDeviceLists({{kAlice, false,
                              std::vector{deviceRecord(kAlice, u"A1"_s, "edA1", "cvA1"),
                                          deviceRecord(kAlice, u"A2"_s, "edA2", "cvA2")},
                              {},
                              {}}});
    // The answer did not hold the user: only the flag changes.
    crypto.writeDeviceLists({{kAlice, true, std::nullopt, {}, {}}});
    EXPECT_EQ(crypto.devices(kAlice).size(), 2u);
    EXPECT_EQ(crypto.isDeviceListOutdated(kAlice), true);

    // A2 was signed out, A3 is new.
    crypto.writeDeviceLists({{kAlice, false,
                              std::vector{deviceRecord(kAlice, u"A1"_s, "edA1", "cvA1"),
                                          deviceRecord(kAlice, u"A3"_s, "edA3", "cvA3")},
                              {},
                              {}}});
    const auto devices = reopen().crypto().devices(kAlice);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].deviceId, u"A1"_s);
    EXPECT_EQ(devices[1].deviceId, u"A3"_s);

    // An empty list means the user has no devices left.
    store().crypto().writeDeviceLists({{kAlice, false, std::vector<DeviceKeysRecord>{}, {}, {}}});
    EXPECT_TRUE(store().crypto().devices(kAlice).empty());
}

TEST_F(CryptoStoreTest, CrossSigningKeysAreReplacedAndDeletedByPublicKeyKeepingTheirMarks)
{
    auto& crypto = store().crypto();
    crypto.writeDeviceLists({{kBob, false, std::nullopt,
                              {crossSigningRecord(kBob, "master", "masterB1"),
                               crossSigningRecord(kBob, "self_signing", "selfB1")},
                              {}}});
    ASSERT_TRUE(crypto.setCrossSigningKeyVerified(kBob, u"masterB1"_s, true));
    ASSERT_TRUE(crypto.setCrossSigningKeyBlocked(kBob, u"selfB1"_s, true));
    EXPECT_FALSE(crypto.setCrossSigningKeyVerified(kBob, u"unknown"_s, true));

    // The same master key again (new signatures), and a new self-signing key replacing the old one.
    auto master = crossSigningRecord(kBob, "master", "masterB1");
    master.key["signatures"]["@bob:example.org"]["ed25519:OTHER"] = "sig2";
    crypto.writeDeviceLists({{kBob, false, std::nullopt,
                              {master, crossSigningRecord(kBob, "self_signing", "selfB2")},
                              {u"selfB1"_s}}});

    auto& reopened = reopen().crypto();
    const auto keys = reopened.crossSigningKeys(kBob);
    ASSERT_EQ(keys.size(), 2u);
    const auto storedMaster = reopened.crossSigningKey(kBob, u"master"_s);
    EXPECT_TRUE(storedMaster->verified);
    EXPECT_FALSE(storedMaster->blocked);
    EXPECT_EQ(storedMaster->key, master.key);
    const auto selfSigning = reopened.crossSigningKey(kBob, u"self_signing"_s);
    EXPECT_EQ(selfSigning->publicKey(), u"selfB2"_s);
    EXPECT_FALSE(selfSigning->verified);
    EXPECT_FALSE(selfSigning->blocked);
}

struct KeyChangeCase
{
    const char* name;
    bool newEd25519;
    bool newCurve25519;
    bool keepsMarks;
};

void PrintTo(const KeyChangeCase& param, std::ostream* out)
{
    *out << param.name;
}

class DeviceMarks : public StoreTest, public ::testing::WithParamInterface<KeyChangeCase>
{
protected:
    // The device as the next key query gives it, under the same id, with its keys changed as the case says.
    DeviceKeysRecord requeried(const QString& deviceId) const
    {
        const auto id = deviceId.toStdString();
        return deviceRecord(kBob, deviceId, "ed" + id + (GetParam().newEd25519 ? "-new" : ""),
                            "cv" + id + (GetParam().newCurve25519 ? "-new" : ""));
    }
};

TEST_P(DeviceMarks, BelongToTheKeysTheyWereGivenFor)
{
    auto& crypto = store().crypto();
    crypto.writeDeviceLists({{kBob, false,
                              std::vector{deviceRecord(kBob, u"B1"_s, "edB1", "cvB1"),
                                          deviceRecord(kBob, u"B2"_s, "edB2", "cvB2")},
                              {},
                              {}}});
    ASSERT_TRUE(crypto.setDeviceVerified(kBob, u"B1"_s, u"edB1"_s, true));
    ASSERT_TRUE(crypto.setDeviceBlocked(kBob, u"B2"_s, u"edB2"_s, true));

    auto first = requeried(u"B1"_s);
    first.keys["unsigned"]["device_display_name"] = "Renamed";
    crypto.writeDeviceLists({{kBob, false, std::vector{first, requeried(u"B2"_s)}, {}, {}}});

    auto& reopened = reopen().crypto();
    const auto b1 = reopened.device(kBob, u"B1"_s);
    const auto b2 = reopened.device(kBob, u"B2"_s);
    ASSERT_TRUE(b1 && b2);
    EXPECT_EQ(b1->ed25519(), first.ed25519());
    EXPECT_EQ(b1->curve25519(), first.curve25519());
    EXPECT_EQ(b1->displayName(), u"Renamed"_s);
    EXPECT_EQ(b1->verified, GetParam().keepsMarks);
    EXPECT_FALSE(b1->blocked);
    EXPECT_EQ(b2->blocked, GetParam().keepsMarks);
    EXPECT_FALSE(b2->verified);
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceMarks,
                         ::testing::Values(KeyChangeCase{"SameKeys", false, false, true},
                                           KeyChangeCase{"NewEd25519Key", true, false, false},
                                           KeyChangeCase{"NewCurve25519Key", false, true, false},
                                           KeyChangeCase{"BothKeysNew", true, true, false}));

TEST_F(CryptoStoreTest, AMarkForAKeyTheDeviceDoesNotHaveIsRefused)
{
    auto& crypto = store().crypto();
    crypto.writeDeviceLists({{kBob, false, std::vector{deviceRecord(kBob, u"B1"_s, "edB1", "cvB1")}, {}, {}}});
    EXPECT_FALSE(crypto.setDeviceVerified(kBob, u"B1"_s, u"edOld"_s, true));
    EXPECT_FALSE(crypto.setDeviceVerified(kBob, u"B1"_s, {}, true));
    EXPECT_FALSE(crypto.setDeviceBlocked(kBob, u"B9"_s, u"edB1"_s, true));
    EXPECT_FALSE(crypto.device(kBob, u"B1"_s)->verified);

    // Verified, then the key changes, then a new verification of the new key.
    ASSERT_TRUE(crypto.setDeviceVerified(kBob, u"B1"_s, u"edB1"_s, true));
    crypto.writeDeviceLists({{kBob, false, std::vector{deviceRecord(kBob, u"B1"_s, "edB1-new", "cvB1")}, {}, {}}});
    EXPECT_FALSE(crypto.device(kBob, u"B1"_s)->verified);
    EXPECT_FALSE(crypto.setDeviceVerified(kBob, u"B1"_s, u"edB1"_s, true));
    EXPECT_TRUE(crypto.setDeviceVerified(kBob, u"B1"_s, u"edB1-new"_s, true));
    EXPECT_TRUE(reopen().crypto().device(kBob, u"B1"_s)->verified);
    EXPECT_TRUE(store().crypto().setDeviceVerified(kBob, u"B1"_s, u"edB1-new"_s, false));
    EXPECT_FALSE(store().crypto().device(kBob, u"B1"_s)->verified);
}

TEST_F(CryptoStoreTest, MalformedOrForeignEntriesAreLeftOutAndTheRestStored)
{
    auto wrongDeviceId = deviceRecord(kAlice, u"A2"_s, "edA2", "cvA2");
    wrongDeviceId.keys["device_id"] = "A9"; // listed under A2, signed as A9
    auto noCurveKey = deviceRecord(kAlice, u"A3"_s, "edA3", "cvA3");
    noCurveKey.keys["keys"].erase("curve25519:A3");
    auto keyOfAnotherDevice = deviceRecord(kAlice, u"A4"_s, "edA4", "cvA4");
    keyOfAnotherDevice.keys["keys"] = {{"curve25519:A1", "cvA1"}, {"ed25519:A1", "edA1"}};
    auto notAnObject = deviceRecord(kAlice, u"A5"_s, "edA5", "cvA5");
    notAnObject.keys = "not an object";
    const auto bobsDevice = deviceRecord(kBob, u"B1"_s, "edB1", "cvB1");
    auto twoKeys = crossSigningRecord(kAlice, "master", "masterA");
    twoKeys.key["keys"]["ed25519:second"] = "second";
    auto keyIdMismatch = crossSigningRecord(kAlice, "self_signing", "selfA");
    keyIdMismatch.key["keys"] = {{"ed25519:selfA", "otherKey"}};
    auto noUsage = crossSigningRecord(kAlice, "user_signing", "userA");
    noUsage.key["usage"] = nlohmann::json::array();

    const int refused = store().crypto().writeDeviceLists(
        {{kAlice, false,
          std::vector{deviceRecord(kAlice, u"A1"_s, "edA1", "cvA1"), wrongDeviceId, noCurveKey, keyOfAnotherDevice,
                      notAnObject, bobsDevice},
          {twoKeys, keyIdMismatch, noUsage, crossSigningRecord(kBob, "master", "masterB"),
           crossSigningRecord(kAlice, "master", "masterA2")},
          {}},
         {{}, false, std::vector{deviceRecord({}, u"X"_s, "ed", "cv")}, {}, {}}});
    EXPECT_EQ(refused, 10);

    auto& reopened = reopen().crypto();
    const auto devices = reopened.devices(kAlice);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].deviceId, u"A1"_s);
    EXPECT_TRUE(reopened.devices(kBob).empty());
    const auto keys = reopened.crossSigningKeys(kAlice);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].publicKey(), u"masterA2"_s);
    EXPECT_TRUE(reopened.crossSigningKeys(kBob).empty());
    EXPECT_EQ(reopened.trackedUsers(), QStringList{kAlice});
}

TEST_F(CryptoStoreTest, DeviceListWriteThatFailsHalfWayLeavesEverythingAsItWas)
{
    auto& crypto = store().crypto();
    crypto.markDeviceListsOutdated({kAlice, kBob});
    crypto.writeDeviceLists({{kAlice, true, std::vector{deviceRecord(kAlice, u"OLD"_s, "edOld", "cvOld")},
                              {crossSigningRecord(kAlice, "master", "masterOld")}, {}}});
    ASSERT_TRUE(crypto.setDeviceVerified(kAlice, u"OLD"_s, u"edOld"_s, true));

    // SQLite itself refuses one of Bob's devices, after all of Alice's writes went through.
    {
        auto other = Database::open(path());
        other.execute(u"CREATE TRIGGER refuse_broken BEFORE INSERT ON devices WHEN NEW.device_id = 'BROKEN' "
                      u"BEGIN SELECT RAISE(ABORT, 'injected failure'); END"_s);
    }
    const std::vector<DeviceListUpdate> updates{
        {kAlice, false, std::vector{deviceRecord(kAlice, u"NEW"_s, "edNew", "cvNew")},
         {crossSigningRecord(kAlice, "master", "masterNew")}, {u"masterOld"_s}},
        {kBob, false,
         std::vector{deviceRecord(kBob, u"B1"_s, "edB1", "cvB1"), deviceRecord(kBob, u"BROKEN"_s, "ed", "cv")},
         {},
         {}}};
    EXPECT_THROW(crypto.writeDeviceLists(updates), DatabaseError);

    auto& reopened = reopen().crypto();
    EXPECT_EQ(reopened.outdatedUsers(), (QStringList{kAlice, kBob}));
    const auto devices = reopened.devices(kAlice);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].deviceId, u"OLD"_s);
    EXPECT_TRUE(devices[0].verified);
    EXPECT_EQ(reopened.crossSigningKey(kAlice, u"master"_s)->publicKey(), u"masterOld"_s);
    EXPECT_TRUE(reopened.devices(kBob).empty());

    {
        auto other = Database::open(path());
        other.execute(u"DROP TRIGGER refuse_broken"_s);
    }
    EXPECT_EQ(reopened.writeDeviceLists(updates), 0);
    EXPECT_TRUE(reopened.outdatedUsers().isEmpty());
    EXPECT_EQ(reopened.devices(kBob).size(), 2u);
    EXPECT_EQ(reopened.crossSigningKey(kAlice, u"master"_s)->publicKey(), u"masterNew"_s);
}

// ---- Room-key requests

TEST_F(CryptoStoreTest, RoomKeyRequestsRoundTripAndAreFoundBySessionAndState)
{
    auto& crypto = store().crypto();
    using enum RoomKeyRequestState;
    ASSERT_TRUE(crypto.putRoomKeyRequest({u"req1"_s, kCryptoRoom, u"sess1"_s, u"senderCurve"_s, Unsent}));
    ASSERT_TRUE(crypto.putRoomKeyRequest({u"req2"_s, kCryptoRoom, u"sess1"_s, u"senderCurve"_s, Sent}));
    ASSERT_TRUE(crypto.putRoomKeyRequest({u"req3"_s, kCryptoRoom, u"sess2"_s, u"senderCurve"_s, Sent}));
    EXPECT_FALSE(crypto.putRoomKeyRequest({{}, kCryptoRoom, u"sess1"_s, u"senderCurve"_s, Unsent}));
    EXPECT_FALSE(crypto.putRoomKeyRequest({u"req4"_s, kCryptoRoom, {}, u"senderCurve"_s, Unsent}));
    ASSERT_TRUE(crypto.setRoomKeyRequestState(u"req1"_s, RoomKeyRequestState::CancellationPending));
    EXPECT_FALSE(crypto.setRoomKeyRequestState(u"unknown"_s, RoomKeyRequestState::Sent));

    auto& reopened = reopen().crypto();
    const auto first = reopened.roomKeyRequest(u"req1"_s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->roomId, kCryptoRoom);
    EXPECT_EQ(first->sessionId, u"sess1"_s);
    EXPECT_EQ(first->senderKey, u"senderCurve"_s);
    EXPECT_EQ(first->state, RoomKeyRequestState::CancellationPending);
    EXPECT_FALSE(reopened.roomKeyRequest(u"req4"_s));

    const auto forSession = reopened.roomKeyRequestsForSession(kCryptoRoom, u"sess1"_s);
    ASSERT_EQ(forSession.size(), 2u);
    EXPECT_EQ(forSession[0].requestId, u"req1"_s);
    EXPECT_EQ(forSession[1].requestId, u"req2"_s);
    const auto sent = reopened.roomKeyRequests(RoomKeyRequestState::Sent);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].requestId, u"req2"_s);
    EXPECT_EQ(sent[1].requestId, u"req3"_s);
    EXPECT_TRUE(reopened.roomKeyRequests(RoomKeyRequestState::Unsent).empty());

    reopened.removeRoomKeyRequest(u"req1"_s);
    EXPECT_FALSE(reopened.roomKeyRequest(u"req1"_s));
    EXPECT_EQ(reopened.roomKeyRequestsForSession(kCryptoRoom, u"sess1"_s).size(), 1u);
}

// ---- The store around it

// One record of every kind.
void fillCrypto(CryptoStore& crypto)
{
    crypto.setOlmAccount(u"account-pickle"_s);
    crypto.putOlmSession({u"keyA"_s, u"s1"_s, "pickle-s1", 10});
    crypto.putInboundGroupSession(inboundSession(u"in1"_s, 0));
    crypto.putOutboundGroupSession({kCryptoRoom, u"out1"_s, "pickle-out1", 1, 0});
    crypto.addOutboundShares(kCryptoRoom, u"out1"_s, {{kBob, u"B1"_s, 0}});
    crypto.writeDeviceLists({{kBob, false, std::vector{deviceRecord(kBob, u"B1"_s, "edB1", "cvB1")},
                              {crossSigningRecord(kBob, "master", "masterB")}, {}}});
    crypto.putRoomKeyRequest({u"req1"_s, kCryptoRoom, u"in2"_s, u"senderCurve"_s, RoomKeyRequestState::Sent});
    crypto.setBackupVersion(u"3"_s);
}

bool cryptoIsEmpty(CryptoStore& crypto)
{
    return crypto.olmAccount().isEmpty() && !crypto.hasOlmSession(u"keyA"_s)
        && !crypto.inboundGroupSession(kCryptoRoom, u"in1"_s) && !crypto.outboundGroupSession(kCryptoRoom)
        && crypto.outboundShares(kCryptoRoom).empty() && crypto.trackedUsers().isEmpty() && crypto.devices(kBob).empty()
        && crypto.crossSigningKeys(kBob).empty() && !crypto.roomKeyRequest(u"req1"_s)
        && crypto.backupVersion().isEmpty();
}

TEST_F(CryptoStoreTest, SignOutClearsTheCryptoStateWithEverythingElse)
{
    fillCrypto(store().crypto());
    ASSERT_FALSE(cryptoIsEmpty(store().crypto()));
    store().clear();
    EXPECT_TRUE(cryptoIsEmpty(reopen().crypto()));
}

TEST_F(CryptoStoreTest, CryptoWritesJoinTheSyncBatch)
{
    EXPECT_THROW(
        {
            auto batch = store().beginSyncBatch();
            fillCrypto(store().crypto());
            throw std::runtime_error("sync response failed half-way");
        },
        std::runtime_error);
    EXPECT_TRUE(cryptoIsEmpty(reopen().crypto()));

    {
        auto batch = store().beginSyncBatch();
        fillCrypto(store().crypto());
        batch.commit();
    }
    EXPECT_FALSE(cryptoIsEmpty(reopen().crypto()));
}

TEST_F(CryptoStoreTest, VersionOneDatabaseIsMigratedKeepingItsData)
{
    store_.reset();
    ASSERT_TRUE(MatrixStore::deleteFiles(path()));
    {
        // A file as the first released schema left it.
        auto db = Database::open(path());
        const SecretBox box(key_);
        const std::vector<zv::platform::db::MigrationStep> firstStep{storeMigrations(box).front()};
        ASSERT_EQ(zv::platform::db::migrate(db, firstStep).toVersion, 1);
        db.execute(u"INSERT INTO client (id, user_id, device_id, olm_account) "
                   u"VALUES (1, '@alice:example.org', 'DEVICEA', 'old-account-pickle')"_s);
        db.execute(u"INSERT INTO sync_state (key, value) VALUES ('next_batch', 's42')"_s);
    }

    auto& migrated = reopen();
    {
        auto db = Database::open(path());
        EXPECT_EQ(zv::platform::db::userVersion(db), int(storeMigrations(SecretBox(key_)).size()));
    }
    EXPECT_EQ(migrated.syncToken(), u"s42"_s);
    EXPECT_EQ(migrated.clientRecord()->deviceId, u"DEVICEA"_s);
    EXPECT_EQ(migrated.crypto().olmAccount(), u"old-account-pickle"_s);
    EXPECT_TRUE(migrated.crypto().trackedUsers().isEmpty());

    fillCrypto(migrated.crypto());
    EXPECT_FALSE(cryptoIsEmpty(reopen().crypto()));
    EXPECT_EQ(store().crypto().olmAccount(), u"account-pickle"_s);
}

} // namespace
} // namespace matrix::test
