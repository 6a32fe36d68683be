// The encryption machine without a server: its account across restarts, what the sync side refuses, and how
// room events that cannot be decrypted are told apart.
#include "host/services/registrations.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/encryption_hooks.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/e2ee/room_key_content.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include "tests/support/process_status.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::platform::json::readString;

namespace matrix::test {
namespace {

using e2ee::CryptoMachine;
using e2ee::DecryptionFailure;
using e2ee::E2eeError;
using e2ee::E2eeErrorCode;

const auto kUser = u"@alice:example.org"_s;
const auto kRoom = u"!room:example.org"_s;

class CryptoMachineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        zv::host::registerSqlite(registry_.registrarFor(zv::platform::names::sqlite));
        zv::platform::setRegistry(&registry_);
        // Nothing here reaches the network: the address only has to be valid.
        api_ = std::make_shared<Api>(std::make_shared<zv::platform::http::HttpClient>(), QUrl(u"http://127.0.0.1:9"_s),
                                     u"token"_s);
        store_ = MatrixStore::open(folder_.filePath(u"account.db"_s), storeKey_);
    }

    void TearDown() override
    {
        machine_.reset();
        store_.reset();
        zv::platform::setRegistry(nullptr);
    }

    CryptoMachine& machine(QByteArray pickleKey = {})
    {
        machine_ = std::make_unique<CryptoMachine>(api_, store_->crypto(), kUser, u"DEVICEA"_s,
                                                   pickleKey.isEmpty() ? pickleKey_ : pickleKey);
        return *machine_;
    }

    // An inbound session of the room as if restored: stored under the machine's pickle key, exported at index.
    void storeInbound(const e2ee::MegolmOutboundSession& outbound, quint32 index)
    {
        auto full = e2ee::MegolmInboundSession::fromSessionKey(outbound.sessionKey());
        auto inbound = e2ee::MegolmInboundSession::fromExportedKey(full.exportAt(index));
        InboundGroupSessionRecord record;
        record.roomId = kRoom;
        record.sessionId = inbound.sessionId();
        record.senderKey = u"c2VuZGVyIGN1cnZlIGtleQ"_s;
        record.signingKey = u"c2VuZGVyIGVkIGtleQ"_s;
        record.pickle = inbound.pickle(pickleKey_);
        record.firstKnownIndex = inbound.firstKnownIndex();
        record.source = RoomKeySource::Backup;
        ASSERT_EQ(store_->crypto().putInboundGroupSession(record), CryptoStore::InboundWrite::Stored);
    }

    static json encryptedEvent(const QString& eventId, const QString& sessionId, const QByteArray& ciphertext)
    {
        return {{"event_id", eventId.toStdString()},
                {"type", "m.room.encrypted"},
                {"sender", "@bob:example.org"},
                {"origin_server_ts", 1000},
                {"content",
                 {{"algorithm", "m.megolm.v1.aes-sha2"},
                  {"ciphertext", ciphertext.toStdString()},
                  {"sender_key", "c2VuZGVyIGN1cnZlIGtleQ"},
                  {"device_id", "BOBDEVICE"},
                  {"session_id", sessionId.toStdString()}}}};
    }

    static QByteArray encrypt(e2ee::MegolmOutboundSession& session, const QString& roomId, const QString& body)
    {
        const json clear{{"msgtype", "m.text"}, {"body", body.toStdString()}};
        return session.encrypt(QByteArray::fromStdString(e2ee::megolmPlaintext(roomId, u"m.room.message"_s, clear).dump()));
    }

