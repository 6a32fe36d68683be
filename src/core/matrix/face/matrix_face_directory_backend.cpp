#include "core/matrix/face/matrix_face_directory_backend.h"

#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/directory_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/timeline.h"

#include <QCoro/QCoroTimer>
#include <QDebug>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

namespace {

constexpr int kFirstPage = 100;
constexpr int kHistoryPage = 100;
constexpr int kMaxHistoryRequests = 40;
constexpr auto kJoinWait = 15s;
constexpr auto kCheckWait = 2000ms; // four looks 500 ms apart
constexpr int kJoinAttempts = 8;
constexpr auto kJoinRetryDelay = 250ms;
const char* const kMegolm = "m.megolm.v1.aes-sha2";

const QString& redactionReason()
{
    static const QString reason = u"Rút lại đồng ý nhận diện khuôn mặt"_s;
    return reason;
}

QString errorText(const std::exception& error)
{
    QString text = QString::fromUtf8(error.what());
    if (const auto* matrixError = dynamic_cast<const matrix::MatrixException*>(&error))
        if (!matrixError->error().isEmpty() && !text.contains(matrixError->error()))
            text += u": "_s + matrixError->error();
    return text;
}

// M_FORBIDDEN or "not in room": the account is not (or no longer) in the room.
bool notInRoom(const std::exception& error)
{
    if (const auto* matrixError = dynamic_cast<const matrix::MatrixException*>(&error)) {
        if (matrixError->is("M_FORBIDDEN"))
            return true;
        if (matrixError->error().contains(u"not in room"_s, Qt::CaseInsensitive))
            return true;
    }
    return QString::fromUtf8(error.what()).contains(u"not in room"_s, Qt::CaseInsensitive);
}

// Another device published the alias first: M_ROOM_IN_USE, or the 409 Synapse answers when two creations race
// past its own check.
bool aliasTaken(const matrix::MatrixException& error)
{
    return error.is("M_ROOM_IN_USE") || error.status() == 409
        || error.error().contains(u"already exists"_s, Qt::CaseInsensitive);
}

QString memberId(const QString& userId)
{
    return userId.isEmpty() ? u"@unknown:unknown"_s : userId;
}

void note(const QString& text)
{
    qDebug().noquote() << text;
}

} // namespace

MatrixFaceDirectoryBackend::MatrixFaceDirectoryBackend(matrix::Client& client, Hooks hooks)
    : client_(&client), hooks_(std::move(hooks))
{
}

std::function<bool(const matrix::Event&)> MatrixFaceDirectoryBackend::senderDeviceCheck(
    std::function<const matrix::e2ee::CryptoMachine*()> machine)
{
    return [machine = std::move(machine)](const matrix::Event& event) {
        const matrix::e2ee::CryptoMachine* engine = machine ? machine() : nullptr;
        if (!event.isDecrypted() || !engine)
            return false;
        const std::optional<matrix::e2ee::DecryptionInfo> info = engine->decryptionInfo(event.id());
        return info && !info->senderKeyMismatch && !info->senderDevice.isEmpty();
    };
}

bool MatrixFaceDirectoryBackend::isFaceDirectoryRoom(const matrix::Room& room)
{
    try {
        if (room.createType() == QLatin1String(kFaceDirectoryRoomType))
            return true;
        return room.canonicalAlias().toLower().contains(QLatin1String(kFaceDirectoryAliasLocalpart));
    } catch (...) {
        return false;
    }
}

bool MatrixFaceDirectoryBackend::isOwnDirectoryRoom(const matrix::Room& room, const QString& alias)
{
    try {
        if (room.createType() != QLatin1String(kFaceDirectoryRoomType) || room.canonicalAlias() != alias)
            return false;
        const std::optional<matrix::Event> creation = room.state(u"m.room.create"_s);
        if (!creation)
            return false;
        const nlohmann::json& content = creation->content();
        const auto federate = content.find("m.federate");
        return federate != content.end() && federate->is_boolean() && !federate->get<bool>();
    } catch (...) {
        return false;
    }
}

bool MatrixFaceDirectoryBackend::isSecureDirectoryRoom(const matrix::Room& room)
{
    try {
        if (room.encryptionAlgorithm() != QLatin1String(kMegolm))
            return false;
        if (room.contentString(u"m.room.history_visibility"_s, "history_visibility") != u"joined"_s)
            return false;
        // No guest access state means guests are forbidden.
        const QString guests = room.contentString(u"m.room.guest_access"_s, "guest_access");
        return guests.isEmpty() || guests == u"forbidden"_s;
    } catch (...) {
        return false;
    }
}

