#pragma once

#include "platform/matrix/store/store_types.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace matrix {

// The newest receipts of one timeline of a room (the unthreaded receipts, the main timeline, or one thread).
struct TimelineReceipts
{
    std::optional<Receipt> ownPublic;  // the signed-in user's m.read
    std::optional<Receipt> ownPrivate; // the signed-in user's m.read.private
    std::map<QString, Receipt> others; // every other user's newest m.read, by user id

    // The newer of ownPublic and ownPrivate (by ts; the public one on a tie).
    std::optional<Receipt> latestOwn() const;
};

// A room's receipts split as threaded receipts need them: receipts without a thread id ("global"), those of the
// main timeline (thread id "main"), and those of each thread (by thread root).
struct RoomReceipts
{
    TimelineReceipts global;
    TimelineReceipts mainThread;
    std::map<QString, TimelineReceipts> threads;

    // Sorts receipts of one room into their timelines. Receipts of types other than m.read and m.read.private
    // are left out; for one user and timeline the newest (by ts) wins.
    static RoomReceipts fromReceipts(const std::vector<Receipt>& receipts, const QString& ownUserId);

    // The signed-in user's newest receipt of each timeline: key "" for the unthreaded one, "main", or a root.
    std::map<QString, Receipt> ownLatestByThread() const;
};

} // namespace matrix
