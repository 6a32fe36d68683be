#pragma once

#include "platform/geolocation/geolocation_service.h"

#include <QString>
#include <QVariantMap>

namespace zv::platform {

// The device's position through Qt Positioning: the source named by ZV_GEOLOCATION_SOURCE (with the parameters
// of ZV_GEOLOCATION_NMEA_SOURCE for the "nmea" source: a log file replayed as a device), else the system's
// default source (GeoClue 2 on Linux). Each request makes its own source and drops it after the answer.
class PositioningGeolocationService final : public GeolocationService
{
public:
    PositioningGeolocationService();

    bool isAvailable() const override;
    QString unavailableReason() const override;
    void requestCurrentPosition(int timeoutMs, Done done) override;

private:
    QString sourceName_;
    QVariantMap parameters_;
};

} // namespace zv::platform
