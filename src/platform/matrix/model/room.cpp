#include "platform/matrix/model/room.h"

#include "platform/json/qt_json.h"
#include "platform/json/string_member_reader.h"
#include "platform/matrix/store/local_seal.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/store/store_json.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

namespace json = zv::platform::json;

const auto kMember = u"m.room.member"_s;
constexpr int kMaxHeroes = 5;
constexpr int kLastEventScan = 15;

bool isPlainString(const nlohmann::json& value)
{
    return value.is_string();
}

// Whether a push rule's actions make a notification ("dont_notify" and "coalesce" are no-ops).
bool notifies(const nlohmann::json& rule)
{
    const auto* actions = json::findMember(rule, "actions");
    if (!actions || !actions->is_array())
        return false;
    for (const auto& action : *actions) {
        if (isPlainString(action)) {
            const auto& name = action.get_ref<const std::string&>();
            if (name == "dont_notify" || name == "coalesce")
                continue;
        }
        return true;
    }
    return false;
}

// Each rule id of global.<kind> with whether its first rule is enabled and makes no notification.
QHash<QString, bool> silentRulesById(const nlohmann::json& pushRules, std::string_view kind)
{
    QHash<QString, bool> silent;
    const auto* global = json::findMember(pushRules, "global");
    const auto* rules = global ? json::findMember(*global, kind) : nullptr;
    if (!rules || !rules->is_array())
        return silent;
    silent.reserve(static_cast<qsizetype>(rules->size()));
    for (const auto& rule : *rules) {
        const QString id = json::readString(rule, "rule_id");
        if (!silent.contains(id))
            silent.insert(id, json::optBool(rule, "enabled").value_or(true) && !notifies(rule));
    }
    return silent;
}

// "A", "A and B", "A, B, and C", "A and 3 others", "A, B, and 1 other".
QString listNames(const QStringList& names, qint64 others)
{
    if (others > 0) {
        const auto rest = others == 1 ? u"1 other"_s : u"%1 others"_s.arg(others);
        if (names.size() == 1)
            return u"%1 and %2"_s.arg(names.front(), rest);
        return u"%1, and %2"_s.arg(names.join(u", "_s), rest);
    }
    if (names.size() == 1)
        return names.front();
    if (names.size() == 2)
        return u"%1 and %2"_s.arg(names[0], names[1]);
    return u"%1, and %2"_s.arg(names.mid(0, names.size() - 1).join(u", "_s), names.back());
}

// content.<key> of a state event's text as json::readString reads it from the parsed event, without parsing it;
// nothing when the reader is unsure (then the text is parsed).
std::optional<QString> contentStringOfText(std::string_view text, const char* key)
{
    // One reader per key: the keys are a handful of literals.
    thread_local std::map<std::string, json::StringMemberReader, std::less<>> readers;
    auto reader = readers.find(std::string_view(key));
    if (reader == readers.end())
        reader = readers.emplace(key, json::StringMemberReader(std::vector<json::StringMemberReader::Path>{{"content", key}}))
                     .first;
    if (!reader->second.read(text))
        return std::nullopt;
    const auto value = reader->second.value(0);
    return value ? QString::fromUtf8(value->data(), qsizetype(value->size())) : QString();
}

// The raw display name Member::fromEvent reads from the text of the member event of `userId`, without parsing it,
// where the member joined, is invited or knocks (the others fall back on their previous content); nothing when
// the member is none of these, the text names another user or the reader is unsure.
std::optional<QString> participantNameOfText(std::string_view text, const QString& userId)
{
    thread_local json::StringMemberReader reader(
        std::vector<json::StringMemberReader::Path>{{"state_key"}, {"content", "membership"}, {"content", "displayname"}});
    if (!reader.read(text))
        return std::nullopt;
    const auto stateKey = reader.value(0);
    if (!stateKey || QString::fromUtf8(stateKey->data(), qsizetype(stateKey->size())) != userId)
        return std::nullopt;
    const auto written = reader.value(1);
    const auto membership = membershipFromString(
        written ? QString::fromUtf8(written->data(), qsizetype(written->size())) : QString());
    if (membership != Membership::Join && membership != Membership::Invite && membership != Membership::Knock)
        return std::nullopt;
    const auto name = reader.value(2);
    return name ? QString::fromUtf8(name->data(), qsizetype(name->size())) : QString();
}

} // namespace

QSet<QString> RoomContext::defaultLastEventTypes()
{
    return {u"m.room.message"_s,    u"m.room.encrypted"_s,           u"m.sticker"_s,
            u"m.poll.start"_s,      u"org.matrix.msc3381.poll.start"_s, u"m.call.invite"_s,
            u"m.call.answer"_s,     u"m.call.reject"_s,              u"m.call.hangup"_s};
}

