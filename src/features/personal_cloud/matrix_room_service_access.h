#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace zv {

// What the personal cloud screen needs of the room service and the Matrix session. The application connects
// it to the one room service of the process (which may not exist yet) and to the Matrix service.
class MatrixRoomServiceAccess
{
public:
    virtual ~MatrixRoomServiceAccess() = default;

    // Whether the process-wide room service has been created; it is never created from here.
    virtual bool roomServiceExists() const = 0;
    // Whether the Matrix service is signed in.
    virtual bool isLoggedIn() const = 0;
    // The id of the user's personal cloud room, found or created by the room service. Fails with the room
    // service's error (a std::exception whose what() is the text to show).
    virtual QCoro::Task<QString> getOrCreateSelfChatRoom() = 0;
};

} // namespace zv
