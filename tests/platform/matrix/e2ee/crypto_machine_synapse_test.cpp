// The encryption machine against the local homeserver: key uploads, device lists, Olm sessions over real
// to-device messages, Megolm sharing and rotation, and the rules about where keys may come from.
#include "platform/async/fault_point.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/client/matrix_log.h"
#include "platform/matrix/e2ee/cross_signing.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/keys_api.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/e2ee/pk.h"
#include "platform/matrix/e2ee/signing.h"
#include "platform/matrix/e2ee/room_key_content.h"
#include "platform/matrix/store/crypto_store.h"

#include "tests/platform/matrix/e2ee/machine_test_support.h"

#include "platform/http/http_interceptor.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::platform::json::readString;
using zv::test::runTask;

namespace matrix::test {
namespace {

using e2ee::DecryptionFailure;

QString bodyOf(const json& event)
{
    return readString(event.value("content", json::object()), "body");
}

// Syncs `device` until the room's event decrypts (its key may come a sync later than the event).
e2ee::RoomDecryption receive(TestDevice& device, const QString& roomId, const QString& eventId)
{
    const auto event = device.syncUntilEvent(roomId, eventId);
    EXPECT_TRUE(event) << "the event never arrived";
    if (!event)
        return {};
    auto result = device.machine->decryptRoomEvent(roomId, *event);
    for (int i = 0; i < 10 && !result.decrypted(); ++i) {
        device.sync();
        result = device.machine->decryptRoomEvent(roomId, *event);
    }
    return result;
}

bool sharedWithDevice(const TestDevice& sender, const QString& roomId, const TestDevice& device)
{
    for (const auto& share : sender.machine->sharedWith(roomId)) {
        if (share.userId == device.userId() && share.deviceId == device.deviceId())
            return true;
    }
    return false;
}

TEST_F(MachineSynapse, KeysUploadedAreFoundByQueryWithTheOwnDeviceVerifiedAndOthersNot)
{
    auto& alice = newDevice(u"alice"_s);
    auto& bob = newDevice(u"bob"_s);

    runTask(alice.machine->queryDeviceLists({alice.userId(), bob.userId()}));
    const auto own = alice.store->crypto().device(alice.userId(), alice.deviceId());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->ed25519(), alice.machine->identityKeys().ed25519);
    EXPECT_EQ(own->curve25519(), alice.machine->identityKeys().curve25519);
    EXPECT_TRUE(own->verified);
    const auto bobs = alice.machine->devices(bob.userId());
    ASSERT_EQ(bobs.size(), 1u);
    EXPECT_EQ(bobs.front().curve25519(), bob.machine->identityKeys().curve25519);
    EXPECT_FALSE(bobs.front().verified);
    EXPECT_EQ(alice.store->crypto().isDeviceListOutdated(bob.userId()), std::optional<bool>(false));

    // Half of what the account holds is on the server, and a fallback key besides.
    const json counts = runTask(e2ee::uploadKeys(*bob.api, nullptr, nullptr, nullptr));
    EXPECT_EQ(counts.value("signed_curve25519", 0), 50);

    // After a restart, before any sync, the machine asks the count before topping up: no second fifty.
    bob.restart();
    EXPECT_EQ(bob.machine->identityKeys().curve25519, bobs.front().curve25519());
    runTask(bob.machine->uploadKeys());
    EXPECT_EQ(runTask(e2ee::uploadKeys(*bob.api, nullptr, nullptr, nullptr)).value("signed_curve25519", 0), 50);
}

// Others use up one-time keys, the fallback key included: the counts of the next sync bring them back.
TEST_F(MachineSynapse, OneTimeAndFallbackKeysAreReplenishedFromTheSyncCounts)
{
    auto& alice = newDevice(u"alice"_s);
    auto& bob = newDevice(u"bob"_s);
    QSignalSpy needed(bob.machine.get(), &e2ee::CryptoMachine::maintenanceNeeded);
    const json wanted{{bob.userId().toStdString(), json::array({bob.deviceId().toStdString()})}};
    auto claimOne = [&] {
        const json answer = runTask(e2ee::claimKeys(*alice.api, wanted));
        const json keys = answer["one_time_keys"][bob.userId().toStdString()][bob.deviceId().toStdString()];
        EXPECT_EQ(keys.size(), 1u);
        return keys.begin().value();
    };
    auto fallbackTypes = [](const json& response) {
        return response.value("device_unused_fallback_key_types", json::array());
    };

    claimOne();
    const json afterOne = bob.sync();
    EXPECT_EQ(afterOne["device_one_time_keys_count"].value("signed_curve25519", -1), 49);
    EXPECT_GE(needed.count(), 1);
    runTask(bob.machine->runMaintenance());
    EXPECT_EQ(bob.sync()["device_one_time_keys_count"].value("signed_curve25519", -1), 50);

    // All one-time keys gone, the next claim gets the fallback key; it is replaced, and the keys refilled.
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(claimOne().value("fallback", false));
    EXPECT_TRUE(claimOne().value("fallback", false));
    const json drained = bob.sync();
    EXPECT_EQ(fallbackTypes(drained), json::array());
    runTask(bob.machine->runMaintenance());
    const json refilled = bob.sync();
    EXPECT_EQ(refilled["device_one_time_keys_count"].value("signed_curve25519", -1), 50);
    EXPECT_EQ(fallbackTypes(refilled), json::array({"signed_curve25519"}));
}

// Counts the /keys/query requests that leave.
class QueryCounter : public zv::platform::http::HttpInterceptor
{
public:
    int queries = 0;