quint64 RoomContext::nextTextSerial()
{
    static std::atomic<quint64> serial{0};
    return ++serial;
}

Event RoomContext::readable(const Event& event) const
{
    if (!isUndecrypted(event))
        return event;
    if (local_seal::isSealed(event.json())) {
        if (store) {
            if (auto clear = store->openLocalEvent(event.json()))
                return event.withDecryption(std::move(*clear));
        }
        return event;
    }
    if (decryptor) {
        if (auto clear = decryptor->decrypt(event.roomId(), event.json()))
            return event.withDecryption(std::move(*clear));
    }
    return event;
}

Event RoomContext::readable(const StoredEvent& stored) const
{
    return readable(Event::fromStored(stored));
}

std::vector<Event> RoomContext::readable(std::vector<Event> events, const std::function<void()>& meanwhile) const
{
    std::vector<std::pair<QString, const nlohmann::json*>> encrypted;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (!isUndecrypted(events[i]))
            continue;
        if (local_seal::isSealed(events[i].json())) {
            events[i] = readable(events[i]);
            continue;
        }
        if (decryptor) {
            encrypted.emplace_back(events[i].roomId(), &events[i].json());
            positions.push_back(i);
        }
    }
    if (encrypted.empty()) {
        if (meanwhile)
            meanwhile();
        return events;
    }
    auto clear = decryptor->decryptAll(encrypted, meanwhile);
    for (std::size_t i = 0; i < positions.size() && i < clear.size(); ++i) {
        if (clear[i])
            events[positions[i]] = events[positions[i]].withDecryption(std::move(*clear[i]));
    }
    return events;
}

bool mayStandForRoom(const QSet<QString>& types, const QString& type, const QString& relationType)
{
    return types.contains(type) && (type != u"m.room.encrypted" || relationType != u"m.annotation");
}

bool mayStandForRoom(const QSet<QString>& types, const nlohmann::json& event)
{
    const auto* content = json::findMember(event, "content");
    const auto* relation = content ? json::findMember(*content, "m.relates_to") : nullptr;
    return mayStandForRoom(types, json::readString(event, "type"),
                           relation ? json::readString(*relation, "rel_type") : QString());
}

bool isUndecrypted(const Event& event)
{
    return !event.isDecrypted() && event.type() == u"m.room.encrypted" && !event.isRedacted();
}

Room::Room(QString roomId, std::shared_ptr<RoomContext> context)
    : id_(std::move(roomId))
    , serial_(RoomContext::nextTextSerial())
    , context_(context ? std::move(context) : std::make_shared<RoomContext>())
{
}

void Room::applyRecord(const RoomRecord& record)
{
    stateChanged();
    changed();
    membership_ = record.membership;
    joinedMemberCount_ = record.joinedMemberCount;
    invitedMemberCount_ = record.invitedMemberCount;
    heroes_ = record.heroes;
    notificationCount_ = record.notificationCount;
    highlightCount_ = record.highlightCount;
    prevBatch_ = record.prevBatch;
}

void Room::applyUpdate(const RoomUpdate& update)
{
    stateChanged();
    changed();
    membership_ = update.membership;
    if (update.joinedMemberCount)
        joinedMemberCount_ = update.joinedMemberCount;
    if (update.invitedMemberCount)
        invitedMemberCount_ = update.invitedMemberCount;
    if (update.heroes)
        heroes_ = *update.heroes;
    if (update.notificationCount)
        notificationCount_ = *update.notificationCount;
    if (update.highlightCount)
        highlightCount_ = *update.highlightCount;
    if (update.prevBatch)
        prevBatch_ = *update.prevBatch;
}

// -- state --

const Event* Room::invitedState(const QString& type, const QString& stateKey) const
{
    if (membership_ != Membership::Invite && membership_ != Membership::Knock)
        return nullptr;
    for (auto it = inviteState_.rbegin(); it != inviteState_.rend(); ++it) {
        if (it->type() == type && it->stateKey() == stateKey)
            return &*it;
    }
    return nullptr;
}

