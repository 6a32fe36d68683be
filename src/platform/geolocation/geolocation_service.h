#pragma once

#include "platform/services/platform_service.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace zv::platform {

// One position fix of the device.
struct GeoFix
{
    double latitude = 0;
    double longitude = 0;
    // The horizontal accuracy in metres, when the source reports one.
    std::optional<double> accuracyMeters;
    QDateTime timestamp;
};

// The device's position. requestCurrentPosition() answers once: a fix, or none with the reason (no source, no
// permission, no fix within the time limit). Main thread only.
class GeolocationService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.geolocation/1";
    const char* interfaceId() const override { return kInterfaceId; }

    using Done = std::function<void(std::optional<GeoFix> fix, QString error)>;
    virtual void requestCurrentPosition(int timeoutMs, Done done) = 0;
};

} // namespace zv::platform