QString MatrixFaceDirectoryBackend::alias() const
{
    const QString userId = client_ ? client_->userId() : QString();
    const qsizetype colon = userId.indexOf(u':');
    const QString server = colon < 0 ? QString() : userId.mid(colon + 1);
    if (userId.isEmpty() || server.isEmpty())
        throw FaceDirectoryException(u"Chưa đăng nhập."_s);
    return u"#"_s + QLatin1String(kFaceDirectoryAliasLocalpart) + u":"_s + server;
}

std::shared_ptr<matrix::Room> MatrixFaceDirectoryBackend::heldRoom(const QString& roomId) const
{
    if (!client_ || roomId.isEmpty())
        return nullptr;
    try {
        return client_->room(roomId);
    } catch (...) {
        return nullptr;
    }
}

QCoro::Task<std::optional<QString>> MatrixFaceDirectoryBackend::resolveAlias()
{
    const QString directoryAlias = alias();
    matrix::Api& api = client_->api();
    try {
        const matrix::RoomAlias found = co_await matrix::getRoomAlias(api, directoryAlias);
        co_return found.roomId;
    } catch (const matrix::MatrixException& error) {
        if (error.is("M_NOT_FOUND"))
            co_return std::nullopt;
        throw;
    }
}

QCoro::Task<QString> MatrixFaceDirectoryBackend::create()
{
    matrix::CreateRoomOptions options;
    options.preset = matrix::RoomPreset::PublicChat;
    options.visibility = matrix::RoomVisibility::Private;
    options.name = u"Danh bạ khuôn mặt (đã đồng ý) v2"_s;
    options.topic = u"Phòng hệ thống của chức năng Gợi ý gắn thẻ. Chỉ chứa mẫu khuôn mặt đã mã hoá đầu-cuối của nhân "
                    u"viên tự nguyện bật chức năng."_s;
    options.roomAliasName = QString::fromLatin1(kFaceDirectoryAliasLocalpart);
    options.creationContent = {{"type", kFaceDirectoryRoomType}, {"m.federate", false}};
    options.initialState.push_back({u"m.room.encryption"_s, QString(), {{"algorithm", kMegolm}}});
    options.initialState.push_back({u"m.room.join_rules"_s, QString(), {{"join_rule", "public"}}});
    options.initialState.push_back({u"m.room.history_visibility"_s, QString(), {{"history_visibility", "joined"}}});
    options.initialState.push_back({u"m.room.guest_access"_s, QString(), {{"guest_access", "forbidden"}}});
    matrix::Api& api = client_->api();
    std::exception_ptr inUse;
    try {
        const QString roomId = co_await matrix::createRoom(api, std::move(options));
        co_return roomId;
    } catch (const matrix::MatrixException& error) {
        if (!aliasTaken(error))
            throw;
        inUse = std::current_exception();
    }
    // Another device made the room first.
    const std::optional<QString> existing = co_await resolveAlias();
    if (!existing)
        std::rethrow_exception(inUse);
    const QString target = *existing;
    const QString joined = co_await joinSoon(target);
    co_return joined;
}

QCoro::Task<QString> MatrixFaceDirectoryBackend::joinSoon(QString roomId)
{
    // The alias is published while the other account's creation is still writing the room: until the room is
    // stored the server answers that it cannot find it (404), and until its public join rule is in it refuses
    // the join (M_FORBIDDEN).
    for (int attempt = 1;; ++attempt) {
        bool again = false;
        try {
            const QString joined = co_await client_->joinRoom(roomId);
            co_return joined;
        } catch (const matrix::MatrixException& error) {
            const bool notYet = error.is("M_FORBIDDEN") || error.status() == 404;
            if (!notYet || attempt >= kJoinAttempts)
                throw;
            again = true;
        }
        if (again)
            co_await QCoro::sleepFor(kJoinRetryDelay);
    }
}

