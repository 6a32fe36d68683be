#include "platform/geolocation/lazy_geolocation_service.h"

namespace zv::platform {

LazyGeolocationService::LazyGeolocationService(QString pluginFile)
    : plugin_(std::move(pluginFile), GeolocationService::kInterfaceId)
{
}

bool LazyGeolocationService::isAvailable() const
{
    return plugin_.isAvailable();
}

QString LazyGeolocationService::unavailableReason() const
{
    return plugin_.unavailableReason();
}

void LazyGeolocationService::requestCurrentPosition(int timeoutMs, Done done)
{
    auto* engine = static_cast<GeolocationService*>(plugin_.service());
    if (!engine) {
        done(std::nullopt, plugin_.unavailableReason());
        return;
    }
    engine->requestCurrentPosition(timeoutMs, std::move(done));
}

} // namespace zv::platform
