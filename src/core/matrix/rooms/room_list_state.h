#pragma once

// The room list's own state inside MatrixRoomServiceImpl. Private to the service's sources.

#include "core/matrix/rooms/chat_room_sorter.h"
#include "core/matrix/rooms/last_event_heal_queue.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "platform/matrix/model/event.h"

#include <QDateTime>
#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Room;
class RoomList;
struct RoomContext;
}

namespace zv {

struct MatrixRoomServiceImpl::DirectPeerFacts
{
    std::optional<QString> displayName;
    std::optional<QString> avatarCandidate;
    PeerAvailabilityStatus availability = PeerAvailabilityStatus::active;
};

struct MatrixRoomServiceImpl::RoomPreview
{
    std::optional<QString> lastMessage;
    std::optional<QDateTime> lastMessageTime;
    std::optional<QDateTime> lastActivityTime;
    std::optional<MessageStatus> lastMessageStatus;
    std::optional<QString> lastMessageSenderId;
    std::optional<QString> lastMessageSenderName;
    bool isLastMessageFromMe = false;
};

struct MatrixRoomServiceImpl::PreviewTimes
{
    QDateTime lastMessageTime;
    QDateTime lastActivityTime;
    // The last event the times come from, as the store names it.
    QString lastEventId;
};

// A record in the record cache, with what reusing it needs: the sort key worked out when it was built, the
// revision of the room's last event it was last checked against (an unchanged revision needs no comparing),
// the checks that depend on the record alone, and the viewer's power level read with it.
struct MatrixRoomServiceImpl::CachedRecord
{
    RoomInfo info;
    ChatRoomSorter::Key sortKey;
    // The room's last-event revision the record was built from (matrix::Room::lastEventRevision): while it holds,
    // the record's last-event fields hold. None when the record's fields did not match the room's last event.
    std::optional<quint64> lastEventRevision;
    // The preview is the undecryptable text: a decrypted body of the last event invalidates it.
    bool undecryptablePreview = false;
    // The room's own name differs from the resolved title: the record is rebuilt on every request.
    bool titleDiffersFromName = false;
    // The room's entries of the social-feed and space caches, once a list filtered the room.
    std::optional<bool> socialFeed;
    std::optional<bool> space;
    // The last listing (a list in the service's order) that held the record; 0 for none.
    quint64 listing = 0;
    // The room object the record's deferred values read when first asked for; none when it has none. The
    // record serves only that object: a room opened again (another client of the account) builds its own.
    std::optional<std::weak_ptr<const matrix::Room>> deferredFrom;

    // The sort key as `options` compare it: with the management tier worked out where they read it.
    const ChatRoomSorter::Key& keyFor(const ChatRoomSortOptions& options)
    {
        if (ChatRoomSorter::readsManagementTier(options))
            ChatRoomSorter::settleManagementTier(sortKey, info);
        return sortKey;
    }

    // The record's checks read what no change is noted for (the title, the decrypted bodies, a last event the
    // record did not match): a list checks it every time.
    bool checkedOnEveryList() const { return titleDiffersFromName || undecryptablePreview || !lastEventRevision; }
};

// One joined or invited room as the last walk found it.
struct MatrixRoomServiceImpl::WalkedRoom
{
    QString roomId;
    std::weak_ptr<matrix::Room> room;
    // The room's record when the list holds the room; null when the filter leaves it out.
    std::shared_ptr<CachedRecord> record;
    // The other user of a listed direct room, when found: of the direct rooms of one peer only one is a row.
    std::optional<QString> peer;
    // The room is a row: listed, and its peer's row when it has a peer.
    bool row = false;
};

// A walk over the account's joined and invited rooms, in the client's room order. The last walk of the whole
// list is kept with what changed since, so that the next list looks again only at the rooms that changed.
struct MatrixRoomServiceImpl::RoomWalk
{
    bool valid = false;
    // The client's rooms the walk went over, and where their change log, its changes of every room and the
    // decryption of their events stood when it started.
    std::weak_ptr<const matrix::RoomContext> context;
    quint64 changesPlace = 0;
    quint64 everything = 0;
    quint64 decryptionGeneration = 0;
    std::vector<WalkedRoom> rooms;
    // room id -> its place in rooms.
    QHash<QString, std::size_t> places;
    // peer -> the places of its direct rooms, in order.
    QHash<QString, std::vector<std::size_t>> peerRooms;
    // Rooms the service changed what their records are checked against since the walk (records dropped or
    // built outside a walk, cached message lists).
    QSet<QString> changed;
    // Rooms whose records are checked on every list: their checks read what no change is noted for (a title
    // that is not the room's own name, an undecryptable preview and the decrypted bodies, a last event the
    // record did not match).
    QSet<QString> alwaysChecked;

