#include "platform/matrix/sync/sync_processor.h"

#include "platform/async/fault_point.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/model/redaction.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/store/raw_event_texts.h"

#include <QMetaMethod>

#include <algorithm>
#include <future>
#include <memory>
#include <string_view>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

namespace json = zv::platform::json;

const nlohmann::json& nullJson()
{
    static const nlohmann::json null;
    return null;
}

const nlohmann::json& member(const nlohmann::json& object, std::string_view key)
{
    const auto* found = json::findMember(object, key);
    return found ? *found : nullJson();
}

// object[key]["events"] when it is an array, else null (what a section without events gives).
const nlohmann::json& eventsOf(const nlohmann::json& object, std::string_view key)
{
    const auto& events = member(member(object, key), "events");
    return events.is_array() ? events : nullJson();
}

bool hasStringMember(const nlohmann::json& object, std::string_view key)
{
    const auto* found = json::findMember(object, key);
    return found && found->is_string();
}

// The member when it is a non-empty string.
const std::string* nonEmptyString(const nlohmann::json& object, std::string_view key)
{
    const auto* found = json::findMember(object, key);
    if (!found || !found->is_string())
        return nullptr;
    const auto& text = found->get_ref<const std::string&>();
    return text.empty() ? nullptr : &text;
}

// What the store keeps of a timeline: an object with a non-empty string event_id and type.
bool isTimelineEvent(const nlohmann::json& event)
{
    return nonEmptyString(event, "event_id") && nonEmptyString(event, "type");
}

bool isStateEvent(const nlohmann::json& event)
{
    return nonEmptyString(event, "type") && hasStringMember(event, "state_key");
}

std::optional<qint64> nonNegative(const nlohmann::json& object, std::string_view key)
{
    const auto value = json::optInt64(object, key);
    if (!value)
        return std::nullopt;
    return std::max<qint64>(0, *value);
}

// A room id is at most 255 bytes long, and so is a user id; a longer key or entry names nobody (and would be
// copied into every record of it).
constexpr std::size_t kMaxIdentifierLength = 255;

// The non-empty strings of an array of identifiers, without those too long to be one.
QStringList identifierList(const nlohmann::json& value)
{
    QStringList list;
    if (!value.is_array())
        return list;
    for (const auto& item : value) {
        if (!item.is_string())
            continue;
        const auto& text = item.get_ref<const std::string&>();
        if (!text.empty() && text.size() <= kMaxIdentifierLength)
            list.append(QString::fromStdString(text));
    }
    return list;
}

// The longest text a room event may have. The server refuses to create an event above 64 KiB, and what an answer
// adds to one (unsigned: the replaced content, the redacting event, bundled relations) stays well below this. A
// longer one is damaged or hostile: it is left out, so that its size is not copied into the store, the rooms and
// every listener.
constexpr std::size_t kMaxEventText = 1024 * 1024;

// The length of the strings of a value, keys included, counted until it passes `budget`.
std::size_t textLength(const nlohmann::json& value, std::size_t budget)
{
    std::size_t length = 0;
    const auto add = [&](std::size_t more) {
        length += more;
        return length <= budget;
    };
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        add(value.get_ref<const std::string&>().size());
        break;
    case nlohmann::json::value_t::object:
        for (const auto& [key, item] : value.items()) {
            if (!add(key.size() + 4) || !add(textLength(item, budget - length)))
                break;
        }
        break;
    case nlohmann::json::value_t::array:
        for (const auto& item : value) {
            if (!add(1 + textLength(item, budget - length)))
                break;
        }
        break;
    default:
        add(8);
        break;
    }
    return length;
}

// The most text an account data content may have. Account data is the user's own (a direct-room map, push rules,
// tags, what the apps keep), far below this even for the largest accounts; a larger one is damaged or hostile and
// would be copied into the store, the rooms and the listeners. It is left out: the content stored before stays.
constexpr std::size_t kMaxAccountDataText = 8 * 1024 * 1024;

bool withinAccountDataSize(const nlohmann::json& content)
{
    return textLength(content, kMaxAccountDataText) <= kMaxAccountDataText;
}

