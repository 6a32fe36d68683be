#pragma once

#include "platform/matrix/model/room.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace matrix {

class MatrixStore;

// The rooms of one account, one stable object per room id for as long as the room is known, in the order rooms
// were first seen (the store's order). Also holds the account's global account data, which rooms read
// (m.direct, m.push_rules). Use on one thread.
class RoomList
{
public:
    // The state types read for every room at start-up, so that the list shows names, avatars and flags
    // before the first sync: name, avatar, encryption, canonical_alias, tombstone, create, power_levels, topic,
    // join_rules, pinned_events, history_visibility. Members are left to lazy loading.
    static QStringList defaultImportantStateTypes();

    // store may be null: rooms then live in memory only.
    explicit RoomList(QString ownUserId, MatrixStore* store = nullptr);
    // Rooms held beyond the list read nothing from the store, nor decrypt anything, any more.
    ~RoomList();
    RoomList(const RoomList&) = delete;
    RoomList& operator=(const RoomList&) = delete;

    // Reads the rooms, their important state and room account data, and the global account data from the
    // store, replacing what the list held. No network; a few queries whatever the number of rooms. Of the
    // important state, what a list row shows (name, avatar, canonical alias, encryption, create, tombstone) is
    // read at once; a room reads its other important types from the store when first asked for them. A room
    // whose last event the store lists for fetching again (RoomStore::lastEventRefreshes) starts with the
    // refreshing placeholder.
    void load(const QStringList& importantStateTypes = defaultImportantStateTypes());

    // Every room holds the whole of these state types from now on, read from the store in one query for all
    // rooms that do not hold them yet (instead of one query per room and key on first use): for readers that
    // look at one type in every room.
    void holdStateTypes(const QStringList& types);
    // For a pass that reads these state types of every room once (one store query for all rooms instead of one
    // per room): until the returned guard goes, a room that does not hold one of them reads it from what this
    // query found. Nothing is held afterwards. A pass begun inside another one reads as that one does.
    class StatePrefetch
    {
    public:
        explicit StatePrefetch(std::shared_ptr<RoomContext> context) : context_(std::move(context)) {}
        ~StatePrefetch();
        StatePrefetch(const StatePrefetch&) = delete;
        StatePrefetch& operator=(const StatePrefetch&) = delete;

    private:
        std::shared_ptr<RoomContext> context_;
    };
    [[nodiscard]] std::unique_ptr<StatePrefetch> prefetchStateTexts(const QStringList& types) const;

    const QString& ownUserId() const { return context_->ownUserId; }
    MatrixStore* store() const { return context_->store; }
    const std::shared_ptr<RoomContext>& context() const { return context_; }
    // Which event types may be a room's last event (see Room::lastEvent).
    void setLastEventTypes(QSet<QString> types) { context_->lastEventTypes = std::move(types); }

    // The room of that id; null when the list has none.
    std::shared_ptr<Room> room(const QString& roomId) const;
    // The room, created (at the end of the order) when the list has none.
    std::shared_ptr<Room> getOrCreate(const QString& roomId);
    // Drops a room (after forgetting it); holders of the object keep a detached room.
    void remove(const QString& roomId);
    int size() const { return static_cast<int>(order_.size()); }
    // Grows with every change of any room's state or membership (see Room::stateRevision) and whenever rooms
    // join or leave the list: an answer read from the rooms' state in the list's order holds while it is the same.
    quint64 stateRevision() const { return context_->stateRevision; }

    // Every room, whatever the membership, in the stable order.
    std::vector<std::shared_ptr<Room>> rooms() const;
    // The joined and invited rooms, in the stable order.
    std::vector<std::shared_ptr<Room>> joinedAndInvited() const;

    // Global account data held in memory (what the store holds, plus what syncs brought).
    std::optional<nlohmann::json> accountData(const QString& type) const;
    // Takes new global account data; m.direct marks the direct chats again.
    void setAccountData(const QString& type, nlohmann::json content);

private:
    void applyDirect(const nlohmann::json& content);

    std::shared_ptr<RoomContext> context_;
    QHash<QString, std::shared_ptr<Room>> rooms_;
    // The rooms of rooms_ in the stable order, held directly so that walking the list looks nothing up.
    std::vector<std::shared_ptr<Room>> order_;
    QStringList directRooms_; // rooms marked direct by the last m.direct
};

} // namespace matrix
