// The session list and removal of devices of one account on the local homeserver: the rows' names, keys
// and order, a removal the server wants authenticated, a removal across a switch, the key re-upload, the
// targeted key query shared by overlapping callers, and the list built from local keys when the server
// stops answering.
#include "tests/core/matrix/crypto/gate/engine_devices.h"

#include "platform/matrix/api/device_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/e2ee/signing.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "tests/support/wait_until.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using DeviceSessionsSynapse = EngineDevicesFixture;

const DeviceSessionInfo* rowOf(const std::vector<DeviceSessionInfo>& rows, const QString& deviceId)
{
    for (const auto& row : rows) {
        if (row.deviceId == deviceId)
            return &row;
    }
    return nullptr;
}

TEST_F(DeviceSessionsSynapse, ListsThisDeviceFirstWithNamesAndKeys)
{
    const TestUser user = runTask(registerUser(u"sessions-list"_s));
    EngineDevice& first = openDevice(user);
    EngineDevice& plain = openDevice(user, true, false); // signed in, never started encryption
    EngineDevice& me = openDevice(user, true);
    const QString meId = me.client->deviceId();
    runTask(me.engine->updateDeviceDisplayName(me.client.get(), plain.client->deviceId(), u"  Máy tính bảng "_s));
    // The other two were seen after this device signed in.
    runTask(first.client->request("GET", matrix::Api::clientPath({u"devices"_s})));
    AppLogService::clear();

    const auto rows = runTask(me.engine->getDetailedSessions(), 30s);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows.front().deviceId, meId);
    EXPECT_TRUE(rows.front().isCurrent);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.isCurrent; }), 1);
    for (size_t i = 2; i < rows.size(); ++i)
        EXPECT_GE(rows[i - 1].lastSeenAt.value_or(QDateTime::fromMSecsSinceEpoch(0)),
            rows[i].lastSeenAt.value_or(QDateTime::fromMSecsSinceEpoch(0)));
    EXPECT_EQ(logLines(u"SESSION"_s), QStringList{u"Đã tải 3 phiên thiết bị (không quét phòng)"_s});

    const auto* mine = rowOf(rows, meId);
    const auto identity = me.engine->cryptoMachine(me.client.get())->identityKeys();
    EXPECT_EQ(mine->curve25519Key, identity.curve25519);
    EXPECT_EQ(mine->ed25519Key, identity.ed25519);
    EXPECT_TRUE(mine->lastSeenAt.has_value());

    const auto* tablet = rowOf(rows, plain.client->deviceId());
    ASSERT_NE(tablet, nullptr);
    EXPECT_EQ(tablet->displayName, u"Máy tính bảng"_s);
    EXPECT_FALSE(tablet->isVerified);
    EXPECT_FALSE(tablet->ed25519Key.has_value()); // it published no keys

    const auto* other = rowOf(rows, first.client->deviceId());
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->ed25519Key.has_value());
    EXPECT_FALSE(other->isVerified);

    // Its keys are known and not verified; this device never counts among the unverified.
    const auto unverified = runTask(me.engine->getUnverifiedDevices());
    ASSERT_EQ(unverified.size(), 1U);
    EXPECT_EQ(unverified.front().deviceId, first.client->deviceId());
}

TEST_F(DeviceSessionsSynapse, RemovalPassesTheAuthenticationRequestUpAndDeletesOnceAnswered)
{
    const TestUser user = runTask(registerUser(u"sessions-remove"_s));
    EngineDevice& me = openDevice(user);
    EngineDevice& other = openDevice(user, true, false);
    const QString otherId = other.client->deviceId();

    struct Nothing {
        const char* what;
        QStringList ids;
    };
    for (const Nothing& c : {Nothing{"this device", {user.deviceId}}, Nothing{"empty ids", {QString(), QString()}},
             Nothing{"no ids", {}}}) {
        EXPECT_EQ(runTask(me.engine->removeSessions(c.ids)), 0) << c.what;
    }
    EXPECT_EQ(me.requests->count(u"delete_devices"_s), 0);

    try {
        runTask(me.engine->removeSessions({otherId, otherId}));
        FAIL() << "the server deleted a device without authentication";
    } catch (const matrix::MatrixException& failure) {
        EXPECT_EQ(failure.status(), 401);
        const QString session = QString::fromStdString(failure.body().value("session", std::string()));
        ASSERT_FALSE(session.isEmpty());
        nlohmann::json auth{{"type", "m.login.password"}, {"session", session.toStdString()},
            {"identifier", {{"type", "m.id.user"}, {"user", user.userId.toStdString()}}},
            {"password", user.password.toStdString()}};
        EXPECT_EQ(runTask(me.engine->removeSessions({otherId, otherId, user.deviceId}, auth)), 1);
    }
    const auto left = runTask(matrix::getDevices(*me.client->sharedApi()));
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(left.front().deviceId, user.deviceId);
}

