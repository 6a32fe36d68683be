#include "app/room_thumbnail_bytes.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_media_sends.h"

namespace zv {

QCoro::Task<std::optional<QByteArray>> roomThumbnailBytes(QPointer<MatrixRoomServiceImpl> rooms, QString roomId,
    TimelineMessage message, QSize size)
{
    if (!rooms)
        co_return std::nullopt;
    auto loading = rooms->media().getThumbnailBytes(std::move(roomId), std::move(message), size);
    std::optional<QByteArray> bytes = co_await std::move(loading);
    co_return bytes;
}

} // namespace zv
