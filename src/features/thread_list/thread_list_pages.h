#pragma once

#include "core/matrix/rooms/room_threads.h"
#include "platform/state/provider.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zv {

// What the thread list asks of the room service: one page of the room's thread roots (the service keeps the roots
// and their latest replies in its caches and re-emits the room's timeline), and the identity of a sender the page
// names (the service keeps what it learns). Tests put a fake in its place (threadListPagesProvider).
class ThreadListPages
{
public:
    virtual ~ThreadListPages();

    // Throws what the room service throws.
    virtual QCoro::Task<MatrixThreadsPage> fetchRoomThreadProjectionPage(QString roomId, std::optional<QString> from,
        bool participatedOnly) = 0;
    virtual void resolveSenderIdentity(const QString& roomId, const QString& userId) = 0;
};

// The pages of the running room service; null while no room service exists.
extern const platform::state::Provider<ThreadListPages*> threadListPagesProvider;

// Resolves, through `pages`, the sender of every root of `page` and the sender of its latest reply when that reply
// has a body; the root ids of the page in order (roots without an "event_id" are skipped).
QStringList resolvePageSenders(ThreadListPages& pages, const QString& roomId, const MatrixThreadsPage& page);

} // namespace zv