QCoro::Task<QString> MatrixFaceDirectoryBackend::joinOrCreate()
{
    const QString directoryAlias = alias();
    const std::optional<QString> resolved = co_await resolveAlias();
    QString roomId;
    if (resolved) {
        roomId = *resolved;
        try {
            const QString target = roomId;
            co_await joinSoon(target);
        } catch (const std::exception& error) {
            note(u"ℹ️ FaceDirectoryBackend.joinOrCreate join note: "_s + errorText(error));
        }
    } else {
        roomId = co_await create();
    }

    std::shared_ptr<matrix::Room> room = heldRoom(roomId);
    if (!room || room->membership() != matrix::Membership::Join) {
        try {
            const QString target = roomId;
            co_await client_->waitForRoomJoined(target, kJoinWait);
        } catch (const std::exception& error) {
            note(u"ℹ️ FaceDirectoryBackend.joinOrCreate wait note: "_s + errorText(error));
        }
        room = heldRoom(roomId);
    }
    if (!room || room->membership() != matrix::Membership::Join)
        throw FaceDirectoryException(u"Không vào được phòng Danh bạ khuôn mặt."_s);

    const auto passes = [directoryAlias](const matrix::Room& candidate) {
        return isOwnDirectoryRoom(candidate, directoryAlias) && isSecureDirectoryRoom(candidate);
    };
    bool accepted = passes(*room);
    if (!accepted) {
        // Its state may still be on its way in the next sync.
        try {
            const QString target = roomId;
            accepted = co_await client_->waitForRoom(target, passes, kCheckWait);
        } catch (const std::exception& error) {
            note(u"ℹ️ FaceDirectoryBackend.joinOrCreate check note: "_s + errorText(error));
        }
    }
    if (!accepted) {
        co_await leave(roomId);
        throw FaceDirectoryException(u"Phòng Danh bạ khuôn mặt không đạt yêu cầu bảo mật (không mã hoá hoặc sai loại). "
                                     u"Đã dừng, không gửi dữ liệu. Hãy báo quản trị viên."_s);
    }
    if (hooks_.silence) {
        try {
            const QString target = roomId;
            co_await hooks_.silence(target);
        } catch (const std::exception& error) {
            note(u"ℹ️ FaceDirectoryBackend.joinOrCreate push rule note: "_s + errorText(error));
        }
    }
    co_return roomId;
}

std::optional<QString> MatrixFaceDirectoryBackend::joinedRoomId() const
{
    if (!client_)
        return std::nullopt;
    try {
        const QString directoryAlias = alias();
        for (const std::shared_ptr<matrix::Room>& room : client_->rooms().rooms())
            if (room->membership() == matrix::Membership::Join && isOwnDirectoryRoom(*room, directoryAlias)
                && isSecureDirectoryRoom(*room))
                return room->id();
    } catch (...) {
    }
    return std::nullopt;
}

QCoro::Task<std::vector<FaceDirectoryEvent>> MatrixFaceDirectoryBackend::loadEvents(QString roomId)
{
    std::vector<FaceDirectoryEvent> events;
    if (!heldRoom(roomId))
        co_return events;
    std::unique_ptr<matrix::Timeline> timeline;
    bool rejoin = false;
    try {
        const matrix::Timeline::UpdateCallback noUpdates;
        timeline = co_await client_->openTimeline(roomId, noUpdates, kFirstPage);
        for (int request = 0; request < kMaxHistoryRequests && timeline->canRequestHistory(); ++request) {
            const std::size_t before = timeline->events().size();
            co_await timeline->requestHistory(kHistoryPage);
            if (timeline->events().size() == before)
                break;
        }
        const auto fromDevice = hooks_.fromSendersDevice;
        for (const matrix::Event& event : timeline->events()) {
            const QString type = event.type();
            if (type != QLatin1String(kFaceTemplateEventType) && type != QLatin1String(kFaceWithdrawnEventType))
                continue;
            bool ownDevice = event.isDecrypted();
            if (ownDevice && fromDevice)
                ownDevice = fromDevice(event);
            events.push_back(FaceDirectoryEvent{event.id(), type, event.sender(),
                faceLocalTime(event.originServerTs()), event.content(), event.isRedacted(), ownDevice});
        }
    } catch (const std::exception& error) {
        events.clear();
        rejoin = notInRoom(error);
        note(u"ℹ️ FaceDirectoryBackend.loadEvents note: "_s + errorText(error));
    }
    if (timeline)
        timeline->cancelSubscriptions();
    if (rejoin) {
        try {
            co_await client_->joinRoom(roomId);
        } catch (const std::exception& error) {
            note(u"ℹ️ FaceDirectoryBackend.loadEvents join note: "_s + errorText(error));
        }
    }
    co_return events;
}