    QCoro::Task<zv::platform::http::HttpDecision> beforeSend(zv::platform::http::HttpRequest& request) override
    {
        if (request.url.path().endsWith(u"/keys/query"_s))
            ++queries;
        co_return zv::platform::http::HttpDecision::proceed();
    }
};

TEST_F(MachineSynapse, DeviceListQueriesAreSharedAndReusedBriefly)
{
    auto& alice = newDevice(u"alice"_s);
    auto& bob = newDevice(u"bob"_s);
    auto counter = std::make_shared<QueryCounter>();
    alice.api->http()->addInterceptor(counter);
    const QStringList users{bob.userId()};

    auto first = alice.machine->queryDeviceLists(users);
    auto second = alice.machine->queryDeviceLists(users);
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(counter->queries, 1);
    EXPECT_EQ(alice.machine->devices(bob.userId()).size(), 1u);

    runTask(alice.machine->queryDeviceLists(users));  // fetched a moment ago
    EXPECT_EQ(counter->queries, 1);
    alice.store->crypto().markDeviceListsOutdated(users);  // what device_lists.changed does
    runTask(alice.machine->queryDeviceLists(users));
    EXPECT_EQ(counter->queries, 2);
    const qint64 later = QDateTime::currentMSecsSinceEpoch() + e2ee::CryptoMachine::kDeviceListReuseMs + 1000;
    alice.machine->setClock([later] { return later; });
    runTask(alice.machine->queryDeviceLists(users));
    EXPECT_EQ(counter->queries, 3);
}

// Answers the first /keys/query with a list fetched earlier, once released: a query whose answer left the
// server before the user's list changed.
class StaleKeyQuery : public zv::platform::http::HttpInterceptor
{
public:
    QByteArray staleAnswer;
    bool released = false;
    int queries = 0;

