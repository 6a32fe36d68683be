#include "platform/matrix/timeline/timeline.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/sync/sync_processor.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/history_page.h"
#include "platform/matrix/timeline/room_loader.h"

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace matrix {

namespace {

bool isPending(const Event& event)
{
    return event.status() == Event::Status::Sending || event.status() == Event::Status::Sent
        || event.status() == Event::Status::Error;
}

void requireAttached(bool detached)
{
    if (detached)
        throw std::logic_error("the timeline's session has ended");
}

// Whether the string member `key` of `object` is `value`, compared as UTF-8 without building a QString: a
// lookup walks every loaded event, thousands once a room's history is paged in.
bool stringMemberIs(const json& object, std::string_view key, std::string_view value)
{
    const json* member = zv::platform::json::findMember(object, key);
    return member && member->is_string() && member->get_ref<const std::string&>() == value;
}

} // namespace

QCoro::Task<std::unique_ptr<Timeline>> Timeline::open(TimelineSources sources, QString roomId,
    UpdateCallback onUpdate, int initialEvents)
{
    if (!sources.store || !sources.processor)
        throw std::invalid_argument("a timeline needs the store and the sync processor");
    std::unique_ptr<Timeline> timeline(new Timeline(std::move(sources), std::move(roomId), std::move(onUpdate)));
    timeline->loadFromStore(initialEvents);
    co_return timeline;
}

Timeline::Timeline(TimelineSources sources, QString roomId, UpdateCallback onUpdate)
    : sources_(std::move(sources))
    , roomId_(std::move(roomId))
    , onUpdate_(std::move(onUpdate))
    , life_(std::make_shared<Life>())
{
    connect(sources_.processor, &SyncProcessor::timelineEvent, this, &Timeline::onTimelineEvent);
    connect(sources_.processor, &SyncProcessor::eventRedacted, this, &Timeline::onRedacted);
    connect(sources_.processor, &SyncProcessor::syncUpdate, this, &Timeline::onSyncUpdate);
    if (sources_.sender) {
        connect(sources_.sender, &EventSender::localEcho, this,
            [this](const QString& roomId, const Event& echo) { onEchoUpdated(roomId, echo.transactionId(), echo); });
        connect(sources_.sender, &EventSender::echoUpdated, this, &Timeline::onEchoUpdated);
        connect(sources_.sender, &EventSender::echoRemoved, this, &Timeline::onEchoRemoved);
    }
}

Timeline::~Timeline()
{
    life_->alive = false;
}

void Timeline::cancelSubscriptions()
{
    if (sources_.processor)
        disconnect(sources_.processor, nullptr, this, nullptr);
    if (sources_.sender)
        disconnect(sources_.sender, nullptr, this, nullptr);
    onUpdate_ = nullptr;
}

void Timeline::detach()
{
    if (isDetached())
        return;
    cancelSubscriptions();
    sources_ = TimelineSources{};
}

std::optional<int> Timeline::indexOf(const QString& id) const
{
    if (id.isEmpty())
        return std::nullopt;
    const std::string wanted = zv::platform::json::toStdString(id);
    if (!idCounts_.contains(wanted))
        return std::nullopt;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const Event& event = events_[i];
        if (stringMemberIs(event.json(), "event_id", wanted)
            || stringMemberIs(event.unsignedData(), "transaction_id", wanted))
            return static_cast<int>(i);
    }
    return std::nullopt;
}

void Timeline::countIds(const Event& event, int delta)
{
    for (const json* member : {zv::platform::json::findMember(event.json(), "event_id"),
             zv::platform::json::findMember(event.unsignedData(), "transaction_id")}) {
        if (!member || !member->is_string() || member->get_ref<const std::string&>().empty())
            continue;
        const std::string& id = member->get_ref<const std::string&>();
        int& count = idCounts_[id];
        count += delta;
        if (count <= 0)
            idCounts_.erase(id);
    }
}

void Timeline::appendEvent(Event event)
{
    countIds(event, 1);
    events_.push_back(std::move(event));
}

void Timeline::insertEvent(std::size_t index, Event event)
{
    countIds(event, 1);
    events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(index), std::move(event));
}

