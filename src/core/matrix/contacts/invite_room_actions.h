#pragma once

#include "platform/state/provider.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <stdexcept>

namespace zv {

class MatrixRoomServiceImpl;

// Raised when the invited room is not among the rooms the client holds.
class InviteRoomMissing : public std::runtime_error
{
public:
    InviteRoomMissing() : std::runtime_error("Không tìm thấy phòng được mời") {}
};

// Answers an invitation to a room: join it, or refuse it (leave, then forget). Failures propagate.
class InviteRoomActions
{
public:
    virtual ~InviteRoomActions() = default;
    virtual QCoro::Task<void> join(QString roomId) = 0;
    virtual QCoro::Task<void> reject(QString roomId) = 0;
};

// Over the session's client through the room service; a room the service does not hold (or no service at all)
// fails with InviteRoomMissing before anything is asked of the server.
class MatrixInviteRoomActions final : public InviteRoomActions
{
public:
    // `rooms` gives the room service of the moment (null while none is attached).
    explicit MatrixInviteRoomActions(std::function<MatrixRoomServiceImpl*()> rooms);

    QCoro::Task<void> join(QString roomId) override;
    QCoro::Task<void> reject(QString roomId) override;

private:
    std::function<MatrixRoomServiceImpl*()> rooms_;
};

// The application's actions, over the attached room service.
extern const platform::state::Provider<std::shared_ptr<InviteRoomActions>> inviteRoomActionsProvider;

} // namespace zv
