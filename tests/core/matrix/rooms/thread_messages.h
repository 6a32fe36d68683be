#pragma once

#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "tests/support/run_task.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace zv::test {

// A text message sent with a bare request core (a user's registration session), in the thread of `root` when
// given (falling back to the root as the reply); its event id.
inline QString postText(matrix::Api& api, const QString& roomId, const QString& text,
    const std::optional<QString>& root = std::nullopt)
{
    nlohmann::ordered_json content{{"msgtype", "m.text"}, {"body", text.toStdString()}};
    if (root) {
        content["m.relates_to"] = {{"rel_type", "m.thread"}, {"event_id", root->toStdString()},
            {"is_falling_back", true}, {"m.in_reply_to", {{"event_id", root->toStdString()}}}};
    }
    return runTask(matrix::sendEvent(api, roomId, QStringLiteral("m.room.message"),
        matrix::Client::newTransactionId(), content));
}

// A private room the owner makes by a bare request with the guest invited, joined by the guest; its id (empty
// when the server gave none).
inline QString privateRoomJoinedBy(matrix::Api& owner, matrix::Api& guest, const QString& guestUserId,
    const QString& name)
{
    nlohmann::json body{{"name", name.toStdString()}, {"preset", "private_chat"}};
    body["invite"] = nlohmann::json::array({guestUserId.toStdString()});
    const nlohmann::json answer =
        runTask(owner.request("POST", matrix::Api::clientPath({QStringLiteral("createRoom")}), {}, body));
    const QString roomId = platform::json::readString(answer, "room_id");
    if (!roomId.isEmpty())
        runTask(guest.request("POST", matrix::Api::clientPath({QStringLiteral("join"), roomId}), {},
            nlohmann::json::object()));
    return roomId;
}

// The signed-in user's own private receipt in the thread, as the client holds it.
inline std::optional<matrix::Receipt> ownPrivateThreadReceipt(matrix::Client& client, const QString& roomId,
    const QString& root)
{
    const auto room = client.room(roomId);
    if (!room)
        return std::nullopt;
    const matrix::RoomReceipts receipts = room->receipts();
    const auto thread = receipts.threads.find(root);
    return thread == receipts.threads.end() ? std::nullopt : thread->second.ownPrivate;
}

} // namespace zv::test
