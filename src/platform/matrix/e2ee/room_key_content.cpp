#include "platform/matrix/e2ee/room_key_content.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/megolm_payload.h"

namespace matrix::e2ee {

namespace zjson = zv::platform::json;

namespace {

QString required(const nlohmann::json& content, std::string_view key, const char* eventType)
{
    auto value = zjson::optString(content, key);
    if (!value || value->isEmpty())
        throw E2eeError(E2eeErrorCode::BadMessage,
                        std::string(eventType) + ": missing or malformed \"" + std::string(key) + "\"");
    return *value;
}

void checkAlgorithm(const nlohmann::json& content, const char* eventType)
{
    if (!content.is_object())
        throw E2eeError(E2eeErrorCode::BadMessage, std::string(eventType) + ": content is not an object");
    if (zjson::readString(content, "algorithm") != QLatin1String(kMegolmAlgorithm))
        throw E2eeError(E2eeErrorCode::BadMessage, std::string(eventType) + ": unsupported algorithm");
}

bool sharedHistoryOf(const nlohmann::json& content)
{
    return zjson::optBool(content, "shared_history").value_or(false);
}

} // namespace

nlohmann::json roomKeyContent(const RoomKey& key)
{
    return {
        {"algorithm", key.algorithm.isEmpty() ? std::string(kMegolmAlgorithm) : zjson::toStdString(key.algorithm)},
        {"room_id", zjson::toStdString(key.roomId)},
        {"session_id", zjson::toStdString(key.sessionId)},
        {"session_key", key.sessionKey.toStdString()},
        {"shared_history", key.sharedHistory},
    };
}

RoomKey parseRoomKeyContent(const nlohmann::json& content)
{
    checkAlgorithm(content, "m.room_key");
    RoomKey key;
    key.algorithm = QString::fromLatin1(kMegolmAlgorithm);
    key.roomId = required(content, "room_id", "m.room_key");
    key.sessionId = required(content, "session_id", "m.room_key");
    key.sessionKey = required(content, "session_key", "m.room_key").toLatin1();
    key.sharedHistory = sharedHistoryOf(content);
    return key;
}

nlohmann::json forwardedRoomKeyContent(const ForwardedRoomKey& key)
{
    return {
        {"algorithm", key.algorithm.isEmpty() ? std::string(kMegolmAlgorithm) : zjson::toStdString(key.algorithm)},
        {"room_id", zjson::toStdString(key.roomId)},
        {"sender_key", zjson::toStdString(key.senderKey)},
        {"sender_claimed_ed25519_key", zjson::toStdString(key.senderClaimedEd25519)},
        {"forwarding_curve25519_key_chain", zjson::toJsonArray(key.forwardingChain)},
        {"session_id", zjson::toStdString(key.sessionId)},
        {"session_key", key.sessionKey.toStdString()},
        {"shared_history", key.sharedHistory},
    };
}

ForwardedRoomKey parseForwardedRoomKeyContent(const nlohmann::json& content)
{
    constexpr const char* type = "m.forwarded_room_key";
    checkAlgorithm(content, type);
    ForwardedRoomKey key;
    key.algorithm = QString::fromLatin1(kMegolmAlgorithm);
    key.roomId = required(content, "room_id", type);
    key.senderKey = required(content, "sender_key", type);
    key.senderClaimedEd25519 = required(content, "sender_claimed_ed25519_key", type);
    key.sessionId = required(content, "session_id", type);
    key.sessionKey = required(content, "session_key", type).toLatin1();
    const auto* chain = zjson::findMember(content, "forwarding_curve25519_key_chain");
    if (!chain || !chain->is_array())
        throw E2eeError(E2eeErrorCode::BadMessage, "m.forwarded_room_key: missing or malformed key chain");
    for (const auto& entry : *chain) {
        if (!entry.is_string())
            throw E2eeError(E2eeErrorCode::BadMessage, "m.forwarded_room_key: malformed key chain");
        key.forwardingChain.append(zjson::toQString(entry.get<std::string>()));
    }
    key.sharedHistory = sharedHistoryOf(content);
    return key;
}

} // namespace matrix::e2ee
