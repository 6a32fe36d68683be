#include "platform/matrix/e2ee/megolm_payload.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/e2ee/e2ee_error.h"

namespace matrix::e2ee {

namespace json = zv::platform::json;

namespace {

[[noreturn]] void malformed(const std::string& what)
{
    throw E2eeError(E2eeErrorCode::BadMessage, "Megolm payload: " + what);
}

constexpr char kRelatesTo[] = "m.relates_to";

} // namespace

nlohmann::json megolmPlaintext(const QString& roomId, const QString& type, const nlohmann::json& content)
{
    return {
        {"type", json::toStdString(type)},
        {"content", content},
        {"room_id", json::toStdString(roomId)},
    };
}

nlohmann::json megolmEncryptedContent(const QByteArray& ciphertext, const QString& senderKey, const QString& deviceId,
                                      const QString& sessionId, const nlohmann::json& relatesFrom)
{
    if (ciphertext.isEmpty() || sessionId.isEmpty())
        throw E2eeError(E2eeErrorCode::InvalidArgument, "Megolm content: empty ciphertext or session id");
    nlohmann::json content = {
        {"algorithm", kMegolmAlgorithm},
        {"ciphertext", ciphertext.toStdString()},
        {"sender_key", json::toStdString(senderKey)},
        {"device_id", json::toStdString(deviceId)},
        {"session_id", json::toStdString(sessionId)},
    };
    if (const auto* relation = json::findMember(relatesFrom, kRelatesTo); relation && relation->is_object())
        content[kRelatesTo] = *relation;
    return content;
}

MegolmEnvelope parseMegolmEncryptedContent(const nlohmann::json& content)
{
    if (!content.is_object())
        malformed("content is not an object");
    if (json::readString(content, "algorithm") != QLatin1String(kMegolmAlgorithm))
        malformed("not a Megolm content");
    MegolmEnvelope envelope;
    const QString ciphertext = json::readString(content, "ciphertext");
    envelope.sessionId = json::readString(content, "session_id");
    if (ciphertext.isEmpty())
        malformed("missing or malformed \"ciphertext\"");
    if (envelope.sessionId.isEmpty())
        malformed("missing or malformed \"session_id\"");
    envelope.ciphertext = ciphertext.toLatin1();
    envelope.senderKey = json::readString(content, "sender_key");
    envelope.deviceId = json::readString(content, "device_id");
    return envelope;
}

MegolmEvent parseMegolmPlaintext(QByteArrayView plaintext, const QString& roomId)
{
    const auto parsed = json::parseJson(plaintext);
    if (!parsed || !parsed->is_object())
        malformed("plaintext is not a JSON object");
    MegolmEvent event;
    event.type = json::readString(*parsed, "type");
    const auto* content = json::findMember(*parsed, "content");
    if (event.type.isEmpty())
        malformed("missing or malformed \"type\"");
    if (!content || !content->is_object())
        malformed("missing or malformed \"content\"");
    const auto eventRoom = json::optString(*parsed, "room_id");
    if (!eventRoom || *eventRoom != roomId)
        throw E2eeError(E2eeErrorCode::Mismatch, "Megolm payload: the room_id is not the room the event arrived in");
    event.content = *content;
    return event;
}

nlohmann::json decryptedRoomEvent(const nlohmann::json& encryptedEvent, const MegolmEvent& clear)
{
    nlohmann::json event = encryptedEvent.is_object() ? encryptedEvent : nlohmann::json::object();
    nlohmann::json content = clear.content;
    content.erase(kRelatesTo);
    if (const auto* wrapper = json::findMember(encryptedEvent, "content")) {
        if (const auto* relation = json::findMember(*wrapper, kRelatesTo); relation && relation->is_object())
            content[kRelatesTo] = *relation;
    }
    event["type"] = json::toStdString(clear.type);
    event["content"] = std::move(content);
    return event;
}

DecryptionFailure decryptionFailureFor(E2eeErrorCode code)
{
    return code == E2eeErrorCode::UnknownMessageIndex ? DecryptionFailure::earlierIndex : DecryptionFailure::bad;
}

nlohmann::json badEncryptedContent(DecryptionFailure kind, const nlohmann::json& encryptedContent,
                                   const QString& reason)
{
    const char* code = "BAD_ENCRYPTED";
    QString message = reason.isEmpty() ? QStringLiteral("The message could not be decrypted.") : reason;
    switch (kind) {
    case DecryptionFailure::missingKey:
        code = "UNKNOWN_INBOUND_SESSION_ID";
        message = QStringLiteral("The sender has not sent us the session key.");
        break;
    case DecryptionFailure::earlierIndex:
        code = "UNKNOWN_MESSAGE_INDEX";
        message = QStringLiteral("Unknown message index: the session key we hold starts after this message.");
        break;
    case DecryptionFailure::bad:
        break;
    }
    nlohmann::json content = {
        {"msgtype", "m.bad.encrypted"},
        {"body", json::toStdString(QStringLiteral("Unable to decrypt: ") + message)},
        {"error", code},
        {"error_message", json::toStdString(message)},
    };
    for (const char* key : {"session_id", "sender_key", "algorithm"}) {
        if (const auto value = json::optString(encryptedContent, key))
            content[key] = json::toStdString(*value);
    }
    return content;
}

} // namespace matrix::e2ee
