#include "features/qr_scanner/logic/qr_payload.h"

#include <QUrl>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QrPayload user(const QString& id)
{
    return {QrPayload::Kind::userId, id, QString()};
}

QrPayload invalid(const QString& why)
{
    return {QrPayload::Kind::invalid, QString(), why};
}

bool present(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && !found->is_null();
}

} // namespace

QrPayload classifyQrPayload(const QString& raw, const QString& permalinkHost)
{
    const QString text = raw.trimmed();
    if (text.startsWith(u'@') && text.contains(u':'))
        return user(text);
    if (text.startsWith(u"matrix:u/"_s))
        return user(u"@"_s + text.mid(9));
    if (!permalinkHost.isEmpty()) {
        const QString marker = permalinkHost + u"/#/@"_s;
        const qsizetype at = text.indexOf(marker);
        if (at >= 0) {
            QString rest = text.mid(at + marker.size());
            const qsizetype query = rest.indexOf(u'?');
            if (query >= 0)
                rest.truncate(query);
            return user(u"@"_s + QUrl::fromPercentEncoding(rest.toUtf8()));
        }
    }
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text.toStdString());
    } catch (const nlohmann::json::exception& error) {
        return invalid(QString::fromUtf8(error.what()));
    }
    if (json.is_object() && present(json, "i") && present(json, "k") && present(json, "v"))
        return {QrPayload::Kind::deviceLink, QString(), QString()};
    return invalid(u"Mã QR không hợp lệ"_s);
}

} // namespace zv