Room::FoundState Room::findState(const QString& type, const QString& stateKey) const
{
    if (const Event* invited = invitedState(type, stateKey))
        return {invited, nullptr, nullptr};
    const auto typeIt = state_.find(type);
    if (typeIt != state_.end()) {
        const auto keyIt = typeIt->second.find(stateKey);
        if (keyIt != typeIt->second.end())
            return {nullptr, &keyIt->second, nullptr};
    }
    if (wholeTypes_.contains(type) || !context_->store)
        return {};
    // Asked again and again for users without member state (lazy loading): the store is read once.
    const auto missing = missingState_.find(type);
    if (missing != missingState_.end() && missing->second.contains(stateKey))
        return {};
    // Not held: the store's copy is what the room's state is, read again when the last reads dropped it.
    StateAddress address{id_, type, stateKey};
    if (const Event* read = context_->storedState.find(address))
        return {read, nullptr, nullptr};
    if (const std::string* read = context_->storedStateTexts.find(address))
        return {nullptr, nullptr, read};
    if (context_->prefetchedTypes.contains(type)) {
        const auto prefetched = context_->prefetchedStateTexts.find(address);
        if (prefetched == context_->prefetchedStateTexts.end()) {
            missingState_[type].insert(stateKey);
            return {};
        }
        std::string read = std::move(*prefetched);
        context_->prefetchedStateTexts.erase(prefetched);
        return {nullptr, nullptr, &context_->storedStateTexts.keep(address, std::move(read))};
    }
    auto text = context_->store->rooms().stateText(id_, type, stateKey);
    if (!text) {
        missingState_[type].insert(stateKey);
        return {};
    }
    return {nullptr, nullptr, &context_->storedStateTexts.keep(address, std::move(*text))};
}

std::optional<Event> Room::state(const QString& type, const QString& stateKey) const
{
    const FoundState found = findState(type, stateKey);
    if (found.event)
        return *found.event;
    if (found.held)
        return eventOf(*found.held);
    if (found.storedText) {
        Event parsed(store_json::parse(*found.storedText), Event::Status::RoomState, id_);
        return context_->storedState.keep(StateAddress{id_, type, stateKey}, std::move(parsed));
    }
    return std::nullopt;
}

bool Room::hasState(const QString& type, const QString& stateKey) const
{
    const FoundState found = findState(type, stateKey);
    return found.event || found.held || found.storedText;
}

const Event& Room::parsedText(const std::string& text, quint64 serial, Event::Status status) const
{
    if (const Event* kept = context_->parsedTexts.find(serial))
        return *kept;
    return context_->parsedTexts.keep(serial, Event(store_json::parse(text), status, id_));
}

Event Room::eventOf(const HeldState& held) const
{
    return held.serial == 0 ? held.event : parsedText(held.text, held.serial, Event::Status::RoomState);
}

const Room::StateMap* Room::loadedType(const QString& type) const
{
    if (!wholeTypes_.contains(type)) {
        if (context_->store) {
            stateChanged();
            auto& held = state_[type];
            for (auto& stored : context_->store->rooms().stateTextsOfType(id_, type)) {
                // What memory holds is as new as the store, or newer (set without a store write). Held as text:
                // a type read whole is mostly the members, most of which nothing asks about again.
                if (!held.contains(stored.stateKey))
                    held.emplace(stored.stateKey,
                                 HeldState{{}, std::move(stored.json), RoomContext::nextTextSerial()});
            }
        }
        wholeTypes_.insert(type);
    }
    const auto it = state_.find(type);
    return it == state_.end() ? nullptr : &it->second;
}

std::vector<Event> Room::statesOfType(const QString& type) const
{
    std::map<QString, Event> byKey;
    if (const auto* held = loadedType(type)) {
        for (const auto& [key, state] : *held)
            byKey.emplace_hint(byKey.end(), key, eventOf(state));
    }
    if (membership_ == Membership::Invite || membership_ == Membership::Knock) {
        for (const auto& event : inviteState_) {
            if (event.type() == type)
                byKey.insert_or_assign(event.stateKey().value_or(QString()), event);
        }
    }
    std::vector<Event> events;
    events.reserve(byKey.size());
    for (auto& [key, event] : byKey)
        events.push_back(std::move(event));
    return events;
}

void Room::forEachStateOfType(const QString& type,
    const std::function<void(const std::string* text, const Event* event)>& visit) const
{
    if (membership_ == Membership::Invite || membership_ == Membership::Knock) {
        // The stripped state answers over the held one: the merged list as statesOfType builds it.
        for (const Event& event : statesOfType(type))
            visit(nullptr, &event);
        return;
    }
    if (const auto* held = loadedType(type)) {
        for (const auto& [key, state] : *held) {
            if (state.serial != 0)
                visit(&state.text, nullptr);
            else
                visit(nullptr, &state.event);
        }
    }
}

void Room::setState(const Event& event)
{
    const auto stateKey = event.stateKey();
    const auto type = event.type();
    if (!stateKey || type.isEmpty())
        return;
    auto stored = event;
    stored.setStatus(Event::Status::RoomState);
    if (const auto missing = missingState_.find(type); missing != missingState_.end())
        missing->second.remove(*stateKey);
    state_[type].insert_or_assign(*stateKey, HeldState{std::move(stored), {}, 0});
    stateChanged();
    changed();
}

