// The services that live inside the Matrix session: presence and direct-peer profile sessions, and the member
// snapshots with their full member load.

#include "core/matrix/session/matrix_service.h"

#include "core/matrix/sync_services.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <QPointer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

void MatrixService::attachSyncServices(std::shared_ptr<MatrixPresenceSession> presence,
    std::shared_ptr<DirectPeerProfileSession> directPeers)
{
    presence_ = std::move(presence);
    directPeers_ = std::move(directPeers);
}

void MatrixService::resetSessionServices()
{
    if (presence_)
        presence_->reset();
    if (directPeers_)
        directPeers_->reset();
    clearRoomMembersSnapshots();
}

void MatrixService::bindSessionServices(matrix::Client* client)
{
    if (presence_)
        presence_->attachSync(client);
    if (directPeers_)
        directPeers_->repositoryFor(client);
}

void MatrixService::setRoomMembersSnapshotStoreFactory(RoomMembersSnapshotStoreFactory factory)
{
    snapshotFactory_ = std::move(factory);
    roomMembersSnapshots_.reset();
}

RoomMembersSnapshotStore* MatrixService::roomMembersSnapshots()
{
    if (!roomMembersSnapshots_ && snapshotFactory_) {
        const QPointer<MatrixService> self(this);
        RoomMembersFullLoad fullLoad = [self](QString roomId) -> QCoro::Task<std::vector<matrix::Member>> {
            if (!self)
                throw MatrixServiceError(u"Matrix client not initialized"_s);
            return self->loadFullMembers(std::move(roomId));
        };
        RoomLookup lookup = [self](const QString& roomId) -> std::shared_ptr<matrix::Room> {
            return self ? self->roomById(roomId) : nullptr;
        };
        roomMembersSnapshots_ = snapshotFactory_(std::move(fullLoad), std::move(lookup));
    }
    return roomMembersSnapshots_.get();
}

void MatrixService::clearRoomMembersSnapshots()
{
    if (roomMembersSnapshots_)
        roomMembersSnapshots_->clear();
}

QCoro::Task<RoomMembersSnapshot> MatrixService::ensureFullMembers(QString roomId)
{
    RoomMembersSnapshotStore* store = roomMembersSnapshots();
    if (!store)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    return store->ensureFullMembers(std::move(roomId));
}

std::shared_ptr<matrix::Room> MatrixService::roomById(const QString& roomId) const
{
    if (!client_ || !client_->isLogged() || roomId.isEmpty())
        return nullptr;
    return client_->room(roomId);
}

QCoro::Task<std::vector<matrix::Member>> MatrixService::loadFullMembers(QString roomId)
{
    const std::shared_ptr<matrix::Room> room = roomById(roomId);
    if (!room)
        throw std::logic_error("Room is not available in the active session");
    if (!membersRequest_)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    const QPointer<MatrixService> self(this);
    const qint64 generation = sessionGeneration_;
    auto loading = membersRequest_(roomId);
    std::vector<matrix::Member> members = co_await std::move(loading);
    // The members of another account's room are of no use to the store, which was cleared meanwhile.
    if (!self || self->sessionGeneration_ != generation)
        throw std::runtime_error("the account changed while the room's members loaded");
    co_return members;
}

} // namespace zv