    // The records of the rows.
    std::vector<std::shared_ptr<CachedRecord>> rows() const
    {
        std::vector<std::shared_ptr<CachedRecord>> result;
        result.reserve(rooms.size());
        for (const auto& room : rooms) {
            if (room.row)
                result.push_back(room.record);
        }
        return result;
    }
};

struct MatrixRoomServiceImpl::OrderedRecords
{
    bool valid = false;
    ChatRoomSortOptions options;
    std::vector<std::shared_ptr<CachedRecord>> rows;
    RoomInfoList list;
    // The listing whose rows these are.
    quint64 listing = 0;
};

struct MatrixRoomServiceImpl::RoomListState
{
    std::shared_ptr<RoomServiceClock> clock;
    std::function<matrix::Client*()> clientSource;
    RoomServiceHooks hooks;
    std::vector<std::function<void()>> accountCleanups;

    // -- records and their caches (per account) --
    QHash<QString, std::shared_ptr<CachedRecord>> records;
    // The last walk of the whole list.
    RoomWalk walk;
    // Forgets a record (the next list builds it again), or all of them.
    void dropRecord(const QString& roomId)
    {
        ++recordDrops;
        records.remove(roomId);
        walk.changed.insert(roomId);
    }
    void dropRecords()
    {
        ++recordDrops;
        records.clear();
        walk = {};
    }
    // Counts the drops of records: a record whose build saw a drop (a heal that set the room's last event while
    // its line was worked out) is not taken as matching the room.
    quint64 recordDrops = 0;
    // room id -> the peer found for the direct room, or none when none was found.
    QHash<QString, std::optional<QString>> directPeers;
    QHash<QString, matrix::PushRuleState> pushRules;
    QHash<QString, bool> socialFeed;
    // room id -> whether it is a space, with the membership it was read under (state: dropped with the record
    // by the room-state handler; a join from an invite swaps the stripped state for the real one).
    struct SpaceFlag
    {
        matrix::Membership membership = matrix::Membership::Join;
        bool space = false;
    };
    QHash<QString, SpaceFlag> spaces;
    // room id -> the viewer's power level in the room and the membership it was read under (state: dropped
    // with the record by the room-state handler; a join from an invite swaps the stripped state for the real one).
    struct OwnPowerLevel
    {
        matrix::Membership membership = matrix::Membership::Join;
        int level = 0;
    };
    QHash<QString, OwnPowerLevel> ownPowerLevels;
    // room id -> whether the room's state shows it to be a group (name, topic, alias, join rule, room type),
    // with the membership it was read under (state: dropped like the own power level).
    struct GroupSigns
    {
        matrix::Membership membership = matrix::Membership::Join;
        bool present = false;
    };
    QHash<QString, GroupSigns> groupSigns;
    QHash<QString, double> favouriteOverrides;
    // room id -> when this client created it; rooms created as groups.
    QHash<QString, QDateTime> creationTimes;
    QSet<QString> createdAsGroups;
    // room id -> the last activity time a record found.
    QHash<QString, QDateTime> activityTimes;
    // What a room's member state of a user offers for the user's name and avatar: the content's values, then
    // the previous ones, each as read (the identity resolution judges them).
    struct MemberIdentityHint
    {
        std::optional<QString> name;
        std::optional<QString> previousName;
        std::optional<QString> avatar;
        std::optional<QString> previousAvatar;
    };
    // One room's hints for the users asked about (null: the room holds no member state of the user), read at
    // the room's state revision: any change of the room's state or membership drops them.
    struct RoomMemberIdentities
    {
        std::weak_ptr<matrix::Room> room;
        quint64 revision = 0;
        QHash<QString, std::shared_ptr<const MemberIdentityHint>> users;

