#include "platform/matrix/api/admin_api.h"

#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace pj = zv::platform::json;

namespace {

// Any time after 1973 in milliseconds is past 10^11; a value below that is in seconds.
constexpr qint64 kSecondsThreshold = 100'000'000'000;

bool readFlag(const nlohmann::json& json, std::string_view key)
{
    if (auto flag = pj::optBool(json, key))
        return *flag;
    // Older servers sent 0/1.
    return pj::optInt64(json, key).value_or(0) != 0;
}

} // namespace

AdminUserInfo AdminUserInfo::fromJson(const nlohmann::json& json)
{
    AdminUserInfo info;
    info.userId = pj::readString(json, "name");
    info.displayName = pj::readString(json, "displayname");
    info.avatarUrl = pj::readString(json, "avatar_url");
    info.admin = readFlag(json, "admin");
    info.deactivated = readFlag(json, "deactivated");
    info.locked = readFlag(json, "locked");
    if (auto created = pj::optInt64(json, "creation_ts"); created && *created >= 0)
        info.creationTsMs = *created < kSecondsThreshold ? *created * 1000 : *created;
    if (json.is_object())
        info.raw = json;
    return info;
}

QCoro::Task<AdminUserInfo> getAdminUser(Api& api, QString userId, RequestOptions options)
{
    const QString path = Api::path({u"_synapse"_s, u"admin"_s, u"v2"_s, u"users"_s, userId});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const nlohmann::json answer = co_await call;
    co_return AdminUserInfo::fromJson(answer);
}

QCoro::Task<void> reportEvent(Api& api, QString roomId, QString eventId, QString reason, std::optional<int> score,
    RequestOptions options)
{
    nlohmann::json body = {{"reason", reason.toStdString()}};
    if (score)
        body["score"] = *score;
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"report"_s, eventId});
    auto call = api.request("POST", path, {}, std::move(body), std::move(options));
    co_await call;
}

} // namespace matrix
