#include "core/matrix/room_admin/room_admin_reads.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/power_levels.h"
#include "platform/matrix/model/room.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace json = platform::json;

// A level as m.room.power_levels holds it: an integer, or (older room versions) a string of one.
std::optional<qint64> levelOf(const nlohmann::json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_string())
        return matrix::PowerLevels::levelOfText(value.get_ref<const std::string&>());
    return std::nullopt;
}

QHash<QString, qint64> levelMap(const nlohmann::json& content, const char* key)
{
    QHash<QString, qint64> levels;
    const nlohmann::json* map = json::findMember(content, key);
    if (!map || !map->is_object())
        return levels;
    for (const auto& [name, value] : map->items()) {
        if (const std::optional<qint64> level = levelOf(value))
            levels.insert(QString::fromStdString(name), *level);
    }
    return levels;
}

bool isParticipation(std::string_view membership)
{
    return membership == "join" || membership == "invite" || membership == "knock";
}

// Joined, invited or knocking, read from the member event's content without making a member of it.
bool isParticipation(const matrix::Event& event)
{
    const nlohmann::json* membership = json::findMember(event.content(), "membership");
    return membership && membership->is_string()
        && isParticipation(std::string_view(membership->get_ref<const std::string&>()));
}

} // namespace

std::optional<InviteCandidate> participantOfEvent(const matrix::Event& event)
{
    if (!isParticipation(event))
        return std::nullopt;
    const matrix::Member member = matrix::Member::fromEvent(event);
    if (member.userId().isEmpty())
        return std::nullopt;
    return InviteCandidate{member.userId(), member.displayName(), member.avatarUrl()};
}

MemberTextReading participantOfText(std::string_view text)
{
    matrix::Member::ParticipantTextReading reading = matrix::Member::participantOfText(text);
    if (!reading.sure || !reading.participant)
        return {reading.sure, std::nullopt};
    auto& read = *reading.participant;
    QString name = matrix::Member::displayNameOf(read.userId, read.rawDisplayName);
    return {true, InviteCandidate{std::move(read.userId), std::move(name), std::move(read.avatarUrl)}};
}

RoomPowerView powerViewOf(const matrix::Room& room)
{
    const std::optional<matrix::Event> event = room.state(u"m.room.power_levels"_s);
    const QString version = room.roomVersion();
    const QStringList creators = room.creators();
    const matrix::PowerLevels levels(event, version, creators);

    RoomPowerView view;
    view.usersDefault = levels.usersDefault();
    view.eventsDefault = levels.eventsDefault();
    view.stateDefault = levels.stateDefault();
    view.kick = levels.kickLevel();
    view.ban = levels.banLevel();
    view.redact = levels.redactLevel();
    view.invite = levels.inviteLevel();
    view.creators = creators;
    view.creatorsUnlimited = matrix::PowerLevels::creatorsHaveUnlimitedPower(version);
    if (event) {
        view.users = levelMap(event->content(), "users");
        view.events = levelMap(event->content(), "events");
        view.eventId = event->id();
    } else if (!view.creatorsUnlimited) {
        for (const QString& creator : creators)
            view.users.insert(creator, 100);
    }
    return view;
}

std::vector<RoomAdminMember> membersOf(const matrix::Room& room, const RoomPowerView& power)
{
    std::vector<RoomAdminMember> members;
    const std::vector<matrix::Event> states = room.statesOfType(u"m.room.member"_s);
    members.reserve(states.size());
    for (const matrix::Event& state : states) {
        const matrix::Member member = matrix::Member::fromEvent(state);
        const std::optional<matrix::Membership> membership = member.membership();
        if (member.userId().isEmpty() || !membership)
            continue;
        members.push_back({member.userId(), member.displayName(), member.avatarUrl(), *membership,
            power.userLevel(member.userId())});
    }
    return members;
}

void KnownPeopleCache::clear()
{
    rooms_.clear();
    userNumbers_.clear();
}

