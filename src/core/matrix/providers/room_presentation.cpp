#include "core/matrix/providers/room_presentation.h"

#include "core/utils/display_name_sanitizer.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

std::optional<QString> validName(const std::optional<QString>& name)
{
    if (DisplayNameSanitizer::isRawOrInvalid(name))
        return std::nullopt;
    return name->trimmed();
}

std::optional<QString> validAlias(const std::optional<QString>& alias)
{
    if (!alias)
        return std::nullopt;
    const QString trimmed = alias->trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'!'))
        return std::nullopt;
    return trimmed;
}

} // namespace

RoomTitle resolveRoomTitle(const RoomInfo& room)
{
    if (const auto name = validName(room.explicitRoomName))
        return {*name, RoomTitleSource::explicitName};
    if (room.isDirect) {
        if (const auto peer = validName(room.directPeerDisplayName))
            return {*peer, RoomTitleSource::directPeer};
    }
    if (const auto alias = validAlias(room.canonicalAlias))
        return {*alias, RoomTitleSource::canonicalAlias};
    const QStringList heroes = resolveHeroDisplayNames(room.heroes, [](const QString& name) { return name; });
    if (!heroes.isEmpty())
        return {heroes.join(u", "_s), RoomTitleSource::heroes};
    return {room.isDirect ? u"Cuộc trò chuyện"_s : u"Nhóm trò chuyện"_s, RoomTitleSource::fallback};
}

QStringList resolveHeroDisplayNames(const QStringList& heroIds,
    const std::function<std::optional<QString>(const QString& userId)>& nameOf)
{
    QStringList names;
    for (const QString& heroId : heroIds) {
        if (const auto name = validName(nameOf(heroId)))
            names.append(*name);
    }
    return names;
}

RoomOnlineAggregate aggregateRoomOnline(const std::optional<RoomMembersSnapshot>& snapshot,
    std::optional<int> expectedJoinedCount, const PresenceLookup& presenceOf)
{
    if (!snapshot)
        return {};
    int online = 0;
    bool everyKnown = true;
    for (const QString& userId : snapshot->joinedUserIds) {
        const std::optional<PresencePresentation> presence = presenceOf ? presenceOf(userId) : std::nullopt;
        if (!presence || presence->kind == PresenceKind::unknown
            || presence->kind == PresenceKind::membershipOverride) {
            everyKnown = false;
            continue;
        }
        if (presence->kind == PresenceKind::online)
            ++online;
    }
    const bool countMatches = !expectedJoinedCount || *expectedJoinedCount == snapshot->joinedCount;
    RoomOnlineAggregate aggregate;
    if (online > 0)
        aggregate.onlineCount = online;
    // A partial snapshot that already holds as many joined members as the room counts holds all of them: the
    // number is known, not a lower bound.
    const bool holdsEveryJoined = snapshot->complete || (expectedJoinedCount && countMatches);
    aggregate.exact = everyKnown && holdsEveryJoined && countMatches;
    return aggregate;
}

RoomPresentation RoomPresentation::fromRoomInfo(const RoomInfo& room, bool membersComplete, bool onlineExact,
    int loadedMemberCount, std::optional<int> onlineCount)
{
    const RoomTitle title = resolveRoomTitle(room);
    RoomPresentation presentation;
    presentation.title = title.text;
    presentation.titleSource = title.source;
    presentation.isDirect = room.isDirect;
    presentation.joinedMemberCount = room.memberCount;
    presentation.invitedMemberCount = room.invitedMemberCount;
    presentation.loadedMemberCount = loadedMemberCount;
    presentation.membersComplete = membersComplete;
    presentation.onlineCount = onlineCount;
    presentation.onlineExact = onlineExact;
    return presentation;
}

RoomPresentation RoomPresentation::group(int loadedMemberCount)
{
    RoomPresentation presentation;
    presentation.title = u"Nhóm trò chuyện"_s;
    presentation.loadedMemberCount = loadedMemberCount;
    return presentation;
}

QString RoomPresentation::memberLabel() const
{
    if (!joinedMemberCount)
        return u"Đang tải thông tin thành viên"_s;
    return QString::number(*joinedMemberCount) + u" thành viên"_s;
}

QString RoomPresentation::mobileSubtitle() const
{
    if (!joinedMemberCount || !onlineCount)
        return memberLabel();
    const QString online = QString::number(*onlineCount) + u" trực tuyến"_s;
    return (onlineExact ? online : u"Ít nhất "_s + online) + u" · "_s + memberLabel();
}

} // namespace zv