// Whether the event's text, as received when the body came with the answer, is within kMaxEventText.
bool withinEventSize(const nlohmann::json& event, const RawEventTexts& texts)
{
    if (const auto text = texts.text(event); !text.empty())
        return text.size() <= kMaxEventText;
    return textLength(event, kMaxEventText) <= kMaxEventText;
}

// Responses with this many events or more copy their events on a second thread while the store writes.
constexpr std::size_t kParallelCopyThreshold = 2000;

} // namespace

// One timeline event of a room plan: the response's event as stored (or its redacted copy), and the clear copy
// of an encrypted one, which rooms and listeners get and the store never sees.
struct TimelineItem
{
    const nlohmann::json* source = nullptr;
    std::optional<nlohmann::json> redacted;  // a redaction in the same response removed it
    std::optional<nlohmann::json> decrypted; // in memory only
    bool announce = true; // not stored before
    bool isState = false;

    // What the store keeps.
    const nlohmann::json& stored() const { return redacted ? *redacted : *source; }
    // What rooms and listeners see.
    const nlohmann::json& json() const { return redacted ? *redacted : decrypted ? *decrypted : *source; }
    Event event(Event::Status status, const QString& roomId) const
    {
        Event shown(stored(), status, roomId);
        if (decrypted && !redacted)
            return shown.withDecryption(*decrypted);
        return shown;
    }
};

// What one room of a response asks for, read before anything is written. It points into the response, which
// outlives it; only changed events are copies.
struct SyncProcessor::RoomPlan
{
    QString roomId;
    Membership membership = Membership::Join;
    std::optional<Membership> previous;
    bool known = false; // the room list held the room before this response
    bool heldInviteState = false; // the room still had the stripped state of an invite or knock
    const RawEventTexts* texts = nullptr; // the response's, to size its events
    RoomUpdate update;
    const nlohmann::json* stateBlock = nullptr;   // "state".events, or the stripped state of an invite or knock
    std::unique_ptr<nlohmann::json> keptState;     // the block without its oversized events, when it had any
    const nlohmann::json* timelineArray = nullptr; // "timeline".events
    std::vector<TimelineItem> timeline;            // the valid events to store, oldest first
    bool storeTimelineAsIs = true;                 // timelineArray holds exactly what is to be stored
    bool limited = false;
    int replayed = 0; // timeline events stored before
    std::vector<std::pair<QString, const nlohmann::json*>> redactions; // target id, redaction event
    std::optional<QStringList> typing;
    std::vector<const nlohmann::json*> receiptContents;
    std::vector<std::pair<QString, const nlohmann::json*>> accountData;
    QString roomVersion;

    // Made once the store took the response: standalone copies for the rooms and the signals.
    std::vector<Event> stateEvents; // state block, then the timeline's state events; or the stripped state
    std::vector<Event> timelineEvents;  // the announced events, only while someone listens
    std::optional<Event> lastEvent;
    std::vector<Receipt> receipts;
    std::vector<Event> redacted;
    std::vector<Event> redactedState;

    bool isInvite() const { return membership == Membership::Invite || membership == Membership::Knock; }
};

struct SyncProcessor::Plan
{
    SyncSummary summary;
    std::vector<RoomPlan> rooms;
    std::vector<std::pair<QString, const nlohmann::json*>> accountData;
    std::vector<PresenceUpdate> presence;
    nlohmann::json toDevice = nlohmann::json::array();
    QStringList returned; // forgotten rooms joined, invited to or knocked on again
    RawEventTexts texts;  // the room events' text as received, when the body was given
};

SyncProcessor::SyncProcessor(MatrixStore& store, RoomList& rooms, EncryptionHook* hook, QObject* parent)
    : QObject(parent)
    , store_(store)
    , rooms_(rooms)
    , hook_(hook)
    , forgotten_(store.forgottenRooms())
{
}

SyncProcessor::~SyncProcessor() = default;

SyncSummary SyncProcessor::process(const nlohmann::json& response)
{
    return process(response, std::string_view());
}

