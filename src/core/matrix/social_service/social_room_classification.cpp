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

// The signs of a social room in its state, before the tag (1-3 of the classification) and after it (5-7).
bool isSocialRoomByStateBeforeTag(const matrix::Room& room)
{
    const QString legacy = legacyFeedRoomId();
    if (!legacy.isEmpty() && room.id() == legacy)
        return true;
    if (room.createType().startsWith(u"app.social."_s))
        return true;
    return room.hasState(kPartitionType);
}

bool isSocialRoomByStateAfterTag(const matrix::Room& room)
{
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

// Grows whenever the settings change: the legacy feed room's id is one of the signs.
quint64& settingsGeneration()
{
    static quint64 generation = 0;
    return generation;
}

// What the state signs of a room said, while the room object, its state and the settings are the ones they were
// read from (none: reading threw). Rooms are read on one thread; each thread keeps its own.
struct StateSigns
{
    quint64 serial = 0;
    quint64 revision = 0;
    quint64 settings = 0;
    std::optional<bool> beforeTag;
    std::optional<bool> afterTag;
};

template <class Read>
std::optional<bool> readSign(Read read)
{
    try {
        return read();
    } catch (...) {
        return std::nullopt;
    }
}

const StateSigns& stateSignsOf(const matrix::Room& room)
{
    thread_local QHash<QString, StateSigns> kept;
    StateSigns& signs = kept[room.id()];
    if (signs.serial != room.serial() || signs.revision != room.stateRevision()
        || signs.settings != settingsGeneration() || signs.serial == 0) {
        signs.beforeTag = readSign([&room] { return isSocialRoomByStateBeforeTag(room); });
        signs.afterTag = readSign([&room] { return isSocialRoomByStateAfterTag(room); });
        // Read after the signs: state read from the store on first use may count as a change of the room.
        signs.serial = room.serial();
        signs.revision = room.stateRevision();
        signs.settings = settingsGeneration();
    }
    return signs;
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
    // The signs in the order of the classification; reading any that is reached failing gives false. Those of the
    // state are read again only when the room's state changed; the tag is room account data, read each time.
    const StateSigns& signs = stateSignsOf(room);
    if (!signs.beforeTag)
        return false;
    if (*signs.beforeTag)
        return true;
    try {
        if (room.hasTag(u"app.social.space"_s))
            return true;
    } catch (...) {
        return false;
    }
    return signs.afterTag.value_or(false);
}

void MatrixSocialService::noteSettingsChanged()
{
    ++settingsGeneration();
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