    QCoro::Task<zv::platform::http::HttpDecision> beforeSend(zv::platform::http::HttpRequest& request) override
    {
        if (!request.url.path().endsWith(u"/keys/query"_s) || ++queries > 1)
            co_return zv::platform::http::HttpDecision::proceed();
        while (!released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        zv::platform::http::HttpResponse answer;
        answer.status = 200;
        answer.headers.set("Content-Type", "application/json");
        answer.body = staleAnswer;
        co_return zv::platform::http::HttpDecision::answer(answer);
    }
};

std::shared_ptr<StaleKeyQuery> answerTheFirstQueryWithTheListAsItIsNow(TestDevice& querier, const TestDevice& of)
{
    auto stale = std::make_shared<StaleKeyQuery>();
    const json now = runTask(querier.api->request("POST", Api::clientPath({u"keys"_s, u"query"_s}), {},
                                                  json{{"device_keys", {{of.userId().toStdString(), json::array()}}}}));
    stale->staleAnswer = QByteArray::fromStdString(now.dump());
    querier.api->http()->addInterceptor(stale);
    return stale;
}

TEST_F(MachineSynapse, AChangeReportedWhileAQueryIsOutIsNotLostToItsOlderAnswer)
{
    auto& alice = newDevice(u"alice"_s);
    auto& bob = newDevice(u"bob"_s);
    const QStringList users{bob.userId()};
    auto stale = answerTheFirstQueryWithTheListAsItIsNow(alice, bob);

    auto first = alice.machine->queryDeviceLists(users);
    anotherDevice(bob);
    alice.machine->deviceListsChanged(users, {});  // the sync's device_lists.changed, while the query is out
    // A query asked for after the change does not wait for the one that left before it.
    auto second = alice.machine->queryDeviceLists(users);
    stale->released = true;
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(stale->queries, 2);
    EXPECT_EQ(alice.machine->devices(bob.userId()).size(), 2u);
    EXPECT_EQ(alice.store->crypto().isDeviceListOutdated(bob.userId()), std::optional<bool>(false));
}

TEST_F(MachineSynapse, AStaleAnswerLeavesTheListOutdatedForTheNextQuery)
{
    auto& alice = newDevice(u"alice"_s);
    auto& bob = newDevice(u"bob"_s);
    const QStringList users{bob.userId()};
    auto stale = answerTheFirstQueryWithTheListAsItIsNow(alice, bob);

    auto first = alice.machine->queryDeviceLists(users);
    anotherDevice(bob);
    alice.machine->deviceListsChanged(users, {});
    stale->released = true;
    runTask(std::move(first));
    // The older answer is stored, but the list stays outdated: what needs it next fetches it again.
    EXPECT_EQ(alice.machine->devices(bob.userId()).size(), 1u);
    EXPECT_EQ(alice.store->crypto().isDeviceListOutdated(bob.userId()), std::optional<bool>(true));
    runTask(alice.machine->updateDeviceLists(users));
    EXPECT_EQ(stale->queries, 2);
    EXPECT_EQ(alice.machine->devices(bob.userId()).size(), 2u);
}

TEST_F(MachineSynapse, TwoUsersExchangeEncryptedMessagesBothWays)
{
    auto& alice = newDevice(u"alice"_s);
    auto& bob = newDevice(u"bob"_s);
    const QString roomId = encryptedRoom(alice, {&bob});

    const QString first = alice.sendEncrypted(roomId, u"hello bob"_s);
    auto atBob = receive(bob, roomId, first);
    ASSERT_TRUE(atBob.decrypted()) << atBob.reason.toStdString();
    EXPECT_EQ(bodyOf(*atBob.event), u"hello bob"_s);
    EXPECT_EQ(readString(*atBob.event, "type"), u"m.room.message"_s);
    EXPECT_TRUE(atBob.info.authenticated);
    EXPECT_FALSE(atBob.info.senderKeyMismatch);
    // Alice's devices were not known yet: decrypting her event put her on the list to fetch.
    EXPECT_TRUE(atBob.info.senderDevice.isEmpty());
    EXPECT_EQ(bob.store->crypto().isDeviceListOutdated(alice.userId()), std::optional<bool>(true));
    runTask(bob.machine->runMaintenance());
    const json encrypted = runTask(bob.api->request("GET", Api::clientPath({u"rooms"_s, roomId, u"event"_s, first})));
    const auto known = bob.machine->decryptRoomEvent(roomId, encrypted);
    ASSERT_TRUE(known.decrypted());
    EXPECT_EQ(known.info.senderDevice, alice.deviceId());
    EXPECT_FALSE(known.info.senderKeyMismatch);

    const QString reply = bob.sendEncrypted(roomId, u"hello alice"_s);
    auto atAlice = receive(alice, roomId, reply);
    ASSERT_TRUE(atAlice.decrypted()) << atAlice.reason.toStdString();
    EXPECT_EQ(bodyOf(*atAlice.event), u"hello alice"_s);

    // The sender reads its own message with the copy of its session it kept.
    const json sent = runTask(alice.api->request("GET", Api::clientPath({u"rooms"_s, roomId, u"event"_s, first})));
    const auto own = alice.machine->decryptRoomEvent(roomId, sent);
    ASSERT_TRUE(own.decrypted());
    EXPECT_EQ(bodyOf(*own.event), u"hello bob"_s);
}

TEST_F(MachineSynapse, ANewDeviceOfAMemberGetsTheKeyOfANewSessionOnly)
{
    auto& alice = newDevice(u"alice"_s);
    auto& bob = newDevice(u"bob"_s);
    const QString roomId = encryptedRoom(alice, {&bob});
    const QString before = alice.sendEncrypted(roomId, u"before"_s);
    const QString firstSession = alice.machine->outboundSessionId(roomId);
    ASSERT_TRUE(receive(bob, roomId, before).decrypted());

    auto& bobLaptop = anotherDevice(bob);
    alice.sync();  // device_lists.changed names bob
    runTask(alice.machine->runMaintenance());
    const QString after = alice.sendEncrypted(roomId, u"after"_s);
    EXPECT_NE(alice.machine->outboundSessionId(roomId), firstSession);
    EXPECT_TRUE(sharedWithDevice(alice, roomId, bobLaptop));

    const auto atLaptop = receive(bobLaptop, roomId, after);
    ASSERT_TRUE(atLaptop.decrypted()) << atLaptop.reason.toStdString();
    EXPECT_EQ(bodyOf(*atLaptop.event), u"after"_s);
    const auto atPhone = receive(bob, roomId, after);
    ASSERT_TRUE(atPhone.decrypted());
    EXPECT_EQ(bodyOf(*atPhone.event), u"after"_s);
}

TEST_F(MachineSynapse, AMemberWhoLeftGetsNoKeyOfTheNextSession)
{
    auto& alice = newDevice(u"alice"_s);
    auto& bob = newDevice(u"bob"_s);
    auto& carol = newDevice(u"carol"_s);
    const QString roomId = encryptedRoom(alice, {&bob, &carol});
    const QString first = alice.sendEncrypted(roomId, u"to both"_s);
    const QString firstSession = alice.machine->outboundSessionId(roomId);
    ASSERT_TRUE(sharedWithDevice(alice, roomId, carol));
    ASSERT_TRUE(receive(carol, roomId, first).decrypted());

    const json empty = json::object();
    runTask(carol.api->request("POST", Api::clientPath({u"rooms"_s, roomId, u"leave"_s}), {}, empty));
    alice.machine->roomMembersChanged(roomId);
    const QString second = alice.sendEncrypted(roomId, u"bob only"_s);
    EXPECT_NE(alice.machine->outboundSessionId(roomId), firstSession);
    EXPECT_FALSE(sharedWithDevice(alice, roomId, carol));
    EXPECT_TRUE(sharedWithDevice(alice, roomId, bob));
    const auto atBob = receive(bob, roomId, second);
    ASSERT_TRUE(atBob.decrypted());
    EXPECT_EQ(bodyOf(*atBob.event), u"bob only"_s);
}

// The same device id comes back with other keys (a reinstall, or a server handing out keys of its own): the
// device loses its mark, the session its former keys got is not carried on, and the new keys get a new session.
// The sender restarts in between, so the session is found through the room list, not in memory.
TEST_F(MachineSynapse, DeviceKeysChangingUnderTheSameIdEndTheTrustAndTheSharedSession)
{
    auto& alice = newDevice(u"alice"_s);
    auto& bob = newDevice(u"bob"_s);
    const QString roomId = encryptedRoom(alice, {&bob});
    const QString first = alice.sendEncrypted(roomId, u"to the old keys"_s);
    const QString firstSession = alice.machine->outboundSessionId(roomId);
    ASSERT_TRUE(sharedWithDevice(alice, roomId, bob));
    ASSERT_TRUE(receive(bob, roomId, first).decrypted());
    const QString oldKey = bob.machine->identityKeys().ed25519;
    ASSERT_TRUE(alice.store->crypto().setDeviceVerified(bob.userId(), bob.deviceId(), oldKey, true));
    const QString fromOldKeys = bob.sendEncrypted(roomId, u"from the old keys"_s);
    const auto bobsEvent = alice.syncUntilEvent(roomId, fromOldKeys);
    ASSERT_TRUE(bobsEvent);

    alice.restart();
    alice.machine->setRoomListLookup([roomId] { return QStringList{roomId}; });
    // Read once: the check of the session's device is kept for the session's next events.
    for (int i = 0; i < 10 && !alice.machine->decryptRoomEvent(roomId, *bobsEvent).decrypted(); ++i)
        alice.sync();
    const auto beforeChange = alice.machine->decryptRoomEvent(roomId, *bobsEvent);
    ASSERT_TRUE(beforeChange.decrypted());
    EXPECT_EQ(beforeChange.info.senderDevice, bob.deviceId());
    EXPECT_FALSE(beforeChange.info.senderKeyMismatch);
    QSignalSpy changed(alice.machine.get(), &e2ee::CryptoMachine::deviceKeysChanged);
    // Bob signs the device out and back in under the same id, with a new store and identity.
    const json auth{{"type", "m.login.password"},
                    {"identifier", {{"type", "m.id.user"}, {"user", bob.user.localpart.toStdString()}}},
                    {"password", bob.user.password.toStdString()}};
    const json removal{{"auth", auth}};
    runTask(bob.api->request("DELETE", Api::clientPath({u"devices"_s, bob.deviceId()}), {}, removal));
    json login = auth;
    login["device_id"] = bob.deviceId().toStdString();
    Api anonymous(std::make_shared<zv::platform::http::HttpClient>(), zv::test::homeserverUrl());
    RequestOptions unauthenticated;
    unauthenticated.authenticated = false;
    const json answer =
        runTask(anonymous.request("POST", Api::clientPath({u"login"_s}), {}, login, unauthenticated));
    zv::test::TestUser again = bob.user;
    again.accessToken = readString(answer, "access_token");
    ASSERT_EQ(readString(answer, "device_id"), bob.deviceId());
    auto& reinstalled = deviceFor(again);
    reinstalled.machine->initialize();
    runTask(reinstalled.machine->uploadKeys());
    reinstalled.sync();

    for (int i = 0; i < 20 && alice.store->crypto().isDeviceListOutdated(bob.userId()) != true; ++i) {
        alice.sync();
        QThread::msleep(100);
    }
    runTask(alice.machine->runMaintenance());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(1).toString(), bob.deviceId());
    const auto device = alice.store->crypto().device(bob.userId(), bob.deviceId());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->ed25519(), reinstalled.machine->identityKeys().ed25519);
    EXPECT_FALSE(device->verified);
    EXPECT_FALSE(alice.machine->isDeviceVerified(*device));
    EXPECT_FALSE(alice.machine->hasOutboundSession(roomId));
    // The session of bob's former keys no longer belongs to any device of his: what it decrypts is flagged.
    const auto afterChange = alice.machine->decryptRoomEvent(roomId, *bobsEvent);
    ASSERT_TRUE(afterChange.decrypted());
    EXPECT_TRUE(afterChange.info.senderKeyMismatch);
    EXPECT_TRUE(afterChange.info.senderDevice.isEmpty());