SyncSummary SyncProcessor::process(const nlohmann::json& response, std::string_view body)
{
    if (!response.is_object())
        return {};
    Plan plan;
    if (!body.empty())
        plan.texts = RawEventTexts(body, response);
    if (const auto* token = nonEmptyString(response, "next_batch"); token && token->size() <= kMaxSyncTokenLength)
        plan.summary.nextBatch = QString::fromStdString(*token);

    const auto& rooms = member(response, "rooms");
    const std::pair<const char*, Membership> sections[] = {{"leave", Membership::Leave},
                                                           {"join", Membership::Join},
                                                           {"invite", Membership::Invite},
                                                           {"knock", Membership::Knock}};
    for (const auto& [section, membership] : sections) {
        const auto& byId = member(rooms, section);
        if (!byId.is_object())
            continue;
        for (const auto& [roomId, room] : byId.items()) {
            if (roomId.empty() || roomId.size() > kMaxIdentifierLength || !room.is_object())
                continue;
            auto id = QString::fromStdString(roomId);
            if (forgotten_.contains(id)) {
                if (membership == Membership::Leave)
                    continue;
                if (!plan.returned.contains(id))
                    plan.returned.append(id);
            }
            planRoom(plan, std::move(id), room, membership);
        }
    }

    for (const auto& event : eventsOf(response, "account_data")) {
        if (event.is_object() && hasStringMember(event, "type") && member(event, "content").is_object()
            && withinAccountDataSize(event["content"]))
            plan.accountData.emplace_back(json::readString(event, "type"), &event["content"]);
    }

    const auto now = QDateTime::currentDateTimeUtc();
    for (const auto& event : eventsOf(response, "presence")) {
        const auto sender = json::readString(event, "sender");
        const auto& content = member(event, "content");
        if (sender.isEmpty() || !content.is_object())
            continue;
        PresenceUpdate presence{sender, json::readString(content, "presence"), nonNegative(content, "last_active_ago"),
                                std::nullopt, json::optBool(content, "currently_active"),
                                json::readString(content, "status_msg")};
        if (presence.lastActiveAgo && *presence.lastActiveAgo <= now.toMSecsSinceEpoch())
            presence.lastActive = now.addMSecs(-*presence.lastActiveAgo);
        plan.presence.push_back(std::move(presence));
    }

    // The encryption seam sees device traffic before anything else does.
    if (const auto& toDevice = eventsOf(response, "to_device"); toDevice.is_array()) {
        // What the device traffic changes is stored whole or not at all: an Olm message decrypts only once, so
        // a session stored as moved on without the room key its message carried would lose that key when the
        // server delivers the message again (it does until the sync token moves on).
        auto batch = store_.beginSyncBatch();
        auto handed = hook_ ? hook_->processToDevice(toDevice) : toDevice;
        batch.commit();
        if (handed.is_array())
            plan.toDevice = std::move(handed);
    }
    if (hook_) {
        const auto& deviceLists = member(response, "device_lists");
        const auto changed = identifierList(member(deviceLists, "changed"));
        const auto left = identifierList(member(deviceLists, "left"));
        if (!changed.isEmpty() || !left.isEmpty())
            hook_->deviceListsChanged(changed, left);
        const auto& counts = member(response, "device_one_time_keys_count");
        const auto& fallbackTypes = member(response, "device_unused_fallback_key_types");
        if (counts.is_object() || fallbackTypes.is_array())
            hook_->oneTimeKeysCounts(counts, fallbackTypes);
    }

    const bool timelineListened = isSignalConnected(QMetaMethod::fromSignal(&SyncProcessor::timelineEvent));
    const auto lastEventTypes = rooms_.context()->lastEventTypes;
    std::size_t planned = 0;
    for (const auto& room : plan.rooms)
        planned += room.timeline.size() + (room.stateBlock->is_array() ? room.stateBlock->size() : 0);
    // Once the keys of the response's device traffic are taken: the clear copies of the encrypted timeline events,
    // for the rooms and the listeners. The store keeps the events as received, so it takes them while the
    // messages are opened on other threads; the copies for the rooms and listeners need the clear events.
    if (hook_ && decryptTimelines(plan, [&] { write(plan); })) {
        makeEvents(plan, timelineListened, lastEventTypes);
    } else if (planned >= kParallelCopyThreshold) {
        // Copying what the rooms and listeners keep needs no store: for a large response it runs beside the writes.
        auto copies = std::async(std::launch::async,
                                 [&] { makeEvents(plan, timelineListened, lastEventTypes); });
        try {
            write(plan);
        } catch (...) {
            copies.wait();
            throw;
        }
        copies.get();
    } else {
        write(plan);
        makeEvents(plan, timelineListened, lastEventTypes);
    }
    zv::platform::async::faultPoint("sync.committed");
    for (const auto& roomId : std::as_const(plan.returned))
        forgotten_.remove(roomId);
    applyToRooms(plan);
    announce(plan, response);
    return plan.summary;
}