TEST_F(DeviceSessionsSynapse, RemovalFinishingAfterASwitchReportsTheChange)
{
    const TestUser user = runTask(registerUser(u"sessions-switch"_s));
    EngineDevice& me = openDevice(user);
    EngineDevice& other = openDevice(user, true, false);
    // Synapse deletes without a password only within a moment of the last authentication; answer it anyway.
    nlohmann::json auth;
    try {
        runTask(matrix::deleteDevices(*me.client->sharedApi(), {u"NOSUCHDEVICE"_s}));
    } catch (const matrix::MatrixException& failure) {
        auth = {{"type", "m.login.password"}, {"session", failure.body().value("session", std::string())},
            {"identifier", {{"type", "m.id.user"}, {"user", user.userId.toStdString()}}},
            {"password", user.password.toStdString()}};
    }
    // The account is switched while the server deletes.
    me.requests->onRequest = [&](const QString& path) {
        if (path.contains(u"delete_devices"_s)) {
            me.current = other.client.get();
            ++me.generation;
        }
    };
    try {
        runTask(me.engine->removeSessions({other.client->deviceId()}, auth));
        FAIL() << "a removal across a switch reported success";
    } catch (const std::logic_error& failure) {
        EXPECT_STREQ(failure.what(), "Session changed");
    }
}

TEST_F(DeviceSessionsSynapse, OverlappingRefreshesOfOneUserSetShareOneQuery)
{
    const TestUser user = runTask(registerUser(u"sessions-query"_s));
    const TestUser alice = runTask(registerUser(u"sessions-alice"_s));
    const TestUser bob = runTask(registerUser(u"sessions-bob"_s));
    EngineDevice& me = openDevice(user);
    AppLogService::clear();
    const int before = me.requests->count(u"/keys/query"_s);

    auto one = me.engine->refreshDeviceKeysForUsers(me.client.get(), {alice.userId, bob.userId});
    auto two = me.engine->refreshDeviceKeysForUsers(me.client.get(), {bob.userId, alice.userId, QString()});
    runTask(std::move(one));
    runTask(std::move(two));
    EXPECT_EQ(me.requests->count(u"/keys/query"_s) - before, 1);
    EXPECT_EQ(logLines(u"MATRIX"_s, u"device keys"_s),
        QStringList{u"Đã tải device keys có mục tiêu cho 2 user (không quét phòng)"_s});
    EXPECT_TRUE(me.engine->cryptoMachine(me.client.get())->isDeviceListTracked(alice.userId));

    // Nothing to ask for, or no session: nothing sent, nothing logged.
    AppLogService::clear();
    runTask(me.engine->refreshDeviceKeysForUsers(me.client.get(), {QString(), u" "_s}));
    EXPECT_EQ(me.requests->count(u"/keys/query"_s) - before, 1);
    EXPECT_TRUE(logLines(u"MATRIX"_s, u"device keys"_s).isEmpty());

    AppLogService::clear();
    runTask(me.engine->forceSyncAndUploadDeviceKeys());
    EXPECT_EQ(logLines(u"SESSION"_s), QStringList{u"Đã đồng bộ keys/OTKs của tài khoản hiện tại (không quét phòng)"_s});
}

