// The repair of a room's messages that failed on a mismatched session configuration, on a new device of an
// account whose first device backed the room's key up: refused while the backup key is not held, a failed
// message without a session id leaves the backup alone, and with the key held the message decrypts again.
#include "tests/core/matrix/crypto/gate/engine_devices.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"
#include "tests/support/wait_until.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::test {
namespace {

using SessionConfigRepairSynapse = EngineDevicesFixture;

TEST_F(SessionConfigRepairSynapse, ReloadsTheSessionsFromTheBackupOnceItsKeyIsHeld)
{
    const TestUser user = runTask(registerUser(u"repair"_s));
    EngineDevice& first = openDevice(user);
    setUpEverything(first);
    json body{{"name", "Repaired"}, {"preset", "private_chat"}};
    body["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
        {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
    const QString roomId = platform::json::readString(
        runTask(first.client->request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body)), "room_id");
    ASSERT_TRUE(runTask(first.client->waitForRoomJoined(roomId, 20s), 30s));
    ASSERT_TRUE(waitUntil([&] { return first.client->room(roomId) && first.client->room(roomId)->isEncrypted(); }));
    const nlohmann::ordered_json message{{"msgtype", "m.text"}, {"body", "read again"}};
    const QString eventId = runTask(first.client->sender().sendWithoutEcho(roomId, u"m.room.message"_s, message), 30s);
    // The engine backs new keys up by itself as well; either way the key is on the server once this returns.
    matrix::e2ee::BackupManager* firstBackup = first.engine->keyBackup(first.client.get());
    runTask(firstBackup->uploadPendingKeys());
    const auto backedUp = runTask(firstBackup->currentVersion());
    ASSERT_TRUE(backedUp);
    ASSERT_GE(backedUp->count, 1);

    EngineDevice& second = openDevice(user, true);
    ASSERT_TRUE(waitUntil([&] {
        runTask(second.client->oneShotSync(2s), 30s);
        return second.client->room(roomId) != nullptr;
    }, 30s));
    // The message as the room service keeps it after another library stored its session under a mismatched
    // configuration, and one such message that names no session.
    json raw = runTask(second.client->request("GET",
        matrix::Api::clientPath({u"rooms"_s, roomId, u"event"_s, eventId})));
    raw["content"]["body"] = "** Unable to decrypt: Invalid MAC length **";
    json anonymous = raw;
    anonymous["event_id"] = "$no-session";
    anonymous["content"].erase("session_id");
    std::vector<matrix::Event> timeline{matrix::Event(raw, matrix::Event::Status::Synced, roomId),
        matrix::Event(anonymous, matrix::Event::Status::Synced, roomId)};
    QStringList invalidated;
    QStringList refreshed;
    second.engine->bindRoomRepair({
        .timelineFor = [&](const QString& room) { return room == roomId ? std::optional(timeline) : std::nullopt; },
        .invalidateDecryptedBodyCache = [&](const QStringList& ids) { invalidated += ids; },
        .refreshTimeline = [&](const QString& room) { refreshed.append(room); },
    });

    AppLogService::clear();
    EXPECT_EQ(runTask(second.engine->repairMismatchedSessionConfigs(roomId)), 0);
    EXPECT_EQ(logLines(u"E2EE"_s, u"kho khoá (SSSS) chưa được mở"_s).size(), 1);
    EXPECT_EQ(second.requests->count(u"/room_keys/keys"_s), 0);

    const auto backupKey = first.engine->secretSharing(first.client.get())->secret(u"m.megolm_backup.v1"_s);
    ASSERT_TRUE(backupKey.has_value());
    ASSERT_TRUE(second.engine->secretSharing(second.client.get())->cacheSecret(u"m.megolm_backup.v1"_s, *backupKey));
    ASSERT_TRUE(waitUntil([&] { return second.engine->keyBackup(second.client.get())->canRestore(); }, 30s));

    const std::vector<matrix::Event> withSession = timeline;
    timeline = {withSession.back()};
    EXPECT_EQ(runTask(second.engine->repairMismatchedSessionConfigs(roomId)), 0);
    EXPECT_EQ(second.requests->count(u"/room_keys/keys"_s), 0);

    timeline = withSession;
    AppLogService::clear();
    EXPECT_EQ(runTask(second.engine->repairMismatchedSessionConfigs(roomId), 60s), 1);
    EXPECT_GE(second.requests->count(u"/room_keys/keys"_s), 1);
    EXPECT_TRUE(second.engine->cryptoMachine(second.client.get())->hasInboundSession(roomId,
        platform::json::readString(raw["content"], "session_id")));
    EXPECT_EQ(logLines(u"E2EE"_s, u"Phát hiện 1 phiên khoá bị ghim sai session config"_s).size(), 1);
    EXPECT_EQ(logLines(u"E2EE"_s, u"Sửa phiên khoá chỉ giải mã được 1/2 tin ở phòng "_s + roomId).size(), 1);
    EXPECT_EQ(invalidated, (QStringList{eventId, u"$no-session"_s}));
    EXPECT_EQ(refreshed, QStringList{roomId});
}

} // namespace
} // namespace zv::test
