#include "platform/matrix/e2ee/olm_payload.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/signing.h"

namespace matrix::e2ee {

namespace zjson = zv::platform::json;

namespace {

[[noreturn]] void malformedOlm(const std::string& what)
{
    throw E2eeError(E2eeErrorCode::BadMessage, "Olm payload: " + what);
}

QString requiredString(const nlohmann::json& object, std::string_view key, const char* context)
{
    auto value = zjson::optString(object, key);
    if (!value || value->isEmpty())
        malformedOlm(std::string(context) + ": missing or malformed \"" + std::string(key) + "\"");
    return *value;
}

// "<member>.ed25519" of the payload: the Ed25519 key of a signing-keys object.
QString requiredEd25519(const nlohmann::json& payload, std::string_view member)
{
    const auto* keys = zjson::findMember(payload, member);
    if (!keys || !keys->is_object())
        malformedOlm("missing or malformed \"" + std::string(member) + "\"");
    return requiredString(*keys, "ed25519", std::string(member).c_str());
}

bool senderDeviceKeysAgree(const nlohmann::json& deviceKeys, const OlmPayloadExpectations& expected,
                           const QString& claimedEd25519)
{
    const auto userId = zjson::optString(deviceKeys, "user_id");
    const auto deviceId = zjson::optString(deviceKeys, "device_id");
    const auto* keys = zjson::findMember(deviceKeys, "keys");
    if (!userId || !deviceId || deviceId->isEmpty() || !keys || !keys->is_object())
        return false;
    const auto curve = zjson::optString(*keys, zjson::toStdString(QStringLiteral("curve25519:") + *deviceId));
    const auto ed = zjson::optString(*keys, zjson::toStdString(QStringLiteral("ed25519:") + *deviceId));
    return *userId == expected.sender && curve == expected.senderKey && ed == claimedEd25519
        && verifyJsonSignature(deviceKeys, expected.sender, *deviceId, claimedEd25519);
}

} // namespace

nlohmann::json olmPlaintext(const QString& type, const nlohmann::json& content, const QString& sender,
                            const QString& senderEd25519, const QString& recipient, const QString& recipientEd25519)
{
    return {
        {"type", zjson::toStdString(type)},
        {"content", content},
        {"sender", zjson::toStdString(sender)},
        {"recipient", zjson::toStdString(recipient)},
        {"recipient_keys", {{"ed25519", zjson::toStdString(recipientEd25519)}}},
        {"keys", {{"ed25519", zjson::toStdString(senderEd25519)}}},
    };
}

nlohmann::json olmEncryptedContent(const QString& senderCurve25519, const std::vector<OlmCiphertext>& ciphertexts)
{
    if (ciphertexts.empty())
        throw E2eeError(E2eeErrorCode::InvalidArgument, "Olm content: no recipient");
    nlohmann::json map = nlohmann::json::object();
    for (const auto& entry : ciphertexts) {
        if (entry.message.body.isEmpty() || entry.recipientCurve25519.isEmpty())
            throw E2eeError(E2eeErrorCode::InvalidArgument, "Olm content: an empty ciphertext or recipient key");
        map[zjson::toStdString(entry.recipientCurve25519)] = {
            {"type", static_cast<int>(entry.message.type)},
            {"body", entry.message.body.toStdString()},
        };
    }
    return {
        {"algorithm", kOlmAlgorithm},
        {"sender_key", zjson::toStdString(senderCurve25519)},
        {"ciphertext", std::move(map)},
    };
}

OlmEnvelope parseOlmEncryptedContent(const nlohmann::json& content, const QString& ourCurve25519)
{
    if (!content.is_object())
        malformedOlm("content is not an object");
    if (zjson::readString(content, "algorithm") != QLatin1String(kOlmAlgorithm))
        malformedOlm("not an Olm content");
    OlmEnvelope envelope;
    envelope.senderKey = requiredString(content, "sender_key", "content");
    const auto* ciphertext = zjson::findMember(content, "ciphertext");
    if (!ciphertext || !ciphertext->is_object())
        malformedOlm("missing or malformed \"ciphertext\"");
    const auto* entry = zjson::findMember(*ciphertext, zjson::toStdString(ourCurve25519));
    if (!entry || !entry->is_object())
        malformedOlm("no ciphertext for this device");
    const auto type = zjson::optInt64(*entry, "type");
    if (!type || (*type != 0 && *type != 1))
        malformedOlm("ciphertext type is not 0 or 1");
    envelope.message.type = *type == 0 ? OlmMessageType::PreKey : OlmMessageType::Normal;
    envelope.message.body = requiredString(*entry, "body", "ciphertext").toLatin1();
    return envelope;
}

OlmPayload parseOlmPlaintext(QByteArrayView plaintext, const OlmPayloadExpectations& expected)
{
    const auto parsed = zjson::parseJson(plaintext);
    if (!parsed || !parsed->is_object())
        malformedOlm("plaintext is not a JSON object");
    const nlohmann::json& payload = *parsed;

    OlmPayload result;
    result.type = requiredString(payload, "type", "plaintext");
    const auto* content = zjson::findMember(payload, "content");
    if (!content || !content->is_object())
        malformedOlm("missing or malformed \"content\"");
    result.content = *content;
    const QString sender = requiredString(payload, "sender", "plaintext");
    const QString recipient = requiredString(payload, "recipient", "plaintext");
    const QString recipientEd25519 = requiredEd25519(payload, "recipient_keys");
    result.senderEd25519 = requiredEd25519(payload, "keys");

    auto& checks = result.checks;
    checks.senderMatches = sender == expected.sender;
    checks.recipientMatches = recipient == expected.ourUserId;
    checks.recipientKeyMatches = recipientEd25519 == expected.ourEd25519;
    if (expected.knownSenderEd25519)
        checks.senderDevice = *expected.knownSenderEd25519 == result.senderEd25519 ? SenderKeyCheck::Matches
                                                                                     : SenderKeyCheck::Mismatch;
    if (const auto* deviceKeys = zjson::findMember(payload, "sender_device_keys"); deviceKeys && !deviceKeys->is_null()) {
        result.senderDeviceKeys = *deviceKeys;
        checks.senderDeviceKeysValid = deviceKeys->is_object()
            && senderDeviceKeysAgree(*deviceKeys, expected, result.senderEd25519);
    }
    return result;
}

} // namespace matrix::e2ee