TEST_F(DeviceSessionsSynapse, OtherKeysTheServerListsForThisDeviceAreNeverTakenOrTrusted)
{
    const TestUser user = runTask(registerUser(u"sessions-forged"_s));
    EngineDevice& me = openDevice(user);
    const auto identity = me.engine->cryptoMachine(me.client.get())->identityKeys();
    // Keys of another account, validly self-signed under this device's id.
    const matrix::e2ee::OlmAccount forger = matrix::e2ee::OlmAccount::create();
    const std::string deviceId = user.deviceId.toStdString();
    nlohmann::json forged{{"user_id", user.userId.toStdString()}, {"device_id", deviceId},
        {"algorithms", {"m.olm.v1.curve25519-aes-sha2", "m.megolm.v1.aes-sha2"}},
        {"keys", {{"curve25519:" + deviceId, forger.identityKeys().curve25519.toStdString()},
                     {"ed25519:" + deviceId, forger.identityKeys().ed25519.toStdString()}}}};
    matrix::e2ee::OlmAccountSigner signer(forger);
    forged = matrix::e2ee::signJson(forged, user.userId, user.deviceId, signer);
    me.requests->rewriteKeyQuery = [&](nlohmann::json& answer) {
        answer["device_keys"][user.userId.toStdString()][deviceId] = forged;
    };
    // A refresh asks the server once the list fetched last is older than its reuse: on a busy machine a fetch
    // that started earlier can end late and renew that, so wait past the reuse and refresh until one asks.
    const int before = me.requests->count(u"/keys/query"_s);
    for (int i = 0; i < 6 && me.requests->count(u"/keys/query"_s) == before; ++i) {
        runTask(QCoro::sleepFor(std::chrono::milliseconds(matrix::e2ee::CryptoMachine::kDeviceListReuseMs + 200)), 30s);
        runTask(me.engine->refreshOwnDeviceKeys());
    }
    ASSERT_GT(me.requests->count(u"/keys/query"_s), before);

    const auto stored = me.client->store().crypto().device(user.userId, user.deviceId);
    if (stored) {
        EXPECT_EQ(stored->ed25519(), identity.ed25519);
        EXPECT_EQ(stored->curve25519(), identity.curve25519);
    }
    for (const auto& row : runTask(me.engine->getDetailedSessions(), 30s))
        EXPECT_NE(row.ed25519Key, std::optional(forger.identityKeys().ed25519)) << row.deviceId.toStdString();
}

TEST_F(DeviceSessionsSynapse, SilentServerGivesTheListFromLocalKeysInTime)
{
    const TestUser user = runTask(registerUser(u"sessions-offline"_s));
    openDevice(user, true);
    EngineDevice& me = openDevice(user);
    runTask(me.engine->refreshOwnDeviceKeys());
    // The server stops answering; the wait runs past the reuse of the last answers. A fetch the client starts
    // on its own meanwhile (a sync telling of a device change) is held too, so none can answer for the list.
    me.requests->held = {u"/devices"_s, u"/keys/query"_s};
    // A query that left before the hold still answers, and its answer renews the reuse: wait for it first.
    const int sent = me.requests->count(u"/keys/query"_s);
    ASSERT_TRUE(waitUntil([&] { return me.requests->answeredCount(u"/keys/query"_s) >= sent; }, 30s));
    runTask(QCoro::sleepFor(std::chrono::milliseconds(matrix::e2ee::CryptoMachine::kDeviceListReuseMs + 200)), 30s);
    AppLogService::clear();

    QElapsedTimer clock;
    clock.start();
    const auto rows = runTask(me.engine->getDetailedSessions(), 30s);
    // The key refresh's wait and then the list's: about 9.5 s. Unbounded waits would never end; the margin is
    // for a machine busy with other tests, whose timers fire late.
    EXPECT_LT(clock.elapsed(), MatrixCryptoService::kSessionKeyRefreshWaitMs + MatrixCryptoService::kSessionDeviceListWaitMs + 5000);
    EXPECT_GE(clock.elapsed(), MatrixCryptoService::kSessionDeviceListWaitMs);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows.front().deviceId, user.deviceId);
    for (const auto& row : rows) {
        EXPECT_FALSE(row.lastSeenAt.has_value());
        EXPECT_FALSE(row.lastSeenIp.has_value());
        EXPECT_TRUE(row.ed25519Key.has_value());
    }
    EXPECT_EQ(logLines(u"SESSION"_s, u"Tải key thiết bị chậm/lỗi"_s).size(), 1);
    EXPECT_EQ(logLines(u"SESSION"_s, u"Không tải được metadata phiên từ server, dùng cache cục bộ"_s).size(), 1);
}

} // namespace
} // namespace zv::test
