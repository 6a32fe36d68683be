#include "host/services/registrations.h"
#include "platform/geolocation/lazy_geolocation_service.h"

namespace zv::host {

// The device's position for sharing a location (Qt Positioning over GeoClue 2, loaded from its plugin on the
// first request).
void registerGeolocation(const Registrar& registrar)
{
    registrar.provide(std::make_shared<platform::LazyGeolocationService>());
}

} // namespace zv::host
