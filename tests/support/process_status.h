#pragma once

#include <cstring>
#include <fstream>
#include <string>

namespace zv::test {

// The kibibytes of a "Vm...:" line of /proc/self/status ("VmRSS:", "VmHWM:"); -1 when missing. Writing "5" to
// /proc/self/clear_refs resets VmHWM to the present resident size.
inline long processStatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0)
            return std::stol(line.substr(length + 1));
    }
    return -1;
}

} // namespace zv::test
