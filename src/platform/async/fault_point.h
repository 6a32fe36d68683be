#pragma once

namespace zv::platform::async {

// Named places in the middle of work that must survive the process dying there (a sync being applied, a send
// waiting for its answer, a key upload). The product never sets a handler, so a point costs one load; a test
// program installs one to stop the process at a chosen point and prove that the next start recovers.
using FaultHandler = void (*)(const char* point);

inline FaultHandler faultHandler = nullptr;

inline void faultPoint(const char* point)
{
    if (const FaultHandler handler = faultHandler)
        handler(point);
}

} // namespace zv::platform::async
