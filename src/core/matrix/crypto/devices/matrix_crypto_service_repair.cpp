// Repair of a room whose messages failed because their Megolm session was stored under a mismatched session
// configuration ("invalid mac length"): the sessions are loaded again from the online key backup and the
// messages decrypted again.
#include "core/matrix/crypto/matrix_crypto_service.h"

#include "core/matrix/server/error_description.h"
#include "core/services/app_log_service.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/model/room.h"

using namespace Qt::StringLiterals;

namespace zv {

void MatrixCryptoService::bindRoomRepair(RoomRepairAccess rooms)
{
    rooms_ = std::move(rooms);
}

QCoro::Task<int> MatrixCryptoService::repairMismatchedSessionConfigs(QString roomId)
{
    QPointer<matrix::Client> client = &client_();
    matrix::e2ee::CryptoMachine* machine = cryptoMachine(client.data());
    const std::shared_ptr<matrix::Room> room = client->room(roomId);
    if (!machine || !room)
        co_return 0;

    std::vector<matrix::Event> candidates;
    if (auto last = room->lastEvent())
        candidates.push_back(std::move(*last));
    if (rooms_.timelineFor) {
        if (auto timeline = rooms_.timelineFor(roomId))
            candidates.insert(candidates.end(), timeline->begin(), timeline->end());
    }
    std::vector<matrix::Event> failed;
    QStringList failedIds;
    QStringList sessionIds;
    for (matrix::Event& event : candidates) {
        if (event.type() != u"m.room.encrypted"_s || failedIds.contains(event.id()))
            continue;
        const QString body = platform::json::readString(event.content(), "body");
        if (!body.toLower().contains(u"invalid mac length"_s))
            continue;
        const QString sessionId = platform::json::readString(event.content(), "session_id");
        if (!sessionId.isEmpty() && !sessionIds.contains(sessionId))
            sessionIds.append(sessionId);
        failedIds.append(event.id());
        failed.push_back(std::move(event));
    }
    if (sessionIds.isEmpty())
        co_return 0;

    matrix::e2ee::BackupManager* backup = keyBackup(client.data());
    const QString sessions = QString::number(sessionIds.size());
    if (!backup || !backup->canRestore()) {
        AppLogService::warn(u"Có "_s + sessions + u" phiên khoá chưa giải mã được ở phòng "_s + roomId
                + u", nhưng kho khoá (SSSS) chưa được mở. Cần nhập Khoá phục hồi trước — tải khoá lúc này sẽ bị Matrix SDK loại bỏ."_s,
            {.tag = u"E2EE"_s});
        co_return 0;
    }
    AppLogService::warn(u"Phát hiện "_s + sessions
            + u" phiên khoá bị ghim sai session config; đang dựng lại từ online key backup."_s,
        {.tag = u"E2EE"_s});
    machine->clearInboundCache();
    for (const QString& sessionId : sessionIds) {
        try {
            auto loading = backup->restoreSession(roomId, sessionId);
            co_await std::move(loading);
        } catch (...) {
            AppLogService::warn(u"Không tải lại được phiên "_s + sessionId + u" từ key backup: "_s
                    + server_detail::errorText(std::current_exception()),
                {.tag = u"E2EE"_s});
        }
        // The encryption may have stopped meanwhile (a sign-out or switch).
        if (!client || cryptoMachine(client.data()) != machine)
            co_return 0;
        backup = keyBackup(client.data());
        if (!backup)
            co_return 0;
    }
    int repaired = 0;
    for (const matrix::Event& event : failed) {
        const matrix::e2ee::RoomDecryption result = machine->decryptRoomEvent(roomId, event.original());
        if (result.decrypted()) {
            if (platform::json::readString(*result.event, "type") != u"m.room.encrypted"_s)
                ++repaired;
            continue;
        }
        AppLogService::warn(u"Giải mã lại thất bại cho event "_s + event.id() + u": "_s
                + (result.reason.isEmpty() ? u"no key"_s : result.reason),
            {.tag = u"E2EE"_s});
    }
    if (repaired < static_cast<int>(failed.size())) {
        AppLogService::warn(u"Sửa phiên khoá chỉ giải mã được "_s + QString::number(repaired) + u'/'
                + QString::number(failed.size()) + u" tin ở phòng "_s + roomId + u" ("_s + sessions
                + u" phiên). Nếu số này là 0, khoá không nằm trong online key backup chứ không phải lỗi session config."_s,
            {.tag = u"E2EE"_s});
    }
    if (rooms_.invalidateDecryptedBodyCache)
        rooms_.invalidateDecryptedBodyCache(failedIds);
    if (rooms_.refreshTimeline)
        rooms_.refreshTimeline(roomId);
    co_return repaired;
}

} // namespace zv