    const QString second = alice.sendEncrypted(roomId, u"to the new keys"_s);
    EXPECT_NE(alice.machine->outboundSessionId(roomId), firstSession);
    EXPECT_TRUE(sharedWithDevice(alice, roomId, bob));
    const auto atNewKeys = receive(reinstalled, roomId, second);
    ASSERT_TRUE(atNewKeys.decrypted()) << atNewKeys.reason.toStdString();
    EXPECT_EQ(bodyOf(*atNewKeys.event), u"to the new keys"_s);
    EXPECT_FALSE(atNewKeys.info.senderKeyMismatch);
}

// device_lists.left: a user we share no encrypted room with any more is no longer kept up to date, and counts as
// outdated until something needs the list again.
TEST_F(MachineSynapse, AUserReportedLeftIsNoLongerTrackedUntilNeededAgain)
{
    auto& alice = newDevice(u"alice"_s);
    auto& bob = newDevice(u"bob"_s);
    const QString roomId = encryptedRoom(alice, {&bob});
    const QStringList users{bob.userId()};
    runTask(alice.machine->queryDeviceLists(users));
    ASSERT_TRUE(alice.machine->isDeviceListTracked(bob.userId()));
    ASSERT_EQ(alice.store->crypto().isDeviceListOutdated(bob.userId()), false);

    const json empty = json::object();
    runTask(bob.api->request("POST", Api::clientPath({u"rooms"_s, roomId, u"leave"_s}), {}, empty));
    for (int i = 0; i < 20 && alice.machine->isDeviceListTracked(bob.userId()); ++i) {
        alice.sync();
        QThread::msleep(100);
    }
    EXPECT_FALSE(alice.machine->isDeviceListTracked(bob.userId()));
    runTask(alice.machine->runMaintenance());
    EXPECT_EQ(alice.store->crypto().isDeviceListOutdated(bob.userId()), true);  // maintenance left it alone
    EXPECT_FALSE(alice.machine->devices(bob.userId()).empty());                // the history's keys stay

    runTask(alice.machine->updateDeviceLists(users));
    EXPECT_TRUE(alice.machine->isDeviceListTracked(bob.userId()));
    EXPECT_EQ(alice.store->crypto().isDeviceListOutdated(bob.userId()), false);
}

