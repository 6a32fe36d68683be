#pragma once

#include "platform/matrix/store/store_types.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zv::platform::db {
class Database;
}

namespace matrix {

class RawEventTexts;

// Rooms, their state, the stripped state of invites, and which state types are wholly loaded. Part of a
// MatrixStore (reach it through MatrixStore::rooms()); writes join the store's open sync batch.
// Events given as JSON are checked: what lacks a string type or state_key is refused, never stored half.
class RoomStore
{
public:
    explicit RoomStore(zv::platform::db::Database& db);

    // Stores what a sync says about a room. A room seen for the first time goes to the end of the stable
    // order; later updates keep its place. False (nothing stored) for an empty room id.
    bool update(const RoomUpdate& update);
    // Where back-pagination continues; false when the room is not stored.
    bool setPrevBatch(const QString& roomId, const QString& token);

    std::optional<RoomRecord> room(const QString& roomId) const;
    // Every stored room, whatever its membership, in the order rooms were first stored.
    std::vector<RoomRecord> rooms() const;

    // Stores a state event as the room's current state for its (type, state_key), replacing the previous one.
    bool putState(const QString& roomId, const nlohmann::json& event);
    // putState for each element of an array; returns how many were stored (0 for anything but an array).
    // `texts` may hold the events' text as received, which is then stored instead of a new serialisation.
    int putStates(const QString& roomId, const nlohmann::json& events, const RawEventTexts* texts = nullptr);

    std::optional<StateEvent> state(const QString& roomId, const QString& type, const QString& stateKey) const;
    // The same event as the text the store keeps, unparsed.
    std::optional<std::string> stateText(const QString& roomId, const QString& type, const QString& stateKey) const;
    // Every state key of one type (the members of a room, its space children ...).
    std::vector<StateEvent> statesOfType(const QString& roomId, const QString& type) const;
    // The same as the texts the store keeps, unparsed.
    std::vector<StateText> stateTextsOfType(const QString& roomId, const QString& type) const;
    std::vector<StateEvent> roomState(const QString& roomId) const;
    // The room's current state event of that event id; nothing when no current state has it.
    std::optional<StateEvent> stateById(const QString& roomId, const QString& eventId) const;
    // The state of the given types in every room, for building the room list at start-up.
    std::vector<StateEvent> statesOfTypes(const QStringList& types) const;
    // The same as the texts the store keeps, unparsed.
    std::vector<StateText> stateTextsOfTypes(const QStringList& types) const;

    // Replaces the stripped state of an invite (or knock) with the array's events; returns how many were kept.
    int setInviteState(const QString& roomId, const nlohmann::json& events);
    void clearInviteState(const QString& roomId);
    std::vector<StateEvent> inviteState(const QString& roomId) const;

    // Rooms whose last event must be fetched again from the server (an upgrade dropped their stored events),
    // with the time of the newest event they held: room id -> ms since the epoch.
    std::vector<std::pair<QString, qint64>> lastEventRefreshes() const;
    // The room's last event was fetched again (or needs no fetch any more).
    void clearLastEventRefresh(const QString& roomId);

    // Lazy loading leaves state (members) out of syncs; the caller marks a type once it fetched all of it.
    void markStateTypeLoaded(const QString& roomId, const QString& type);
    bool isStateTypeLoaded(const QString& roomId, const QString& type) const;

private:
    bool putStateInto(const QString& insertSql, const QString& roomId, const nlohmann::json& event);
    std::vector<StateEvent> readStates(const QString& sql, const QString& first, const QString& second = {}) const;

    zv::platform::db::Database& db_;
};

} // namespace matrix