void SyncProcessor::planRoom(Plan& plan, const QString& roomId, const nlohmann::json& room, Membership section)
{
    RoomPlan roomPlan;
    roomPlan.roomId = roomId;
    roomPlan.membership = section;
    roomPlan.texts = &plan.texts;
    const auto existing = rooms_.room(roomId);
    roomPlan.known = existing != nullptr;
    if (existing) {
        roomPlan.previous = existing->membership();
        roomPlan.roomVersion = existing->roomVersion();
        roomPlan.heldInviteState = !existing->inviteState().empty();
    }

    if (roomPlan.isInvite()) {
        roomPlan.stateBlock = &eventsOf(room, section == Membership::Invite ? "invite_state" : "knock_state");
    } else {
        roomPlan.stateBlock = &eventsOf(room, "state");
        planTimeline(roomPlan, member(room, "timeline"), roomPlan.known);
    }
    // Oversized state events are left out; the rest of the block goes on (a copy, in this rare case).
    if (const auto& block = *roomPlan.stateBlock; block.is_array()
        && std::any_of(block.begin(), block.end(),
                       [&](const nlohmann::json& event) { return !withinEventSize(event, plan.texts); })) {
        roomPlan.keptState = std::make_unique<nlohmann::json>(nlohmann::json::array());
        for (const auto& event : block) {
            if (withinEventSize(event, plan.texts))
                roomPlan.keptState->push_back(event);
        }
        roomPlan.stateBlock = roomPlan.keptState.get();
    }
    const auto forEachState = [&roomPlan](const auto& visit) {
        if (roomPlan.stateBlock->is_array()) {
            for (const auto& event : *roomPlan.stateBlock) {
                if (isStateEvent(event))
                    visit(event);
            }
        }
        for (const auto& item : roomPlan.timeline) {
            if (item.isState)
                visit(item.stored());
        }
    };
    forEachState([&](const nlohmann::json& event) {
        if (event["type"] == "m.room.create") {
            const auto version = json::readString(member(event, "content"), "room_version");
            roomPlan.roomVersion = version.isEmpty() ? u"1"_s : version;
        }
        // A leave section also carries bans: the own member event says which.
        if (section == Membership::Leave && event["type"] == "m.room.member"
            && json::readString(event, "state_key") == rooms_.ownUserId())
            roomPlan.membership = json::readString(member(event, "content"), "membership") == u"ban"
                ? Membership::Ban
                : Membership::Leave;
    });
    if (roomPlan.roomVersion.isEmpty())
        roomPlan.roomVersion = u"1"_s;
    // Redactions of events in this same timeline apply before it is stored.
    redactWithinTimeline(roomPlan);

    auto& update = roomPlan.update;
    update.roomId = roomId;
    update.membership = roomPlan.membership;
    const auto& summary = member(room, "summary");
    if (const auto* heroes = json::findMember(summary, "m.heroes"); heroes && heroes->is_array())
        update.heroes = identifierList(*heroes);
    update.joinedMemberCount = nonNegative(summary, "m.joined_member_count");
    update.invitedMemberCount = nonNegative(summary, "m.invited_member_count");
    const auto& unread = member(room, "unread_notifications");
    update.notificationCount = nonNegative(unread, "notification_count");
    update.highlightCount = nonNegative(unread, "highlight_count");
    // A token longer than kMaxSyncTokenLength is none (it would go back to the server in a request).
    if (const auto* prevBatch = json::findMember(member(room, "timeline"), "prev_batch");
        prevBatch && prevBatch->is_string() && prevBatch->get_ref<const std::string&>().size() <= kMaxSyncTokenLength
        && (roomPlan.limited || !roomPlan.known || existing->prevBatch().isEmpty()))
        update.prevBatch = QString::fromStdString(prevBatch->get_ref<const std::string&>());

    for (const auto& event : eventsOf(room, "ephemeral")) {
        const auto type = json::readString(event, "type");
        const auto& content = member(event, "content");
        if (type == u"m.typing")
            roomPlan.typing = identifierList(member(content, "user_ids"));
        else if (type == u"m.receipt" && content.is_object())
            roomPlan.receiptContents.push_back(&content);
    }
    for (const auto& event : eventsOf(room, "account_data")) {
        if (event.is_object() && hasStringMember(event, "type") && member(event, "content").is_object()
            && withinAccountDataSize(event["content"]))
            roomPlan.accountData.emplace_back(json::readString(event, "type"), &event["content"]);
    }

    auto& list = section == Membership::Join     ? plan.summary.joined
        : section == Membership::Invite          ? plan.summary.invited
        : section == Membership::Knock           ? plan.summary.knocked
                                                 : plan.summary.left;
    list.append(roomId);
    plan.rooms.push_back(std::move(roomPlan));
}

