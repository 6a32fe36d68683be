#pragma once

#include "platform/matrix/model/event.h"
#include "platform/matrix/model/event_decryptor.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/power_levels.h"
#include "platform/matrix/model/room_receipts.h"
#include "platform/matrix/store/store_types.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace matrix {

class MatrixStore;

// Values kept by a key, the last kCapacity of them (events parsed from stored text, texts read from the store):
// the oldest goes first. A kept value stays where it is until it goes.
template <class Key, class Value>
class RecentlyKept
{
public:
    static constexpr std::size_t kCapacity = 256;

    // The value kept under the key; null when there is none.
    const Value* find(const Key& key) const
    {
        const auto it = index_.constFind(key);
        return it == index_.cend() ? nullptr : &slots_[*it].second;
    }
    // Keeps the value under the key (which holds none); valid until kCapacity more are kept or clear().
    const Value& keep(const Key& key, Value value)
    {
        if (slots_.empty())
            slots_.reserve(kCapacity); // the kept values never move
        std::size_t slot = slots_.size();
        if (slot < kCapacity) {
            slots_.emplace_back(key, std::move(value));
        } else {
            slot = next_;
            next_ = (next_ + 1) % kCapacity;
            index_.remove(slots_[slot].first);
            slots_[slot] = {key, std::move(value)};
        }
        index_.insert(key, slot);
        return slots_[slot].second;
    }
    void clear()
    {
        slots_.clear();
        index_.clear();
        next_ = 0;
    }

private:
    std::vector<std::pair<Key, Value>> slots_; // a ring; next_ is the oldest once it is full
    QHash<Key, std::size_t> index_;
    std::size_t next_ = 0;
};

// Where a state event is: its room, type and state key.
struct StateAddress
{
    QString roomId;
    QString type;
    QString stateKey;

    friend bool operator==(const StateAddress&, const StateAddress&) = default;
    friend size_t qHash(const StateAddress& address, size_t seed = 0)
    {
        return qHashMulti(seed, address.roomId, address.type, address.stateKey);
    }
};

// Which rooms changed in memory (membership, summary, unread counts, last event, direct marking, room account
// data, state set on them), in the order of the changes, for readers that keep what they derived from the rooms
// and look again only at the rooms that changed. Bounded: a reader whose place fell out of the log, or that sees
// everything() move (a change that may touch every room), looks at every room again.
class RoomChangeLog
{
public:
    // The place after the last change: a reader keeps it and later asks what changed since.
    quint64 end() const { return start_ + ids_.size(); }
    // Moves whenever a change may have touched every room.
    quint64 everything() const { return everything_; }
    void note(const QString& roomId)
    {
        ids_.push_back(roomId);
        if (ids_.size() > kKept) {
            ids_.pop_front();
            ++start_;
        }
    }
    void noteEverything() { ++everything_; }
    // Hands `take` the rooms that changed since `place` (a room may come more than once); false, handing over
    // nothing, when the log no longer holds that place.
    template <class Take>
    bool since(quint64 place, Take&& take) const
    {
        if (place < start_ || place > end())
            return false;
        for (auto it = ids_.begin() + std::ptrdiff_t(place - start_); it != ids_.end(); ++it)
            take(*it);
        return true;
    }

private:
    static constexpr std::size_t kKept = 4096;
    std::deque<QString> ids_;
    quint64 start_ = 0;
    quint64 everything_ = 0;
};