QCoro::Task<std::set<QString>> MatrixFaceDirectoryBackend::joinedMembers(QString roomId)
{
    std::set<QString> members;
    if (!heldRoom(roomId))
        co_return members;
    bool rejoin = false;
    try {
        const std::vector<matrix::Member> participants = co_await client_->requestParticipants(roomId);
        for (const matrix::Member& member : participants)
            if (member.membership() == matrix::Membership::Join)
                members.insert(memberId(member.userId()));
    } catch (const std::exception& error) {
        members.clear();
        rejoin = notInRoom(error);
        note(u"ℹ️ FaceDirectoryBackend.joinedMembers note: "_s + errorText(error));
    }
    if (rejoin) {
        try {
            co_await client_->joinRoom(roomId);
        } catch (const std::exception& error) {
            note(u"ℹ️ FaceDirectoryBackend.joinedMembers join note: "_s + errorText(error));
        }
    }
    co_return members;
}

QCoro::Task<std::optional<QString>> MatrixFaceDirectoryBackend::send(QString roomId, QString type,
    nlohmann::ordered_json content)
{
    const std::shared_ptr<matrix::Room> room = heldRoom(roomId);
    if (!room)
        throw FaceDirectoryException(u"Chưa vào phòng Danh bạ."_s);
    if (room->encryptionAlgorithm().isEmpty())
        throw FaceDirectoryException(u"Phòng Danh bạ không mã hoá — đã chặn gửi."_s);
    bool retry = false;
    try {
        const QString eventId = co_await client_->sender().sendWithoutEcho(roomId, type, content);
        co_return eventId;
    } catch (const std::exception& error) {
        if (!notInRoom(error))
            throw;
        retry = true;
    }
    if (retry) {
        co_await client_->joinRoom(roomId);
        const std::shared_ptr<matrix::Room> again = heldRoom(roomId);
        if (!again || again->encryptionAlgorithm().isEmpty())
            throw FaceDirectoryException(u"Phòng Danh bạ không mã hoá — đã chặn gửi."_s);
    }
    const QString eventId = co_await client_->sender().sendWithoutEcho(roomId, type, content);
    co_return eventId;
}

QCoro::Task<void> MatrixFaceDirectoryBackend::redact(QString roomId, QString eventId)
{
    if (!heldRoom(roomId))
        co_return;
    bool retry = false;
    try {
        co_await client_->sender().redact(roomId, eventId, redactionReason());
        co_return;
    } catch (const matrix::MatrixException& error) {
        if (!notInRoom(error)) {
            note(u"ℹ️ FaceDirectoryBackend.redact note: "_s + errorText(error));
            co_return;
        }
        retry = true;
    }
    if (!retry)
        co_return;
    try {
        co_await client_->joinRoom(roomId);
        co_await client_->sender().redact(roomId, eventId, redactionReason());
    } catch (const std::exception& error) {
        note(u"ℹ️ FaceDirectoryBackend.redact retry note: "_s + errorText(error));
    }
}

QCoro::Task<void> MatrixFaceDirectoryBackend::leave(QString roomId)
{
    if (!heldRoom(roomId))
        co_return;
    try {
        co_await client_->leaveRoom(roomId);
    } catch (const std::exception& error) {
        note(u"ℹ️ FaceDirectoryBackend.leave note: "_s + errorText(error));
    }
}

std::optional<nlohmann::json> MatrixFaceDirectoryBackend::getAccountConsentMeta() const
{
    if (!client_)
        return std::nullopt;
    try {
        std::optional<nlohmann::json> content = client_->rooms().accountData(QString::fromLatin1(kFaceConsentMetaType));
        if (!content || !content->is_object())
            return std::nullopt;
        return content;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<void> MatrixFaceDirectoryBackend::setAccountConsentMeta(nlohmann::ordered_json meta)
{
    if (!client_ || client_->userId().isEmpty())
        co_return;
    try {
        const QString userId = client_->userId();
        const QString type = QString::fromLatin1(kFaceConsentMetaType);
        co_await matrix::setAccountData(client_->api(), userId, type, meta);
    } catch (const std::exception& error) {
        note(u"⚠️ Không thể lưu face_consent_meta: "_s + errorText(error));
    }
}

} // namespace zv
