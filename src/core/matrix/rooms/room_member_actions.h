#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace zv {

class MatrixRoomServiceImpl;

// Membership changes a moderator makes in a room: removing a member (or revoking an invitation), banning and
// lifting a ban, each one request to the homeserver for the signed-in account. The server's refusal (a lower
// power level, an unknown user) is thrown as it came; without a client the call fails with MatrixServiceError
// "Matrix client not initialized". Main thread only.
class RoomMemberActions
{
public:
    explicit RoomMemberActions(MatrixRoomServiceImpl& service);

    QCoro::Task<void> kick(QString roomId, QString userId);
    QCoro::Task<void> ban(QString roomId, QString userId);
    QCoro::Task<void> unban(QString roomId, QString userId);

private:
    MatrixRoomServiceImpl& service_;
};

} // namespace zv