void Room::setInviteState(std::vector<Event> events)
{
    for (auto& event : events)
        event.setStatus(Event::Status::RoomState);
    inviteState_ = std::move(events);
    stateChanged();
    changed();
}

std::optional<Event> Room::stateEventById(const QString& eventId) const
{
    if (eventId.isEmpty())
        return std::nullopt;
    // Important state that start-up left in the store counts as held: read it now.
    for (const auto& type : context_->deferredStateTypes)
        loadedType(type);
    for (const auto& [type, byKey] : state_) {
        for (const auto& [key, held] : byKey) {
            if (auto event = eventOf(held); event.id() == eventId)
                return event;
        }
    }
    // State read from the store on first use is not held: the store's copy answers for it.
    if (context_->store) {
        if (auto stored = context_->store->rooms().stateById(id_, eventId)) {
            const bool shadowed = [&] {
                const auto typeIt = state_.find(stored->type);
                return typeIt != state_.end() && typeIt->second.contains(stored->stateKey);
            }();
            if (!shadowed)
                return Event(std::move(stored->event), Event::Status::RoomState, id_);
        }
    }
    return std::nullopt;
}

bool Room::isStateTypeLoaded(const QString& type) const
{
    if (context_->store)
        return context_->store->rooms().isStateTypeLoaded(id_, type);
    return loadedTypesWithoutStore_.contains(type);
}

void Room::markStateTypeLoaded(const QString& type)
{
    if (context_->store)
        context_->store->rooms().markStateTypeLoaded(id_, type);
    else
        loadedTypesWithoutStore_.insert(type);
}

void Room::preloadStateTexts(const QString& type, std::vector<std::pair<QString, std::string>> texts)
{
    stateChanged();
    auto& held = state_[type];
    for (auto& [key, text] : texts) {
        HeldState state;
        state.text = std::move(text);
        state.serial = RoomContext::nextTextSerial();
        held.insert_or_assign(key, std::move(state));
    }
    wholeTypes_.insert(type);
}

void Room::holdStoredStateTexts(const QString& type, std::vector<std::pair<QString, std::string>> texts)
{
    if (wholeTypes_.contains(type))
        return;
    auto& held = state_[type];
    for (auto& [key, text] : texts) {
        if (!held.contains(key))
            held.emplace(key, HeldState{{}, std::move(text), RoomContext::nextTextSerial()});
    }
    wholeTypes_.insert(type);
}

const std::string* Room::unparsedText(const FoundState& found) const
{
    if (found.held && found.held->serial != 0 && !context_->parsedTexts.find(found.held->serial))
        return &found.held->text;
    return found.storedText;
}

QString Room::contentString(const QString& type, const char* key) const
{
    // What state(type) would answer, but a state held or read as text that nothing parsed lately is read for the
    // one string without being parsed: most of what a room's row reads of its state is one string.
    const FoundState found = findState(type, {});
    if (const std::string* text = unparsedText(found)) {
        if (auto value = contentStringOfText(*text, key))
            return *value;
    }
    if (found.event)
        return json::readString(found.event->content(), key);
    if (found.held)
        return json::readString(eventOf(*found.held).content(), key);
    if (!found.storedText)
        return {};
    const auto event = state(type);
    return event ? json::readString(event->content(), key) : QString();
}

// -- m.room.create --

QString Room::createType() const
{
    return contentString(u"m.room.create"_s, "type");
}

bool Room::isSpace() const
{
    return createType() == u"m.space";
}

QString Room::roomVersion() const
{
    const auto version = contentString(u"m.room.create"_s, "room_version");
    return version.isEmpty() ? u"1"_s : version;
}

QString Room::creator() const
{
    const auto create = state(u"m.room.create"_s);
    if (!create)
        return {};
    const auto creator = json::readString(create->content(), "creator");
    return creator.isEmpty() ? create->sender() : creator;
}

QStringList Room::creators() const
{
    const auto create = state(u"m.room.create"_s);
    if (!create)
        return {};
    QStringList creators;
    const auto sender = create->sender();
    const auto named = json::readString(create->content(), "creator");
    if (!sender.isEmpty())
        creators.append(sender);
    if (!named.isEmpty() && named != sender)
        creators.append(named);
    if (PowerLevels::creatorsHaveUnlimitedPower(roomVersion())) {
        const auto* additional = json::findMember(create->content(), "additional_creators");
        for (const auto& user : json::toQStringList(additional ? *additional : nlohmann::json())) {
            if (!user.isEmpty() && !creators.contains(user))
                creators.append(user);
        }
    }
    return creators;
}

// -- names and looks --

