#include "platform/matrix/api/room_api.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/api_detail.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::platform::json::optString;
using zv::platform::json::readString;
using zv::platform::json::toStdString;

namespace matrix {

namespace {

json reasonBody(const std::optional<QString>& reason)
{
    json body = json::object();
    if (reason)
        body["reason"] = toStdString(*reason);
    return body;
}

json userBody(const QString& userId, const std::optional<QString>& reason)
{
    json body = reasonBody(reason);
    body["user_id"] = toStdString(userId);
    return body;
}

QCoro::Task<void> membershipCall(Api& api, QString roomId, const char* action, json body, RequestOptions options)
{
    const QString path = Api::clientPath({u"rooms"_s, roomId, QString::fromLatin1(action)});
    auto call = api.request("POST", path, {}, std::move(body), std::move(options));
    co_await call;
}

} // namespace

QString toString(RoomPreset preset)
{
    switch (preset) {
    case RoomPreset::PrivateChat: return u"private_chat"_s;
    case RoomPreset::PublicChat: return u"public_chat"_s;
    case RoomPreset::TrustedPrivateChat: return u"trusted_private_chat"_s;
    }
    return {};
}

QString toString(RoomVisibility visibility)
{
    return visibility == RoomVisibility::Public ? u"public"_s : u"private"_s;
}

json CreateRoomOptions::toJson() const
{
    json body = json::object();
    if (preset)
        body["preset"] = toStdString(toString(*preset));
    if (visibility)
        body["visibility"] = toStdString(toString(*visibility));
    if (name)
        body["name"] = toStdString(*name);
    if (topic)
        body["topic"] = toStdString(*topic);
    if (roomAliasName)
        body["room_alias_name"] = toStdString(*roomAliasName);
    if (roomVersion)
        body["room_version"] = toStdString(*roomVersion);
    if (isDirect)
        body["is_direct"] = true;
    if (!invite.isEmpty())
        body["invite"] = zv::platform::json::toJsonArray(invite);
    if (!initialState.empty()) {
        json events = json::array();
        for (const InitialStateEvent& event : initialState) {
            events.push_back({{"type", toStdString(event.type)}, {"state_key", toStdString(event.stateKey)},
                {"content", event.content.is_null() ? json::object() : event.content}});
        }
        body["initial_state"] = std::move(events);
    }
    if (!creationContent.is_null())
        body["creation_content"] = creationContent;
    if (!powerLevelContentOverride.is_null())
        body["power_level_content_override"] = powerLevelContentOverride;
    return body;
}

QCoro::Task<QString> createRoom(Api& api, CreateRoomOptions room, RequestOptions options)
{
    const QString path = Api::clientPath({u"createRoom"_s});
    const json body = room.toJson();
    auto call = api.request("POST", path, {}, body, std::move(options));
    const json answer = co_await call;
    co_return readString(answer, "room_id");
}

QCoro::Task<QString> joinRoom(Api& api, QString roomIdOrAlias, QStringList via, std::optional<QString> reason,
    RequestOptions options)
{
    Query query;
    for (const QString& server : via)
        query.emplace_back(u"via"_s, server);
    const QString path = Api::clientPath({u"join"_s, roomIdOrAlias});
    const json body = reasonBody(reason);
    auto call = api.request("POST", path, std::move(query), body, std::move(options));
    const json answer = co_await call;
    co_return readString(answer, "room_id");
}

QCoro::Task<void> leaveRoom(Api& api, QString roomId, std::optional<QString> reason, RequestOptions options)
{
    const json body = reasonBody(reason);
    auto call = membershipCall(api, std::move(roomId), "leave", body, std::move(options));
    co_await call;
}

QCoro::Task<void> forgetRoom(Api& api, QString roomId, RequestOptions options)
{
    const json body = json::object();
    auto call = membershipCall(api, std::move(roomId), "forget", body, std::move(options));
    co_await call;
}

QCoro::Task<void> inviteUser(Api& api, QString roomId, QString userId, std::optional<QString> reason,
    RequestOptions options)
{
    const json body = userBody(userId, reason);
    auto call = membershipCall(api, std::move(roomId), "invite", body, std::move(options));
    co_await call;
}

QCoro::Task<void> kickUser(Api& api, QString roomId, QString userId, std::optional<QString> reason,
    RequestOptions options)
{
    const json body = userBody(userId, reason);
    auto call = membershipCall(api, std::move(roomId), "kick", body, std::move(options));
    co_await call;
}

QCoro::Task<void> banUser(Api& api, QString roomId, QString userId, std::optional<QString> reason,
    RequestOptions options)
{
    const json body = userBody(userId, reason);
    auto call = membershipCall(api, std::move(roomId), "ban", body, std::move(options));
    co_await call;
}

QCoro::Task<void> unbanUser(Api& api, QString roomId, QString userId, std::optional<QString> reason,
    RequestOptions options)
{
    const json body = userBody(userId, reason);
    auto call = membershipCall(api, std::move(roomId), "unban", body, std::move(options));
    co_await call;
}

std::optional<MemberEvent> MemberEvent::fromJson(const json& event)
{
    const auto userId = optString(event, "state_key");
    if (!userId)
        return std::nullopt;
    const json* content = zv::platform::json::findMember(event, "content");
    const json& fields = content ? *content : json::object();
    return MemberEvent{*userId, readString(fields, "membership"), readString(fields, "displayname"),
        readString(fields, "avatar_url"), event};
}

QCoro::Task<std::vector<MemberEvent>> getMembers(Api& api, QString roomId, MembersQuery query,
    RequestOptions options)
{
    Query params;
    if (query.at)
        params.emplace_back(u"at"_s, *query.at);
    if (query.membership)
        params.emplace_back(u"membership"_s, toString(*query.membership));
    if (query.notMembership)
        params.emplace_back(u"not_membership"_s, toString(*query.notMembership));
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"members"_s});
    auto call = api.request("GET", path, std::move(params), std::nullopt, std::move(options));
    const json answer = co_await call;
    std::vector<MemberEvent> members;
    for (const json& event : detail::objectArray(answer, "chunk")) {
        if (auto member = MemberEvent::fromJson(event))
            members.push_back(std::move(*member));
    }
    co_return members;
}

