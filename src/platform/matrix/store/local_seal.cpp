#include "platform/matrix/store/local_seal.h"

#include "platform/crypto/base64.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/store/secret_box.h"
#include "platform/matrix/store/store_json.h"

namespace matrix::local_seal {

namespace {

namespace json = zv::platform::json;

constexpr char kRelatesTo[] = "m.relates_to";

} // namespace

bool isSealedContent(const nlohmann::json& content)
{
    const auto* algorithm = json::findMember(content, "algorithm");
    return algorithm && algorithm->is_string() && algorithm->get_ref<const std::string&>() == kAlgorithm;
}

bool isSealed(const nlohmann::json& event)
{
    const auto* content = json::findMember(event, "content");
    return content && isSealedContent(*content);
}

nlohmann::json sealContent(const SecretBox& box, QByteArrayView purpose, const std::string& type,
                           const nlohmann::json& content)
{
    const std::string payload = store_json::dump({{"type", type}, {"content", content}});
    QByteArray sealed = box.seal(QByteArrayView(payload.data(), qsizetype(payload.size())), purpose);
    nlohmann::json wrapper = {
        {"algorithm", kAlgorithm},
        {"ciphertext", zv::platform::crypto::encodeBase64(sealed).toStdString()},
    };
    if (const auto* relation = json::findMember(content, kRelatesTo); relation && relation->is_object())
        wrapper[kRelatesTo] = *relation;
    return wrapper;
}

std::optional<std::pair<std::string, nlohmann::json>> openContent(const SecretBox& box, QByteArrayView purpose,
                                                                  const nlohmann::json& sealed)
{
    if (!isSealedContent(sealed))
        return std::nullopt;
    const auto* text = json::findMember(sealed, "ciphertext");
    if (!text || !text->is_string())
        return std::nullopt;
    const auto& encoded = text->get_ref<const std::string&>();
    const auto bytes = zv::platform::crypto::decodeBase64(QByteArrayView(encoded.data(), qsizetype(encoded.size())));
    if (!bytes)
        return std::nullopt;
    auto opened = box.open(*bytes, purpose);
    if (!opened)
        return std::nullopt;
    auto payload = store_json::parse(opened->toStdString(), nullptr);
    opened->fill('\0');
    const auto* type = json::findMember(payload, "type");
    const auto* content = json::findMember(payload, "content");
    if (!type || !type->is_string() || !content || !content->is_object())
        return std::nullopt;
    return std::pair{type->get<std::string>(), *content};
}

nlohmann::json sealEvent(const SecretBox& box, const nlohmann::json& clear)
{
    nlohmann::json sealed = clear.is_object() ? clear : nlohmann::json::object();
    const auto* type = json::findMember(clear, "type");
    const auto* content = json::findMember(clear, "content");
    sealed["content"] = sealContent(box, kEchoPurpose, type && type->is_string() ? type->get<std::string>() : "",
                                    content && content->is_object() ? *content : nlohmann::json::object());
    sealed["type"] = "m.room.encrypted";
    return sealed;
}

std::optional<nlohmann::json> openEvent(const SecretBox& box, const nlohmann::json& sealed)
{
    const auto* content = json::findMember(sealed, "content");
    if (!content)
        return std::nullopt;
    auto opened = openContent(box, kEchoPurpose, *content);
    if (!opened)
        return std::nullopt;
    nlohmann::json clear = sealed;
    clear["type"] = std::move(opened->first);
    clear["content"] = std::move(opened->second);
    return clear;
}

} // namespace matrix::local_seal