        // What `held`'s member state of `userId` offers (null: nothing), kept while the room's state stays as it
        // was read (another room at this place starts the entry again).
        std::shared_ptr<const MemberIdentityHint> hintOf(const std::shared_ptr<matrix::Room>& held,
            const QString& userId);
    };
    // At the place of each room in the client's room order; an entry that holds another room than the one at
    // its place starts again.
    std::vector<RoomMemberIdentities> memberIdentities;
    // What a walk over the other rooms found of one user: the hints of the rooms that hold member state of the
    // user, in the client's room order, among the first `scanned` rooms of that order (a walk stops once it has
    // what it needs; a later one that needs more goes on from there).
    struct OtherRoomFindings
    {
        std::vector<std::shared_ptr<const MemberIdentityHint>> hints;
        std::size_t scanned = 0;
    };
    // The findings of the users asked about from one room. They hold while the account has the same rooms in the
    // same order and no other room's state or membership changed: while the account's state revision less the
    // asking room's own is the same (the walk skips the asking room, so its own changes do not count).
    struct OtherRoomWalks
    {
        std::weak_ptr<matrix::Room> askedFrom;
        quint64 otherRoomsRevision = 0;
        QHash<QString, OtherRoomFindings> users;
    };
    // asking room id -> its walks.
    QHash<QString, OtherRoomWalks> otherRoomWalks;

    // Hands `take` the hints of `userId` that the rooms of `list` other than `askedFrom` hold, in the list's
    // order, while it answers that it wants more; what earlier walks read is not read again while it holds.
    void walkOtherRooms(const matrix::RoomList& list, const matrix::Room& askedFrom, const QString& userId,
        const std::function<bool(const MemberIdentityHint&)>& take);

    // -- the lists handed out --
    // The last list in the service's order, and the last re-sort of that list under other options.
    OrderedRecords listed;
    OrderedRecords resorted;
    quint64 listings = 0;

    // -- emission --
    std::unique_ptr<RoomServiceTimer> emissionTimer;
    quint64 emissions = 0;

    // -- lines left to their first read --
    // The records built with their preview lines left to be worked out, in the order they were built; after a
    // list, the lines nobody read yet are worked out a slice at a time (what working one out asks for, a heal,
    // then happens as it would with a record built with its line).
    std::deque<std::weak_ptr<CachedRecord>> unreadLines;
    std::unique_ptr<RoomServiceTimer> lineSliceTimer;

    // -- listeners --
    bool listenersReady = false;
    QMetaObject::Connection syncConnection;
    QMetaObject::Connection roomStateConnection;
    QMetaObject::Connection accountDataConnection;
    std::unique_ptr<RoomServiceTimer> roomStateFlushTimer;
    QSet<QString> roomsAwaitingStateFlush;
    QSet<QString> pinnedRoomsAwaitingStateFlush;

    // -- healing of missing last events --
    std::unique_ptr<LastEventHealQueue> heals;

    // Empties every per-account cache of the room list.
    void clearAccountCaches()
    {
        dropRecords();
        unreadLines.clear();
        lineSliceTimer.reset();
        directPeers.clear();
        pushRules.clear();
        socialFeed.clear();
        spaces.clear();
        ownPowerLevels.clear();
        groupSigns.clear();
        favouriteOverrides.clear();
        creationTimes.clear();
        createdAsGroups.clear();
        activityTimes.clear();
        memberIdentities.clear();
        otherRoomWalks.clear();
        listed = {};
        resorted = {};
        heals->clear();
    }
};

} // namespace zv