    // `count` messages "body <i>" of one session whose key the store holds, newest first as history is read, and
    // the batch that hands them over.
    struct NewestFirst {
        std::vector<json> events;
        std::vector<std::pair<QString, const json*>> batch;
    };
    NewestFirst newestFirst(e2ee::MegolmOutboundSession& outbound, int count)
    {
        storeInbound(outbound, 0);
        NewestFirst history;
        for (int i = 0; i < count; ++i) {
            history.events.push_back(
                encryptedEvent(u"$m%1"_s.arg(i), outbound.sessionId(), encrypt(outbound, kRoom, u"body %1"_s.arg(i))));
        }
        std::reverse(history.events.begin(), history.events.end());
        for (const auto& event : history.events)
            history.batch.emplace_back(kRoom, &event);
        return history;
    }

    // Each of `results` opened the message of history.events at its place.
    static void expectNewestFirst(const std::vector<e2ee::RoomDecryption>& results, int count)
    {
        ASSERT_EQ(results.size(), std::size_t(count));
        for (std::size_t k = 0; k < results.size(); ++k) {
            const int i = count - 1 - int(k);
            SCOPED_TRACE(i);
            ASSERT_TRUE(results[k].decrypted()) << results[k].reason.toStdString();
            EXPECT_EQ(readString(results[k].event->at("content"), "body"), u"body %1"_s.arg(i));
            EXPECT_EQ(results[k].info.messageIndex, quint32(i));
        }
    }

    QTemporaryDir folder_;
    zv::platform::PlatformRegistry registry_;
    QByteArray storeKey_ = zv::platform::crypto::randomBytes(32);
    QByteArray pickleKey_ = zv::platform::crypto::randomBytes(32);
    std::shared_ptr<Api> api_;
    std::unique_ptr<MatrixStore> store_;
    std::unique_ptr<CryptoMachine> machine_;
};

// ---- account

TEST_F(CryptoMachineTest, AccountIsStoredThenAnnouncedAndComesBackAfterARestart)
{
    auto& first = machine();
    QString announced;
    QString storedWhenAnnounced;
    QObject::connect(&first, &CryptoMachine::olmAccountChanged, [&](const QString& pickle) {
        announced = pickle;
        storedWhenAnnounced = store_->crypto().olmAccount();
    });
    EXPECT_FALSE(first.isReady());
    first.initialize();
    ASSERT_TRUE(first.isReady());
    EXPECT_FALSE(announced.isEmpty());
    EXPECT_EQ(storedWhenAnnounced, announced);
    const auto keys = first.identityKeys();

    auto& again = machine();
    again.initialize();
    EXPECT_EQ(again.identityKeys().ed25519, keys.ed25519);
    EXPECT_EQ(again.identityKeys().curve25519, keys.curve25519);
}

TEST_F(CryptoMachineTest, AWipedDatabaseIsRebuiltFromTheAccountCopyAsTheSameDevice)
{
    auto& original = machine();
    original.initialize();
    const QString copy = original.exportAccount();
    const auto keys = original.identityKeys();
    machine_.reset();
    store_->clear();
    store_->crypto().setOlmAccount({});

    auto& restored = machine();
    restored.initialize(copy);
    EXPECT_EQ(restored.identityKeys().ed25519, keys.ed25519);
    EXPECT_EQ(store_->crypto().olmAccount(), restored.exportAccount());
}

TEST_F(CryptoMachineTest, AnAccountUnderAnotherPickleKeyIsRefused)
{
    machine().initialize();
    try {
        machine(zv::platform::crypto::randomBytes(32)).initialize();
        FAIL() << "the account opened under another key";
    } catch (const E2eeError& error) {
        EXPECT_EQ(error.code(), E2eeErrorCode::BadPickle);
    }
    EXPECT_THROW(CryptoMachine(api_, store_->crypto(), kUser, u"DEVICEA"_s, {}), E2eeError);
}

