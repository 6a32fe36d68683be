#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace matrix {
class Api;
class Client;
class Room;
} // namespace matrix

// Requests the social service makes when it creates rooms of its own (walls, story rooms, pages).
namespace zv::socialservice {

// The version the server gives new rooms; "1" when its capabilities do not say.
QCoro::Task<QString> defaultRoomVersion(matrix::Api& api);

// POST /createRoom with the body as built, in its key order; the new room's id.
QCoro::Task<QString> createRoomAsBuilt(matrix::Api& api, nlohmann::ordered_json body);

// The client's room of that id, else a room object of that id held as joined (the client learns of a room it
// created with the next sync).
std::shared_ptr<matrix::Room> roomOrJoined(matrix::Client& client, const QString& roomId);

} // namespace zv::socialservice
