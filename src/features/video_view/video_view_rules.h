#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QString>

#include <optional>

namespace zv {

// The derived values of a video message's view: its texts, the frame's shape, the seek bar and the speeds.
namespace VideoViewRules {

inline constexpr double kMinAspectRatio = 0.7;
inline constexpr double kMaxAspectRatio = 2.2;
inline constexpr double kIdleAspectRatio = 16.0 / 9.0;
inline constexpr int kMinFrameWidth = 240;
inline constexpr int kMaxFrameWidth = 340;

// The message's file name, else "Video".
QString title(const TimelineMessage& message);
// The name the page and sharing use: the file name, else "video.mp4".
QString fileNameOrDefault(const TimelineMessage& message);
// "12.3 MB": the size in MiB with one decimal; empty when the message carries no size.
QString sizeText(std::optional<qint64> bytes);
// The player's aspect ratio once known (else 16:9), clamped to 0.7..2.2.
double frameAspectRatio(std::optional<double> playerRatio);
// The frame's width for the room the bubble leaves: 240 to 340.
int frameWidth(int available);
// The seek bar's value: position over duration, 0..1; 0 under 1 ms of duration.
double seekValue(qint64 positionMs, qint64 durationMs);
// Where moving the seek bar to `value` goes, to the nearest millisecond.
qint64 seekTarget(double value, qint64 durationMs);
// "mm:ss / mm:ss": minutes within the hour and seconds within the minute.
QString timeText(qint64 positionMs, qint64 durationMs);
// 1.0 -> 1.5 -> 2.0 -> 1.0; any other speed goes back to 1.0.
double nextSpeed(double speed);
// "1x", "1.5x", "2.0x".
QString speedLabel(double speed);

} // namespace VideoViewRules

} // namespace zv