void Timeline::setEventAt(std::size_t index, Event event)
{
    countIds(events_[index], -1);
    countIds(event, 1);
    events_[index] = std::move(event);
}

void Timeline::eraseEventAt(std::size_t index)
{
    countIds(events_[index], -1);
    events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Timeline::clearEvents()
{
    events_.clear();
    idCounts_.clear();
}

void Timeline::changed()
{
    ++revision_;
    const auto life = life_;
    if (onUpdate_)
        onUpdate_();
    if (life->alive)
        emit updated();
}

void Timeline::loadFromStore(int count)
{
    if (appendStored(count) == 0)
        return;
    std::stable_partition(events_.begin(), events_.end(), isPending);
    changed();
}

int Timeline::appendStored(int count)
{
    if (count <= 0 || isDetached())
        return 0;
    std::vector<Event> page;
    const auto stored = sources_.store->events().page(roomId_, static_cast<int>(events_.size()), count);
    for (const StoredEvent& storedEvent : stored) {
        Event event = Event::fromStored(storedEvent);
        if (!indexOf(event.id()))
            page.push_back(std::move(event));
    }
    if (sources_.context)
        page = sources_.context->readable(std::move(page));
    int added = 0;
    for (Event& event : page) {
        if (event.type() == u"m.room.create"_s)
            historyExhausted_ = true;  // nothing is older than the room's creation
        appendEvent(std::move(event));
        ++added;
    }
    return added;
}

void Timeline::putEvent(const Event& event, const QString& transactionId)
{
    std::optional<int> index;
    if (!transactionId.isEmpty())
        index = indexOf(transactionId);
    if (!index)
        index = indexOf(event.id());
    if (index) {
        setEventAt(static_cast<std::size_t>(*index), event);
    } else if (isPending(event)) {
        insertEvent(0, event);
    } else {
        // Local echoes stay the newest until the server confirms them: a confirmed echo then keeps its place,
        // which is after everything sync brought before it.
        const auto firstConfirmed = std::find_if(events_.begin(), events_.end(),
            [](const Event& loaded) { return !isPending(loaded); });
        insertEvent(static_cast<std::size_t>(firstConfirmed - events_.begin()), event);
    }
    changed();
}

void Timeline::onTimelineEvent(const QString& roomId, const Event& event)
{
    if (roomId != roomId_ || event.isNull())
        return;
    putEvent(event, event.transactionId());
}

void Timeline::onRedacted(const QString& roomId, const Event& event)
{
    if (roomId != roomId_)
        return;
    if (const auto index = indexOf(event.id())) {
        setEventAt(static_cast<std::size_t>(*index), event);
        changed();
    }
}

void Timeline::onEchoUpdated(const QString& roomId, const QString& transactionId, const Event& event)
{
    if (roomId != roomId_ || event.isNull())
        return;
    putEvent(event, transactionId);
}

void Timeline::onEchoRemoved(const QString& roomId, const QString& transactionId)
{
    if (roomId != roomId_)
        return;
    if (const auto index = indexOf(transactionId)) {
        eraseEventAt(static_cast<std::size_t>(*index));
        changed();
    }
}

void Timeline::onSyncUpdate(const json& response)
{
    const auto* rooms = zv::platform::json::findMember(response, "rooms");
    const auto* joined = rooms ? zv::platform::json::findMember(*rooms, "join") : nullptr;
    const auto* room = joined ? zv::platform::json::findMember(*joined, zv::platform::json::toStdString(roomId_)) : nullptr;
    const auto* timeline = room ? zv::platform::json::findMember(*room, "timeline") : nullptr;
    if (!timeline || !zv::platform::json::optBool(*timeline, "limited").value_or(false))
        return;
    // The store replaced the room's events by the new batch; older ones come back through history.
    const int shown = std::max(static_cast<int>(events_.size()), kDefaultInitialEvents);
    clearEvents();
    historyExhausted_ = false;
    appendStored(shown);
    // Unconfirmed echoes outlive the gap in the store but stay in front, as they were.
    std::stable_partition(events_.begin(), events_.end(), isPending);
    changed();
}

QCoro::Task<void> Timeline::requestHistory(int count)
{
    requireAttached(isDetached());
    if (count <= 0 || historyExhausted_)
        co_return;
    if (!isRequestingHistory())
        historyRequest_ = zv::platform::async::SharedTask<void>(fetchHistory(count));
    const auto request = historyRequest_;
    co_await request;
}

QCoro::Task<void> Timeline::fetchHistory(int count)
{
    const auto life = life_;
    const auto api = sources_.api;
    int wanted = count - appendStored(count);
    for (int page = 0; wanted > 0 && !historyExhausted_ && page < kMaxHistoryPages; ++page) {
        if (!api)
            break;
        const auto record = sources_.store->rooms().room(roomId_);
        QString from;
        if (record)
            from = record->prevBatch;
        MessagesQuery query;
        if (!from.isEmpty())
            query.from = from;
        query.dir = Direction::Backward;
        query.limit = wanted;
        query.filter = json{{"lazy_load_members", true}};
        auto request = getMessages(*api, roomId_, query);
        const MessagesPage answer = co_await std::move(request);
        if (!life->alive || isDetached())
            co_return;
        // A page from a token a limited sync replaced is dropped; the next round asks from the new one.
        if (!storeHistoryPage(*sources_.store, sources_.room.get(), roomId_, from, answer))
            continue;
        if (!answer.end || answer.chunk.empty())
            historyExhausted_ = true;
        wanted -= appendStored(wanted);
    }
    changed();
}

QCoro::Task<std::optional<Event>> Timeline::eventById(QString eventId)
{
    requireAttached(isDetached());
    // A copy: QCoro moves from an lvalue given to co_return, which would empty the loaded event.
    if (const auto index = indexOf(eventId))
        co_return std::optional<Event>(events_[static_cast<std::size_t>(*index)]);
    auto finding = findEvent(sources_.store, sources_.api, roomId_, eventId, sources_.context);
    co_return co_await std::move(finding);
}

void Timeline::replaceEventAt(int index, Event event)
{
    requireAttached(isDetached());
    if (index < 0 || static_cast<std::size_t>(index) >= events_.size())
        throw std::out_of_range("no event at this index");
    const QString storedId = events_[static_cast<std::size_t>(index)].id();
    if (!event.isDecrypted())
        sources_.store->events().replaceEvent(roomId_, storedId, event.json(), Event::toStoreStatus(event.status()));
    setEventAt(static_cast<std::size_t>(index), std::move(event));
    changed();
}

int Timeline::retryDecryption(const QString& sessionId)
{
    if (!sources_.context)
        return 0;
    std::vector<std::size_t> positions;
    std::vector<Event> candidates;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const Event& event = events_[i];
        if (!isUndecrypted(event))
            continue;
        if (!sessionId.isEmpty() && zv::platform::json::readString(event.content(), "session_id") != sessionId)
            continue;
        positions.push_back(i);
        candidates.push_back(event);
    }
    candidates = sources_.context->readable(std::move(candidates));
    int decrypted = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (candidates[i].isDecrypted()) {
            setEventAt(positions[i], std::move(candidates[i]));
            ++decrypted;
        }
    }
    if (decrypted > 0)
        changed();
    return decrypted;
}

const Aggregations& Timeline::aggregations() const
{
    if (!aggregations_ || aggregationsRevision_ != revision_) {
        aggregations_ = Aggregations::build(events_, sources_.ownUserId);
        aggregationsRevision_ = revision_;
    }
    return *aggregations_;
}

EventAggregation Timeline::aggregationOf(const QString& eventId) const
{
    const EventAggregation* found = aggregations().of(eventId);
    return found ? *found : EventAggregation{};
}

QStringList Timeline::reactorNames(const QString& eventId, const QString& key) const
{
    const EventAggregation* found = aggregations().of(eventId);
    const ReactionGroup* group = found ? found->reaction(key) : nullptr;
    if (!group)
        return {};
    QStringList names;
    for (const QString& userId : group->senders)
        names.append(sources_.room ? sources_.room->memberOrBare(userId).displayName() : userId);
    return names;
}

} // namespace matrix
