#include "core/services/performance_service.h"

namespace zv {

PerformanceService& PerformanceService::instance()
{
    static PerformanceService service;
    return service;
}

} // namespace zv
