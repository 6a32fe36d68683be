#include "app/voice_media_adapter.h"

#include "app/client_room_feed.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/voice/voice_message_info.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/client/client.h"

#include <QUrl>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

RoomServiceVoiceMedia::RoomServiceVoiceMedia(ClientRoomFeed& feed) : feed_(feed) {}

bool RoomServiceVoiceMedia::hasRoomService() const
{
    return feed_.roomServiceImpl() != nullptr;
}

QCoro::Task<std::optional<QByteArray>> RoomServiceVoiceMedia::mediaBytes(QString roomId, TimelineMessage message)
{
    MatrixRoomServiceImpl* rooms = feed_.roomServiceImpl();
    if (!rooms)
        co_return std::nullopt;
    std::optional<QByteArray> bytes = co_await rooms->media().getMediaBytes(roomId, message);
    co_return bytes;
}

bool RoomServiceVoiceMedia::isHomeserverMedia(const QString& address) const
{
    const QString trimmed = address.trimmed();
    if (trimmed.startsWith(u"mxc://"_s))
        return matrix::MxcUri::parse(trimmed).has_value();
    matrix::Client* client = feed_.matrix().currentClient();
    return client && matrix::mxcFromMediaUrl(client->api(), QUrl(trimmed)).has_value();
}

bool RoomServiceVoiceMedia::isRoomEncrypted(const QString& roomId) const
{
    matrix::Client* client = feed_.matrix().currentClient();
    if (!client)
        return false;
    const auto room = client->room(roomId);
    return room && room->isEncrypted();
}

QCoro::Task<QString> RoomServiceVoiceMedia::sendVoiceMessage(ClientRoomFeed& feed, QString roomId, VoiceMessageInfo info)
{
    MatrixRoomServiceImpl* rooms = feed.roomServiceImpl();
    if (!rooms)
        throw std::runtime_error("Matrix client not initialized");
    const QString fileName = u"voice_"_s + QString::number(info.recordedAt.toMSecsSinceEpoch()) + u".m4a"_s;
    QString eventId = co_await rooms->media().sendAudio(info.bytes, fileName, u"audio/mp4"_s, roomId, info.durationMs,
        info.waveform, true);
    co_return eventId;
}

QCoro::Task<QString> RoomServiceVoiceMedia::sendAudioFile(ClientRoomFeed& feed, QString roomId, QByteArray bytes,
    QString fileName, QString mimeType)
{
    MatrixRoomServiceImpl* rooms = feed.roomServiceImpl();
    if (!rooms)
        throw std::runtime_error("Matrix client not initialized");
    QString eventId = co_await rooms->media().sendAudio(bytes, fileName, mimeType, roomId);
    co_return eventId;
}

} // namespace zv
