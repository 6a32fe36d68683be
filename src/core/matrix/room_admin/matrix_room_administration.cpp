#include "core/matrix/room_admin/matrix_room_administration.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/room_admin/room_admin_reads.h"
#include "core/matrix/rooms/matrix_permission_exception.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_service_hooks.h"
#include "core/matrix/session/matrix_service.h"
#include "platform/matrix/api/directory_api.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

using namespace Qt::StringLiterals;

namespace zv {

MatrixRoomAdministration::MatrixRoomAdministration(MatrixRoomServiceImpl& service, QObject* parent)
    : RoomAdministration(parent)
    , service_(service)
    , memberActions_(service)
{
    const std::weak_ptr<int> alive = alive_;
    service_.hooks().onListenersBound.push_back([this, alive] {
        if (!alive.expired())
            bindToClient();
    });
    service_.hooks().onAccountReset.push_back([this, alive] {
        if (!alive.expired())
            unbind();
    });
    service_.hooks().onClientLost.push_back([this, alive] {
        if (!alive.expired())
            unbind();
    });
    bindToClient();
}

MatrixRoomAdministration::~MatrixRoomAdministration()
{
    unbind();
}

void MatrixRoomAdministration::bindToClient()
{
    matrix::Client* client = service_.clientOrNull();
    if (client && client == boundClient_)
        return;
    unbind();
    if (!client)
        return;
    boundClient_ = client;
    connections_.push_back(connect(client, &matrix::Client::roomStateEvent, this,
        [this](const QString& roomId, const matrix::Event&) { noteChanged(roomId); }));
    connections_.push_back(connect(client, &matrix::Client::membershipChanged, this,
        [this](const QString& roomId, matrix::Membership, std::optional<matrix::Membership>) { noteChanged(roomId); }));
    connections_.push_back(connect(client, &matrix::Client::roomForgotten, this,
        [this](const QString& roomId) { noteChanged(roomId); }));
}

void MatrixRoomAdministration::unbind()
{
    for (const QMetaObject::Connection& connection : connections_)
        disconnect(connection);
    connections_.clear();
    boundClient_ = nullptr;
    // What the previous account's sync changed concerns no one any more.
    changed_.clear();
    knownPeople_.clear();
}

void MatrixRoomAdministration::noteChanged(const QString& roomId)
{
    changed_.insert(roomId);
    if (flushQueued_)
        return;
    flushQueued_ = true;
    // One announcement per room for all the state one sync applies.
    QTimer::singleShot(0, this, [this] { flushChanged(); });
}

void MatrixRoomAdministration::flushChanged()
{
    flushQueued_ = false;
    const QSet<QString> rooms = std::exchange(changed_, {});
    for (const QString& roomId : rooms)
        Q_EMIT roomStateChanged(roomId);
}

std::shared_ptr<matrix::Api> MatrixRoomAdministration::api() const
{
    matrix::Client* client = service_.clientOrNull();
    if (!client)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    return client->sharedApi();
}

// -- reads --

std::optional<RoomAdminState> MatrixRoomAdministration::roomState(const QString& roomId) const
{
    const std::shared_ptr<matrix::Room> room = service_.getRoomById(roomId);
    if (!room)
        return std::nullopt;
    RoomAdminState state;
    state.roomId = roomId;
    state.name = room->name();
    state.topic = room->topic();
    state.avatarUrl = room->contentString(u"m.room.avatar"_s, "url");
    state.roomVersion = room->roomVersion();
    state.joinRule = room->joinRule();
    if (state.joinRule.isEmpty())
        state.joinRule = u"invite"_s;
    state.isSpace = room->isSpace();
    state.isDirect = service_.isDirectChatRoom(*room);
    state.encrypted = room->isEncrypted();
    state.ownUserId = room->ownUserId();
    state.ownMembership = room->membership();
    if (state.isDirect)
        state.directPeerId = service_.getOtherUserIdInRoom(*room, state.ownUserId).value_or(QString());
    state.power = powerViewOf(*room);
    return state;
}

std::vector<RoomAdminMember> MatrixRoomAdministration::members(const QString& roomId) const
{
    const std::shared_ptr<matrix::Room> room = service_.getRoomById(roomId);
    if (!room)
        return {};
    return membersOf(*room, powerViewOf(*room));
}

std::vector<InviteCandidate> MatrixRoomAdministration::knownPeople() const
{
    matrix::Client* client = service_.clientOrNull();
    if (!client)
        return {};
    return knownPeople_.knownPeople(client->rooms().rooms(), client->userId());
}

QCoro::Task<std::vector<InviteCandidate>> MatrixRoomAdministration::loadKnownPeople()
{
    QPointer<MatrixRoomAdministration> self(this);
    const qint64 generation = service_.matrix().sessionGeneration();
    while (true) {
        matrix::Client* client = service_.clientOrNull();
        if (!client || generation != service_.matrix().sessionGeneration())
            co_return std::vector<InviteCandidate>();
        const bool done =
            knownPeople_.readSome(client->rooms().rooms(), client->userId(), std::chrono::milliseconds(8));
        // The people are gathered on a turn of their own.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self)
            co_return std::vector<InviteCandidate>();
        if (done)
            break;
    }
    co_return knownPeople();
}

QStringList MatrixRoomAdministration::participantIds(const QString& roomId) const
{
    QStringList ids;
    if (const std::shared_ptr<matrix::Room> room = service_.getRoomById(roomId)) {
        for (const matrix::Member& member : room->participants())
            ids.append(member.userId());
    }
    return ids;
}

// -- writes --

QCoro::Task<void> MatrixRoomAdministration::putState(QString roomId, QString type, nlohmann::ordered_json content)
{
    std::shared_ptr<matrix::Api> requests = api();
    co_await matrix::putStateEvent(*requests, std::move(roomId), std::move(type), QString(), std::move(content));
}

QCoro::Task<void> MatrixRoomAdministration::setName(QString roomId, QString name)
{
    nlohmann::ordered_json content{{"name", name.toStdString()}};
    co_await putState(std::move(roomId), u"m.room.name"_s, std::move(content));
}

QCoro::Task<void> MatrixRoomAdministration::setTopic(QString roomId, QString topic)
{
    nlohmann::ordered_json content{{"topic", topic.toStdString()}};
    co_await putState(std::move(roomId), u"m.room.topic"_s, std::move(content));
}

QCoro::Task<QString> MatrixRoomAdministration::setAvatar(QString roomId, QByteArray bytes, QString fileName,
    QString mimeType)
{
    std::shared_ptr<matrix::Api> requests = api();
    const matrix::MxcUri uploaded = co_await matrix::uploadMedia(*requests, std::move(bytes), mimeType.toUtf8(),
        std::move(fileName));
    const QString url = uploaded.toString();
    nlohmann::ordered_json content{{"url", url.toStdString()}};
    co_await matrix::putStateEvent(*requests, std::move(roomId), u"m.room.avatar"_s, QString(), std::move(content));
    co_return url;
}

QCoro::Task<void> MatrixRoomAdministration::kick(QString roomId, QString userId)
{
    co_await memberActions_.kick(std::move(roomId), std::move(userId));
}

QCoro::Task<void> MatrixRoomAdministration::ban(QString roomId, QString userId)
{
    co_await memberActions_.ban(std::move(roomId), std::move(userId));
}

QCoro::Task<void> MatrixRoomAdministration::unban(QString roomId, QString userId)
{
    co_await memberActions_.unban(std::move(roomId), std::move(userId));
}

QCoro::Task<void> MatrixRoomAdministration::setMemberPowerLevel(QString roomId, QString userId, qint64 level)
{
    std::shared_ptr<matrix::Api> requests = api();
    const std::shared_ptr<matrix::Room> room = service_.getRoomById(roomId);
    if (room && powerViewOf(*room).isUnlimitedCreator(userId))
        throw MatrixPermissionException(u"Không thể đổi vai trò của người tạo phòng"_s);
    // The server's current content, so that a change another member made meanwhile is not undone.
    nlohmann::json current = nlohmann::json::object();
    try {
        current = co_await matrix::getStateEvent(*requests, roomId, u"m.room.power_levels"_s);
    } catch (const matrix::MatrixException& error) {
        if (error.errcode() != u"M_NOT_FOUND"_s)
            throw;
    }
    const nlohmann::json content = withUserLevel(std::move(current), userId, level);
    co_await matrix::putStateEvent(*requests, std::move(roomId), u"m.room.power_levels"_s, QString(),
        nlohmann::ordered_json(content));
}

QCoro::Task<void> MatrixRoomAdministration::invite(QString roomId, QString userId)
{
    std::shared_ptr<matrix::Api> requests = api();
    co_await matrix::inviteUser(*requests, std::move(roomId), std::move(userId));
}

QCoro::Task<std::vector<InviteCandidate>> MatrixRoomAdministration::searchUserDirectory(QString term, int limit)
{
    std::shared_ptr<matrix::Api> requests = api();
    const qint64 generation = service_.matrix().sessionGeneration();
    const matrix::UserDirectoryResult found = co_await matrix::searchUserDirectory(*requests, std::move(term), limit);
    std::vector<InviteCandidate> people;
    // An answer for an account that is gone is nobody's.
    if (generation != service_.matrix().sessionGeneration())
        co_return people;
    people.reserve(found.results.size());
    for (const matrix::UserDirectoryEntry& entry : found.results)
        people.push_back({entry.userId, entry.displayName, entry.avatarUrl});
    co_return people;
}

} // namespace zv
