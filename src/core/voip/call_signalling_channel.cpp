#include "core/voip/call_signalling_channel.h"

#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

ClientCallChannel::ClientCallChannel(matrix::Client& client, QObject* parent)
    : CallSignallingChannel(parent)
    , client_(&client)
{
    connect(&client, &matrix::Client::timelineEvent, this, [this](const QString& roomId, const matrix::Event& event) {
        if (!roomId.isEmpty() && !event.isLocalEcho())
            emit timelineEvent(roomId, event.json());
    });
    connect(&client, &matrix::Client::syncUpdate, this, &CallSignallingChannel::syncResponse);
}

matrix::Client* ClientCallChannel::session() const
{
    return client_ && client_->isLogged() ? client_.data() : nullptr;
}

QString ClientCallChannel::userId() const { return client_ ? client_->userId() : QString(); }

QString ClientCallChannel::deviceId() const { return client_ ? client_->deviceId() : QString(); }

bool ClientCallChannel::hasRoom(const QString& roomId) const
{
    matrix::Client* client = session();
    if (!client)
        return false;
    const auto room = client->room(roomId);
    return room && room->membership() == matrix::Membership::Join;
}

std::optional<CallPeerProfile> ClientCallChannel::member(const QString& roomId, const QString& userId) const
{
    matrix::Client* client = session();
    if (!client)
        return std::nullopt;
    const auto room = client->room(roomId);
    if (!room)
        return std::nullopt;
    const matrix::Member member = room->memberOrBare(userId);
    return CallPeerProfile{member.displayName(), member.avatarUrl()};
}

QCoro::Task<void> ClientCallChannel::sendRoomEvent(QString roomId, QString type, nlohmann::ordered_json content)
{
    matrix::Client* client = session();
    if (!client)
        throw std::runtime_error("Matrix client not initialized");
    co_await client->sender().sendWithoutEcho(roomId, type, std::move(content));
}

} // namespace zv
