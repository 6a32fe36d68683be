#pragma once

#include "core/matrix/room_administration.h"
#include "core/matrix/room_admin/room_admin_reads.h"
#include "core/matrix/rooms/room_member_actions.h"

#include <QMetaObject>
#include <QPointer>
#include <QSet>

#include <nlohmann/json.hpp>

#include <memory>

namespace matrix {
class Api;
class Client;
}

namespace zv {

class MatrixRoomServiceImpl;

// The room administration of the signed-in account, over the room service's current client. Reads answer from
// the rooms the client holds; writes are single requests to the homeserver and throw the server's refusal as it
// came. Raising or lowering a creator of a room whose version gives creators unlimited power is refused here,
// before any request, with MatrixPermissionException.
//
// It follows the room service through account changes: its sync listener binds to each signed-in account's
// client when the room service binds its own and is dropped with the account. State events that one sync
// brings for a room are announced as one roomStateChanged once the sync is applied. Main thread only.
class MatrixRoomAdministration final : public RoomAdministration
{
    Q_OBJECT

public:
    explicit MatrixRoomAdministration(MatrixRoomServiceImpl& service, QObject* parent = nullptr);
    ~MatrixRoomAdministration() override;

    std::optional<RoomAdminState> roomState(const QString& roomId) const override;
    std::vector<RoomAdminMember> members(const QString& roomId) const override;
    std::vector<InviteCandidate> knownPeople() const override;
    // Reads the rooms in slices of about 8 ms; an account change meanwhile answers nobody.
    QCoro::Task<std::vector<InviteCandidate>> loadKnownPeople() override;
    QStringList participantIds(const QString& roomId) const override;

    QCoro::Task<void> setName(QString roomId, QString name) override;
    QCoro::Task<void> setTopic(QString roomId, QString topic) override;
    QCoro::Task<QString> setAvatar(QString roomId, QByteArray bytes, QString fileName, QString mimeType) override;
    QCoro::Task<void> kick(QString roomId, QString userId) override;
    QCoro::Task<void> ban(QString roomId, QString userId) override;
    QCoro::Task<void> unban(QString roomId, QString userId) override;
    QCoro::Task<void> setMemberPowerLevel(QString roomId, QString userId, qint64 level) override;
    QCoro::Task<void> invite(QString roomId, QString userId) override;
    QCoro::Task<std::vector<InviteCandidate>> searchUserDirectory(QString term, int limit) override;

private:
    // The current client's request layer; throws "Matrix client not initialized" without a client.
    std::shared_ptr<matrix::Api> api() const;
    QCoro::Task<void> putState(QString roomId, QString type, nlohmann::ordered_json content);
    void bindToClient();
    void unbind();
    void noteChanged(const QString& roomId);
    void flushChanged();

    MatrixRoomServiceImpl& service_;
    RoomMemberActions memberActions_;
    QPointer<matrix::Client> boundClient_;
    std::vector<QMetaObject::Connection> connections_;
    QSet<QString> changed_;
    mutable KnownPeopleCache knownPeople_;
    bool flushQueued_ = false;
    // Holds the hooks' lifetime: hooks registered on the room service see it expire with this object.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zv
