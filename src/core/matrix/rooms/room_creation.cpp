#include "core/matrix/rooms/room_creation.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/services/app_log_service.h"
#include "core/utils/optional_text.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <QMimeDatabase>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

namespace {

void creationLog(const QString& line)
{
    AppLogService::matrix(line);
}

void creationWarning(const QString& line)
{
    AppLogService::warn(line);
}

QString creationErrorText(const std::exception& error)
{
    if (const auto* service = dynamic_cast<const MatrixServiceError*>(&error))
        return service->message();
    return QString::fromUtf8(error.what());
}

bool isInviteeUserId(const QString& userId)
{
    return userId.startsWith(u'@') && userId.contains(u':');
}

// Whether the account's m.direct lists the room under any user.
bool listedInDirectChats(const matrix::RoomList& rooms, const QString& roomId)
{
    const std::optional<nlohmann::json> direct = rooms.accountData(u"m.direct"_s);
    if (!direct || !direct->is_object())
        return false;
    for (const auto& [userId, roomIds] : direct->items()) {
        if (platform::json::toQStringList(roomIds).contains(roomId))
            return true;
    }
    return false;
}

matrix::RoomPreset libraryValue(CreateRoomOptions::Preset preset)
{
    switch (preset) {
    case CreateRoomOptions::Preset::TrustedPrivateChat:
        return matrix::RoomPreset::TrustedPrivateChat;
    case CreateRoomOptions::Preset::PublicChat:
        return matrix::RoomPreset::PublicChat;
    case CreateRoomOptions::Preset::PrivateChat:
        break;
    }
    return matrix::RoomPreset::PrivateChat;
}

matrix::RoomVisibility libraryValue(CreateRoomOptions::Visibility visibility)
{
    if (visibility == CreateRoomOptions::Visibility::Public)
        return matrix::RoomVisibility::Public;
    return matrix::RoomVisibility::Private;
}

nlohmann::json initialStateEvent(const char* type, nlohmann::json content)
{
    return {{"type", type}, {"state_key", ""}, {"content", std::move(content)}};
}

const nlohmann::json kCreationSharedHistory{{"history_visibility", "shared"}};
const nlohmann::json kCreationMegolm{{"algorithm", "m.megolm.v1.aes-sha2"}};

// The names the personal room goes by, trimmed and in lower case; the first two also count within a name.
const QStringList kPersonalRoomNames{u"cloud của tôi"_s, u"my chat cloud"_s, u"saved messages"_s,
    u"kho lưu trữ cá nhân"_s, u"bộ sưu tập"_s, u"my notes"_s};
const QStringList kPersonalRoomNameParts{u"cloud của tôi"_s, u"my chat cloud"_s};

// The end of the wait for a new room: set by whichever of the sync wait, the extra sync pass or the time limit
// comes first. The awaiting coroutine is resumed once; a frame destroyed meanwhile is never resumed.
struct ArrivalWait : std::enable_shared_from_this<ArrivalWait>
{
    bool done = false;
    std::coroutine_handle<> waiter;

    // Resumes the waiter from the event loop, never from inside the timer or wait that ended it.
    void finish()
    {
        if (done)
            return;
        done = true;
        QTimer::singleShot(0, [self = shared_from_this()] {
            if (auto handle = std::exchange(self->waiter, {}))
                handle.resume();
        });
    }
};

struct ArrivalAwaiter
{
    std::shared_ptr<ArrivalWait> wait;

