#pragma once

#include "platform/matrix/client/matrix_log.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zv {

// Takes over the Matrix client library's log: the library prints only errors itself and keeps no events; the
// few lines that matter here reach the log service under "MATRIX-SDK", redacted, with one harmless warning
// folded to at most one line every 30 s.
class SdkLogBridge
{
public:
    static constexpr std::chrono::seconds kFoldWindow{30};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Installs the process-wide bridge (once; later calls do nothing).
    static void install();

    explicit SdkLogBridge(Clock clock = {});
    // Handles one library event (what the installed callback does).
    void handle(const matrix::LogEvent& event);

private:
    void handleWarning(const matrix::LogEvent& event);

    Clock clock_;
    std::optional<std::chrono::steady_clock::time_point> lastFolded_;
    int foldedCount_ = 0;
};

} // namespace zv