QString Room::name() const
{
    return contentString(u"m.room.name"_s, "name").trimmed();
}

QString Room::canonicalAlias() const
{
    return contentString(u"m.room.canonical_alias"_s, "alias");
}

QStringList Room::altAliases() const
{
    const auto event = state(u"m.room.canonical_alias"_s);
    if (!event)
        return {};
    const auto* aliases = json::findMember(event->content(), "alt_aliases");
    return json::toQStringList(aliases ? *aliases : nlohmann::json());
}

QString Room::topic() const
{
    return contentString(u"m.room.topic"_s, "topic");
}

QString Room::encryptionAlgorithm() const
{
    return contentString(u"m.room.encryption"_s, "algorithm");
}

QString Room::joinRule() const
{
    return contentString(u"m.room.join_rules"_s, "join_rule");
}

QString Room::avatarUrl() const
{
    const auto url = contentString(u"m.room.avatar"_s, "url");
    if (!url.isEmpty() || !isDirectChat())
        return url;
    return memberOrBare(directUserId_).avatarUrl();
}

QString Room::nameWithoutComposing() const
{
    if (auto explicitName = name(); !explicitName.isEmpty())
        return explicitName;
    return canonicalAlias().trimmed();
}

QString Room::displayName() const
{
    if (auto named = nameWithoutComposing(); !named.isEmpty())
        return named;
    return composeName(true);
}

QString Room::displayNameWithoutIds() const
{
    if (auto named = nameWithoutComposing(); !named.isEmpty())
        return named;
    return composeName(false);
}

QString Room::heroName(const QString& userId, bool withIds) const
{
    return withIds ? disambiguatedName(userId) : memberDisplayName(userId);
}

QString Room::composeName(bool withIds) const
{
    QStringList heroes;
    for (const auto& hero : heroes_) {
        if (!hero.isEmpty() && hero != ownUserId())
            heroes.append(hero);
    }
    const bool hasCounts = joinedMemberCount_ || invitedMemberCount_;
    if (heroes.isEmpty()) {
        if (isDirectChat()) {
            heroes.append(directUserId_);
        } else if (!hasCounts) {
            // No summary yet: the members the room holds stand in for the heroes.
            auto members = participants();
            std::sort(members.begin(), members.end(),
                      [](const Member& a, const Member& b) { return a.userId() < b.userId(); });
            for (const auto& member : members) {
                if (member.userId() != ownUserId() && heroes.size() < kMaxHeroes)
                    heroes.append(member.userId());
            }
        }
        if (heroes.isEmpty() && membership_ == Membership::Invite) {
            if (const auto from = inviter(); !from.isEmpty() && from != ownUserId())
                heroes.append(from);
        }
    }
    const qint64 total = hasCounts ? joinedMemberCount_.value_or(0) + invitedMemberCount_.value_or(0)
                                   : static_cast<qint64>(heroes.size()) + 1;
    QStringList names;
    for (const auto& hero : heroes.mid(0, kMaxHeroes))
        names.append(heroName(hero, withIds));
    const qint64 others = std::max<qint64>(0, total - 1 - names.size());
    if (names.isEmpty())
        return u"Empty Room"_s;
    if (total <= 1)
        return u"Empty Room (was %1)"_s.arg(listNames(names, others));
    return listNames(names, others);
}

// -- room account data --

std::optional<nlohmann::json> Room::accountData(const QString& type) const
{
    const auto it = accountData_.find(type);
    if (it == accountData_.end())
        return std::nullopt;
    return it->second;
}

void Room::setAccountData(const QString& type, nlohmann::json content)
{
    accountData_.insert_or_assign(type, std::move(content));
    changed();
}

nlohmann::json Room::tags() const
{
    const auto it = accountData_.find(u"m.tag"_s);
    if (it != accountData_.end()) {
        if (const auto* tags = json::findMember(it->second, "tags"); tags && tags->is_object())
            return *tags;
    }
    return nlohmann::json::object();
}

bool Room::hasTag(const QString& tag) const
{
    const auto it = accountData_.find(u"m.tag"_s);
    if (it == accountData_.end())
        return false;
    const auto* tags = json::findMember(it->second, "tags");
    return tags && json::findMember(*tags, tag.toStdString()) != nullptr;
}

std::optional<double> Room::favouriteOrder() const
{
    const auto it = accountData_.find(u"m.tag"_s);
    if (it == accountData_.end())
        return std::nullopt;
    const auto* tags = json::findMember(it->second, "tags");
    const auto* favourite = tags ? json::findMember(*tags, "m.favourite") : nullptr;
    const auto* order = favourite ? json::findMember(*favourite, "order") : nullptr;
    if (!order || !order->is_number())
        return std::nullopt;
    return order->get<double>();
}