    ArrivalAwaiter(std::shared_ptr<ArrivalWait> state) : wait(std::move(state)) {}
    ArrivalAwaiter(ArrivalAwaiter&&) = default;
    ~ArrivalAwaiter()
    {
        if (wait)
            wait->waiter = {};
    }
    bool await_ready() const noexcept { return wait->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiter = handle; }
    void await_resume() const noexcept {}
};

// Runs detached: the client's wait for the room in a sync.
QCoro::Task<void> waitForJoin(QPointer<matrix::Client> client, QString roomId, std::shared_ptr<ArrivalWait> wait)
{
    try {
        if (client) {
            auto waiting = client->waitForRoomJoined(roomId, 4s);
            co_await std::move(waiting);
        }
    } catch (const std::exception&) {
        // Errors count as the end of this wait.
    }
    wait->finish();
}

// Runs detached: one extra sync pass when the room has still not arrived after the first pause.
QCoro::Task<void> extraSyncPass(QPointer<matrix::Client> client, QString roomId, std::shared_ptr<ArrivalWait> wait)
{
    if (wait->done || !client)
        co_return;
    if (client->room(roomId)) {
        wait->finish();
        co_return;
    }
    try {
        auto pass = client->oneShotSync(4s);
        co_await std::move(pass);
    } catch (const std::exception&) {
        // The pass is a shortcut only.
    }
    wait->finish();
}

} // namespace

// -- options --

CreateRoomOptions CreateRoomOptions::dm(const QString& userId)
{
    CreateRoomOptions options;
    options.isDirect = true;
    options.enableEncryption = true;
    options.invites = {userId};
    options.visibility = Visibility::Private;
    options.preset = Preset::TrustedPrivateChat;
    return options;
}

CreateRoomOptions CreateRoomOptions::privateGroup(std::optional<QByteArray> avatarBytes,
    std::optional<QString> avatarFileName, bool enableEncryption, QStringList invites, std::optional<QString> name,
    std::optional<QString> topic)
{
    CreateRoomOptions options;
    options.name = std::move(name);
    options.topic = std::move(topic);
    options.enableEncryption = enableEncryption;
    options.invites = std::move(invites);
    options.visibility = Visibility::Private;
    options.preset = Preset::PrivateChat;
    options.avatarBytes = std::move(avatarBytes);
    options.avatarFileName = std::move(avatarFileName);
    return options;
}

CreateRoomOptions CreateRoomOptions::publicRoom(std::optional<QByteArray> avatarBytes,
    std::optional<QString> avatarFileName, bool enableEncryption, QStringList invites, std::optional<QString> name,
    std::optional<QString> topic)
{
    CreateRoomOptions options = privateGroup(std::move(avatarBytes), std::move(avatarFileName), enableEncryption,
        std::move(invites), std::move(name), std::move(topic));
    options.visibility = Visibility::Public;
    options.preset = Preset::PublicChat;
    return options;
}

std::vector<nlohmann::json> CreateRoomOptions::initialState() const
{
    std::vector<nlohmann::json> events;
    if (enableEncryption) {
        events.push_back(initialStateEvent("m.room.encryption", kCreationMegolm));
        events.push_back(initialStateEvent("m.room.history_visibility", kCreationSharedHistory));
    }
    if (!isDirect) {
        events.push_back(initialStateEvent("im.vanu.room_type", {{"type", "group"}}));
        if (!enableEncryption)
            events.push_back(initialStateEvent("m.room.history_visibility", kCreationSharedHistory));
    }
    return events;
}

QStringList CreateRoomOptions::normalisedInvitees(const QStringList& invites, const QString& ownUserId)
{
    const QString own = ownUserId.trimmed();
    QStringList result;
    QSet<QString> seen;
    for (const QString& invite : invites) {
        const QString userId = invite.trimmed();
        if (userId.isEmpty() || userId == own || !isInviteeUserId(userId) || seen.contains(userId))
            continue;
        seen.insert(userId);
        result.append(userId);
    }
    return result;
}

// -- creation --

RoomCreation::RoomCreation(MatrixRoomServiceImpl& service) : service_(service)
{
    service_.hooks().onAccountReset.push_back([this] { reset(); });
}

RoomCreation::~RoomCreation() = default;

void RoomCreation::reset()
{
    dmCreations_.clear();
    createdDMs_.clear();
    selfRoomLookup_.reset();
    selfRoomId_.clear();
}