// What every room of one account shares: the signed-in user, the account's store (rooms read what they do not
// hold from it; none for rooms kept in memory only), the global account data, which event types may be a
// room's last event, and how the encrypted events read from the store are decrypted. Owned by the RoomList;
// rooms keep it alive.
struct RoomContext
{
    QString ownUserId;
    MatrixStore* store = nullptr;
    std::map<QString, nlohmann::json> accountData; // global account data: type -> content
    QSet<QString> lastEventTypes;                  // see Room::lastEvent
    // Important state types the room list left in the store at start-up; rooms read them on first use.
    QStringList deferredStateTypes;
    // Decrypts the encrypted events read from the store; none until the encryption layer installs one.
    std::shared_ptr<RoomEventDecryptor> decryptor;
    // Grows whenever events that did not decrypt may decrypt now: a decryptor was installed, room keys arrived.
    quint64 decryptionGeneration = 0;
    // Grows with every step of any room's state revision (Room::stateRevision) and whenever the list gains or
    // loses rooms: what was read from the rooms' state, in the list's order, holds while it is unchanged.
    quint64 stateRevision = 0;
    // The rooms that changed in memory, for readers that follow them (see RoomChangeLog).
    RoomChangeLog changes;
    // The account's "m.push_rules" by rule id, for the rules named after rooms: whether the first rule of that id
    // in global.override (and global.room) is enabled and makes no notification. Built on first use; whoever
    // replaces or clears the push rules in accountData resets it.
    struct PushRuleIndex
    {
        QHash<QString, bool> silentOverride;
        QHash<QString, bool> silentRoom;
    };
    mutable std::optional<PushRuleIndex> pushRuleIndex;

    // A number for a text a room holds (unique in the process, so never mistaken for an older text), naming it in
    // parsedTexts.
    static quint64 nextTextSerial();
    // Texts rooms hold (their start-up state, a last event read from the store) as they were parsed last, by the
    // number the room gave the text: a room asked several times for the same state (a record reads the create
    // and name events often) parses it once, while the rooms keep only the text, a fraction of the parsed tree.
    mutable RecentlyKept<quint64, Event> parsedTexts;
    // State read from the store for rooms that do not hold it, as it was parsed last: what a room reads to be
    // shown as a row stays in the store, and a room asked for it again soon after reads it once.
    mutable RecentlyKept<StateAddress, Event> storedState;
    // The same state as the texts read from the store: a room that only wants one string of it (a topic, a join
    // rule) reads that from the text without parsing it, and the store only once.
    mutable RecentlyKept<StateAddress, std::string> storedStateTexts;
    // State texts read for every room at once, for a pass that reads these types of every room
    // (RoomList::prefetchStateTexts): a room that does not hold one takes it from here instead of asking the
    // store, and a room missing here has none. Empty outside such a pass.
    QSet<QString> prefetchedTypes;
    QHash<StateAddress, std::string> prefetchedStateTexts;

    // The types lastEventTypes holds unless the owner sets others.
    static QSet<QString> defaultLastEventTypes();

    // The event as the account reads it: an m.room.encrypted event decrypted in memory when it can be (a local
    // echo the store keeps sealed is opened with the store's key), any other event as it is. The result keeps
    // what the store holds as Event::original(). Use on the store's thread.
    Event readable(const Event& event) const;
    Event readable(const StoredEvent& stored) const;
    // The same for many events, in their order; the decryptor takes the encrypted ones at once (decryptAll).
    // `meanwhile`, when given, runs once on this thread: while the decryptor works side by side, or at once when
    // there is nothing for it to do (see RoomEventDecryptor::decryptAll).
    std::vector<Event> readable(std::vector<Event> events, const std::function<void()>& meanwhile = {}) const;
};

// Whether the event may stand for its room in a list: its type is one of `types`, and it is not an encrypted
// reaction (the relation of an encrypted event is readable without its keys).
bool mayStandForRoom(const QSet<QString>& types, const nlohmann::json& event);
// The same by the event's type and content."m.relates_to".rel_type.
bool mayStandForRoom(const QSet<QString>& types, const QString& type, const QString& relationType);

// An encrypted event that is still encrypted (not decrypted, not redacted).
bool isUndecrypted(const Event& event);

// The notification setting of a room as the account's push rules express it.
enum class PushRuleState { Notify, MentionsOnly, DontNotify };

// A child of a space: an m.space.child state event naming at least one server in "via".
struct SpaceChild
{
    QString roomId; // the state key
    QStringList via;
    QString order;  // empty when none
    bool suggested = false;
};

