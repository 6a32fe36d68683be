#include "platform/matrix/e2ee/keys_api.h"

#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace matrix::e2ee {

using nlohmann::json;

QCoro::Task<json> uploadKeys(Api& api, json deviceKeys, json oneTimeKeys, json fallbackKeys, RequestOptions options)
{
    json body = json::object();
    if (!deviceKeys.is_null())
        body["device_keys"] = std::move(deviceKeys);
    if (!oneTimeKeys.is_null())
        body["one_time_keys"] = std::move(oneTimeKeys);
    if (!fallbackKeys.is_null())
        body["fallback_keys"] = std::move(fallbackKeys);
    const QString path = Api::clientPath({u"keys"_s, u"upload"_s});
    auto call = api.request(QByteArrayLiteral("POST"), path, Query(), body, std::move(options));
    const json answer = co_await call;
    const json* counts = zv::platform::json::findMember(answer, "one_time_key_counts");
    co_return counts && counts->is_object() ? *counts : json::object();
}

QCoro::Task<json> queryKeys(Api& api, QStringList userIds, int timeoutMs, RequestOptions options)
{
    json users = json::object();
    for (const QString& userId : userIds)
        users[userId.toStdString()] = json::array();
    json body{{"device_keys", std::move(users)}, {"timeout", timeoutMs}};
    const QString path = Api::clientPath({u"keys"_s, u"query"_s});
    auto call = api.request(QByteArrayLiteral("POST"), path, Query(), body, std::move(options));
    co_return co_await call;
}

QCoro::Task<json> claimKeys(Api& api, json devices, int timeoutMs, RequestOptions options)
{
    json wanted = json::object();
    for (const auto& [userId, deviceIds] : devices.items()) {
        for (const auto& deviceId : deviceIds) {
            if (deviceId.is_string())
                wanted[userId][deviceId.get<std::string>()] = "signed_curve25519";
        }
    }
    json body{{"one_time_keys", std::move(wanted)}, {"timeout", timeoutMs}};
    const QString path = Api::clientPath({u"keys"_s, u"claim"_s});
    auto call = api.request(QByteArrayLiteral("POST"), path, Query(), body, std::move(options));
    co_return co_await call;
}

QCoro::Task<void> sendToDevice(Api& api, QString type, QString transactionId, json messages, RequestOptions options)
{
    json body{{"messages", std::move(messages)}};
    const QString path = Api::clientPath({u"sendToDevice"_s, type, transactionId});
    auto call = api.request(QByteArrayLiteral("PUT"), path, Query(), body, std::move(options));
    co_await call;
}

} // namespace matrix::e2ee