QCoro::Task<void> RoomCreation::awaitRoomArrival(QString roomId)
{
    matrix::Client& client = service_.client();
    const auto held = client.room(roomId);
    if (held && held->membership() == matrix::Membership::Join)
        co_return;
    auto wait = std::make_shared<ArrivalWait>();
    QPointer<matrix::Client> guarded(&client);
    auto limit = service_.clock().startTimer(4s, [wait] { wait->finish(); });
    auto pause = service_.clock().startTimer(350ms, [guarded, roomId, wait] { extraSyncPass(guarded, roomId, wait); });
    waitForJoin(guarded, roomId, wait);
    co_await ArrivalAwaiter(wait);
}

QCoro::Task<QString> RoomCreation::createRoom(CreateRoomOptions options)
{
    try {
        matrix::Client& client = service_.client();
        std::shared_ptr<matrix::Api> api = client.sharedApi();
        QPointer<matrix::Client> guarded(&client);

        matrix::CreateRoomOptions request;
        request.preset = libraryValue(options.preset);
        request.visibility = libraryValue(options.visibility);
        request.name = trimmedNonBlank(options.name);
        request.topic = trimmedNonBlank(options.topic);
        request.isDirect = options.isDirect;
        for (const auto& event : options.initialState()) {
            request.initialState.push_back({QString::fromStdString(event["type"].get<std::string>()), QString(),
                event["content"]});
        }
        const QStringList invitees = CreateRoomOptions::normalisedInvitees(options.invites, client.userId());
        request.invite = invitees;

        QString roomId;
        bool invitationsOwed = false;
        std::exception_ptr batchFailure;
        QString batchFailureText;
        try {
            auto creating = matrix::createRoom(*api, request);
            roomId = co_await std::move(creating);
        } catch (const std::exception& error) {
            batchFailure = std::current_exception();
            batchFailureText = creationErrorText(error);
        }
        if (batchFailure) {
            if (options.isDirect || invitees.isEmpty())
                std::rethrow_exception(batchFailure);
            creationWarning(u"⚠️ createRoom with batch invite failed ("_s + batchFailureText
                + u"), retrying room creation without batch invite..."_s);
            request.invite.clear();
            request.isDirect = false;
            auto retrying = matrix::createRoom(*api, request);
            roomId = co_await std::move(retrying);
            invitationsOwed = true;
        }

        service_.rememberCreatedRoom(roomId, !options.isDirect);
        auto arriving = awaitRoomArrival(roomId);
        co_await std::move(arriving);

        if (invitationsOwed) {
            for (const QString& userId : invitees) {
                try {
                    auto inviting = matrix::inviteUser(*api, roomId, userId);
                    co_await std::move(inviting);
                } catch (const std::exception& error) {
                    creationWarning(u"⚠️ Could not invite %1 to %2: %3"_s.arg(userId, roomId, creationErrorText(error)));
                }
            }
        }

        if (options.avatarBytes && !options.avatarBytes->isEmpty()) {
            try {
                const QString fileName = options.avatarFileName.value_or(u"group_avatar.jpg"_s);
                const QByteArray bytes = *options.avatarBytes;
                const QByteArray mimeType = QMimeDatabase().mimeTypeForFileNameAndData(fileName, bytes)
                                                .name().toUtf8();
                auto uploading = matrix::uploadMedia(*api, bytes, mimeType, fileName);
                const matrix::MxcUri uploaded = co_await std::move(uploading);
                nlohmann::ordered_json content{{"url", uploaded.toString().toStdString()}};
                auto setting = matrix::putStateEvent(*api, roomId, u"m.room.avatar"_s, QString(), content);
                co_await std::move(setting);
            } catch (const std::exception& error) {
                creationWarning(u"⚠️ Failed to set initial room avatar: "_s + creationErrorText(error));
            }
        }

        service_.dropRoomRecord(roomId);
        service_.emitRoomList(true);
        creationLog(u"✅ Room created: "_s + roomId);
        co_return roomId;
    } catch (const std::exception& error) {
        creationWarning(u"❌ Failed to create room: "_s + creationErrorText(error));
        throw;
    }
}

