#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QString>

#include <optional>
#include <vector>

namespace zv {

// What the room media viewer derives from one message of the room's media list, and how it keeps its place in
// that list. Pure functions; no widget and no service.
class RoomMediaRules
{
public:
    RoomMediaRules() = delete;

    // The strip's thumbnails: 48 wide with 8 between neighbours.
    static constexpr int kThumbSide = 48;
    static constexpr int kThumbGap = 8;

    // The name shown anywhere in the viewer: the file name, else the body.
    static QString shownName(const TimelineMessage& message);
    // A HEIC or HEIF photo by its MIME type or its name.
    static bool isHeif(const TimelineMessage& message);
    // A video by its kind or by its MIME type.
    static bool playsAsVideo(const TimelineMessage& message);
    // A format the viewer does not draw: a MIME type naming "unknown" or "raw", or a name ending ".raw" or ".bin".
    static bool isUnsupported(const TimelineMessage& message);

    // A file another application would run rather than show (programs, scripts, desktop entries): "Mở ngoài"
    // downloads it instead of opening it.
    static bool isRunnable(const QString& fileName, const std::optional<QString>& mimeType);

    // The names and types actions hand on when the message carries none.
    static QString shareFileName(const TimelineMessage& message);
    static QString shareMimeType(const TimelineMessage& message);
    static QString downloadFileName(const TimelineMessage& message);

    // The info dialog's values.
    static QString sizeText(const std::optional<qint64>& bytes);
    static QString dimensionsText(const TimelineMessage& message);
    static QString mediaKindText(const TimelineMessage& message);
    static QString senderText(const TimelineMessage& message);
    static QString infoTimeText(const QDateTime& timestamp);
    // The top bar's time line.
    static QString titleTimeText(const QDateTime& timestamp);

    // The strip's scroll offset that centres the thumbnail at `index` in a window `windowWidth` wide.
    static int stripOffsetFor(int index, int windowWidth, int maxExtent);

    // Where the shown item stands after the list changed: the position of `shownEventId` when it is still
    // listed, else `previousIndex` clamped to the list (0 for an empty list).
    static int followShownItem(const std::vector<TimelineMessage>& items, const QString& shownEventId,
                               int previousIndex);
};

} // namespace zv