TEST_F(MachineSynapse, SessionRotatesAfterTheRoomsMessageLimit)
{
    auto& alice = newDevice(u"alice"_s);
    auto& bob = newDevice(u"bob"_s);
    const QString roomId = encryptedRoom(alice, {&bob});
    alice.machine->setRoomEncryptionLookup([](const QString&) {
        return std::optional<json>(json{{"algorithm", "m.megolm.v1.aes-sha2"}, {"rotation_period_msgs", 2}});
    });
    alice.sendEncrypted(roomId, u"one"_s);
    const QString session = alice.machine->outboundSessionId(roomId);
    alice.sendEncrypted(roomId, u"two"_s);
    EXPECT_EQ(alice.machine->outboundSessionId(roomId), session);
    const QString third = alice.sendEncrypted(roomId, u"three"_s);
    EXPECT_NE(alice.machine->outboundSessionId(roomId), session);
    const auto atBob = receive(bob, roomId, third);
    ASSERT_TRUE(atBob.decrypted()) << int(atBob.failure.value_or(DecryptionFailure::bad)) << " "
                                   << atBob.reason.toStdString();
    EXPECT_EQ(bodyOf(*atBob.event), u"three"_s);
}

// The process dies right after a new session was made (the fault point's handler stands in for the kill): after
// the restart, whatever session the device encrypts with, it reads what it sent.
TEST_F(MachineSynapse, ANewSessionCutShortLeavesTheDeviceReadingItsOwnMessagesAfterTheRestart)
{
    auto& alice = newDevice(u"alice"_s);
    const QString roomId = encryptedRoom(alice, {});
    zv::platform::async::faultHandler = [](const char* point) {
        if (std::string_view(point) == "megolm.created")
            throw std::runtime_error("the process died");
    };
    EXPECT_THROW(alice.sendEncrypted(roomId, u"never sent"_s), std::runtime_error);
    zv::platform::async::faultHandler = nullptr;

    alice.restart();
    const QString eventId = alice.sendEncrypted(roomId, u"after the restart"_s);
    const auto own = receive(alice, roomId, eventId);
    ASSERT_TRUE(own.decrypted()) << own.reason.toStdString();
    EXPECT_EQ(bodyOf(*own.event), u"after the restart"_s);
}

// ---- where keys may come from

TEST_F(MachineSynapse, ARoomKeySentWithoutOlmIsRefused)
{
    auto& mallory = newDevice(u"mallory"_s);
    auto& bob = newDevice(u"bob"_s);
    const QString roomId = encryptedRoom(mallory, {&bob});
    auto session = e2ee::MegolmOutboundSession::create();
    const json plain = e2ee::roomKeyContent(
        {QLatin1String(e2ee::kMegolmAlgorithm), roomId, session.sessionId(), session.sessionKey(), false});
    for (const char* type : {"m.room_key", "m.forwarded_room_key"}) {
        const json messages{{bob.userId().toStdString(), {{bob.deviceId().toStdString(), plain}}}};
        runTask(e2ee::sendToDevice(*mallory.api, QString::fromLatin1(type), newTransactionId(), messages));
    }
    // Both arrive (the server delivers them) but neither becomes a session nor is handed on.
    bool delivered = false;
    for (int i = 0; i < 10 && !delivered; ++i) {
        const auto response = bob.sync();
        delivered = !response.value("to_device", json::object()).value("events", json::array()).empty();
        for (const auto& event : bob.announced)
            EXPECT_NE(readString(event, "type").left(5), u"m.roo"_s) << event.dump();
        if (!delivered)
            QThread::msleep(100);
    }
    EXPECT_TRUE(delivered);
    EXPECT_FALSE(bob.machine->hasInboundSession(roomId, session.sessionId()));
    EXPECT_FALSE(bob.store->crypto().inboundGroupSession(roomId, session.sessionId()));
}