// One room of the account, in memory. It holds what the room list needs (membership, summary, counts, the
// state of the types it has read, room account data, typing users, the last event) and reads the rest (member
// state of lazy-loaded rooms, other state types, receipts, stored events) from the store on first use.
// The SyncProcessor keeps it up to date; the setters are for it and for the client's own changes.
// Use on one thread.
// A set of a few texts in one sorted array. A room keeps several such sets (state types held whole, keys the
// store did not have) and most of them hold one to three texts, where a hash set would cost a table each.
class SmallStringSet
{
public:
    bool contains(const QString& text) const
    {
        const auto it = std::lower_bound(items_.begin(), items_.end(), text);
        return it != items_.end() && *it == text;
    }
    void insert(const QString& text)
    {
        const auto it = std::lower_bound(items_.begin(), items_.end(), text);
        if (it == items_.end() || *it != text)
            items_.insert(it, text);
    }
    void remove(const QString& text)
    {
        const auto it = std::lower_bound(items_.begin(), items_.end(), text);
        if (it != items_.end() && *it == text)
            items_.erase(it);
    }

private:
    std::vector<QString> items_;
};

class Room
{
public:
    Room(QString roomId, std::shared_ptr<RoomContext> context);

    const QString& id() const { return id_; }
    // A number no other room object of the process had: with stateRevision(), what a reader derived from this
    // room's state is known to hold even where another object of the same id replaced the room.
    quint64 serial() const { return serial_; }
    const QString& ownUserId() const { return context_->ownUserId; }

    // -- membership and summary --
    Membership membership() const { return membership_; }
    void setMembership(Membership membership)
    {
        membership_ = membership;
        stateChanged();
        changed();
    }
    // m.joined_member_count / m.invited_member_count of the summary; nothing until a sync gave them.
    std::optional<qint64> joinedMemberCount() const { return joinedMemberCount_; }
    std::optional<qint64> invitedMemberCount() const { return invitedMemberCount_; }
    // m.heroes of the summary.
    const QStringList& heroes() const { return heroes_; }
    const QString& prevBatch() const { return prevBatch_; }
    // The token before the oldest stored event, after history paging moved it back.
    void setPrevBatch(QString token) { prevBatch_ = std::move(token); }
    // Takes what a sync (or the store) says; absent fields of an update keep their values.
    void applyRecord(const RoomRecord& record);
    void applyUpdate(const RoomUpdate& update);

    // -- unread counts (settable in memory, e.g. after reading the room) --
    qint64 notificationCount() const { return notificationCount_; }
    qint64 highlightCount() const { return highlightCount_; }
    void setNotificationCount(qint64 count)
    {
        notificationCount_ = count;
        changed();
    }
    void setHighlightCount(qint64 count)
    {
        highlightCount_ = count;
        changed();
    }

    // -- state --
    // The current state event of (type, key). For an invite, the stripped state of the invite answers first.
    std::optional<Event> state(const QString& type, const QString& stateKey = {}) const;
    // Every state event of one type (all keys).
    std::vector<Event> statesOfType(const QString& type) const;
    // The same states, each given as the JSON text the room keeps it as (event null) where it holds one, else as
    // its event (text null): for readers of a few members of many states that need not parse them
    // (json::StringMemberReader). The stripped state of an invite or knock comes as events.
    void forEachStateOfType(const QString& type,
        const std::function<void(const std::string* text, const Event* event)>& visit) const;
    // Whether the room has a current state event of (type, key), as state() would find it, without parsing it.
    bool hasState(const QString& type, const QString& stateKey = {}) const;
    // content.<key> of the state event of (type, ""), when it is a string; empty otherwise. Reads the one string
    // from the text of a state held or read as text instead of parsing the event where it can.
    QString contentString(const QString& type, const char* key) const;
    // Takes a state event (or a stripped one of an invite) as the current state of its (type, key).
    void setState(const Event& event);
    // Replaces the stripped state of an invite or knock; an empty list drops it.
    void setInviteState(std::vector<Event> events);
    const std::vector<Event>& inviteState() const { return inviteState_; }
    // The room's current state event of that id: among the state it holds in memory, else the store's current
    // state of the keys it does not hold.
    std::optional<Event> stateEventById(const QString& eventId) const;
    // Grows with every change of the state held in memory or of the membership (a type read whole from the store
    // on first use counts as one): an answer of state() read at one revision holds while it is unchanged.
    quint64 stateRevision() const { return stateRevision_; }
    // Whether all state of a type is known: lazy loading leaves members out until they are fetched.
    bool isStateTypeLoaded(const QString& type) const;
    // Marks a type whose state was fetched whole (in memory and in the store).
    void markStateTypeLoaded(const QString& type);
    // Holds the given state in memory without reading the store for it again (the room list's start-up load), as
    // the text the store keeps, parsed when asked for: state key -> JSON text. A later call for the type adds
    // its texts to those held.
    void preloadStateTexts(const QString& type, std::vector<std::pair<QString, std::string>> texts);
    // Holds the whole of a type as the store keeps it, from texts read for many rooms at once
    // (RoomList::holdStateTypes), as the room would on its first statesOfType: keys held in memory stay, being as
    // new as the store or newer. Nothing for a type held whole already. The revision stays: state() answers the
    // store's copy either way.
    void holdStoredStateTexts(const QString& type, std::vector<std::pair<QString, std::string>> texts);
    bool holdsStateTypeWhole(const QString& type) const { return wholeTypes_.contains(type); }

