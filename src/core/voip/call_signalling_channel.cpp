#include "core/voip/call_signalling_channel.h"

#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"

using namespace Qt::StringLiterals;

namespace zv {

ClientCallChannel::ClientCallChannel(matrix::Client& client, QObject* parent)
    : CallSignallingChannel(parent)
    , client_(client)
{
    connect(&client_, &matrix::Client::timelineEvent, this, [this](const QString& roomId, const matrix::Event& event) {
        if (!roomId.isEmpty() && !event.isLocalEcho())
            emit timelineEvent(roomId, event.json());
    });
    connect(&client_, &matrix::Client::syncUpdate, this, &CallSignallingChannel::syncResponse);
}

QString ClientCallChannel::userId() const { return client_.userId(); }

QString ClientCallChannel::deviceId() const { return client_.deviceId(); }

bool ClientCallChannel::hasRoom(const QString& roomId) const
{
    if (!client_.isLogged())
        return false;
    const auto room = client_.room(roomId);
    return room && room->membership() == matrix::Membership::Join;
}

std::optional<CallPeerProfile> ClientCallChannel::member(const QString& roomId, const QString& userId) const
{
    if (!client_.isLogged())
        return std::nullopt;
    const auto room = client_.room(roomId);
    if (!room)
        return std::nullopt;
    const matrix::Member member = room->memberOrBare(userId);
    return CallPeerProfile{member.displayName(), member.avatarUrl()};
}

QCoro::Task<void> ClientCallChannel::sendRoomEvent(QString roomId, QString type, nlohmann::ordered_json content)
{
    co_await client_.sender().sendWithoutEcho(roomId, type, std::move(content));
}

} // namespace zv