TEST_F(MachineSynapse, AForwardedKeyIsTakenOnlyFromOurOwnDeviceAnsweringOurRequest)
{
    auto& alice = newDevice(u"alice"_s);
    auto& bob = newDevice(u"bob"_s);
    const QString roomId = encryptedRoom(alice, {&bob});
    auto& bobLaptop = anotherDevice(bob);
    runTask(bob.machine->queryDeviceLists({bob.userId(), alice.userId()}));
    runTask(alice.machine->queryDeviceLists({bob.userId()}));

    auto forwarded = [&](TestDevice& from, const e2ee::MegolmOutboundSession& session) {
        auto inbound = e2ee::MegolmInboundSession::fromSessionKey(session.sessionKey());
        const json content = e2ee::forwardedRoomKeyContent({QLatin1String(e2ee::kMegolmAlgorithm), roomId,
            from.machine->identityKeys().curve25519, from.machine->identityKeys().ed25519, {}, session.sessionId(),
            inbound.exportAt(0), false});
        runTask(from.machine->queryDeviceLists({bob.userId()}));
        const auto targets = from.machine->devices(bob.userId());
        std::vector<StoredDevice> phone;
        for (const auto& device : targets) {
            if (device.deviceId == bob.deviceId())
                phone.push_back(device);
        }
        EXPECT_EQ(runTask(from.machine->sendEncryptedToDevices(u"m.forwarded_room_key"_s, content, phone)), 1);
    };
    auto arrives = [&](const QString& sessionId) {
        for (int i = 0; i < 5; ++i) {
            bob.sync();
            if (bob.machine->hasInboundSession(roomId, sessionId))
                return true;
            QThread::msleep(100);
        }
        return false;
    };

    // Unasked, from our own device: refused.
    auto unasked = e2ee::MegolmOutboundSession::create();
    forwarded(bobLaptop, unasked);
    EXPECT_FALSE(arrives(unasked.sessionId()));

    // Asked for, but from another user: refused.
    auto fromOther = e2ee::MegolmOutboundSession::create();
    runTask(bob.machine->requestRoomKey(roomId, fromOther.sessionId(), alice.machine->identityKeys().curve25519));
    forwarded(alice, fromOther);
    EXPECT_FALSE(arrives(fromOther.sessionId()));

    // Asked for, from our own device: taken, and marked as not authenticated.
    auto asked = e2ee::MegolmOutboundSession::create();
    runTask(bob.machine->requestRoomKey(roomId, asked.sessionId(), bobLaptop.machine->identityKeys().curve25519));
    forwarded(bobLaptop, asked);
    ASSERT_TRUE(arrives(asked.sessionId()));
    const auto stored = bob.store->crypto().inboundGroupSession(roomId, asked.sessionId());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->source, RoomKeySource::Forwarded);
    EXPECT_FALSE(stored->authenticated());
    EXPECT_EQ(stored->forwardingChain, QStringList{bobLaptop.machine->identityKeys().curve25519});
    // The request is answered: its cancellation goes out and it is gone.
    runTask(bob.machine->runMaintenance());
    EXPECT_TRUE(bob.store->crypto().roomKeyRequestsForSession(roomId, asked.sessionId()).empty());
}

TEST_F(MachineSynapse, ASecretIsTakenOnlyFromOurOwnVerifiedDeviceAnsweringOurRequest)
{
    auto& phone = newDevice(u"owner"_s);
    auto& laptop = anotherDevice(phone);
    runTask(phone.machine->queryDeviceLists({phone.userId()}));
    runTask(laptop.machine->queryDeviceLists({phone.userId()}));
    QSignalSpy received(phone.machine.get(), &e2ee::CryptoMachine::secretReceived);

    auto answer = [&](const QString& requestId) {
        std::vector<StoredDevice> target;
        for (const auto& device : laptop.machine->devices(phone.userId())) {
            if (device.deviceId == phone.deviceId())
                target.push_back(device);
        }
        const json content{{"request_id", requestId.toStdString()}, {"secret", "the-backup-key"}};
        EXPECT_EQ(runTask(laptop.machine->sendEncryptedToDevices(u"m.secret.send"_s, content, target)), 1);
        for (int i = 0; i < 3; ++i) {
            phone.sync();
            QThread::msleep(100);
        }
    };

    answer(u"never-asked"_s);
    EXPECT_EQ(received.count(), 0);

    const QString unverifiedRequest = runTask(phone.machine->requestSecret(u"m.megolm_backup.v1"_s));
    answer(unverifiedRequest);
    EXPECT_EQ(received.count(), 0);  // the laptop is not verified

    const auto laptopKeys = phone.store->crypto().device(phone.userId(), laptop.deviceId());
    ASSERT_TRUE(laptopKeys);
    ASSERT_TRUE(phone.store->crypto().setDeviceVerified(phone.userId(), laptop.deviceId(), laptopKeys->ed25519(), true));
    const QString request = runTask(phone.machine->requestSecret(u"m.megolm_backup.v1"_s));
    answer(request);
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), u"m.megolm_backup.v1"_s);
    EXPECT_EQ(received.at(0).at(1).toString(), u"the-backup-key"_s);
}