TEST_F(CryptoMachineTest, SendsBeforeTheAccountIsLoadedAreRefused)
{
    auto& idle = machine();
    EXPECT_THROW(zv::test::runTask(idle.encryptRoomEvent(kRoom, u"m.room.message"_s, json::object())),
                 e2ee::EncryptionNotReady);
    e2ee::MachineSendHook hook(&idle);
    EXPECT_THROW(zv::test::runTask(hook.encrypt(kRoom, u"m.room.message"_s, nlohmann::ordered_json::object())),
                 e2ee::EncryptionNotReady);
    try {
        zv::test::runTask(idle.encryptRoomEvent(kRoom, u"m.room.message"_s, json::object()));
    } catch (const e2ee::EncryptionNotReady& error) {
        EXPECT_STREQ(error.what(), "ENCRYPTION_NOT_READY");
    }
}

// ---- to-device events

struct PlainToDeviceCase {
    const char* type;
    bool announced;
};

class PlainToDevice : public CryptoMachineTest, public ::testing::WithParamInterface<PlainToDeviceCase> {};

// Keys and secrets count only inside Olm; other plain to-device events are handed on.
TEST_P(PlainToDevice, KeysAndSecretsInTheClearAreDropped)
{
    auto& m = machine();
    m.initialize();
    auto outbound = e2ee::MegolmOutboundSession::create();
    json content = e2ee::roomKeyContent(
        {QLatin1String(e2ee::kMegolmAlgorithm), kRoom, outbound.sessionId(), outbound.sessionKey(), false});
    content["request_id"] = "r1";
    content["secret"] = "s";
    const json events = json::array({{{"type", GetParam().type}, {"sender", "@mallory:example.org"}, {"content", content}}});
    QSignalSpy arrived(&m, &CryptoMachine::roomKeyArrived);
    QSignalSpy secrets(&m, &CryptoMachine::secretReceived);

    const json announced = m.processToDevice(events);
    EXPECT_EQ(announced.size(), GetParam().announced ? 1u : 0u);
    EXPECT_EQ(arrived.count(), 0);
    EXPECT_EQ(secrets.count(), 0);
    EXPECT_FALSE(m.hasInboundSession(kRoom, outbound.sessionId()));
}

