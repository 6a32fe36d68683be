#pragma once

#include <QObject>
#include <QPointer>

namespace zv {

class MatrixRoomService;

// Draws every call message of the conversations as its call history card. In rooms that are not groups the
// card carries the call-back button, which runs the conversation's own call-again confirmation. Installed for
// as long as the binding lives.
class CallCardBinding : public QObject
{
    Q_OBJECT

public:
    explicit CallCardBinding(MatrixRoomService& rooms, QObject* parent = nullptr);
    ~CallCardBinding() override;
};

} // namespace zv