bool Room::isMarkedUnread() const
{
    for (const auto& type : {u"m.marked_unread"_s, u"com.famedly.marked_unread"_s}) {
        const auto it = accountData_.find(type);
        if (it != accountData_.end())
            return json::optBool(it->second, "unread").value_or(false);
    }
    return false;
}

PushRuleState Room::pushRuleState() const
{
    if (!context_->pushRuleIndex) {
        const auto it = context_->accountData.find(u"m.push_rules"_s);
        if (it == context_->accountData.end())
            return PushRuleState::Notify;
        context_->pushRuleIndex =
            RoomContext::PushRuleIndex{silentRulesById(it->second, "override"), silentRulesById(it->second, "room")};
    }
    if (context_->pushRuleIndex->silentOverride.value(id_))
        return PushRuleState::DontNotify;
    if (context_->pushRuleIndex->silentRoom.value(id_))
        return PushRuleState::MentionsOnly;
    return PushRuleState::Notify;
}

// -- last event --

void Room::loadLastEvent() const
{
    if (lastEventKnown_)
        return;
    lastEventKnown_ = true;
    lastEventDecryption_.reset();
    lastEvent_.reset();
    lastEventHeldAsText_ = false;
    lastEventChanged();
    auto* store = context_->store;
    if (!store)
        return;
    // The columns tell which event stands for the room; an encrypted one is parsed at once for its decryption,
    // any other is held as the text the store keeps.
    const auto& types = context_->lastEventTypes;
    const auto stands = [&types](const QString& type, const QString& relation) {
        return mayStandForRoom(types, type, relation);
    };
    auto found = store->events().newestText(id_, kLastEventScan, stands);
    if (!found)
        return;
    auto& [columns, text] = *found;
    if (columns.type == u"m.room.encrypted") {
        lastEvent_ = Event(store_json::parse(text), Event::fromStoreStatus(columns.status), id_);
        return;
    }
    lastEventText_ = std::move(text);
    lastEventTextId_ = std::move(columns.eventId);
    // Most rooms end with a message: they share one copy of its type.
    static const QString message = u"m.room.message"_s;
    lastEventTextType_ = columns.type == message ? message : std::move(columns.type);
    lastEventTextTime_ = columns.originServerTs;
    lastEventTextStatus_ = Event::fromStoreStatus(columns.status);
    lastEventHeldAsText_ = true;
}

std::optional<Event> Room::lastEvent() const
{
    const Event* last = lastEventIfAny();
    return last ? std::optional<Event>(*last) : std::nullopt;
}

void Room::retryLastEventDecryption() const
{
    if (lastEvent_ && lastEventDecryption_ != context_->decryptionGeneration && isUndecrypted(*lastEvent_)) {
        lastEventDecryption_ = context_->decryptionGeneration;
        Event readable = context_->readable(*lastEvent_);
        if (readable.isDecrypted()) {
            if (mayStandForRoom(context_->lastEventTypes, readable.json()))
                lastEvent_ = std::move(readable);
            else if (context_->store)
                lastEvent_ = decryptedStoredLastEvent();
            lastEventChanged();
        }
    }
}

const Event* Room::lastEventIfAny() const
{
    loadLastEvent();
    retryLastEventDecryption();
    if (lastEventHeldAsText_)
        return &parsedText(lastEventText_, lastEventRevision_, lastEventTextStatus_);
    return lastEvent_ ? &*lastEvent_ : nullptr;
}

quint64 Room::lastEventRevision() const
{
    loadLastEvent();
    retryLastEventDecryption();
    return lastEventRevision_;
}

std::optional<Room::StoredLastEvent> Room::storedLastEvent() const
{
    loadLastEvent();
    retryLastEventDecryption();
    if (!lastEventHeldAsText_)
        return std::nullopt;
    return StoredLastEvent{lastEventTextId_, lastEventTextType_, lastEventTextTime_, lastEventTextStatus_};
}

qint64 Room::lastEventTime() const
{
    if (lastEventHeldAsText_)
        return lastEventTextTime_;
    if (lastEventKnown_ || !context_->store)
        return lastEvent_ ? lastEvent_->originServerTs() : 0;
    // The columns alone tell the same event as loadLastEvent would read.
    if (!storedLastEventTime_) {
        const auto& types = context_->lastEventTypes;
        const auto stands = [&types](const QString& type, const QString& relationType) {
            return mayStandForRoom(types, type, relationType);
        };
        storedLastEventTime_ = context_->store->events().newestTime(id_, kLastEventScan, stands).value_or(0);
    }
    return *storedLastEventTime_;
}