void SyncProcessor::planTimeline(RoomPlan& room, const nlohmann::json& timeline, bool knownRoom)
{
    room.limited = json::optBool(timeline, "limited").value_or(false);
    const auto& events = member(timeline, "events");
    if (!events.is_array())
        return;
    room.timelineArray = &events;
    room.timeline.reserve(events.size());
    std::unordered_set<std::string_view> seen; // ids inside the response
    seen.reserve(events.size());
    for (const auto& raw : events) {
        const auto* id = nonEmptyString(raw, "event_id");
        const auto* type = nonEmptyString(raw, "type");
        if (!id || !type)
            continue; // the store refuses it too
        if (!withinEventSize(raw, *room.texts)) {
            room.storeTimelineAsIs = false;
            continue;
        }
        const auto& eventId = *id;
        if (!seen.insert(eventId).second) {
            room.storeTimelineAsIs = false;
            continue;
        }
        // A room stored before may be replayed (the first sync after a restart): announce its events once.
        const bool stored =
            knownRoom && store_.events().event(room.roomId, QString::fromStdString(eventId)).has_value();
        if (stored)
            ++room.replayed;
        if (stored && !room.limited) { // a limited timeline replaces what is stored: keep it whole
            room.storeTimelineAsIs = false;
            continue;
        }
        TimelineItem item{&raw, std::nullopt, std::nullopt, !stored};
        item.isState = hasStringMember(raw, "state_key");
        if (*type == "m.room.redaction") {
            if (const auto target = Event(raw).redacts(); !target.isEmpty())
                room.redactions.emplace_back(target, &raw);
        }
        room.timeline.push_back(std::move(item));
    }
}

bool SyncProcessor::decryptTimelines(Plan& plan, const std::function<void()>& meanwhile)
{
    std::vector<std::pair<QString, const nlohmann::json*>> encrypted;
    std::vector<TimelineItem*> items;
    for (auto& room : plan.rooms) {
        for (auto& item : room.timeline) {
            if (!item.redacted && (*item.source)["type"] == "m.room.encrypted") {
                encrypted.emplace_back(room.roomId, item.source);
                items.push_back(&item);
            }
        }
    }
    if (encrypted.empty())
        return false;
    auto clear = hook_->decryptAll(encrypted, meanwhile);
    for (std::size_t i = 0; i < items.size() && i < clear.size(); ++i) {
        if (clear[i] && isTimelineEvent(*clear[i]))
            items[i]->decrypted = std::move(*clear[i]);
    }
    return true;
}

void SyncProcessor::redactWithinTimeline(RoomPlan& room)
{
    for (const auto& [target, redaction] : room.redactions) {
        for (auto& item : room.timeline) {
            if (item.stored()["event_id"] == target.toStdString() && item.stored()["type"] != "m.room.redaction") {
                item.redacted = redactEvent(item.stored(), *redaction, room.roomVersion);
                room.storeTimelineAsIs = false;
                break;
            }
        }
    }
}