INSTANTIATE_TEST_SUITE_P(Table, PlainToDevice,
                         ::testing::Values(PlainToDeviceCase{"m.room_key", false},
                                           PlainToDeviceCase{"m.forwarded_room_key", false},
                                           PlainToDeviceCase{"m.secret.send", false},
                                           PlainToDeviceCase{"m.key.verification.request", true},
                                           PlainToDeviceCase{"m.room_key_request", true}),
                         [](const ::testing::TestParamInfo<PlainToDeviceCase>& info) {
                             std::string name = info.param.type;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST_F(CryptoMachineTest, EncryptedToDeviceThatCannotBeReadIsReportedNotAnnounced)
{
    auto& m = machine();
    m.initialize();
    const std::string ours = m.identityKeys().curve25519.toStdString();
    const json cases = json::array({
        // Not for this device.
        {{"algorithm", "m.olm.v1.curve25519-aes-sha2"},
         {"sender_key", "c2VuZGVy"},
         {"ciphertext", {{"c29tZW9uZSBlbHNl", {{"type", 0}, {"body", "AwoA"}}}}}},
        // Another algorithm.
        {{"algorithm", "m.megolm.v1.aes-sha2"}, {"sender_key", "c2VuZGVy"}, {"ciphertext", "AwoA"}},
        // A normal message with no session to read it.
        {{"algorithm", "m.olm.v1.curve25519-aes-sha2"},
         {"sender_key", "c2VuZGVy"},
         {"ciphertext", {{ours, {{"type", 1}, {"body", "AwoAAAAA"}}}}}},
        // A pre-key message that is not one.
        {{"algorithm", "m.olm.v1.curve25519-aes-sha2"},
         {"sender_key", "c2VuZGVy"},
         {"ciphertext", {{ours, {{"type", 0}, {"body", "bm90IGFuIG9sbSBtZXNzYWdl"}}}}}},
        // No content at all.
        nullptr,
    });
    QSignalSpy failed(&m, &CryptoMachine::toDeviceDecryptionFailed);
    json events = json::array();
    for (const auto& content : cases)
        events.push_back({{"type", "m.room.encrypted"}, {"sender", "@mallory:example.org"}, {"content", content}});
    events.push_back("not an event");

    EXPECT_TRUE(m.processToDevice(events).empty());
    EXPECT_EQ(failed.count(), int(cases.size()));
    for (const auto& arguments : failed)
        EXPECT_FALSE(arguments.at(2).toString().isEmpty());
}

// Anyone can send this device Olm messages under sender keys of their own making. Those that no session reads
// must leave nothing behind, or a stream of them would grow the app's memory for as long as it runs. Measured in a
// child process, whose peak resident size is reset once the machine is warm, so that the growth is the messages'.
TEST_F(CryptoMachineTest, OlmMessagesNoSessionReadsFromEverNewSenderKeysLeaveNoMemoryBehind)
{
    constexpr int kMessages = 30000;
    constexpr int kBatch = 1000;
    // Kept per unknown sender key, the messages would cost about 5 MiB.
    constexpr long kCeilingKiB = 2 * 1024;
    using zv::test::processStatusKiB;
    auto& m = machine();
    m.initialize();
    const std::string ours = m.identityKeys().curve25519.toStdString();
    const auto batch = [&ours](int first) {
        json events = json::array();
        for (int i = first; i < first + kBatch; ++i) {
            // A key of 43 characters, as real Curve25519 keys are, different for every message.
            const std::string senderKey = QByteArray::number(i).leftJustified(32, 'k').toBase64(
                QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals).toStdString();
            events.push_back({{"type", "m.room.encrypted"},
                              {"sender", "@mallory:example.org"},
                              {"content",
                               {{"algorithm", "m.olm.v1.curve25519-aes-sha2"},
                                {"sender_key", senderKey},
                                {"ciphertext", {{ours, {{"type", 1}, {"body", "AwoAAAAA"}}}}}}}});
        }
        return events;
    };
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // Warm: the log's ring, the store's statements and the allocator's pools are full before the measure.
        for (int first = 0; first < 4 * kBatch; first += kBatch)
            (void)m.processToDevice(batch(first));
        const long before = processStatusKiB("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        bool announced = false;
        for (int first = 4 * kBatch; first < kMessages; first += kBatch)
            announced = announced || !m.processToDevice(batch(first)).empty();
        const long growth[2] = {processStatusKiB("VmHWM:") - before, announced ? 1L : 0L};
        (void)!write(fds[1], growth, sizeof growth);
        _exit(0);
    }
    close(fds[1]);
    long growth[2] = {-1, -1};
    const auto got = read(fds[0], growth, sizeof growth);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, ssize_t(sizeof growth));
    EXPECT_EQ(growth[1], 0) << "an undecryptable message was announced";
    EXPECT_GE(growth[0], 0);
    EXPECT_LT(growth[0], kCeilingKiB);
}

// ---- room events

// One event at a time, and the same events at once (the messages then opened side by side on other threads,
// one session out of its order): every outcome the same, in order, replays included.
TEST_F(CryptoMachineTest, RoomEventsDecryptFromTheFirstKnownIndexAndFailuresSayWhy)
{
    auto outbound = e2ee::MegolmOutboundSession::create();
    const QByteArray atZero = encrypt(outbound, kRoom, u"zero"_s);
    const QString sessionId = outbound.sessionId();
    storeInbound(outbound, 1);
    const QByteArray atOne = encrypt(outbound, kRoom, u"one"_s);
    const QByteArray otherRoom = encrypt(outbound, u"!other:example.org"_s, u"moved"_s);
    const QByteArray atThree = encrypt(outbound, kRoom, u"three"_s);
    const QByteArray atFour = encrypt(outbound, kRoom, u"four"_s);
    QByteArray altered = encrypt(outbound, kRoom, u"altered"_s);
    altered[altered.size() / 2] = altered[altered.size() / 2] == 'A' ? 'B' : 'A';
    // A message whose MAC holds but whose signature is not the session's: the MAC key is in every holder's hands.
    QByteArray forged = *zv::platform::crypto::decodeUnpaddedBase64(encrypt(outbound, kRoom, u"forged"_s));
    forged[forged.size() - 1] = char(forged[forged.size() - 1] ^ 0x01);
    forged = zv::platform::crypto::encodeUnpaddedBase64(forged);

    struct Case {
        const char* name;
        json event;
        std::optional<DecryptionFailure> failure;
        const char* error;
        const char* body;
        quint32 index;
    };
    json malformed = encryptedEvent(u"$bad"_s, sessionId, atOne);
    malformed["content"].erase("session_id");
    const std::vector<Case> cases{
        {"readable", encryptedEvent(u"$one"_s, sessionId, atOne), std::nullopt, "", "one", 1},
        {"the same event again", encryptedEvent(u"$one"_s, sessionId, atOne), std::nullopt, "", "one", 1},
        {"a later message", encryptedEvent(u"$four"_s, sessionId, atFour), std::nullopt, "", "four", 4},
        {"an earlier one after it", encryptedEvent(u"$three"_s, sessionId, atThree), std::nullopt, "", "three", 3},
        {"below the first known index", encryptedEvent(u"$zero"_s, sessionId, atZero), DecryptionFailure::earlierIndex,
         "UNKNOWN_MESSAGE_INDEX", "", 0},
        {"unknown session", encryptedEvent(u"$x"_s, u"unknownsession"_s, atOne), DecryptionFailure::missingKey,
         "UNKNOWN_INBOUND_SESSION_ID", "", 0},
        {"malformed content", malformed, DecryptionFailure::bad, "BAD_ENCRYPTED", "", 0},
        {"an index replayed in another event", encryptedEvent(u"$replay"_s, sessionId, atOne), DecryptionFailure::bad,
         "BAD_ENCRYPTED", "", 0},
        {"moved from another room", encryptedEvent(u"$moved"_s, sessionId, otherRoom), DecryptionFailure::bad,
         "BAD_ENCRYPTED", "", 0},
        {"altered on the way", encryptedEvent(u"$altered"_s, sessionId, altered), DecryptionFailure::bad,
         "BAD_ENCRYPTED", "", 0},
        {"signed by someone else", encryptedEvent(u"$forged"_s, sessionId, forged), DecryptionFailure::bad,
         "BAD_ENCRYPTED", "", 0},
    };
    const auto check = [](const Case& c, const e2ee::RoomDecryption& result) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(result.failure, c.failure);
        if (!c.failure) {
            ASSERT_TRUE(result.decrypted());
            EXPECT_EQ(readString(result.event->at("content"), "body"), QString::fromLatin1(c.body));
            EXPECT_EQ(readString(*result.event, "event_id"), readString(c.event, "event_id"));
            EXPECT_EQ(result.info.messageIndex, c.index);
            EXPECT_FALSE(result.info.authenticated);  // restored, not sent to us by its creator
            return;
        }
        EXPECT_FALSE(result.decrypted());
        const json bad = result.badEncryptedEvent(c.event);
        EXPECT_EQ(readString(bad, "event_id"), readString(c.event, "event_id"));
        EXPECT_EQ(readString(bad["content"], "msgtype"), u"m.bad.encrypted"_s);
        EXPECT_EQ(readString(bad["content"], "error"), QString::fromLatin1(c.error));
    };

    auto& m = machine();
    m.initialize();
    for (const auto& c : cases)
        check(c, m.decryptRoomEvent(kRoom, c.event));
    // The sync side hands on only what decrypted.
    EXPECT_TRUE(m.decryptForSync(kRoom, encryptedEvent(u"$one"_s, sessionId, atOne)));
    EXPECT_FALSE(m.decryptForSync(kRoom, encryptedEvent(u"$zero"_s, sessionId, atZero)));
    // Emptying the memory keeps the stored session.
    m.clearInboundCache();
    EXPECT_TRUE(m.hasInboundSession(kRoom, sessionId));

    // A restart: the same events at once.
    auto& again = machine();
    again.initialize();
    std::vector<std::pair<QString, const json*>> batch;
    for (const auto& c : cases)
        batch.emplace_back(kRoom, &c.event);
    const auto results = again.decryptRoomEvents(batch);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        check(cases[i], results[i]);
}

