#include "platform/matrix/model/redaction.h"

#include "platform/json/qt_json.h"

#include <initializer_list>
#include <string_view>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

namespace json = zv::platform::json;

// Room versions 1 to 10 keep a few more top-level keys and fewer content keys than 11 and later.
bool isLegacyVersion(const QString& roomVersion)
{
    bool numeric = false;
    const int version = roomVersion.toInt(&numeric);
    return numeric ? version < 11 : roomVersion.isEmpty();
}

int versionNumber(const QString& roomVersion)
{
    bool numeric = false;
    const int version = roomVersion.toInt(&numeric);
    return numeric ? version : 11;
}

void keep(nlohmann::json& into, const nlohmann::json& from, std::initializer_list<std::string_view> keys)
{
    for (const auto key : keys) {
        if (const auto* value = json::findMember(from, key))
            into[std::string(key)] = *value;
    }
}

nlohmann::json redactContent(const QString& type, const nlohmann::json& content, const QString& roomVersion)
{
    auto kept = nlohmann::json::object();
    if (!content.is_object())
        return kept;
    const bool legacy = isLegacyVersion(roomVersion);
    const int version = versionNumber(roomVersion);
    if (type == u"m.room.member") {
        keep(kept, content, {"membership"});
        if (version >= 9)
            keep(kept, content, {"join_authorised_via_users_server"});
        if (!legacy) {
            if (const auto* invite = json::findMember(content, "third_party_invite"); invite && invite->is_object()) {
                if (const auto* signedPart = json::findMember(*invite, "signed"))
                    kept["third_party_invite"] = {{"signed", *signedPart}};
            }
        }
    } else if (type == u"m.room.create") {
        if (legacy)
            keep(kept, content, {"creator"});
        else
            kept = content;
    } else if (type == u"m.room.join_rules") {
        keep(kept, content, {"join_rule"});
        if (version >= 8)
            keep(kept, content, {"allow"});
    } else if (type == u"m.room.power_levels") {
        keep(kept, content, {"ban", "events", "events_default", "kick", "redact", "state_default", "users",
                             "users_default"});
        if (!legacy)
            keep(kept, content, {"invite"});
    } else if (type == u"m.room.history_visibility") {
        keep(kept, content, {"history_visibility"});
    } else if (type == u"m.room.aliases" && version <= 5) {
        keep(kept, content, {"aliases"});
    } else if (type == u"m.room.redaction" && !legacy) {
        keep(kept, content, {"redacts"});
    }
    return kept;
}

} // namespace

nlohmann::json redactEvent(const nlohmann::json& event, const nlohmann::json& redaction, const QString& roomVersion)
{
    if (!event.is_object())
        return event;
    auto redacted = nlohmann::json::object();
    keep(redacted, event, {"event_id", "type", "room_id", "sender", "state_key", "hashes", "signatures", "depth",
                           "prev_events", "auth_events", "origin_server_ts"});
    if (isLegacyVersion(roomVersion))
        keep(redacted, event, {"origin", "membership", "prev_state"});
    const auto* content = json::findMember(event, "content");
    redacted["content"] = redactContent(json::readString(event, "type"), content ? *content : nlohmann::json(),
                                        roomVersion);
    // What the client knows beside the event stays; the redaction is recorded where servers put it.
    auto unsignedData = nlohmann::json::object();
    if (const auto* oldUnsigned = json::findMember(event, "unsigned"); oldUnsigned && oldUnsigned->is_object())
        keep(unsignedData, *oldUnsigned, {"transaction_id", "age", "membership"});
    unsignedData["redacted_because"] = redaction.is_object() ? redaction : nlohmann::json::object();
    redacted["unsigned"] = std::move(unsignedData);
    return redacted;
}

} // namespace matrix
