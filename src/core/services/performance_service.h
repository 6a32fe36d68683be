#pragma once

namespace zv {

// The process-wide switch of performance measurement. It is created disabled and stays disabled: the timing
// probes are call points only.
class PerformanceService
{
public:
    static PerformanceService& instance();

    bool isEnabled() const { return false; }

private:
    PerformanceService() = default;
};

} // namespace zv