// History is read newest first: a long run of one session's messages handed over in falling index order (past a
// 256-message boundary of the ratchet) opens side by side, each with its own text and index.
TEST_F(CryptoMachineTest, ManyMessagesOfOneSessionNewestFirstAllDecrypt)
{
    auto outbound = e2ee::MegolmOutboundSession::create();
    constexpr int kMessages = 300;
    const NewestFirst history = newestFirst(outbound, kMessages);

    auto& m = machine();
    m.initialize();
    expectNewestFirst(m.decryptRoomEvents(history.batch), kMessages);
}

// While a batch opens on other threads, its caller may decrypt other events of the same session with the machine
// (a search looks up the message an edit replaces): one past the batch moves the session's ratchet on, one of the
// batch is decrypted twice. Every event comes out as it would one after the other.
TEST_F(CryptoMachineTest, EventsDecryptedWhileABatchOpensLeaveTheBatchAlone)
{
    auto outbound = e2ee::MegolmOutboundSession::create();
    constexpr int kMessages = 40;
    const NewestFirst history = newestFirst(outbound, kMessages);
    const json later = encryptedEvent(u"$later"_s, outbound.sessionId(), encrypt(outbound, kRoom, u"later"_s));

    auto& m = machine();
    m.initialize();
    std::vector<e2ee::RoomDecryption> beside;
    const auto results = m.decryptRoomEvents(history.batch, [&] {
        beside.push_back(m.decryptRoomEvent(kRoom, later));
        beside.push_back(m.decryptRoomEvent(kRoom, history.events[5]));
    });
    expectNewestFirst(results, kMessages);
    ASSERT_EQ(beside.size(), 2u);
    ASSERT_TRUE(beside[0].decrypted());
    EXPECT_EQ(readString(beside[0].event->at("content"), "body"), u"later"_s);
    EXPECT_EQ(beside[0].info.messageIndex, quint32(kMessages));
    ASSERT_TRUE(beside[1].decrypted());
    EXPECT_EQ(readString(beside[1].event->at("content"), "body"), u"body %1"_s.arg(kMessages - 1 - 5));
}

struct SettingsCase {
    json content;
    qint64 ms;
    qint64 msgs;
};

class RotationSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(RotationSettings, UnusableValuesKeepTheDefaults)
{
    const auto settings = e2ee::RoomEncryptionSettings::fromContent(GetParam().content);
    EXPECT_EQ(settings.rotationPeriodMs, GetParam().ms);
    EXPECT_EQ(settings.rotationPeriodMsgs, GetParam().msgs);
}

constexpr qint64 kWeek = e2ee::RoomEncryptionSettings::kDefaultRotationMs;
INSTANTIATE_TEST_SUITE_P(Table, RotationSettings,
                         ::testing::Values(SettingsCase{json::object(), kWeek, 100},
                                           SettingsCase{{{"rotation_period_ms", 3600000}, {"rotation_period_msgs", 5}},
                                                        3600000, 5},
                                           SettingsCase{{{"rotation_period_ms", 0}, {"rotation_period_msgs", -1}}, kWeek,
                                                        100},
                                           SettingsCase{{{"rotation_period_ms", "soon"}, {"rotation_period_msgs", 2.5}},
                                                        kWeek, 100},
                                           SettingsCase{nullptr, kWeek, 100}));

} // namespace
} // namespace matrix::test
