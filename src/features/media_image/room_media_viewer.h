#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zv {

// The full-window viewer of a room's pictures and videos, opened at one message. Views open it through here;
// the room tools install the viewer itself. Until then a stand-in shows the one message: a picture in the image
// viewer dialog, a video in the video views' full-window page.
class RoomMediaViewer
{
public:
    using Opener = std::function<void(QWidget* context, const QString& eventId, const QString& roomId)>;
    // Opens a video message's full-window page; the message is none when the room's list does not hold it.
    // False when it could not (no message and no player of it).
    using VideoOpener = std::function<bool(QWidget* context, const QString& eventId, const QString& roomId,
                                           const std::optional<TimelineMessage>& message)>;

    RoomMediaViewer() = delete;

    // Opens the viewer over the window of `context` at the event; nothing without a context.
    static void open(QWidget* context, const QString& eventId, const QString& roomId);

    // Replaces the opener (an empty one puts the stand-in back); the previous one is returned.
    static Opener setOpener(Opener opener);

    // What the stand-in opens videos with (the video views install it); the previous one is returned.
    static VideoOpener setVideoOpener(VideoOpener opener);

    // The stand-in: a video (by its kind, else its MIME type or name) in the video opener's page; a picture
    // (from the picture caches, else the room service) in the image viewer dialog; anything else, or a picture
    // whose bytes cannot be had, opens nothing.
    static void openPicture(QWidget* context, const QString& eventId, const QString& roomId);
};

} // namespace zv