void KnownPeopleCache::forUser(const QString& ownUserId)
{
    if (ownUserId != ownUserId_) {
        clear();
        ownUserId_ = ownUserId;
    }
}

KnownPeopleCache::RoomPeople& KnownPeopleCache::current(const matrix::Room& room, const QString& ownUserId)
{
    RoomPeople& cached = rooms_[room.id()];
    // A room read before and unchanged since keeps its list. Its revision is taken after reading: reading the
    // members from the store counts as a change of the room's state.
    if (cached.revision == 0 || cached.revision != room.stateRevision() + 1) {
        cached.people.clear();
        const auto add = [&](std::optional<InviteCandidate> person) {
            if (!person || person->userId == ownUserId)
                return;
            auto known = userNumbers_.constFind(person->userId);
            if (known == userNumbers_.cend())
                known = userNumbers_.insert(person->userId, int(userNumbers_.size()));
            const int number = known.value();
            cached.people.emplace_back(number, std::move(*person));
        };
        // The member states the room keeps as text are read without parsing them (most rooms' members have
        // never been parsed); a text that cannot be read so sends the whole room through the parsed events.
        bool unsure = false;
        room.forEachStateOfType(u"m.room.member"_s, [&](const std::string* text, const matrix::Event* event) {
            if (unsure)
                return;
            if (event) {
                add(participantOfEvent(*event));
                return;
            }
            MemberTextReading reading = participantOfText(*text);
            unsure = !reading.sure;
            add(std::move(reading.participant));
        });
        if (unsure) {
            cached.people.clear();
            for (const matrix::Event& event : room.statesOfType(u"m.room.member"_s))
                add(participantOfEvent(event));
        }
        cached.revision = room.stateRevision() + 1;
    }
    return cached;
}

bool KnownPeopleCache::readSome(const std::vector<std::shared_ptr<matrix::Room>>& rooms, const QString& ownUserId,
    std::chrono::milliseconds budget)
{
    forUser(ownUserId);
    const auto end = std::chrono::steady_clock::now() + budget;
    for (const auto& room : rooms) {
        if (!room)
            continue;
        const auto cached = rooms_.constFind(room->id());
        if (cached != rooms_.cend() && cached->revision == room->stateRevision() + 1)
            continue;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        current(*room, ownUserId);
    }
    return true;
}

std::vector<InviteCandidate> KnownPeopleCache::knownPeople(const std::vector<std::shared_ptr<matrix::Room>>& rooms,
    const QString& ownUserId)
{
    forUser(ownUserId);
    std::vector<InviteCandidate> people;
    QSet<QString> held;
    held.reserve(qsizetype(rooms.size()));
    for (const auto& room : rooms) {
        if (room) {
            held.insert(room->id());
            current(*room, ownUserId);
        }
    }
    // Reading the rooms numbered every user id in them: the merge marks numbers instead of hashing ids.
    std::vector<bool> seen(std::size_t(userNumbers_.size()), false);
    for (const auto& room : rooms) {
        const auto cached = room ? rooms_.constFind(room->id()) : rooms_.cend();
        if (cached == rooms_.cend())
            continue;
        for (const auto& [number, person] : cached->people) {
            if (seen[std::size_t(number)])
                continue;
            seen[std::size_t(number)] = true;
            people.push_back(person);
        }
    }
    // Rooms the client no longer holds leave the cache.
    for (auto it = rooms_.begin(); it != rooms_.end();)
        it = held.contains(it.key()) ? std::next(it) : rooms_.erase(it);
    return people;
}

nlohmann::json withUserLevel(nlohmann::json content, const QString& userId, qint64 level)
{
    if (!content.is_object())
        content = nlohmann::json::object();
    nlohmann::json& users = content["users"];
    if (!users.is_object())
        users = nlohmann::json::object();
    users[userId.toStdString()] = level;
    return content;
}

} // namespace zv
