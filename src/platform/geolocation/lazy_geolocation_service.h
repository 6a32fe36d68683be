#pragma once

#include "platform/geolocation/geolocation_service.h"
#include "platform/services/engine_plugin.h"

namespace zv::platform {

// The geolocation service the host registers. The position sources (Qt Positioning with its GeoClue 2 or NMEA
// plugins, PositioningGeolocationService) live in the plugin libzv_engine_geolocation.so, which this proxy loads
// on the first request, so that a session that never shares a location maps none of them.
class LazyGeolocationService final : public GeolocationService
{
public:
    static constexpr const char* kPluginFile = "libzv_engine_geolocation.so";

    // `pluginFile` is looked for as EnginePlugin says; tests name a missing one.
    explicit LazyGeolocationService(QString pluginFile = QString::fromLatin1(kPluginFile));

    bool isAvailable() const override;
    QString unavailableReason() const override;
    // Answers at once with the reason when the engine cannot be loaded.
    void requestCurrentPosition(int timeoutMs, Done done) override;

    bool isEngineLoaded() const { return plugin_.isLoaded(); }

private:
    mutable EnginePlugin plugin_;
};

} // namespace zv::platform
