#pragma once

#include <QHash>
#include <QString>

namespace zv {

// Keeps thread read receipts from going out twice: per room and thread, the event id last sent. Main thread only.
class ThreadReceiptSendGate
{
public:
    // False when any id is empty, the thread root or the event is still a local pending id (not "$..."), or
    // this event is the one last sent for the room's thread.
    bool shouldSend(const QString& roomId, const QString& threadRootId, const QString& eventId) const
    {
        if (roomId.isEmpty() || threadRootId.isEmpty() || eventId.isEmpty())
            return false;
        if (!threadRootId.startsWith(u'$') || !eventId.startsWith(u'$'))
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
    static QString key(const QString& roomId, const QString& threadRootId) { return roomId + u'#' + threadRootId; }
    QHash<QString, QString> sent_;
};

} // namespace zv
