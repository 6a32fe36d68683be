#include "platform/matrix/e2ee/megolm_payload.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/e2ee/e2ee_error.h"

namespace matrix::e2ee {

namespace zjson = zv::platform::json;

namespace {

[[noreturn]] void malformedMegolm(const std::string& what)
{
    throw E2eeError(E2eeErrorCode::BadMessage, "Megolm payload: " + what);
}

constexpr char kRelatesTo[] = "m.relates_to";

} // namespace

nlohmann::json megolmPlaintext(const QString& roomId, const QString& type, const nlohmann::json& content)
{
    return {
        {"type", zjson::toStdString(type)},
        {"content", content},
        {"room_id", zjson::toStdString(roomId)},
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
        {"sender_key", zjson::toStdString(senderKey)},
        {"device_id", zjson::toStdString(deviceId)},
        {"session_id", zjson::toStdString(sessionId)},
    };
    if (const auto* relation = zjson::findMember(relatesFrom, kRelatesTo); relation && relation->is_object())
        content[kRelatesTo] = *relation;
    return content;
}

MegolmEnvelope parseMegolmEncryptedContent(const nlohmann::json& content)
{
    if (!content.is_object())
        malformedMegolm("content is not an object");
    if (zjson::readString(content, "algorithm") != QLatin1String(kMegolmAlgorithm))
        malformedMegolm("not a Megolm content");
    MegolmEnvelope envelope;
    const QString ciphertext = zjson::readString(content, "ciphertext");
    envelope.sessionId = zjson::readString(content, "session_id");
    if (ciphertext.isEmpty())
        malformedMegolm("missing or malformed \"ciphertext\"");
    if (envelope.sessionId.isEmpty())
        malformedMegolm("missing or malformed \"session_id\"");
    envelope.ciphertext = ciphertext.toLatin1();
    envelope.senderKey = zjson::readString(content, "sender_key");
    envelope.deviceId = zjson::readString(content, "device_id");
    return envelope;
}

MegolmEvent parseMegolmPlaintext(QByteArrayView plaintext, const QString& roomId)
{
    const auto parsed = zjson::parseJson(plaintext);
    if (!parsed || !parsed->is_object())
        malformedMegolm("plaintext is not a JSON object");
    MegolmEvent event;
    event.type = zjson::readString(*parsed, "type");
    const auto* content = zjson::findMember(*parsed, "content");
    if (event.type.isEmpty())
        malformedMegolm("missing or malformed \"type\"");
    if (!content || !content->is_object())
        malformedMegolm("missing or malformed \"content\"");
    const auto eventRoom = zjson::optString(*parsed, "room_id");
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
    if (const auto* wrapper = zjson::findMember(encryptedEvent, "content")) {
        if (const auto* relation = zjson::findMember(*wrapper, kRelatesTo); relation && relation->is_object())
            content[kRelatesTo] = *relation;
    }
    event["type"] = zjson::toStdString(clear.type);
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
        {"body", zjson::toStdString(QStringLiteral("Unable to decrypt: ") + message)},
        {"error", code},
        {"error_message", zjson::toStdString(message)},
    };
    for (const char* key : {"session_id", "sender_key", "algorithm"}) {
        if (const auto value = zjson::optString(encryptedContent, key))
            content[key] = zjson::toStdString(*value);
    }
    return content;
}

} // namespace matrix::e2ee
