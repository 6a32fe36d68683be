#include "platform/matrix/model/room_list.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/store/matrix_store.h"

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

// The important state a row of the room list shows (name, avatar, flags, replaced rooms, spaces) or that decides
// whether a room is listed at all (a partition of the application's own rooms): parsed for every room at
// start-up. The other important types (power levels, join rules, topic, ...) stay in the store until a room
// first asks for them, which most rooms never do before the first sync. (The topic, which the application's
// feed-room test reads of every room, was measured in this read: its texts added 4.8 MB to the restore of
// 10,000 rooms for at most a few percent of the first list.)
bool isListedStateType(const QString& type)
{
    static const QSet<QString> listed{u"m.room.name"_s,       u"m.room.avatar"_s,    u"m.room.canonical_alias"_s,
                                      u"m.room.encryption"_s, u"m.room.create"_s,    u"m.room.tombstone"_s,
                                      u"app.social.partition"_s};
    return listed.contains(type);
}

} // namespace

QStringList RoomList::defaultImportantStateTypes()
{
    return {u"m.room.name"_s,         u"m.room.avatar"_s,      u"m.room.encryption"_s,    u"m.room.canonical_alias"_s,
            u"m.room.tombstone"_s,    u"m.room.create"_s,      u"m.room.power_levels"_s,  u"m.room.topic"_s,
            u"m.room.join_rules"_s,   u"m.room.pinned_events"_s, u"m.room.history_visibility"_s};
}

RoomList::RoomList(QString ownUserId, MatrixStore* store)
    : context_(std::make_shared<RoomContext>())
{
    context_->ownUserId = std::move(ownUserId);
    context_->store = store;
    context_->lastEventTypes = RoomContext::defaultLastEventTypes();
}

RoomList::~RoomList()
{
    context_->store = nullptr;
    context_->decryptor.reset();
}

void RoomList::load(const QStringList& importantStateTypes)
{
    ++context_->stateRevision;
    context_->changes.noteEverything();
    rooms_.clear();
    order_.clear();
    directRooms_.clear();
    context_->accountData.clear();
    context_->pushRuleIndex.reset();
    context_->parsedTexts.clear();
    context_->storedState.clear();
    context_->storedStateTexts.clear();
    auto* store = context_->store;
    if (!store)
        return;

    const auto records = store->rooms().rooms();
    rooms_.reserve(static_cast<qsizetype>(records.size()));
    order_.reserve(records.size());
    for (const auto& record : records) {
        auto room = std::make_shared<Room>(record.roomId, context_);
        room->applyRecord(record);
        if (record.membership == Membership::Invite || record.membership == Membership::Knock) {
            std::vector<Event> stripped;
            for (auto& event : store->rooms().inviteState(record.roomId))
                stripped.emplace_back(std::move(event.event), Event::Status::RoomState, record.roomId);
            room->setInviteState(std::move(stripped));
        }
        rooms_.insert(record.roomId, room);
        order_.push_back(std::move(room));
    }

    QStringList listedTypes;
    context_->deferredStateTypes.clear();
    for (const auto& type : importantStateTypes) {
        if (isListedStateType(type))
            listedTypes.append(type);
        else
            context_->deferredStateTypes.append(type);
    }

    // Every room learns that it holds all of each listed type, then takes its texts one by one as the query
    // hands them out. The rooms keep the texts and parse them when asked: most rooms are only ever shown as a row.
    for (const auto& held : order_) {
        for (const auto& type : std::as_const(listedTypes))
            held->preloadStateTexts(type, {});
    }
    for (auto& state : store->rooms().stateTextsOfTypes(listedTypes)) {
        const auto room = rooms_.constFind(state.roomId);
        if (room == rooms_.cend())
            continue;
        std::vector<std::pair<QString, std::string>> text;
        text.emplace_back(std::move(state.stateKey), std::move(state.json));
        (*room)->preloadStateTexts(state.type, std::move(text));
    }

    for (auto& [roomId, byType] : store->accountData().allRooms()) {
        const auto room = rooms_.value(roomId);
        if (!room)
            continue;
        for (auto& [type, content] : byType)
            room->setAccountData(type, std::move(content));
    }
    for (auto& [type, content] : store->accountData().all())
        setAccountData(type, std::move(content));

    // Rooms whose stored events an upgrade dropped show the placeholder until their last event is fetched again.
    for (const auto& [roomId, since] : store->rooms().lastEventRefreshes()) {
        if (const auto room = rooms_.value(roomId))
            room->markLastEventRefreshing(since);
    }
}

