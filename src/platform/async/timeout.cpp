#include "platform/async/timeout.h"

#include <string>

namespace zv::platform::async {

TimeoutError::TimeoutError(std::chrono::milliseconds limit)
    : std::runtime_error("timed out after " + std::to_string(limit.count()) + " ms")
    , limit_(limit)
{
}

} // namespace zv::platform::async