std::shared_ptr<matrix::Room> RoomCreation::findExistingDM(const QString& userId) const
{
    matrix::Client& client = service_.client();
    const QString own = client.userId();
    if (userId.isEmpty() || userId == own)
        return nullptr;
    std::vector<std::shared_ptr<matrix::Room>> candidates;
    for (const auto& room : client.rooms().rooms()) {
        if (!room || room->isSpace() || service_.isSocialFeedRoom(*room) || !service_.isDirectChatRoom(*room))
            continue;
        if (service_.getOtherUserIdInRoom(*room, own) != userId)
            continue;
        candidates.push_back(room);
    }
    if (candidates.empty())
        return nullptr;
    const auto rank = [](const matrix::Room& room) {
        switch (room.membership()) {
        case matrix::Membership::Join:
            return 0;
        case matrix::Membership::Invite:
            return 1;
        default:
            return 2;
        }
    };
    std::stable_sort(candidates.begin(), candidates.end(), [&](const auto& a, const auto& b) {
        const int rankA = rank(*a);
        const int rankB = rank(*b);
        if (rankA != rankB)
            return rankA < rankB;
        return a->lastEventTime() > b->lastEventTime();
    });
    return candidates.front();
}

QCoro::Task<QString> RoomCreation::createDM(QString userId)
{
    const QString trimmed = userId.trimmed();
    if (trimmed.isEmpty() || !isInviteeUserId(trimmed))
        throw std::invalid_argument("createDM needs a user id of the form @user:server");
    if (trimmed == service_.client().userId())
        throw std::invalid_argument("createDM cannot open a direct room with the own account");
    const QString key = trimmed + u'\n' + QString::number(service_.generation());
    if (dmCreations_.contains(key)) {
        platform::async::SharedTask<QString> shared = dmCreations_.value(key);
        QString roomId = co_await shared;
        co_return roomId;
    }
    platform::async::SharedTask<QString> creation(createDMNow(trimmed));
    if (!creation.isFinished())
        dmCreations_.insert(key, creation);
    QString roomId = co_await creation;
    co_return roomId;
}

std::optional<RoomCreation::RememberedDM> RoomCreation::rememberedDM(const QString& key)
{
    const auto entry = createdDMs_.find(key);
    if (entry == createdDMs_.end())
        return std::nullopt;
    matrix::Client& client = service_.client();
    const QString roomId = entry->roomId;
    const auto held = client.room(roomId);
    if (held)
        entry->arrived = true;
    // Once m.direct names the room, the account data decides (and the lookup finds it there); a room that
    // arrived and is no longer held was forgotten; one with more people than the two is a group now.
    const bool grown = held && held->joinedMemberCount().value_or(0) + held->invitedMemberCount().value_or(0) > 2;
    if (listedInDirectChats(client.rooms(), roomId) || (!held && entry->arrived) || grown) {
        createdDMs_.erase(entry);
        return std::nullopt;
    }
    return RememberedDM{roomId, held};
}