TEST_F(MachineSynapse, AnOwnDeviceIsVerifiedThroughCrossSigningOnlyUnderAMasterKeyThisDeviceSigned)
{
    using e2ee::CrossSigningKey;
    using e2ee::CrossSigningUsage;
    auto& phone = newDevice(u"owner"_s);
    auto& laptop = anotherDevice(phone);
    auto& tablet = anotherDevice(phone);
    const QString user = phone.userId();
    const std::string userText = user.toStdString();
    auto master = e2ee::PkSigning::generate();
    auto selfSigning = e2ee::PkSigning::generate();
    auto userSigning = e2ee::PkSigning::generate();
    e2ee::PkSigningSigner masterSigner(master);
    e2ee::PkSigningSigner selfSigner(selfSigning);
    const auto masterKey = CrossSigningKey::create(user, CrossSigningUsage::Master, master.publicKey());
    const auto selfKey = CrossSigningKey::create(user, CrossSigningUsage::SelfSigning, selfSigning.publicKey())
                             .signedBy(user, master.publicKey(), masterSigner);
    const auto userKey = CrossSigningKey::create(user, CrossSigningUsage::UserSigning, userSigning.publicKey())
                             .signedBy(user, master.publicKey(), masterSigner);
    const json keys{{"master_key", masterKey.object},
                    {"self_signing_key", selfKey.object},
                    {"user_signing_key", userKey.object}};
    runTask(phone.api->request("POST", Api::clientPath({u"keys"_s, u"device_signing"_s, u"upload"_s}), {}, keys));

    // The self-signing key signs the laptop, not the tablet.
    runTask(phone.machine->queryDeviceLists({user}));
    json laptopKeys = phone.store->crypto().device(user, laptop.deviceId())->keys;
    laptopKeys.erase("unsigned");
    const json signedLaptop = e2ee::signJson(laptopKeys, user, selfSigning.publicKey(), selfSigner);
    const json laptopSignature{{userText, {{laptop.deviceId().toStdString(), signedLaptop}}}};
    runTask(phone.api->request("POST", Api::clientPath({u"keys"_s, u"signatures"_s, u"upload"_s}), {}, laptopSignature));
    phone.sync();  // device_lists.changed names the user again
    runTask(phone.machine->updateDeviceLists({user}));
    auto device = [&](const TestDevice& of) { return *phone.store->crypto().device(user, of.deviceId()); };

    // A master key this device has not signed vouches for nothing.
    EXPECT_FALSE(phone.machine->isMasterKeyTrusted(user));
    EXPECT_FALSE(phone.machine->isDeviceVerified(device(laptop)));

    const json masterSigned = phone.machine->signWithDevice(masterKey.object);
    const json masterSignature{{userText, {{master.publicKey().toStdString(), masterSigned}}}};
    runTask(phone.api->request("POST", Api::clientPath({u"keys"_s, u"signatures"_s, u"upload"_s}), {}, masterSignature));
    phone.sync();
    runTask(phone.machine->updateDeviceLists({user}));
    EXPECT_TRUE(phone.machine->isMasterKeyTrusted(user));
    EXPECT_TRUE(phone.machine->isDeviceVerified(device(laptop)));
    EXPECT_FALSE(phone.machine->isDeviceVerified(device(tablet)));

    // The laptop did not sign the master key: it trusts nothing through it.
    runTask(laptop.machine->queryDeviceLists({user}));
    EXPECT_FALSE(laptop.machine->isMasterKeyTrusted(user));

    // A cross-signed device answers a secret request; once blocked, it does not count.
    QSignalSpy received(phone.machine.get(), &e2ee::CryptoMachine::secretReceived);
    auto answer = [&] {
        const QString request = runTask(phone.machine->requestSecret(u"m.cross_signing.user_signing"_s));
        std::vector<StoredDevice> target;
        for (const auto& known : laptop.machine->devices(user)) {
            if (known.deviceId == phone.deviceId())
                target.push_back(known);
        }
        const json content{{"request_id", request.toStdString()}, {"secret", "c2VjcmV0"}};
        runTask(laptop.machine->sendEncryptedToDevices(u"m.secret.send"_s, content, target));
        for (int i = 0; i < 3; ++i) {
            phone.sync();
            QThread::msleep(100);
        }
    };
    answer();
    EXPECT_EQ(received.count(), 1);
    ASSERT_TRUE(phone.store->crypto().setDeviceBlocked(user, laptop.deviceId(), device(laptop).ed25519(), true));
    EXPECT_FALSE(phone.machine->isDeviceVerified(device(laptop)));
    answer();
    EXPECT_EQ(received.count(), 1);
}

TEST_F(MachineSynapse, AnEventEncryptedWithAnotherUsersSessionIsFlagged)
{
    auto& alice = newDevice(u"alice"_s);
    auto& bob = newDevice(u"bob"_s);
    auto& mallory = newDevice(u"mallory"_s);
    const QString roomId = encryptedRoom(alice, {&bob, &mallory});
    bob.sync();  // the joins' device list changes
    runTask(bob.machine->runMaintenance());
    // Mallory's session reaches bob the proper way, but the event carrying its ciphertext is alice's.
    const json content = runTask(
        mallory.machine->encryptRoomEvent(roomId, u"m.room.message"_s, json{{"msgtype", "m.text"}, {"body", "x"}}));
    const QString eventId = alice.send(roomId, u"m.room.encrypted"_s, content);
    runTask(bob.machine->queryDeviceLists({alice.userId(), mallory.userId()}));
    const auto atBob = receive(bob, roomId, eventId);
    ASSERT_TRUE(atBob.decrypted());
    EXPECT_TRUE(atBob.info.senderKeyMismatch);
    EXPECT_TRUE(atBob.info.senderDevice.isEmpty());

    // Mallory's own event with the same session is not flagged.
    const json own = runTask(
        mallory.machine->encryptRoomEvent(roomId, u"m.room.message"_s, json{{"msgtype", "m.text"}, {"body", "y"}}));
    const QString ownId = mallory.send(roomId, u"m.room.encrypted"_s, own);
    const auto genuine = receive(bob, roomId, ownId);
    ASSERT_TRUE(genuine.decrypted());
    EXPECT_FALSE(genuine.info.senderKeyMismatch);
    EXPECT_EQ(genuine.info.senderDevice, mallory.deviceId());
}

