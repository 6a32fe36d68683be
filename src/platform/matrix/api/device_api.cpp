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
    co_return Device::listFromJson(
        co_await api.request("GET", Api::clientPath({u"devices"_s}), {}, std::nullopt, std::move(options)));
}

QCoro::Task<Device> getDevice(Api& api, QString deviceId, RequestOptions options)
{
    Device device = Device::fromJson(co_await api.request(
        "GET", Api::clientPath({u"devices"_s, deviceId}), {}, std::nullopt, std::move(options)));
    if (device.deviceId.isEmpty())
        throw MatrixException::malformedResponse(200, u"The device response has no device id"_s);
    co_return device;
}

QCoro::Task<void> setDeviceDisplayName(Api& api, QString deviceId, QString displayName, RequestOptions options)
{
    const nlohmann::json body = {{"display_name", displayName.toStdString()}};
    co_await api.request("PUT", Api::clientPath({u"devices"_s, deviceId}), {}, body, std::move(options));
}

QCoro::Task<void> deleteDevice(Api& api, QString deviceId, std::optional<nlohmann::json> auth, RequestOptions options)
{
    nlohmann::json body = nlohmann::json::object();
    if (auth)
        body["auth"] = std::move(*auth);
    co_await api.request("DELETE", Api::clientPath({u"devices"_s, deviceId}), {}, std::move(body), std::move(options));
}

QCoro::Task<void> deleteDevices(Api& api, QStringList deviceIds, std::optional<nlohmann::json> auth,
    RequestOptions options)
{
    nlohmann::json body = {{"devices", pj::toJsonArray(deviceIds)}};
    if (auth)
        body["auth"] = std::move(*auth);
    co_await api.request("POST", Api::clientPath({u"delete_devices"_s}), {}, std::move(body), std::move(options));
}

} // namespace matrix
