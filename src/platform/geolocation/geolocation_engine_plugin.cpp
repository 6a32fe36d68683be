// The entry point of libzv_engine_geolocation.so, the plugin that LazyGeolocationService loads on first use.
#include "platform/geolocation/positioning_geolocation_service.h"
#include "platform/services/engine_plugin.h"

ZV_ENGINE_PLUGIN_ENTRY
{
    Q_UNUSED(arguments);
    return new zv::platform::PositioningGeolocationService();
}