TEST_F(MachineSynapse, DeviceKeysWhoseSignatureDoesNotMatchAreLeftOut)
{
    auto& alice = newDevice(u"alice"_s);
    auto& bob = newDevice(u"bob"_s);
    // A new session of bob uploads device keys that claim his phone's identity keys under its own id, signed
    // by nothing valid: a server or a thief could list such a device.
    Api anonymous(std::make_shared<zv::platform::http::HttpClient>(), zv::test::homeserverUrl());
    const json login{{"type", "m.login.password"},
                     {"identifier", {{"type", "m.id.user"}, {"user", bob.user.localpart.toStdString()}}},
                     {"password", bob.user.password.toStdString()}};
    RequestOptions options;
    options.authenticated = false;
    const auto session = runTask(anonymous.request("POST", Api::clientPath({u"login"_s}), {}, login, options));
    Api forgedApi(std::make_shared<zv::platform::http::HttpClient>(), zv::test::homeserverUrl(),
                  readString(session, "access_token"));
    const std::string forgedId = readString(session, "device_id").toStdString();
    const std::string user = bob.userId().toStdString();
    const json forged{
        {"user_id", user},
        {"device_id", forgedId},
        {"algorithms", {"m.olm.v1.curve25519-aes-sha2", "m.megolm.v1.aes-sha2"}},
        {"keys",
         {{"curve25519:" + forgedId, bob.machine->identityKeys().curve25519.toStdString()},
          {"ed25519:" + forgedId, bob.machine->identityKeys().ed25519.toStdString()}}},
        {"signatures",
         {{user,
           {{"ed25519:" + forgedId,
             "Y2FmZWJhYmVjYWZlYmFiZWNhZmViYWJlY2FmZWJhYmVjYWZlYmFiZWNhZmViYWJlY2FmZWJhYmVjYWZlYmFiZWNhZmViYWJlY2FmZWJhYmU"}}}}}};
    runTask(e2ee::uploadKeys(forgedApi, forged, nullptr, nullptr));

    runTask(alice.machine->queryDeviceLists({bob.userId()}));
    QStringList known;
    for (const auto& device : alice.machine->devices(bob.userId()))
        known.append(device.deviceId);
    EXPECT_EQ(known, QStringList{bob.deviceId()});
}

TEST_F(MachineSynapse, AnOlderCopyOfTheAccountMeetsADuplicateKeyAndCoolsDown)
{
    const auto user = runTask(zv::test::registerUser(u"e2ee-restored"_s));
    const QByteArray pickleKey = zv::platform::crypto::randomBytes(32);
    auto& original = deviceFor(user, pickleKey);
    original.machine->initialize();
    const QString freshCopy = original.machine->exportAccount();
    runTask(original.machine->uploadKeys());

    // A copy from before the upload, told by a stale sync count that the server holds no key, makes one-time
    // keys under the ids the server already holds, with other keys.
    auto& restored = deviceFor(user, pickleKey);
    restored.machine->initialize(freshCopy);
    restored.machine->oneTimeKeysCounts(json{{"signed_curve25519", 0}}, nullptr);
    EXPECT_EQ(restored.machine->identityKeys().ed25519, original.machine->identityKeys().ed25519);
    Logs::instance().clearRetained();
    try {
        runTask(restored.machine->uploadKeys());
        FAIL() << "the server took a duplicate one-time key";
    } catch (const MatrixException& error) {
        EXPECT_EQ(error.status(), 400);
    }
    // Within the cooldown the answer is local, and says so.
    try {
        runTask(restored.machine->uploadKeys());
        FAIL() << "an upload went out during the cooldown";
    } catch (const MatrixException& error) {
        EXPECT_TRUE(error.is("M_LIMIT_EXCEEDED"));
        EXPECT_EQ(error.error(), u"Local key-upload cooldown: duplicateOtk; root unresolved"_s);
    }
    bool warned = false;
    for (const auto& event : Logs::instance().retained())
        warned = warned || (event.level == LogLevel::Warning && event.message.contains(u"[KEY-UPLOAD-COOLDOWN]"_s));
    EXPECT_TRUE(warned);

    // After the cooldown new keys go up: the duplicates were marked published, not sent again.
    qint64 later = QDateTime::currentMSecsSinceEpoch() + e2ee::CryptoMachine::kKeyUploadCooldownMs + 1000;
    restored.machine->setClock([later] { return later; });
    EXPECT_NO_THROW(runTask(restored.machine->uploadKeys()));
}

} // namespace
} // namespace matrix::test
