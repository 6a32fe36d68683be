#pragma once

#include "platform/matrix/model/event.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <string_view>

namespace matrix {

// The power levels of a room: the content of its m.room.power_levels state event read with the protocol's
// defaults, and the creators of the room for the rules of room versions that give them unlimited power.
class PowerLevels
{
public:
    // The level of a creator in room version 12 and later: above every level a power-levels event can set.
    static constexpr qint64 kUnlimited = std::numeric_limits<qint64>::max();

    // content: the m.room.power_levels content, or nullopt when the room has no such event (then the creators
    // hold 100 and everyone else 0). roomVersion: m.room.create's room_version ("1" when absent). creators: the
    // sender of m.room.create and, in room version 12 and later, its content.additional_creators.
    PowerLevels(std::optional<nlohmann::json> content, QString roomVersion, QStringList creators);
    // The same from the m.room.power_levels event itself, whose content is read where the event holds it.
    PowerLevels(std::optional<Event> event, QString roomVersion, QStringList creators);

    // True when the room version gives creators unlimited power (12, and later numbered versions).
    static bool creatorsHaveUnlimitedPower(const QString& roomVersion);
    // A level written as text (older room versions hold strings of integers): nothing unless it is one.
    static std::optional<qint64> levelOfText(std::string_view written);

    qint64 userLevel(const QString& userId) const;
    qint64 usersDefault() const;
    qint64 eventsDefault() const;
    qint64 stateDefault() const;
    // The level needed to send an event of `type`: events[type], else state_default for a state event and
    // events_default for any other.
    qint64 eventLevel(const QString& type, bool isState) const;
    qint64 kickLevel() const;
    qint64 banLevel() const;
    qint64 redactLevel() const;
    qint64 inviteLevel() const;

    bool canSendState(const QString& userId, const QString& type) const;
    bool canSend(const QString& userId, const QString& type) const;
    bool canKick(const QString& userId) const;
    bool canBan(const QString& userId) const;
    bool canRedact(const QString& userId) const;
    bool canInvite(const QString& userId) const;
    // A user may change another's level only above their own level, and only to a level not above their own.
    bool canChangeLevelOf(const QString& userId, const QString& targetId, qint64 newLevel) const;

private:
    qint64 level(std::string_view key, qint64 fallback) const;
    bool isUnlimitedCreator(const QString& userId) const;

    // The power-levels event's content (an empty object when it holds none); null when the room has no such event.
    const nlohmann::json* content() const { return event_ ? &event_->content() : nullptr; }

    std::optional<Event> event_;
    QString roomVersion_;
    QStringList creators_;
};

} // namespace matrix
