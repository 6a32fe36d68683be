#include "core/matrix/accounts/matrix_account_session.h"

#include "core/matrix/accounts/local_date_time_text.h"
#include "platform/json/qt_json.h"

#include <QRegularExpression>

#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using platform::json::toQString;
using platform::json::toStdString;

QString requiredText(const nlohmann::json& json, const char* key)
{
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string())
        throw std::invalid_argument(std::string("account entry without text \"") + key + "\"");
    return toQString(found->get<std::string>());
}

// Any value but null, in its text form: a text as itself, anything else as its JSON.
std::optional<QString> optionalText(const nlohmann::json& json, const char* key)
{
    const auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return std::nullopt;
    if (found->is_string())
        return toQString(found->get<std::string>());
    return toQString(found->dump());
}

nlohmann::ordered_json textOrNull(const std::optional<QString>& value)
{
    if (!value)
        return nullptr;
    return toStdString(*value);
}

} // namespace

MatrixAccountSession MatrixAccountSession::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        throw std::invalid_argument("account entry is not an object");
    MatrixAccountSession account;
    account.userId = requiredText(json, "userId");
    account.homeserver = requiredText(json, "homeserver");
    account.accessToken = requiredText(json, "accessToken");
    account.deviceId = requiredText(json, "deviceId");
    account.displayName = optionalText(json, "displayName");
    account.avatarUrl = optionalText(json, "avatarUrl");
    account.refreshToken = optionalText(json, "refreshToken");
    std::optional<QDateTime> lastActive;
    const auto stored = json.find("lastActive");
    if (stored != json.end() && stored->is_string())
        lastActive = readLocalDateTime(toQString(stored->get<std::string>()));
    account.lastActive = lastActive.value_or(QDateTime::currentDateTime());
    return account;
}

nlohmann::ordered_json MatrixAccountSession::toJson() const
{
    nlohmann::ordered_json json;
    json["userId"] = toStdString(userId);
    json["homeserver"] = toStdString(homeserver);
    json["accessToken"] = toStdString(accessToken);
    json["deviceId"] = toStdString(deviceId);
    json["displayName"] = textOrNull(displayName);
    json["avatarUrl"] = textOrNull(avatarUrl);
    json["refreshToken"] = textOrNull(refreshToken);
    json["lastActive"] = toStdString(writeLocalDateTime(lastActive));
    return json;
}

MatrixAccountSession MatrixAccountSession::copyWith(std::optional<QString> newDisplayName,
    std::optional<QString> newAvatarUrl, std::optional<QDateTime> newLastActive) const
{
    MatrixAccountSession copy = *this;
    if (newDisplayName)
        copy.displayName = std::move(newDisplayName);
    if (newAvatarUrl)
        copy.avatarUrl = std::move(newAvatarUrl);
    if (newLastActive)
        copy.lastActive = *newLastActive;
    return copy;
}

QString MatrixAccountSession::cleanHomeserver() const
{
    static const QRegularExpression scheme(u"^https?://"_s);
    static const QRegularExpression trailingSlashes(u"/+$"_s);
    QString clean = homeserver;
    return clean.remove(scheme).remove(trailingSlashes);
}

QString MatrixAccountSession::shortName() const
{
    if (displayName && !displayName->isEmpty())
        return *displayName;
    return localPartOf(userId);
}

QString MatrixAccountSession::localPartOf(const QString& userId)
{
    return userId.section(u':', 0, 0).remove(u'@');
}

} // namespace zv