    // -- m.room.create --
    // content.type ("m.space", ...); empty for a plain room.
    QString createType() const;
    bool isSpace() const;
    // content.room_version, "1" when absent.
    QString roomVersion() const;
    // content.creator, else the sender of m.room.create (room version 11 dropped "creator").
    QString creator() const;
    // Who created the room: the sender of m.room.create and, in room version 12 and later, the users of its
    // content.additional_creators.
    QStringList creators() const;

    // -- names and looks --
    // m.room.name's name, trimmed; empty when none.
    QString name() const;
    // The room's name as the protocol computes it: its name, else its canonical alias, else one composed of the
    // heroes' names ("Alice", "Alice and Bob", "Alice, Bob, and 3 others", "Empty Room (was Alice)",
    // "Empty Room"). A direct chat without heroes is named after its peer, an invite without them after the
    // inviter.
    QString displayName() const;
    // displayName() without the user ids that tell apart members of the same name in a composed name: reads the
    // heroes' member events only, never the whole member list.
    QString displayNameWithoutIds() const;
    // m.room.avatar's url; for a direct chat without one, the peer's avatar. Empty when none.
    QString avatarUrl() const;
    QString canonicalAlias() const;
    QStringList altAliases() const;
    QString topic() const;
    // m.room.encryption's algorithm; empty when the room is not encrypted.
    QString encryptionAlgorithm() const;
    bool isEncrypted() const { return !encryptionAlgorithm().isEmpty(); }
    // m.room.join_rules' join_rule; empty when none.
    QString joinRule() const;

    // -- direct chats (the account's m.direct) --
    // The user m.direct lists this room under; empty when it is no direct chat.
    const QString& directUserId() const { return directUserId_; }
    bool isDirectChat() const { return !directUserId_.isEmpty(); }
    void setDirectUserId(QString userId)
    {
        directUserId_ = std::move(userId);
        changed();
    }

    // -- room account data --
    std::optional<nlohmann::json> accountData(const QString& type) const;
    void setAccountData(const QString& type, nlohmann::json content);
    // m.tag's tags: tag -> its object ({"order": 0.5}); an empty object when none.
    nlohmann::json tags() const;
    bool hasTag(const QString& tag) const;
    bool isFavourite() const { return hasTag(QStringLiteral("m.favourite")); }
    bool isLowPriority() const { return hasTag(QStringLiteral("m.lowpriority")); }
    // The order of the m.favourite tag; nothing when the room is no favourite or its order is not a number.
    std::optional<double> favouriteOrder() const;
    // m.marked_unread's unread (or the older com.famedly.marked_unread).
    bool isMarkedUnread() const;
    // The room's notification setting in the account's m.push_rules: an enabled override rule named after the
    // room with no notifying action mutes it; such a room rule limits it to mentions.
    PushRuleState pushRuleState() const;

