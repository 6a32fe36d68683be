#pragma once

#include "core/matrix/room_members.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zv {

// What the member section needs of the room service, the session and the member store. The application
// connects it to the process's services; tests give a fake. Main thread only.
class RoomMemberServices : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The signed-in user id, "" when none.
    virtual QString ownUserId() const = 0;
    // Whether the client holds the room.
    virtual bool hasRoom(const QString& roomId) const = 0;
    // The user's power level in the room; 0 without the room.
    virtual int powerLevel(const QString& roomId, const QString& userId) const = 0;
    // Whether the room's rules let the signed-in user remove members.
    virtual bool canKick(const QString& roomId) const = 0;
    // The member's usable display name as the room's state gives it, else the cleaned id.
    virtual QString memberDisplayName(const QString& roomId, const QString& userId) const = 0;
    // The member's picture as a download address; none without one.
    virtual std::optional<QString> memberAvatarUrl(const QString& roomId, const QString& userId) const = 0;

    // The member store's snapshot of the room (none when it has none) and the automatic loader's state of it;
    // membersChanged tells when either may have changed.
    virtual std::optional<RoomMembersSnapshot> liveSnapshot(const QString& roomId) const = 0;
    virtual std::optional<AutoMemberLoadState> autoLoadState(const QString& roomId) const = 0;

    // Membership changes on the server; each throws the server's failure.
    virtual QCoro::Task<void> kick(QString roomId, QString userId) = 0;
    virtual QCoro::Task<void> ban(QString roomId, QString userId) = 0;
    virtual QCoro::Task<void> unban(QString roomId, QString userId) = 0;
    // The direct chat with the user, made when there is none; its room id. Throws what fails.
    virtual QCoro::Task<QString> createDM(QString userId) = 0;

signals:
    void membersChanged(const QString& roomId);
};

} // namespace zv
