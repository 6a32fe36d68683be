#include "core/services/web_memory_cleaner_service.h"

#include "core/services/image_cache_config.h"

namespace zv {

WebMemoryCleanerService& WebMemoryCleanerService::instance()
{
    static WebMemoryCleanerService service;
    return service;
}

void WebMemoryCleanerService::initialize()
{
    if (initialized_)
        return;
    initialized_ = true;
    ImageCacheConfig::configure(kImageCacheBytes);
}

} // namespace zv