    // -- last event --
    // The newest event that may stand for the room in a list (mayStandForRoom with RoomContext::lastEventTypes):
    // the one set last, else the newest such event among the last stored ones, decrypted in memory. An encrypted
    // one that did not decrypt is tried again once events may decrypt (RoomContext::decryptionGeneration moved);
    // when it then turns out not to stand for the room (an encrypted reaction), the stored events are looked
    // at again. A placeholder of type Event::kRefreshingLastEventType while it is unknown.
    std::optional<Event> lastEvent() const;
    // The same event without copying it: null when there is none; valid until the room's last event changes
    // (setLastEvent, a sync, a later lastEvent call that decrypts it) or, for a last event read from the store,
    // until the account's rooms parsed many other texts they hold (RoomContext::parsedTexts): read it at once.
    const Event* lastEventIfAny() const;
    // Changes (to a number no room had before) whenever lastEventIfAny() would answer another event: set, cleared,
    // read from the store, decrypted. Reads the last event as lastEventIfAny does, without parsing it.
    quint64 lastEventRevision() const;
    // The time (origin_server_ts) of the last event, without decrypting it: what ordering rooms by their activity
    // needs. 0 without a last event.
    qint64 lastEventTime() const;
    // The last event as the store's columns name it, for a last event held as the store's text: read as
    // lastEventIfAny reads it, without parsing it. None for any other last event (none, set in memory, a
    // placeholder, encrypted).
    struct StoredLastEvent
    {
        QString id;
        QString type;
        qint64 originServerTs = 0;
        Event::Status status = Event::Status::Synced;
    };
    std::optional<StoredLastEvent> storedLastEvent() const;
    void setLastEvent(Event event);
    // Makes the last event a placeholder of type Event::kRefreshingLastEventType (a limited sync skipped events).
    void markLastEventRefreshing(qint64 originServerTs);
    // The room's history holds no event that may be its last event.
    void clearLastEvent();
    bool isLastEventRefreshing() const;

    // -- members --
    // The member state of a user (a member that left keeps its name through the previous content); nothing
    // when the room holds none.
    std::optional<Member> member(const QString& userId) const;
    // The member, or a bare member of that id.
    Member memberOrBare(const QString& userId) const;
    // memberOrBare(userId).displayName(), read from the text of a member event held or read as text where it
    // can be (a joined, invited or knocking member), without parsing the event.
    QString memberDisplayName(const QString& userId) const;
    // Joined, invited and knocking members, as far as the room holds them (lazy loading leaves some out).
    std::vector<Member> participants() const;
    // The same participants in the same order, each as its user id, raw display name and avatar URL, read from
    // the member texts the room keeps without parsing them where it can: for a reader of many rooms' members
    // that needs no more of them.
    void forEachParticipant(const std::function<void(const Member::ParticipantText&)>& visit) const;
    // The member's computed name, followed by " (<user id>)" when another joined or invited member has the same
    // display name.
    QString disambiguatedName(const QString& userId) const;
    // Who invited the signed-in user: the sender of its own m.room.member of the invite; empty when unknown.
    QString inviter() const;
    // Whether the signed-in user is invited to a direct chat: its own m.room.member of the invite carries
    // "is_direct": true. m.direct names such a room only once the invite is accepted.
    bool isDirectInvite() const;

    // -- typing, pins, spaces --
    const QStringList& typingUserIds() const { return typingUserIds_; }
    void setTypingUserIds(QStringList userIds) { typingUserIds_ = std::move(userIds); }
    // m.room.pinned_events' pinned ids.
    QStringList pinnedEventIds() const;
    // The m.space.child events naming at least one server in "via". Throws std::logic_error
    // "Room is not a space!" for a room that is not a space.
    std::vector<SpaceChild> spaceChildren() const;

    // -- power levels --
    PowerLevels powerLevels() const;
    qint64 userPowerLevel(const QString& userId) const;
    qint64 ownPowerLevel() const { return userPowerLevel(ownUserId()); }
    // Whether the signed-in user may do these.
    bool canSendState(const QString& type) const;
    bool canSend(const QString& type) const;
    bool canKick() const;
    bool canBan() const;
    bool canRedact() const;
    bool canInvite() const;

