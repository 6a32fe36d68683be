#pragma once

#include <memory>

namespace zv {

class MatrixRoomAdministration;
class MatrixRoomServiceImpl;
class MatrixService;
class MatrixServiceSessionAccess;

// The process-wide room service of the application: created once over the Matrix service, attached to the
// session providers, to the sign-in completion (which resets it for a new account) and to the session's hooks
// (which reset it at sign-in, account switches and sign-out). Of the services of later subsystems only the
// desktop's OS notifications are part of this build; the room service runs without the others.
class RoomServiceSetup
{
public:
    // `access` is the session the providers read (the process-wide one in the application).
    RoomServiceSetup(MatrixService& matrix, MatrixServiceSessionAccess& access);
    ~RoomServiceSetup();

    MatrixRoomServiceImpl& service() const { return *service_; }

private:
    void attachRoomAdministration();

    MatrixService& matrix_;
    MatrixServiceSessionAccess& access_;
    std::unique_ptr<MatrixRoomServiceImpl> service_;
    std::unique_ptr<MatrixRoomAdministration> administration_;
};

} // namespace zv
