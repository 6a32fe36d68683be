#include "core/matrix/rooms/starred_message.h"

#include "platform/json/qt_json.h"

#include <nlohmann/json.hpp>

namespace zv {

namespace {

QString textAt(const nlohmann::json& json, const char* key, const QString& fallback = {})
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return fallback;
    return zv::platform::json::toQString(it->get<std::string>());
}

qint64 numberAt(const nlohmann::json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number())
        return 0;
    if (it->is_number_float())
        return static_cast<qint64>(it->get<double>());
    return it->get<qint64>();
}

} // namespace

StarredMessage StarredMessage::fromJson(const nlohmann::json& json)
{
    StarredMessage message;
    if (!json.is_object())
        return message;
    message.eventId = textAt(json, "event_id");
    message.roomId = textAt(json, "room_id");
    message.roomName = textAt(json, "room_name");
    message.senderId = textAt(json, "sender_id");
    message.senderName = textAt(json, "sender_name");
    message.body = textAt(json, "body");
    message.msgtype = textAt(json, "msgtype", QStringLiteral("text"));
    message.originTs = numberAt(json, "origin_ts");
    message.starredAt = numberAt(json, "starred_at");
    return message;
}

nlohmann::json StarredMessage::toJson() const
{
    return nlohmann::json{{"event_id", platform::json::toStdString(eventId)}, {"room_id", platform::json::toStdString(roomId)},
        {"room_name", platform::json::toStdString(roomName)}, {"sender_id", platform::json::toStdString(senderId)},
        {"sender_name", platform::json::toStdString(senderName)}, {"body", platform::json::toStdString(body)}, {"msgtype", platform::json::toStdString(msgtype)},
        {"origin_ts", originTs}, {"starred_at", starredAt}};
}

} // namespace zv
