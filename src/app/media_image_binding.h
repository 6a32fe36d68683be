#pragma once

#include <QObject>
#include <QPointer>

namespace zv {

class MatrixRoomServiceImpl;
class MatrixService;

// Connects the picture views to the process's services: installs the source of their bytes (the room service,
// the signed-in homeserver's own media) and the view that draws picture messages in conversation bubbles.
// Every call reads the current client, so a view never reaches an account that is no longer signed in.
// Removes both when destroyed. Main thread only.
class MediaImageBinding : public QObject
{
    Q_OBJECT

public:
    // `rooms` may be null: views then find pictures only in memory.
    MediaImageBinding(MatrixService& matrix, MatrixRoomServiceImpl* rooms, QObject* parent = nullptr);
    ~MediaImageBinding() override;
};

} // namespace zv
