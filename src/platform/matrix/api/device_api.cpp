#include "platform/matrix/api/device_api.h"

#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace pj = zv::platform::json;

Device Device::fromJson(const nlohmann::json& json)
{
    return {pj::readString(json, "device_id"), pj::readString(json, "display_name"),
        pj::readString(json, "last_seen_ip"), pj::optInt64(json, "last_seen_ts")};
}

std::vector<Device> Device::listFromJson(const nlohmann::json& json)
{
    std::vector<Device> devices;
    const auto* list = pj::findMember(json, "devices");
    if (!list || !list->is_array())
        return devices;
    for (const auto& item : *list) {
        Device device = fromJson(item);
        if (!device.deviceId.isEmpty())
            devices.push_back(std::move(device));
    }
    return devices;
}

QCoro::Task<std::vector<Device>> getDevices(Api& api, RequestOptions options)
{
    const QString path = Api::clientPath({u"devices"_s});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const nlohmann::json answer = co_await call;
    co_return Device::listFromJson(answer);
}

QCoro::Task<Device> getDevice(Api& api, QString deviceId, RequestOptions options)
{
    const QString path = Api::clientPath({u"devices"_s, deviceId});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const nlohmann::json answer = co_await call;
    Device device = Device::fromJson(answer);
    if (device.deviceId.isEmpty())
        throw MatrixException::malformedResponse(200, u"The device response has no device id"_s);
    co_return device;
}

QCoro::Task<void> setDeviceDisplayName(Api& api, QString deviceId, QString displayName, RequestOptions options)
{
    const nlohmann::json body = {{"display_name", displayName.toStdString()}};
    const QString path = Api::clientPath({u"devices"_s, deviceId});
    auto call = api.request("PUT", path, {}, body, std::move(options));
    co_await call;
}

QCoro::Task<void> deleteDevice(Api& api, QString deviceId, std::optional<nlohmann::json> auth, RequestOptions options)
{
    nlohmann::json body = nlohmann::json::object();
    if (auth)
        body["auth"] = std::move(*auth);
    const QString path = Api::clientPath({u"devices"_s, deviceId});
    auto call = api.request("DELETE", path, {}, std::move(body), std::move(options));
    co_await call;
}

QCoro::Task<void> deleteDevices(Api& api, QStringList deviceIds, std::optional<nlohmann::json> auth,
    RequestOptions options)
{
    nlohmann::json body = {{"devices", pj::toJsonArray(deviceIds)}};
    if (auth)
        body["auth"] = std::move(*auth);
    const QString path = Api::clientPath({u"delete_devices"_s});
    auto call = api.request("POST", path, {}, std::move(body), std::move(options));
    co_await call;
}

} // namespace matrix
