#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// The user's own devices (sessions). Deleting needs user-interactive auth on most servers: pass `auth`, or run
// the call through withUia (uia.h); the 401 comes out as MatrixException otherwise.
namespace matrix {

struct Device {
    QString deviceId;
    QString displayName;
    QString lastSeenIp;
    std::optional<qint64> lastSeenTs;

    static Device fromJson(const nlohmann::json& json);
    // The "devices" array of GET /devices; entries without a device id are skipped.
    static std::vector<Device> listFromJson(const nlohmann::json& json);
};

QCoro::Task<std::vector<Device>> getDevices(Api& api, RequestOptions options = {});
QCoro::Task<Device> getDevice(Api& api, QString deviceId, RequestOptions options = {});
// PUT /devices/{id} with a new display name.
QCoro::Task<void> setDeviceDisplayName(Api& api, QString deviceId, QString displayName, RequestOptions options = {});
// DELETE /devices/{id}.
QCoro::Task<void> deleteDevice(Api& api, QString deviceId, std::optional<nlohmann::json> auth = std::nullopt,
    RequestOptions options = {});
// POST /delete_devices.
QCoro::Task<void> deleteDevices(Api& api, QStringList deviceIds, std::optional<nlohmann::json> auth = std::nullopt,
    RequestOptions options = {});

} // namespace matrix
