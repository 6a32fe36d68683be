#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QByteArray>
#include <QPointer>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zv {

class MatrixRoomServiceImpl;

// The room service's thumbnail of a message for a view of `size` pixels, while the room service lasts; none
// without it. A coroutine of its own, holding copies of what it uses however long the load takes.
QCoro::Task<std::optional<QByteArray>> roomThumbnailBytes(QPointer<MatrixRoomServiceImpl> rooms, QString roomId,
    TimelineMessage message, QSize size);

} // namespace zv
