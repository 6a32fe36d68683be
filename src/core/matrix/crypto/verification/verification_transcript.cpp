#include "core/matrix/crypto/verification/verification_transcript.h"

#include "core/services/app_log_service.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QStringList>

#include <array>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv {

namespace {

const QString kTag = u"VERIFY-TRACE"_s;
constexpr std::array<QStringView, 7> kKnownEvents{u"request", u"ready", u"start", u"key", u"mac", u"done", u"cancel"};
const QString kEncrypted = u"encrypted"_s;
const QString kUnknown = u"unknown"_s;

void emitLine(const QString& line)
{
    AppLogService::info(VerificationTranscript::sanitize(line), kTag);
}

std::optional<QString> textMember(const json& content, const char* key)
{
    if (!content.is_object())
        return std::nullopt;
    const auto found = content.find(key);
    if (found == content.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

QString truncated(const QString& text, qsizetype limit)
{
    return text.size() > limit ? text.left(limit) + u"…"_s : text;
}

QString maskSender(const QString& sender)
{
    if (!sender.startsWith(u'@'))
        return u"?"_s;
    const QString localpart = sender.mid(1).section(u':', 0, 0);
    return u"@"_s + truncated(localpart, 1);
}

QString methodName(const QString& method)
{
    if (method == u"m.sas.v1")
        return u"sas"_s;
    if (method == u"m.qr_code.show.v1" || method == u"m.qr_code.scan.v1" || method == u"m.reciprocate.v1")
        return u"qr"_s;
    return kUnknown;
}

std::optional<QString> methodsFor(const json& content, const QString& name)
{
    const char* key = name == u"start" ? "method" : "methods";
    if (!content.is_object() || !content.contains(key))
        return std::nullopt;
    const json& value = content.at(key);
    if (value.is_string())
        return u"method="_s + methodName(QString::fromStdString(value.get<std::string>()));
    if (!value.is_array())
        return std::nullopt;
    QStringList names;
    for (const json& item : value) {
        if (!item.is_string())
            continue;
        const QString method = methodName(QString::fromStdString(item.get<std::string>()));
        if (method != kUnknown && !names.contains(method))
            names << method;
    }
    if (names.isEmpty())
        return std::nullopt;
    return u"methods="_s + names.join(u',');
}

bool isSafeEnum(const QString& text)
{
    static const QRegularExpression pattern(uR"(^m\.[a-z0-9._-]+\z)"_s);
    return pattern.match(text).hasMatch();
}

// The short name of an event: its type, else the content's "event_type", else its "event".
QString eventName(const std::optional<QString>& type, const json& content)
{
    std::optional<QString> value = type;
    if (!value && content.is_object()) {
        const char* key = content.contains("event_type") ? "event_type" : "event";
        if (!content.contains(key))
            return kUnknown;
        value = textMember(content, key);
    }
    if (!value)
        return kUnknown;
    if (*value == u"m.room.encrypted")
        return kEncrypted;
    QString name = *value;
    const qsizetype prefix = name.indexOf(u"m.key.verification."_s);
    if (prefix >= 0)
        name.remove(prefix, qsizetype(std::char_traits<char>::length("m.key.verification.")));
    for (const QStringView known : kKnownEvents) {
        if (name == known)
            return name;
    }
    return kUnknown;
}

void addMasked(QStringList& parts, const QString& label, const std::optional<QString>& value, qsizetype limit = 12,
    bool alreadyMasked = false)
{
    if (!value || value->isEmpty())
        return;
    parts << label + u'=' + (alreadyMasked ? *value : truncated(*value, limit));
}

} // namespace

void VerificationTranscript::recordAction(const QString& text)
{
    emitLine(u"action="_s + sanitize(text));
}

void VerificationTranscript::recordState(const QString& text)
{
    emitLine(u"state="_s + sanitize(text));
}

void VerificationTranscript::recordToDevice(const json& content, const QString& sender, const QString& type)
{
    const QString name = eventName(type, content);
    if (name == kUnknown && type != u"m.room.encrypted")
        return;
    json copy = content.is_object() ? content : json::object();
    copy["event"] = name.toStdString();
    emitLine(formatToDevice(copy, sender));
}

QString VerificationTranscript::formatToDevice(const json& content, const QString& sender)
{
    const QString name = eventName(std::nullopt, content);
    if (name == kEncrypted || (name == kUnknown && textMember(content, "event") == kEncrypted))
        return u"event=encrypted"_s;
    if (name == kUnknown)
        return u"event=unknown"_s;
    QStringList parts;
    addMasked(parts, u"event"_s, name);
    addMasked(parts, u"tx"_s, textMember(content, "transaction_id"), 12);
    addMasked(parts, u"device"_s, textMember(content, "from_device"), 4);
    addMasked(parts, u"sender"_s, maskSender(sender), 12, true);
    if (auto methods = methodsFor(content, name))
        parts << *methods;
    if (name == u"cancel") {
        if (auto code = textMember(content, "code"); code && isSafeEnum(*code))
            parts << u"code="_s + *code;
        if (content.contains("reason") && !content.at("reason").is_null())
            parts << u"reason=present"_s;
    }
    return parts.join(u' ');
}

QString VerificationTranscript::sanitize(const QString& text)
{
    static const QRegularExpression base64Run(uR"((?:[A-Za-z0-9+/]{24,}={0,2}))"_s);
    static const QRegularExpression keyValue(uR"((?:ed25519|curve25519|key)\s*[:=]\s*[^\s,]+)"_s,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression numberList(uR"(\[[0-9,\s]{5,}\])"_s);
    static const QRegularExpression blanks(uR"([\r\n\t ]+)"_s);
    QString result = text;
    result.replace(base64Run, u"[redacted]"_s);
    result.replace(keyValue, u"[redacted]"_s);
    result.replace(numberList, u"[redacted]"_s);
    result.replace(blanks, u" "_s);
    return result.trimmed();
}

std::optional<QString> VerificationTranscript::filterSdkVerificationLog(const QString& line)
{
    if (line.contains(u"VERIFY-TRACE"_s))
        return std::nullopt;
    // One line only: "." stops at line breaks and the closing brace must end the text.
    static const QRegularExpression lifecycleEvent(
        uR"(^\[Key Verification\] (Received|Sending) type (m\.key\.verification\.(?:request|ready|start|done|cancel)):\s*\{.*\}\z)"_s);
    const auto match = lifecycleEvent.match(line);
    if (!match.hasMatch() || line.contains(u"method: m.reciprocate.v1"_s))
        return std::nullopt;
    return u"[Key Verification] "_s + match.captured(1) + u" type "_s + match.captured(2);
}

QString VerificationTranscript::redactSdkWarning(const QString& line)
{
    static const QRegularExpression content(uR"(content\s*:)"_s);
    static const QRegularExpression sensitiveFieldValue(
        uR"((^|[\s{,"])((?:keys?|\w*_key|mac|commitment|ephemeral|shared_secret|secret|ciphertext|body|passphrase))("?\s*[:=]\s*)[^\s,}]+)"_s,
        QRegularExpression::CaseInsensitiveOption);
    QString text = line;
    const auto cut = content.match(text);
    if (cut.hasMatch())
        text = text.left(cut.capturedStart()) + u"content: [redacted]"_s;
    text.replace(sensitiveFieldValue, u"\\1\\2\\3[redacted]"_s);
    return sanitize(text);
}

} // namespace zv
