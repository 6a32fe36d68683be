#include "core/matrix/crypto/verification/olm_failure_diagnostics.h"

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv {

void OlmFailureQueue::add(OlmDecryptionFailure failure)
{
    while (items_.size() >= kCapacity)
        items_.pop_front();
    items_.push_back(std::move(failure));
}

std::optional<OlmDecryptionFailure> OlmFailureQueue::takeNext()
{
    if (items_.empty())
        return std::nullopt;
    OlmDecryptionFailure oldest = std::move(items_.front());
    items_.pop_front();
    return oldest;
}

OlmEncryptedEventContext OlmFailureDiagnostics::inspectEncryptedContent(const json& content, bool hasSession,
    const std::optional<QString>& ownIdentityKey)
{
    OlmEncryptedEventContext context;
    context.hasSession = hasSession;
    if (!content.is_object())
        return context;
    if (const auto senderKey = content.find("sender_key"); senderKey != content.end() && senderKey->is_string())
        context.senderKey = QString::fromStdString(senderKey->get<std::string>());
    if (!ownIdentityKey || ownIdentityKey->isEmpty())
        return context;
    const auto ciphertext = content.find("ciphertext");
    if (ciphertext == content.end() || !ciphertext->is_object())
        return context;
    const auto entry = ciphertext->find(ownIdentityKey->toStdString());
    if (entry == ciphertext->end() || !entry->is_object())
        return context;
    if (const auto body = entry->find("body"); body != entry->end())
        context.body = *body;
    if (const auto type = entry->find("type"); type != entry->end() && type->is_number_integer())
        context.type = type->get<qint64>();
    return context;
}

QString OlmFailureDiagnostics::describeFailure(const std::optional<json>& body,
    const std::optional<OlmDecryptionFailure>& failure, bool hasSession, std::optional<qint64> type,
    const std::optional<QString>& senderKey)
{
    QString line = isCreateInboundSessionPanic(failure)
        ? u"libolm panic khi lập phiên Olm inbound (§5.1.4). "_s
        : u"Giải mã Olm to-device thất bại. "_s;
    line += u"sender=? "_s;
    line += u"senderKey="_s + describeOpaque(senderKey ? std::optional<json>(senderKey->toStdString()) : std::nullopt)
        + u' ';
    line += u"body="_s + describeOpaque(body) + u' ';
    line += u"type="_s + (type ? QString::number(*type) : u"?"_s) + u' ';
    line += u"cóPhiênCũ="_s + (hasSession ? u"true"_s : u"false"_s) + u' ';
    line += u"lỗi="_s + (failure ? failure->typeName : u"null"_s);
    return line;
}

QString OlmFailureDiagnostics::describeOpaque(const std::optional<json>& value)
{
    if (!value || value->is_null())
        return u"null"_s;
    if (!value->is_string())
        return QString::fromUtf8(value->type_name()) + u"(không phải chuỗi)"_s;
    const QString text = QString::fromStdString(value->get<std::string>());
    if (text.isEmpty())
        return u"String(rỗng)"_s;
    return u"String(len=%1, base64Hợp lệ=%2)"_s.arg(text.size()).arg(looksBase64(text) ? u"true"_s : u"false"_s);
}

bool OlmFailureDiagnostics::isCreateInboundSessionPanic(const std::optional<OlmDecryptionFailure>& failure)
{
    if (!failure)
        return false;
    const QString text = failure->message.toLower();
    return text.contains(u"charcodeat"_s) && text.contains(u"create_inbound_session"_s);
}

bool OlmFailureDiagnostics::looksBase64(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
            || u == u'+' || u == u'/' || u == u'=';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace zv
