#pragma once

#include "features/voice_views/voice_player_services.h"

namespace zv {

class ClientRoomFeed;
struct VoiceMessageInfo;

// The voice players' access to the process's room service: a message's decrypted attachment through the room
// service's shared media loads, the room's encryption and whether an address is the signed-in homeserver's
// own media.
class RoomServiceVoiceMedia final : public VoicePlayerServices
{
public:
    explicit RoomServiceVoiceMedia(ClientRoomFeed& feed);

    bool hasRoomService() const override;
    QCoro::Task<std::optional<QByteArray>> mediaBytes(QString roomId, TimelineMessage message) override;
    bool isHomeserverMedia(const QString& address) const override;
    bool isRoomEncrypted(const QString& roomId) const override;

    // Sends a finished recording to the room as "voice_<ms>.m4a" ("audio/mp4") with the voice keys; the new
    // event's id. Throws what the room service throws; "Matrix client not initialized" without a room service.
    static QCoro::Task<QString> sendVoiceMessage(ClientRoomFeed& feed, QString roomId, VoiceMessageInfo info);
    // Sends an audio file as it was picked, without the voice keys.
    static QCoro::Task<QString> sendAudioFile(ClientRoomFeed& feed, QString roomId, QByteArray bytes, QString fileName,
        QString mimeType);

private:
    ClientRoomFeed& feed_;
};

} // namespace zv