void RoomList::holdStateTypes(const QStringList& types)
{
    auto* store = context_->store;
    if (!store)
        return;
    QStringList wanted;
    for (const auto& type : types) {
        if (std::any_of(order_.begin(), order_.end(), [&type](const auto& room) { return !room->holdsStateTypeWhole(type); }))
            wanted.append(type);
    }
    if (wanted.isEmpty())
        return;
    using Texts = std::vector<std::pair<QString, std::string>>;
    QHash<QString, std::map<QString, Texts>> byRoom;
    for (auto& state : store->rooms().stateTextsOfTypes(wanted)) {
        if (rooms_.contains(state.roomId))
            byRoom[state.roomId][state.type].emplace_back(std::move(state.stateKey), std::move(state.json));
    }
    for (const auto& room : order_) {
        const auto ofRoom = byRoom.find(room->id());
        for (const auto& type : std::as_const(wanted)) {
            Texts texts;
            if (ofRoom != byRoom.end()) {
                if (auto it = ofRoom->find(type); it != ofRoom->end())
                    texts = std::move(it->second);
            }
            room->holdStoredStateTexts(type, std::move(texts));
        }
    }
}

RoomList::StatePrefetch::~StatePrefetch()
{
    if (!context_)
        return;
    context_->prefetchedTypes.clear();
    context_->prefetchedStateTexts.clear();
}

std::unique_ptr<RoomList::StatePrefetch> RoomList::prefetchStateTexts(const QStringList& types) const
{
    auto* store = context_->store;
    if (!store || !context_->prefetchedTypes.isEmpty())
        return std::make_unique<StatePrefetch>(nullptr);
    for (auto& state : store->rooms().stateTextsOfTypes(types)) {
        if (rooms_.contains(state.roomId))
            context_->prefetchedStateTexts.insert(StateAddress{std::move(state.roomId), std::move(state.type),
                                                      std::move(state.stateKey)},
                std::move(state.json));
    }
    for (const auto& type : types)
        context_->prefetchedTypes.insert(type);
    return std::make_unique<StatePrefetch>(context_);
}

std::shared_ptr<Room> RoomList::room(const QString& roomId) const
{
    return rooms_.value(roomId);
}

std::shared_ptr<Room> RoomList::getOrCreate(const QString& roomId)
{
    if (auto existing = rooms_.value(roomId))
        return existing;
    auto room = std::make_shared<Room>(roomId, context_);
    if (const auto direct = context_->accountData.find(u"m.direct"_s); direct != context_->accountData.end()) {
        if (direct->second.is_object()) {
            for (const auto& [userId, roomIds] : direct->second.items()) {
                if (zv::platform::json::toQStringList(roomIds).contains(roomId)) {
                    room->setDirectUserId(QString::fromStdString(userId));
                    directRooms_.append(roomId);
                    break;
                }
            }
        }
    }
    rooms_.insert(roomId, room);
    order_.push_back(room);
    ++context_->stateRevision;
    context_->changes.note(roomId);
    return room;
}

void RoomList::remove(const QString& roomId)
{
    const auto room = rooms_.take(roomId);
    if (!room)
        return;
    // What the room read from the store goes with it: a room of that id made later reads its own.
    context_->storedState.clear();
    context_->storedStateTexts.clear();
    order_.erase(std::remove(order_.begin(), order_.end(), room), order_.end());
    directRooms_.removeAll(roomId);
    ++context_->stateRevision;
    context_->changes.note(roomId);
}

std::vector<std::shared_ptr<Room>> RoomList::rooms() const
{
    return order_;
}

std::vector<std::shared_ptr<Room>> RoomList::joinedAndInvited() const
{
    std::vector<std::shared_ptr<Room>> listed;
    listed.reserve(order_.size());
    for (const auto& room : order_) {
        const auto membership = room->membership();
        if (membership == Membership::Join || membership == Membership::Invite)
            listed.push_back(room);
    }
    return listed;
}

std::optional<nlohmann::json> RoomList::accountData(const QString& type) const
{
    const auto it = context_->accountData.find(type);
    if (it == context_->accountData.end())
        return std::nullopt;
    return it->second;
}

void RoomList::setAccountData(const QString& type, nlohmann::json content)
{
    if (type == u"m.direct")
        applyDirect(content);
    else if (type == u"m.push_rules")
        context_->pushRuleIndex.reset();
    context_->accountData.insert_or_assign(type, std::move(content));
    // Global account data (push rules, direct chats, ...) may touch every room.
    context_->changes.noteEverything();
}

void RoomList::applyDirect(const nlohmann::json& content)
{
    for (const auto& roomId : std::as_const(directRooms_)) {
        if (const auto room = rooms_.value(roomId))
            room->setDirectUserId({});
    }
    directRooms_.clear();
    if (!content.is_object())
        return;
    for (const auto& [userId, roomIds] : content.items()) {
        const auto user = QString::fromStdString(userId);
        for (const auto& roomId : zv::platform::json::toQStringList(roomIds)) {
            const auto room = rooms_.value(roomId);
            // A room listed under two users keeps the first; m.direct is written by clients and may disagree.
            if (!room || room->isDirectChat())
                continue;
            room->setDirectUserId(user);
            directRooms_.append(roomId);
        }
    }
}

} // namespace matrix
