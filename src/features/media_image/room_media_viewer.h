#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace zv {

// The full-window viewer of a room's pictures and videos, opened at one message. Views open it through here;
// the room tools install the viewer itself. Until then the picture opener stands in: it shows the one picture
// in the image viewer dialog.
class RoomMediaViewer
{
public:
    using Opener = std::function<void(QWidget* context, const QString& eventId, const QString& roomId)>;

    RoomMediaViewer() = delete;

    // Opens the viewer over the window of `context` at the event; nothing without a context.
    static void open(QWidget* context, const QString& eventId, const QString& roomId);

    // Replaces the opener (an empty one puts the stand-in back); the previous one is returned.
    static Opener setOpener(Opener opener);

    // The stand-in: the message's picture (from the picture caches, else the room service) in the image viewer
    // dialog; a message that is no picture, or whose bytes cannot be had, opens nothing.
    static void openPicture(QWidget* context, const QString& eventId, const QString& roomId);
};

} // namespace zv
