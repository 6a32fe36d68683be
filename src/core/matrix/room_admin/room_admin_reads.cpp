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

} // namespace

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

std::vector<InviteCandidate> knownPeopleOf(const std::vector<std::shared_ptr<matrix::Room>>& rooms,
    const QString& ownUserId)
{
    std::vector<InviteCandidate> people;
    QSet<QString> seen;
    for (const auto& room : rooms) {
        if (!room)
            continue;
        for (const matrix::Member& member : room->participants()) {
            const QString& userId = member.userId();
            if (userId == ownUserId || seen.contains(userId))
                continue;
            seen.insert(userId);
            people.push_back({userId, member.displayName(), member.avatarUrl()});
        }
    }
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
