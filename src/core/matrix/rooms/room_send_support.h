#pragma once

#include <QtGlobal>

namespace zv {

class MatrixRoomServiceImpl;

// Held while a library send of the signed-in account runs: automatic key-backup work waits until no send is
// in flight, so a send never queues behind a backup download. After an account reset the count was already
// zeroed; a scope from before the reset then leaves it alone.
class ForegroundSendScope
{
public:
    explicit ForegroundSendScope(MatrixRoomServiceImpl& service);
    ~ForegroundSendScope();
    ForegroundSendScope(const ForegroundSendScope&) = delete;
    ForegroundSendScope& operator=(const ForegroundSendScope&) = delete;

private:
    MatrixRoomServiceImpl& service_;
    quint64 generation_;
};

} // namespace zv
