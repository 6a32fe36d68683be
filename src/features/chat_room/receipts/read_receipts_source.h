#pragma once

#include "core/matrix/rooms/room_read_state.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace zv {

// What the readers sheet of a message needs of the room service. The application connects it to the one room
// service of the process; tests give a fake. Main thread only.
class ReadReceiptsSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The room object the signed-in account's client holds for the room now, as an opaque handle: a sheet
    // compares it with the one of its opening to notice an account switch. Null without a client or room.
    virtual std::shared_ptr<const void> roomHandle(const QString& roomId) const = 0;
    // The readers of the message, newest receipt first; empty whenever the service cannot answer.
    virtual QList<ReadReceiptInfo> eventReadReceipts(const QString& roomId, const QString& eventId) const = 0;

signals:
    // The readers of the room may have changed; an empty id means every room.
    void receiptsChanged(const QString& roomId);
};

} // namespace zv