std::optional<Event> Room::decryptedStoredLastEvent() const
{
    auto* store = context_->store;
    if (!store)
        return std::nullopt;
    // Mostly the newest event or one just before it qualifies; only the ones looked at are parsed and decrypted.
    std::optional<Event> found;
    const auto& types = context_->lastEventTypes;
    store->events().newestOfTypes(id_, types, kLastEventScan, [&](const StoredEvent& stored) {
        Event event = context_->readable(stored);
        if (!mayStandForRoom(types, event.json()))
            return false;
        found = std::move(event);
        return true;
    });
    lastEventDecryption_ = context_->decryptionGeneration;
    return found;
}

void Room::setLastEvent(Event event)
{
    lastEvent_ = std::move(event);
    dropLastEventText();
    lastEventKnown_ = true;
    lastEventDecryption_ = context_->decryptionGeneration;
    lastEventChanged();
    changed();
}

void Room::clearLastEvent()
{
    lastEvent_.reset();
    dropLastEventText();
    lastEventKnown_ = true;
    lastEventChanged();
    changed();
}

void Room::dropLastEventText()
{
    lastEventHeldAsText_ = false;
    std::string().swap(lastEventText_);
    lastEventTextId_.clear();
    lastEventTextType_.clear();
}

void Room::markLastEventRefreshing(qint64 originServerTs)
{
    nlohmann::json placeholder{
        {"type", Event::kRefreshingLastEventType},
        {"event_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
        {"room_id", id_.toStdString()},
        {"sender", ownUserId().toStdString()},
        {"origin_server_ts", originServerTs > 0 ? originServerTs : QDateTime::currentMSecsSinceEpoch()},
        {"content", {{"body", "Refreshing last event..."}}}};
    setLastEvent(Event(std::move(placeholder), Event::Status::Synced, id_));
}

bool Room::isLastEventRefreshing() const
{
    return lastEventKnown_ && lastEvent_ && lastEvent_->type() == QLatin1String(Event::kRefreshingLastEventType);
}

// -- members --

std::optional<Member> Room::member(const QString& userId) const
{
    if (userId.isEmpty())
        return std::nullopt;
    const auto event = state(kMember, userId);
    if (!event)
        return std::nullopt;
    return Member::fromEvent(*event);
}

Member Room::memberOrBare(const QString& userId) const
{
    if (auto found = member(userId))
        return std::move(*found);
    return Member(userId);
}

QString Room::memberDisplayName(const QString& userId) const
{
    if (!userId.isEmpty()) {
        if (const std::string* text = unparsedText(findState(kMember, userId))) {
            if (const auto raw = participantNameOfText(*text, userId))
                return Member::displayNameOf(userId, *raw);
        }
    }
    return memberOrBare(userId).displayName();
}

std::vector<Member> Room::participants() const
{
    std::vector<Member> members;
    for (const auto& event : statesOfType(kMember)) {
        auto member = Member::fromEvent(event);
        if (member.isParticipant() && !member.userId().isEmpty())
            members.push_back(std::move(member));
    }
    return members;
}

void Room::forEachParticipant(const std::function<void(const Member::ParticipantText&)>& visit) const
{
    const auto visitEvent = [&visit](const Event& event) {
        const Member member = Member::fromEvent(event);
        if (member.isParticipant() && !member.userId().isEmpty())
            visit(Member::ParticipantText{member.userId(), member.rawDisplayName(), member.avatarUrl()});
    };
    if (membership_ == Membership::Invite || membership_ == Membership::Knock) {
        // The stripped state answers over the held one: the merged list as statesOfType builds it.
        for (const Event& event : statesOfType(kMember))
            visitEvent(event);
        return;
    }
    const StateMap* held = loadedType(kMember);
    if (!held)
        return;
    for (const auto& [key, state] : *held) {
        if (state.serial == 0) {
            visitEvent(state.event);
            continue;
        }
        const Member::ParticipantTextReading reading = Member::participantOfText(state.text);
        if (!reading.sure)
            visitEvent(parsedText(state.text, state.serial, Event::Status::RoomState));
        else if (reading.participant)
            visit(*reading.participant);
    }
}

const QHash<QString, int>& Room::participantNameCounts() const
{
    if (nameCountsRevision_ != stateRevision_) {
        // Reading the members may load them from the store, which counts as a change: read first.
        const auto members = participants();
        nameCounts_.clear();
        for (const auto& member : members) {
            if (const auto raw = member.rawDisplayName().trimmed(); !raw.isEmpty())
                ++nameCounts_[raw];
        }
        nameCountsRevision_ = stateRevision_;
    }
    return nameCounts_;
}

QString Room::disambiguatedName(const QString& userId) const
{
    const auto subject = memberOrBare(userId);
    const auto name = subject.displayName();
    const auto raw = subject.rawDisplayName().trimmed();
    if (raw.isEmpty())
        return name;
    // Counted once a list of names is asked for, not once per name: member lists of big rooms ask for all.
    const int sameName = participantNameCounts().value(raw);
    const int others = subject.isParticipant() ? sameName - 1 : sameName;
    return others > 0 ? u"%1 (%2)"_s.arg(name, userId) : name;
}

QString Room::inviter() const
{
    for (auto it = inviteState_.rbegin(); it != inviteState_.rend(); ++it) {
        if (it->type() == kMember && it->stateKey() == ownUserId())
            return it->sender();
    }
    if (membership_ == Membership::Invite) {
        if (const auto own = state(kMember, ownUserId()))
            return own->sender();
    }
    return {};
}

bool Room::isDirectInvite() const
{
    if (membership_ != Membership::Invite)
        return false;
    const auto own = state(kMember, ownUserId());
    if (!own)
        return false;
    const auto& content = own->content();
    const auto direct = content.find("is_direct");
    return direct != content.end() && direct->is_boolean() && direct->get<bool>();
}

// -- pins, spaces --

QStringList Room::pinnedEventIds() const
{
    const auto event = state(u"m.room.pinned_events"_s);
    if (!event)
        return {};
    const auto* pinned = json::findMember(event->content(), "pinned");
    return json::toQStringList(pinned ? *pinned : nlohmann::json());
}

std::vector<SpaceChild> Room::spaceChildren() const
{
    if (!isSpace())
        throw std::logic_error("Room is not a space!");
    std::vector<SpaceChild> children;
    for (const auto& event : statesOfType(u"m.space.child"_s)) {
        const auto* via = json::findMember(event.content(), "via");
        auto servers = json::toQStringList(via ? *via : nlohmann::json());
        servers.removeAll(QString());
        if (servers.isEmpty())
            continue;
        children.push_back({event.stateKey().value_or(QString()), std::move(servers),
                            json::readString(event.content(), "order"),
                            json::optBool(event.content(), "suggested").value_or(false)});
    }
    return children;
}

// -- power levels --

PowerLevels Room::powerLevels() const
{
    auto event = state(u"m.room.power_levels"_s);
    QString version = roomVersion();
    // The creators count only without a power-levels event or where the room version gives them unlimited
    // power; reading them parses m.room.create.
    QStringList creators;
    if (!event || PowerLevels::creatorsHaveUnlimitedPower(version))
        creators = this->creators();
    return PowerLevels(std::move(event), std::move(version), std::move(creators));
}

qint64 Room::userPowerLevel(const QString& userId) const
{
    if (const auto level = userPowerLevelOfText(userId))
        return *level;
    return powerLevels().userLevel(userId);
}

std::optional<qint64> Room::userPowerLevelOfText(const QString& userId) const
{
    // What powerLevels().userLevel would answer, read from a power-levels text that nothing parsed lately, as
    // contentString reads one string: a room list asks every room for the user's own level. Where the creators
    // count, or the reader is unsure, the event is parsed.
    const std::string* text = unparsedText(findState(u"m.room.power_levels"_s, {}));
    if (!text || PowerLevels::creatorsHaveUnlimitedPower(roomVersion()))
        return std::nullopt;
    json::StringMemberReader reader({{"content", "users", userId.toStdString()}, {"content", "users_default"}}, true);
    if (!reader.read(*text))
        return std::nullopt;
    // A level is an integer or, in older rooms, a string of one: the reader gives either as its text.
    const auto levelOf = [&reader](std::size_t index) -> std::optional<qint64> {
        const auto written = reader.value(index);
        return written ? PowerLevels::levelOfText(*written) : std::nullopt;
    };
    if (const auto own = levelOf(0))
        return own;
    return levelOf(1).value_or(0);
}

bool Room::canSendState(const QString& type) const
{
    return powerLevels().canSendState(ownUserId(), type);
}

bool Room::canSend(const QString& type) const
{
    return powerLevels().canSend(ownUserId(), type);
}

bool Room::canKick() const
{
    return powerLevels().canKick(ownUserId());
}

bool Room::canBan() const
{
    return powerLevels().canBan(ownUserId());
}

bool Room::canRedact() const
{
    return powerLevels().canRedact(ownUserId());
}

bool Room::canInvite() const
{
    return powerLevels().canInvite(ownUserId());
}

// -- receipts --

RoomReceipts Room::receipts() const
{
    if (!context_->store)
        return {};
    return RoomReceipts::fromReceipts(context_->store->receipts().forRoom(id_), ownUserId());
}

} // namespace matrix
