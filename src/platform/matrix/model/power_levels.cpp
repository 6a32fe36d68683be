#include "platform/matrix/model/power_levels.h"

#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

namespace json = zv::platform::json;

// A level as the event holds it: an integer, or (older room versions) a string of one. Nothing for anything
// else, including integers beyond 64 bits.
std::optional<qint64> levelValue(const nlohmann::json& object, std::string_view key)
{
    const auto* member = json::findMember(object, key);
    if (!member)
        return std::nullopt;
    if (member->is_string())
        return PowerLevels::levelOfText(member->get_ref<const std::string&>());
    return json::optInt64(object, key);
}

} // namespace

std::optional<qint64> PowerLevels::levelOfText(std::string_view written)
{
    bool ok = false;
    const qint64 value = QString::fromUtf8(written.data(), qsizetype(written.size())).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

PowerLevels::PowerLevels(std::optional<nlohmann::json> content, QString roomVersion, QStringList creators)
    : PowerLevels(content ? std::optional<Event>(Event(nlohmann::json{{"content", std::move(*content)}}))
                          : std::nullopt,
                  std::move(roomVersion), std::move(creators))
{
}

PowerLevels::PowerLevels(std::optional<Event> event, QString roomVersion, QStringList creators)
    : event_(std::move(event))
    , roomVersion_(roomVersion.isEmpty() ? u"1"_s : std::move(roomVersion))
    , creators_(std::move(creators))
{
}

bool PowerLevels::creatorsHaveUnlimitedPower(const QString& roomVersion)
{
    bool numeric = false;
    const int version = roomVersion.toInt(&numeric);
    return (numeric && version >= 12) || roomVersion == u"org.matrix.hydra.11";
}

bool PowerLevels::isUnlimitedCreator(const QString& userId) const
{
    return creatorsHaveUnlimitedPower(roomVersion_) && !userId.isEmpty() && creators_.contains(userId);
}

qint64 PowerLevels::level(std::string_view key, qint64 fallback) const
{
    const auto* levels = content();
    if (!levels)
        return fallback;
    return levelValue(*levels, key).value_or(fallback);
}

qint64 PowerLevels::userLevel(const QString& userId) const
{
    if (isUnlimitedCreator(userId))
        return kUnlimited;
    const auto* levels = content();
    if (!levels)
        return !userId.isEmpty() && creators_.contains(userId) ? 100 : 0;
    if (const auto* users = json::findMember(*levels, "users"); users && users->is_object()) {
        if (const auto value = levelValue(*users, userId.toStdString()))
            return *value;
    }
    return usersDefault();
}

qint64 PowerLevels::usersDefault() const
{
    return level("users_default", 0);
}

qint64 PowerLevels::eventsDefault() const
{
    return level("events_default", 0);
}

qint64 PowerLevels::stateDefault() const
{
    // Without a power-levels event anyone may send state; with one that leaves it out, 50.
    return content() ? level("state_default", 50) : 0;
}

qint64 PowerLevels::eventLevel(const QString& type, bool isState) const
{
    if (const auto* levels = content()) {
        if (const auto* events = json::findMember(*levels, "events"); events && events->is_object()) {
            if (const auto value = levelValue(*events, type.toStdString()))
                return *value;
        }
    }
    return isState ? stateDefault() : eventsDefault();
}

qint64 PowerLevels::kickLevel() const
{
    return level("kick", 50);
}

qint64 PowerLevels::banLevel() const
{
    return level("ban", 50);
}

qint64 PowerLevels::redactLevel() const
{
    return level("redact", 50);
}

qint64 PowerLevels::inviteLevel() const
{
    return level("invite", 0);
}

bool PowerLevels::canSendState(const QString& userId, const QString& type) const
{
    return userLevel(userId) >= eventLevel(type, true);
}

bool PowerLevels::canSend(const QString& userId, const QString& type) const
{
    return userLevel(userId) >= eventLevel(type, false);
}

bool PowerLevels::canKick(const QString& userId) const
{
    return userLevel(userId) >= kickLevel();
}

bool PowerLevels::canBan(const QString& userId) const
{
    return userLevel(userId) >= banLevel();
}

bool PowerLevels::canRedact(const QString& userId) const
{
    return userLevel(userId) >= redactLevel();
}

bool PowerLevels::canInvite(const QString& userId) const
{
    return userLevel(userId) >= inviteLevel();
}

bool PowerLevels::canChangeLevelOf(const QString& userId, const QString& targetId, qint64 newLevel) const
{
    if (!canSendState(userId, u"m.room.power_levels"_s) || isUnlimitedCreator(targetId))
        return false;
    const qint64 own = userLevel(userId);
    if (userId != targetId && userLevel(targetId) >= own)
        return false;
    return newLevel <= own;
}

} // namespace matrix
