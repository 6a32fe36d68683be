#pragma once

namespace matrix {
class Room;
}

namespace zv {

// Recognises the face-recognition directory room, which the room list never shows and whose messages raise
// no notification. Implemented by the face-recognition service.
class FaceDirectoryRooms
{
public:
    virtual ~FaceDirectoryRooms() = default;

    // The room's m.room.create content type is "im.vanu.face_directory", or its canonical alias, lower-cased,
    // contains "vanu_face_directory_v2"; false otherwise and on any error.
    virtual bool isFaceDirectoryRoom(const matrix::Room& room) const = 0;
};

} // namespace zv