    // -- receipts (read from the store) --
    RoomReceipts receipts() const;

private:
    // One state event as the room holds it: the event when it came parsed (a sync, a page of history, the
    // client's own changes), else the text the store keeps, parsed when asked for (RoomContext::parsedTexts).
    // State read from the store on first use is not held (RoomContext::storedState).
    struct HeldState
    {
        Event event;
        std::string text;
        quint64 serial = 0; // names the text in RoomContext::parsedTexts
    };
    using StateMap = std::map<QString, HeldState>; // state key -> event
    // The event of a held state; parsed from its text when it is held as text.
    Event eventOf(const HeldState& held) const;
    const Event& parsedText(const std::string& text, quint64 serial, Event::Status status) const;
    const StateMap* loadedType(const QString& type) const;
    const Event* invitedState(const QString& type, const QString& stateKey) const;
    // Where state() finds the state of (type, key), parsing nothing: a parsed event, a state held in memory (parsed
    // or as text) or the text read from the store (RoomContext::storedStateTexts); all null when there is none.
    // The pointers are valid until the room's state changes or the context keeps many more.
    struct FoundState
    {
        const Event* event = nullptr;
        const HeldState* held = nullptr;
        const std::string* storedText = nullptr;
    };
    FoundState findState(const QString& type, const QString& stateKey) const;
    // The text of a found state that nothing parsed lately, to read a member of it without parsing it.
    const std::string* unparsedText(const FoundState& found) const;
    std::optional<qint64> userPowerLevelOfText(const QString& userId) const;
    QString heroName(const QString& userId, bool withIds) const;
    QString composeName(bool withIds) const;
    QString nameWithoutComposing() const;
    // How many participants bear each raw display name (trimmed); rebuilt after state or membership changed.
    const QHash<QString, int>& participantNameCounts() const;

    QString id_;
    quint64 serial_;
    std::shared_ptr<RoomContext> context_;
    Membership membership_ = Membership::Join;
    std::optional<qint64> joinedMemberCount_;
    std::optional<qint64> invitedMemberCount_;
    QStringList heroes_;
    QString prevBatch_;
    qint64 notificationCount_ = 0;
    qint64 highlightCount_ = 0;
    QString directUserId_;
    QStringList typingUserIds_;

    // type -> state key -> event. A type in wholeTypes_ holds every key; of other types only the keys seen.
    mutable std::map<QString, StateMap> state_;
    mutable SmallStringSet wholeTypes_;
    // Keys of types not held whole that the store was asked for and did not have: type -> state keys.
    mutable std::map<QString, SmallStringSet> missingState_;
    SmallStringSet loadedTypesWithoutStore_;
    std::vector<Event> inviteState_;
    std::map<QString, nlohmann::json> accountData_;
    mutable quint64 stateRevision_ = 0; // grows with every change of the state held or of the membership
    // Notes the room in its context's change log.
    void changed() const { context_->changes.note(id_); }
    // One step of the room's state revision, and of the revision of all rooms that its context keeps.
    void stateChanged() const
    {
        ++stateRevision_;
        ++context_->stateRevision;
    }
    mutable QHash<QString, int> nameCounts_;
    mutable std::optional<quint64> nameCountsRevision_;
    // The newest stored event that may stand for the room, decrypted where it can be and judged by its clear type.
    std::optional<Event> decryptedStoredLastEvent() const;
    void loadLastEvent() const;

    // Tries the decryption of an encrypted last event again when events may decrypt now.
    void retryLastEventDecryption() const;
    void lastEventChanged() const { lastEventRevision_ = RoomContext::nextTextSerial(); }
    void dropLastEventText();

    mutable std::optional<Event> lastEvent_;
    // A last event read from the store and not encrypted is held as its text (lastEventHeldAsText_; lastEvent_
    // then empty), with the columns read beside it.
    mutable std::string lastEventText_;
    mutable QString lastEventTextId_;
    mutable QString lastEventTextType_;
    mutable qint64 lastEventTextTime_ = 0;
    mutable Event::Status lastEventTextStatus_ = Event::Status::Synced;
    mutable quint64 lastEventRevision_ = 0; // also names lastEventText_ in RoomContext::parsedTexts
    mutable bool lastEventHeldAsText_ = false;
    mutable bool lastEventKnown_ = false;
    mutable std::optional<qint64> storedLastEventTime_; // read before lastEvent_ is known
    // The decryption generation lastEvent_ was last read under; none while it was not tried.
    mutable std::optional<quint64> lastEventDecryption_;
};

} // namespace matrix