QCoro::Task<std::vector<JoinedMember>> getJoinedMembers(Api& api, QString roomId, RequestOptions options)
{
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"joined_members"_s});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const json answer = co_await call;
    std::vector<JoinedMember> members;
    const json* joined = zv::platform::json::findMember(answer, "joined");
    if (!joined || !joined->is_object())
        co_return members;
    for (const auto& [userId, profile] : joined->items()) {
        members.push_back({zv::platform::json::toQString(userId), readString(profile, "display_name"),
            readString(profile, "avatar_url")});
    }
    std::sort(members.begin(), members.end(),
        [](const JoinedMember& a, const JoinedMember& b) { return a.userId < b.userId; });
    co_return members;
}

QCoro::Task<json> getStateEvent(Api& api, QString roomId, QString type, QString stateKey, RequestOptions options)
{
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"state"_s, type, stateKey});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    co_return co_await call;
}

QCoro::Task<std::vector<json>> getState(Api& api, QString roomId, RequestOptions options)
{
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"state"_s});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const json answer = co_await call;
    std::vector<json> events;
    if (answer.is_array()) {
        for (const json& event : answer) {
            if (event.is_object())
                events.push_back(event);
        }
    }
    co_return events;
}

QCoro::Task<QString> putStateEvent(Api& api, QString roomId, QString type, QString stateKey,
    nlohmann::ordered_json content, RequestOptions options)
{
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"state"_s, type, stateKey});
    auto call = detail::requestOrdered(api, "PUT", path, content, std::move(options));
    const json answer = co_await call;
    co_return readString(answer, "event_id");
}

} // namespace matrix
