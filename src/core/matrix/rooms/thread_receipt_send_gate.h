#pragma once

#include <QHash>
#include <QLatin1StringView>
#include <QString>

namespace zv {

// Keeps thread read receipts from going out twice: per room and thread, the event id last sent. Main thread only.
class ThreadReceiptSendGate
{
public:
    // Local ids of messages still being sent ("vanu.pending." + job id): nothing the server could take a receipt for.
    static constexpr QLatin1StringView kLocalPendingPrefix{"vanu.pending."};

    // False when any id is empty, the thread root or the event is still a local id (an upload's pending id, or
    // any id the server did not give: server event ids start with "$"), or this event is the one last sent for
    // the room's thread.
    bool shouldSend(const QString& roomId, const QString& threadRootId, const QString& eventId) const
    {
        if (roomId.isEmpty() || threadRootId.isEmpty() || eventId.isEmpty())
            return false;
        if (isLocal(threadRootId) || isLocal(eventId))
            return false;
        return sent_.value(key(roomId, threadRootId)) != eventId;
    }
    void markSent(const QString& roomId, const QString& threadRootId, const QString& eventId)
    {
        if (roomId.isEmpty() || threadRootId.isEmpty() || eventId.isEmpty())
            return;
        sent_.insert(key(roomId, threadRootId), eventId);
    }
    // Forgets every thread (the account switched).
    void reset() { sent_.clear(); }

private:
    static bool isLocal(const QString& id) { return id.startsWith(kLocalPendingPrefix) || !id.startsWith(u'$'); }
    static QString key(const QString& roomId, const QString& threadRootId) { return roomId + u'#' + threadRootId; }
    QHash<QString, QString> sent_;
};

} // namespace zv