void SyncProcessor::write(Plan& plan)
{
    auto batch = store_.beginSyncBatch();
    auto& roomStore = store_.rooms();
    auto& eventStore = store_.events();
    for (auto& room : plan.rooms) {
        roomStore.update(room.update);
        if (room.isInvite()) {
            roomStore.setInviteState(room.roomId, *room.stateBlock);
        } else {
            // A join made by this client may have been recorded before this sync: the stripped state can
            // outlast the invite membership.
            if (room.previous == Membership::Invite || room.previous == Membership::Knock || room.heldInviteState)
                roomStore.clearInviteState(room.roomId);
            roomStore.putStates(room.roomId, *room.stateBlock, &plan.texts);
        }

        // A gap between what is stored and this timeline: drop the stored events so that paging back from
        // prev_batch fills the timeline without holes. Unconfirmed local echoes stay.
        if (room.limited && room.known) {
            int offset = 0;
            for (;;) {
                const auto page = eventStore.page(room.roomId, offset, 200);
                if (page.empty())
                    break;
                for (const auto& stored : page) {
                    if (stored.status == EventStatus::Synced)
                        eventStore.removeEvent(room.roomId, stored.eventId);
                    else
                        ++offset;
                }
            }
        }

        if (room.timelineArray && room.storeTimelineAsIs) {
            // What the store refuses, so did the plan.
            eventStore.appendEvents(room.roomId, *room.timelineArray, EventStatus::Synced, &plan.texts);
        } else if (!room.timeline.empty()) {
            // The events kept as received still have their text; redacted copies are new.
            std::vector<const nlohmann::json*> events;
            events.reserve(room.timeline.size());
            for (const auto& item : room.timeline)
                events.push_back(&item.stored());
            eventStore.appendEventList(room.roomId, events, EventStatus::Synced, &plan.texts);
        }
        for (const auto& item : room.timeline) {
            if (item.isState)
                roomStore.putState(room.roomId, item.stored());
            if (item.announce)
                ++plan.summary.newTimelineEvents;
        }
        plan.summary.replayedEvents += room.replayed;

        for (const auto& [target, redaction] : room.redactions) {
            const auto stored = eventStore.event(room.roomId, target);
            if (stored && Event(stored->event).isRedacted())
                continue;
            // Where the event may be current state: from its stored copy, else from the state known of the room.
            std::optional<std::pair<QString, QString>> stateSlot;
            if (stored) {
                auto redacted = redactEvent(stored->event, *redaction, room.roomVersion);
                eventStore.replaceEvent(room.roomId, target, redacted);
                if (stored->stateKey)
                    stateSlot.emplace(stored->type, *stored->stateKey);
                room.redacted.emplace_back(std::move(redacted), Event::fromStoreStatus(stored->status), room.roomId);
            } else if (const auto held = stateById(room, target)) {
                stateSlot.emplace(held->type(), held->stateKey().value_or(QString()));
            }
            // A redacted state event that is still the room's current state loses its content there too.
            if (stateSlot) {
                const auto current = roomStore.state(room.roomId, stateSlot->first, stateSlot->second);
                const bool stillCurrent = current && json::readString(current->event, "event_id") == target;
                if (stillCurrent && !Event(current->event).isRedacted()) {
                    auto redacted = redactEvent(current->event, *redaction, room.roomVersion);
                    roomStore.putState(room.roomId, redacted);
                    room.redactedState.emplace_back(std::move(redacted), Event::Status::RoomState, room.roomId);
                }
            }
        }

        for (const auto* content : room.receiptContents) {
            auto stored = store_.receipts().putReceiptContent(room.roomId, *content);
            room.receipts.insert(room.receipts.end(), std::make_move_iterator(stored.begin()),
                                 std::make_move_iterator(stored.end()));
        }
        for (const auto& [type, content] : room.accountData)
            store_.accountData().putForRoom(room.roomId, type, *content);
    }
    for (const auto& [type, content] : plan.accountData)
        store_.accountData().put(type, *content);
    for (const auto& roomId : std::as_const(plan.returned))
        store_.unforgetRoom(roomId);
    if (!plan.summary.nextBatch.isEmpty())
        store_.setSyncToken(plan.summary.nextBatch);
    zv::platform::async::faultPoint("sync.store");
    batch.commit();
}

std::optional<Event> SyncProcessor::stateById(const RoomPlan& room, const QString& eventId) const
{
    if (room.stateBlock->is_array()) {
        for (const auto& event : *room.stateBlock) {
            if (isStateEvent(event) && json::readString(event, "event_id") == eventId)
                return Event(event);
        }
    }
    const auto known = rooms_.room(room.roomId);
    return known ? known->stateEventById(eventId) : std::nullopt;
}

