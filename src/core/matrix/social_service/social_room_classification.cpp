// Which rooms belong to the social network: walls, story rooms, root spaces, pages and the company feed, told
// apart by their creation type, partition, tag, alias, topic or name; and the ids of the user's own social
// rooms and of the walls of followed users, as account data records them.
#include "core/matrix/social_service/matrix_social_service.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <array>

using namespace Qt::StringLiterals;

namespace zv {

namespace pj = platform::json;

namespace {

const QString kPartitionType = u"app.social.partition"_s;

// A room id read from account data: a text trimmed, a number or flag as its JSON text; empty otherwise.
QString idText(const nlohmann::json& value)
{
    if (value.is_string())
        return pj::toQString(value.get<std::string>()).trimmed();
    if (value.is_number() || value.is_boolean())
        return pj::toQString(value.dump()).trimmed();
    return {};
}

QString legacyFeedRoomId()
{
    return MatrixSocialService::settings().legacyCompanyFeedRoomId.trimmed();
}

bool isSocialRoomUnchecked(const matrix::Room& room)
{
    const QString legacy = legacyFeedRoomId();
    if (!legacy.isEmpty() && room.id() == legacy)
        return true;
    if (room.createType().startsWith(u"app.social."_s))
        return true;
    if (room.hasState(kPartitionType))
        return true;
    if (room.hasTag(u"app.social.space"_s))
        return true;
    const QString alias = room.canonicalAlias().toLower();
    if (alias.startsWith(u"#social_timeline_"_s) || alias.startsWith(u"#social_story_"_s)
        || alias.contains(u"vanu_public_feed"_s) || alias.contains(u"vanu_social"_s))
        return true;
    const QString topic = room.topic().toLower();
    if (topic.contains(u"im.vanu.social.feed"_s) || topic.contains(u"social.feed"_s)
        || topic.startsWith(u"app.social."_s))
        return true;
    const QString name = room.name().trimmed().toLower();
    static const std::array<QString, 4> kNames{u"bảng tin công khai"_s, u"bảng tin bạn bè"_s, u"tin 24h"_s,
        u"không gian mạng xã hội cá nhân"_s};
    if (std::find(kNames.cbegin(), kNames.cend(), name) != kNames.cend())
        return true;
    return name.contains(u"vanu social feed"_s);
}

bool isSocialPageRoomUnchecked(const matrix::Room& room)
{
    if (room.createType() == u"app.social.page"_s)
        return true;
    if (room.contentString(kPartitionType, "partition") == u"page"_s)
        return true;
    if (const auto config = room.state(u"app.social.page.config"_s)) {
        const nlohmann::json& content = config->content();
        if (content.is_object()) {
            const nlohmann::json* standalone = pj::findMember(content, "is_standalone_page");
            if (standalone && standalone->is_boolean() && standalone->get<bool>())
                return true;
        }
    }
    return room.canonicalAlias().toLower().startsWith(u"#social_page_"_s);
}

} // namespace

bool MatrixSocialService::isSocialRoom(const matrix::Room& room)
{
    try {
        return isSocialRoomUnchecked(room);
    } catch (...) {
        return false;
    }
}

bool MatrixSocialService::isSocialPageRoom(const matrix::Room& room)
{
    try {
        return isSocialPageRoomUnchecked(room);
    } catch (...) {
        return false;
    }
}

bool MatrixSocialService::hasLoadedAccessState(const matrix::Room& room)
{
    try {
        return room.hasState(u"m.room.join_rules"_s) && room.hasState(u"m.room.history_visibility"_s);
    } catch (...) {
        return false;
    }
}

std::map<QString, QString> MatrixSocialService::getMySocialSpaceIds() const
{
    std::map<QString, QString> ids;
    const auto content = readAccountData(u"app.social.spaces"_s);
    if (!content || !content->is_object())
        return ids;
    for (const char* key : {"root_space_id", "public_room_id", "friends_room_id", "story_room_id"}) {
        const nlohmann::json* value = pj::findMember(*content, key);
        if (!value)
            continue;
        const QString id = idText(*value);
        if (!id.isEmpty())
            ids.emplace(QString::fromLatin1(key), id);
    }
    return ids;
}

QSet<QString> MatrixSocialService::getKnownSocialRoomIds() const
{
    QSet<QString> ids;
    matrix::Client* current = signedInClient();
    if (!current)
        return ids;
    try {
        for (const auto& [key, id] : getMySocialSpaceIds())
            ids.insert(id);
        for (const auto& [userId, entry] : getFollowingMap()) {
            for (const char* key : {"public_room_id", "friends_room_id", "story_room_id"}) {
                const nlohmann::json* value = pj::findMember(entry, key);
                const QString id = value ? idText(*value) : QString();
                if (!id.isEmpty())
                    ids.insert(id);
            }
        }
        for (const auto& room : current->rooms().rooms()) {
            if (isSocialRoom(*room))
                ids.insert(room->id());
        }
    } catch (...) {
        // What was gathered before the failure stands.
    }
    return ids;
}

bool MatrixSocialService::isSocialRoomId(const QString& rawId) const
{
    const QString id = rawId.trimmed();
    if (id.isEmpty())
        return false;
    const QString legacy = legacyFeedRoomId();
    if (!legacy.isEmpty() && id == legacy)
        return true;
    // The target the notification services give a post.
    if (id.startsWith(u"social_post:"_s))
        return true;
    matrix::Client* current = signedInClient();
    if (!current)
        return false;
    try {
        if (const auto room = current->room(id); room && (isSocialRoom(*room) || isSocialPageRoom(*room)))
            return true;
    } catch (...) {
        return false;
    }
    return getKnownSocialRoomIds().contains(id);
}

std::shared_ptr<matrix::Room> MatrixSocialService::joinedLegacyFeedRoom() const
{
    matrix::Client* current = signedInClient();
    if (!current)
        return nullptr;
    const QString legacy = legacyFeedRoomId();
    try {
        for (const auto& room : current->rooms().rooms()) {
            if (room->membership() != matrix::Membership::Join)
                continue;
            if ((!legacy.isEmpty() && room->id() == legacy)
                || room->canonicalAlias().toLower().contains(u"vanu_social_feed"_s))
                return room;
        }
    } catch (...) {
        return nullptr;
    }
    return nullptr;
}

} // namespace zv
