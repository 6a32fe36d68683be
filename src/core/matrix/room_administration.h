#pragma once

#include "platform/matrix/membership.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <limits>
#include <optional>
#include <vector>

namespace zv {

// The power levels of one room as the desktop panes and dialogs read them: a user's level, the levels an
// action needs, and the room's creators (who hold unlimited power in room versions that say so and are never
// written into `users`). A value type, copied out of the client's state.
struct RoomPowerView
{
    static constexpr qint64 kUnlimited = std::numeric_limits<qint64>::max();

    // Users named in `users` of m.room.power_levels, with their levels.
    QHash<QString, qint64> users;
    qint64 usersDefault = 0;
    qint64 eventsDefault = 0;
    qint64 stateDefault = 50;
    qint64 kick = 50;
    qint64 ban = 50;
    qint64 redact = 50;
    qint64 invite = 0;
    // Levels of `events`, by event type.
    QHash<QString, qint64> events;
    // The room's creators and whether the room version gives them unlimited power.
    QStringList creators;
    bool creatorsUnlimited = false;
    // The event id of the m.room.power_levels these levels came from; empty when the room has none. A level a
    // pane set itself stays in force only until an event with another id arrives.
    QString eventId;

    qint64 userLevel(const QString& userId) const
    {
        if (creatorsUnlimited && creators.contains(userId))
            return kUnlimited;
        return users.value(userId, usersDefault);
    }
    qint64 stateLevel(const QString& type) const { return events.value(type, stateDefault); }
    qint64 eventLevel(const QString& type) const { return events.value(type, eventsDefault); }
    bool isUnlimitedCreator(const QString& userId) const { return creatorsUnlimited && creators.contains(userId); }
};

// One member of a room as the client's state holds it. `displayName` is the name the client computes (raw:
// callers sanitise it before showing it); `avatarUrl` is the mxc URI, empty when none.
struct RoomAdminMember
{
    QString userId;
    QString displayName;
    QString avatarUrl;
    matrix::Membership membership = matrix::Membership::Join;
    qint64 powerLevel = 0;
};

// What the room information, settings and menus read of one room's state at one moment.
struct RoomAdminState
{
    QString roomId;
    QString name;
    QString topic;
    // The mxc URI of m.room.avatar's `url`; empty when none.
    QString avatarUrl;
    // m.room.create's room_version ("1" when absent).
    QString roomVersion;
    // m.room.join_rules's join_rule ("invite" when absent).
    QString joinRule;
    bool isDirect = false;
    bool isSpace = false;
    bool encrypted = false;
    // The direct chat's other member; empty for groups.
    QString directPeerId;
    QString ownUserId;
    matrix::Membership ownMembership = matrix::Membership::Join;
    RoomPowerView power;

    qint64 ownPowerLevel() const { return power.userLevel(ownUserId); }
    // The viewer may remove members: joined, and at least the kick level.
    bool canKick() const { return ownMembership == matrix::Membership::Join && ownPowerLevel() >= power.kick; }
};

// A person the user could invite: from the user directory or from the rooms the user shares.
struct InviteCandidate
{
    QString userId;
    QString displayName;
    QString avatarUrl;
};

// The room-state writes and reads of the desktop workspace, the room settings and the member menus: names,
// topics, avatars, membership changes, roles, invitations and the user directory. Every write is one request
// to the homeserver for the signed-in account and throws the server's refusal as it came; without a client it
// throws "Matrix client not initialized". Reads answer from what the client holds, none when the room is
// unknown. Main thread only.
class RoomAdministration : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::optional<RoomAdminState> roomState(const QString& roomId) const = 0;
    // The members the client holds for the room (every membership), levels from the room's power levels.
    virtual std::vector<RoomAdminMember> members(const QString& roomId) const = 0;
    // The people of every room the client holds, the first room naming a user winning: never the signed-in
    // user, never someone who left or was banned there.
    virtual std::vector<InviteCandidate> knownPeople() const = 0;
    // The same people, read a slice of rooms at a time between turns of the event loop, so that an account of
    // many large rooms keeps the window responsive while they are read. At once by default.
    virtual QCoro::Task<std::vector<InviteCandidate>> loadKnownPeople() { co_return knownPeople(); }
    // The user ids of the room's participants (joined, invited or knocking).
    virtual QStringList participantIds(const QString& roomId) const = 0;

    virtual QCoro::Task<void> setName(QString roomId, QString name) = 0;
    virtual QCoro::Task<void> setTopic(QString roomId, QString topic) = 0;
    // Uploads the image and points m.room.avatar at it; answers the content URI.
    virtual QCoro::Task<QString> setAvatar(QString roomId, QByteArray bytes, QString fileName, QString mimeType) = 0;
    virtual QCoro::Task<void> kick(QString roomId, QString userId) = 0;
    virtual QCoro::Task<void> ban(QString roomId, QString userId) = 0;
    virtual QCoro::Task<void> unban(QString roomId, QString userId) = 0;
    // Sends the room's whole m.room.power_levels content with only `users[userId]` changed (a missing or
    // malformed `users` becomes a map). A creator with unlimited power is never written; that throws.
    virtual QCoro::Task<void> setMemberPowerLevel(QString roomId, QString userId, qint64 level) = 0;
    virtual QCoro::Task<void> invite(QString roomId, QString userId) = 0;
    // The homeserver's user directory for `term`, in the server's order.
    virtual QCoro::Task<std::vector<InviteCandidate>> searchUserDirectory(QString term, int limit) = 0;

Q_SIGNALS:
    // Something of the room's state (name, topic, avatar, members, power levels) changed by sync.
    void roomStateChanged(const QString& roomId);
};

} // namespace zv
