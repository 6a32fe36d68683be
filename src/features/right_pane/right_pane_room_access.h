#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zv {

class MatrixRoomServiceImpl;

// What the right pane reads of a room beyond its threads: whether the client holds it and whether it is a direct
// chat, its pinned messages and the unpin, and the identity of a sender. The application serves it from the
// room service (which may not exist yet: then no room, nothing pinned); widget tests give a fake. Main thread only.
class RightPaneRoomAccess : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool roomExists(const QString& roomId) const = 0;
    virtual bool isDirect(const QString& roomId) const = 0;
    virtual QStringList pinnedEventIds(const QString& roomId) const = 0;
    // The messages the room service keeps cached for the room.
    virtual std::vector<TimelineMessage> knownMessages(const QString& roomId) const = 0;
    virtual std::optional<TimelineMessage> messageById(const QString& roomId, const QString& eventId) const = 0;
    // Throws the room service's failure (a refusal below the pin level among them).
    virtual QCoro::Task<bool> unpinMessage(QString roomId, QString eventId) = 0;
    // The display name and avatar download address of a sender.
    virtual std::pair<QString, std::optional<QString>> senderIdentity(const QString& roomId,
        const QString& userId) const = 0;

signals:
    void pinnedChanged(const QString& roomId);
    void roomsChanged();
};

// The access over the process's room service, looked up at each call.
class RoomServiceRightPaneAccess final : public RightPaneRoomAccess
{
    Q_OBJECT

public:
    explicit RoomServiceRightPaneAccess(std::function<MatrixRoomServiceImpl*()> rooms, QObject* parent = nullptr);

    // Follows the service's signals; call again when the service was replaced.
    void attach();

    bool roomExists(const QString& roomId) const override;
    bool isDirect(const QString& roomId) const override;
    QStringList pinnedEventIds(const QString& roomId) const override;
    std::vector<TimelineMessage> knownMessages(const QString& roomId) const override;
    std::optional<TimelineMessage> messageById(const QString& roomId, const QString& eventId) const override;
    QCoro::Task<bool> unpinMessage(QString roomId, QString eventId) override;
    std::pair<QString, std::optional<QString>> senderIdentity(const QString& roomId,
        const QString& userId) const override;

private:
    std::function<MatrixRoomServiceImpl*()> rooms_;
    QObject* attachedTo_ = nullptr;
};

} // namespace zv