void SyncProcessor::makeEvents(Plan& plan, bool timelineListened, const QSet<QString>& lastEventTypes)
{
    // Rooms keep their state and last event; listeners get the announced events. Each is a copy of its own, so
    // that nothing held later keeps the response alive. Timeline events are copied only for a listener.
    // Runs beside write(): it touches only what write() leaves alone.
    for (auto& room : plan.rooms) {
        if (room.stateBlock->is_array()) {
            for (const auto& event : *room.stateBlock) {
                if (isStateEvent(event))
                    room.stateEvents.emplace_back(event, Event::Status::RoomState, room.roomId);
            }
        }
        for (const auto& item : room.timeline) {
            if (item.isState)
                room.stateEvents.emplace_back(item.stored(), Event::Status::RoomState, room.roomId);
            if (timelineListened && item.announce)
                room.timelineEvents.push_back(item.event(Event::Status::Synced, room.roomId));
        }
        for (auto it = room.timeline.rbegin(); it != room.timeline.rend(); ++it) {
            if (mayStandForRoom(lastEventTypes, it->json())) {
                room.lastEvent = it->event(Event::Status::Synced, room.roomId);
                break;
            }
        }
    }
}

void SyncProcessor::applyToRooms(Plan& plan)
{
    for (auto& plannedRoom : plan.rooms) {
        auto room = rooms_.getOrCreate(plannedRoom.roomId);
        room->applyUpdate(plannedRoom.update);
        if (plannedRoom.isInvite()) {
            room->setInviteState(plannedRoom.stateEvents);
        } else {
            if (!room->inviteState().empty())
                room->setInviteState({});
            for (const auto& event : plannedRoom.stateEvents)
                room->setState(event);
        }
        for (const auto& event : plannedRoom.redactedState)
            room->setState(event);
        for (const auto& [type, content] : plannedRoom.accountData)
            room->setAccountData(type, *content);
        if (plannedRoom.typing)
            room->setTypingUserIds(*plannedRoom.typing);

        // The newest event that may stand for the room; a gap without one leaves the last event unknown.
        if (plannedRoom.lastEvent) {
            room->setLastEvent(*plannedRoom.lastEvent);
        } else if (plannedRoom.limited && plannedRoom.membership == Membership::Join) {
            const qint64 newest = plannedRoom.timeline.empty()
                ? 0
                : json::optInt64(plannedRoom.timeline.back().json(), "origin_server_ts").value_or(0);
            room->markLastEventRefreshing(newest);
            plan.summary.lastEventRefreshing.append(plannedRoom.roomId);
        } else if (!plannedRoom.redacted.empty()) {
            const auto last = room->lastEvent();
            for (const auto& redacted : plannedRoom.redacted) {
                if (last && last->id() == redacted.id())
                    room->setLastEvent(redacted);
            }
        }
    }
    for (const auto& [type, content] : plan.accountData)
        rooms_.setAccountData(type, *content);
}

void SyncProcessor::announce(const Plan& plan, const nlohmann::json& response)
{
    for (const auto& room : plan.rooms) {
        if (room.previous != room.membership)
            emit membershipChanged(room.roomId, room.membership, room.previous);
    }
    for (const auto& room : plan.rooms) {
        for (const auto& event : room.stateEvents)
            emit roomStateEvent(room.roomId, event);
        for (const auto& event : room.redactedState)
            emit roomStateEvent(room.roomId, event);
        for (const auto& event : room.timelineEvents)
            emit timelineEvent(room.roomId, event);
        for (const auto& event : room.redacted)
            emit eventRedacted(room.roomId, event);
        if (!room.receipts.empty())
            emit receiptsChanged(room.roomId, room.receipts);
        if (room.typing)
            emit typingChanged(room.roomId, *room.typing);
        for (const auto& [type, content] : room.accountData)
            emit accountDataChanged(room.roomId, type, *content);
    }
    for (const auto& [type, content] : plan.accountData)
        emit accountDataChanged(QString(), type, *content);
    for (const auto& presence : plan.presence)
        emit presenceChanged(presence);
    for (const auto& event : plan.toDevice) {
        if (event.is_object())
            emit toDeviceEvent(event);
    }
    emit syncUpdate(response);
}

} // namespace matrix