QCoro::Task<QString> RoomCreation::createDMNow(QString userId)
{
    const quint64 generation = service_.generation();
    const QString key = userId + u'\n' + QString::number(generation);
    std::exception_ptr failure;
    QString roomId;
    try {
        // Until m.direct lists a room made here, the lookup may not know it as a direct room with the user.
        std::shared_ptr<matrix::Room> existing = findExistingDM(userId);
        std::optional<RememberedDM> remembered;
        if (!existing) {
            remembered = rememberedDM(key);
            if (remembered)
                existing = remembered->room;
        }
        if (!existing && remembered) {
            roomId = remembered->roomId;
            creationLog(u"✅ Reusing the 1-1 room just created: %1 with %2"_s.arg(roomId, userId));
        } else if (!existing) {
            auto creating = createRoom(CreateRoomOptions::dm(userId));
            roomId = co_await std::move(creating);
            if (service_.generation() == generation)
                createdDMs_.insert(key, CreatedDM{roomId, service_.client().room(roomId) != nullptr});
        } else {
            roomId = existing->id();
            creationLog(u"✅ Found existing unique 1-1 room: %1 with %2"_s.arg(roomId, userId));
            matrix::Client& client = service_.client();
            const auto membership = existing->membership();
            if (membership == matrix::Membership::Invite || membership == matrix::Membership::Leave) {
                try {
                    auto joining = client.joinRoom(roomId);
                    co_await std::move(joining);
                } catch (const std::exception& error) {
                    creationWarning(u"Error joining existing DM: "_s + creationErrorText(error));
                }
            }
            try {
                const auto participants = existing->participants();
                const bool present = std::any_of(participants.begin(), participants.end(),
                    [&](const matrix::Member& member) { return member.userId() == userId; });
                if (!present) {
                    std::shared_ptr<matrix::Api> api = client.sharedApi();
                    auto inviting = matrix::inviteUser(*api, roomId, userId);
                    co_await std::move(inviting);
                    creationLog(u"🔄 Re-invited %1 to existing 1-1 room %2"_s.arg(userId, roomId));
                }
            } catch (const std::exception& error) {
                creationWarning(u"Notice checking 1-1 invite for %1: %2"_s.arg(userId, creationErrorText(error)));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    dmCreations_.remove(key);
    if (failure)
        std::rethrow_exception(failure);
    co_return roomId;
}

QCoro::Task<QString> RoomCreation::createGroup(std::optional<QByteArray> avatarBytes,
    std::optional<QString> avatarFileName, bool enableEncryption, QStringList invites, bool isPublic,
    std::optional<QString> name, std::optional<QString> topic)
{
    CreateRoomOptions options;
    if (isPublic) {
        options = CreateRoomOptions::publicRoom(std::move(avatarBytes), std::move(avatarFileName), enableEncryption,
            std::move(invites), std::move(name), std::move(topic));
    } else {
        options = CreateRoomOptions::privateGroup(std::move(avatarBytes), std::move(avatarFileName),
            enableEncryption, std::move(invites), std::move(name), std::move(topic));
    }
    auto creating = createRoom(std::move(options));
    QString roomId = co_await std::move(creating);
    co_return roomId;
}

// -- spaces --

std::vector<RoomInfo> RoomCreation::getSpaces() const
{
    std::vector<RoomInfo> spaces;
    auto* client = service_.clientOrNull();
    if (!client)
        return spaces;
    for (const auto& room : client->rooms().rooms()) {
        if (room && room->isSpace() && room->membership() == matrix::Membership::Join
            && !service_.isSocialFeedRoom(*room))
            spaces.push_back(service_.roomInfoFromRoom(*room));
    }
    return spaces;
}

std::vector<RoomInfo> RoomCreation::getRoomsInSpace(const QString& spaceId) const
{
    std::vector<RoomInfo> rooms;
    auto* client = service_.clientOrNull();
    if (!client)
        return rooms;
    const auto space = client->room(spaceId);
    if (!space)
        return rooms;
    QSet<QString> children;
    for (const auto& child : space->spaceChildren())
        children.insert(child.roomId);
    for (const auto& room : client->rooms().rooms()) {
        if (room && !room->isSpace() && room->membership() == matrix::Membership::Join
            && children.contains(room->id()))
            rooms.push_back(service_.roomInfoFromRoom(*room));
    }
    return rooms;
}

QCoro::Task<QString> RoomCreation::createSpace(bool isPublic, QString name, std::optional<QString> topic)
{
    matrix::Client& client = service_.client();
    std::shared_ptr<matrix::Api> api = client.sharedApi();
    matrix::CreateRoomOptions request;
    request.preset = matrix::RoomPreset::PrivateChat;
    request.visibility = matrix::RoomVisibility::Private;
    if (isPublic) {
        request.preset = matrix::RoomPreset::PublicChat;
        request.visibility = matrix::RoomVisibility::Public;
    }
    request.creationContent = {{"type", "m.space"}};
    request.name = name;
    request.topic = topic;
    request.powerLevelContentOverride = {{"events_default", 0}, {"state_default", 50}};
    auto creating = matrix::createRoom(*api, request);
    QString roomId = co_await std::move(creating);
    service_.emitRoomList(true);
    co_return roomId;
}

// -- the personal room --

bool RoomCreation::isPersonalRoomCandidate(const matrix::Room& room)
{
    if (room.membership() != matrix::Membership::Join || room.isSpace())
        return false;
    const auto participants = room.participants();
    if (participants.size() != 1 || participants.front().userId() != room.ownUserId())
        return false;
    // Lazy loading may leave members out of the state the room holds; the summary's counts tell.
    const qint64 counted = room.joinedMemberCount().value_or(1) + room.invitedMemberCount().value_or(0);
    return counted == 1;
}

bool RoomCreation::hasPersonalRoomName(const matrix::Room& room)
{
    const QString name = room.displayName().trimmed().toLower();
    if (kPersonalRoomNames.contains(name))
        return true;
    return std::any_of(kPersonalRoomNameParts.begin(), kPersonalRoomNameParts.end(),
        [&](const QString& part) { return name.contains(part); });
}

QCoro::Task<QString> RoomCreation::getOrCreateSelfChatRoom()
{
    if (!service_.isLoggedIn())
        throw std::runtime_error("Matrix client not initialized");
    matrix::Client& client = service_.client();
    if (client.userId().isEmpty())
        throw std::runtime_error("User ID not available");
    if (!selfRoomLookup_) {
        selfRoomLookup_ = platform::async::SharedTask<QString>(findOrCreateSelfChatRoom(service_.generation()));
        if (selfRoomLookup_->isFinished()) {
            platform::async::SharedTask<QString> done = *selfRoomLookup_;
            selfRoomLookup_.reset();
            QString roomId = co_await done;
            co_return roomId;
        }
    }
    platform::async::SharedTask<QString> shared = *selfRoomLookup_;
    QString roomId = co_await shared;
    co_return roomId;
}

QCoro::Task<QString> RoomCreation::findOrCreateSelfChatRoom(quint64 generation)
{
    std::exception_ptr failure;
    QString roomId;
    try {
        matrix::Client& client = service_.client();
        // The room this account already created or found, while it is still the user's alone (or not held yet).
        if (!selfRoomId_.isEmpty()) {
            const auto held = client.room(selfRoomId_);
            if (!held || isPersonalRoomCandidate(*held))
                roomId = selfRoomId_;
        }
        if (roomId.isEmpty()) {
            std::shared_ptr<matrix::Room> unnamed;
            for (const auto& room : client.rooms().rooms()) {
                if (!room || !isPersonalRoomCandidate(*room))
                    continue;
                if (hasPersonalRoomName(*room)) {
                    roomId = room->id();
                    break;
                }
                if (!unnamed)
                    unnamed = room;
            }
            if (roomId.isEmpty() && unnamed)
                roomId = unnamed->id();
        }
        if (roomId.isEmpty()) {
            std::shared_ptr<matrix::Api> api = client.sharedApi();
            matrix::CreateRoomOptions request;
            request.preset = matrix::RoomPreset::PrivateChat;
            request.visibility = matrix::RoomVisibility::Private;
            request.name = u"Cloud của tôi"_s;
            request.topic = u"Kho lưu trữ tin nhắn, hình ảnh và tài liệu cá nhân của bạn"_s;
            request.initialState.push_back({u"m.room.encryption"_s, QString(), kCreationMegolm});
            request.initialState.push_back({u"m.room.history_visibility"_s, QString(), kCreationSharedHistory});
            auto creating = matrix::createRoom(*api, request);
            roomId = co_await std::move(creating);
            if (service_.generation() == generation) {
                selfRoomId_ = roomId;
                service_.rememberCreatedRoom(roomId, false);
                auto arriving = awaitRoomArrival(roomId);
                co_await std::move(arriving);
                service_.emitRoomList(true);
            }
        } else if (service_.generation() == generation) {
            selfRoomId_ = roomId;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (service_.generation() == generation)
        selfRoomLookup_.reset();
    if (failure)
        std::rethrow_exception(failure);
    co_return roomId;
}

} // namespace zv
