// Pages and group walls: the settings a shared wall carries and the rights they give, creating pages, the
// joined pages and the public ones of the room directory, joining and leaving them, changing the settings of a
// page or group wall, appointing editors, inviting members and loading them, and the group chats that can serve
// as walls. Nothing is kept in memory here: every answer comes from the client's rooms and the user's page index
// (account data app.social.pages) at the time of the call.
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/social_service/social_room_requests.h"
#include "core/matrix/social_service/social_service_util.h"

#include "core/matrix/profiles/matrix_profile_service.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/social/social_ids.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/directory_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/power_levels.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace pages = socialpages;
namespace pj = platform::json;
using socialservice::errorText;
using socialservice::note;

const QString kPowerLevelsType = u"m.room.power_levels"_s;

QString pageIndexType()
{
    return QString::fromLatin1(pages::kPageIndexType);
}

QString pageConfigType()
{
    return QString::fromLatin1(pages::kPageConfigStateType);
}

// A power level written as a number or as the text of one.
std::optional<int> levelOf(const nlohmann::json& value)
{
    if (value.is_number_integer())
        return value.get<int>();
    if (value.is_string()) {
        bool ok = false;
        const int level = pj::toQString(value.get<std::string>()).trimmed().toInt(&ok);
        if (ok)
            return level;
    }
    return std::nullopt;
}

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The managed pages first, then by lower-case name (plain code order).
void sortPages(std::vector<pages::SocialPageSummary>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        if (a.isManaged() != b.isManaged())
            return a.isManaged();
        return a.name.toLower() < b.name.toLower();
    });
}

void keepMatching(std::vector<pages::SocialPageSummary>& list, const QString& query)
{
    std::erase_if(list, [&](const pages::SocialPageSummary& page) { return !pages::matchesQuery(page, query); });
}

} // namespace

// -- reads --

std::optional<nlohmann::json> MatrixSocialService::pageIndexEntry(const QString& roomId) const
{
    const std::optional<nlohmann::json> index = readAccountData(pageIndexType());
    if (!index || !index->is_object())
        return std::nullopt;
    const nlohmann::json& entries = pj::memberOrNull(*index, "pages");
    const nlohmann::json& entry = pj::memberOrNull(entries, pj::toStdString(roomId).c_str());
    if (!entry.is_object())
        return std::nullopt;
    return entry;
}

pages::SocialPageConfig MatrixSocialService::getRoomSocialConfig(const QString& rawRoomId)
{
    const QString roomId = rawRoomId.trimmed();
    matrix::Client* current = client();
    const std::shared_ptr<matrix::Room> room = current && !roomId.isEmpty() ? current->room(roomId) : nullptr;
    if (!room) {
        if (const auto entry = pageIndexEntry(roomId))
            return pages::configFromIndexEntry(*entry);
        return pages::defaultConfig();
    }
    pages::RoomConfigState state;
    if (const auto config = room->state(pageConfigType()))
        state.pageConfig = config->content();
    if (const auto levels = room->state(kPowerLevelsType); levels && levels->content().is_object())
        state.powerLevels = levels->content();
    else
        state.powerLevels = nlohmann::json::object();
    state.joinRulePublic = room->joinRule() == u"public";
    state.isPage = isSocialPageRoom(*room);
    return pages::configFromRoomState(state,
        [this](const QString& mxc) { return profileLookup().mxcToNullableHttpUrl(mxc); });
}

int MatrixSocialService::getUserPowerLevelInRoom(const QString& rawRoomId, const QString& rawUserId) const
{
    const QString roomId = rawRoomId.trimmed();
    const QString userId = rawUserId.trimmed();
    matrix::Client* current = client();
    if (!current || roomId.isEmpty() || userId.isEmpty())
        return 0;
    try {
        const std::shared_ptr<matrix::Room> room = current->room(roomId);
        if (!room)
            return 0;
        // From room version 12 on the creators own the room and may not appear in "users" at all.
        if (matrix::PowerLevels::creatorsHaveUnlimitedPower(room->roomVersion()) && room->creators().contains(userId))
            return pages::kOwnerLevel;
        const auto levels = room->state(kPowerLevelsType);
        const nlohmann::json content = levels ? levels->content() : nlohmann::json::object();
        const nlohmann::json& users = pj::memberOrNull(content, "users");
        if (const auto listed = levelOf(pj::memberOrNull(users, pj::toStdString(userId).c_str())))
            return *listed;
        const auto create = room->state(u"m.room.create"_s);
        if (create && create->sender() == userId)
            return pages::kOwnerLevel;
        return levelOf(pj::memberOrNull(content, "users_default")).value_or(0);
    } catch (...) {
        return 0;
    }
}

int MatrixSocialService::getMyPowerLevelInRoom(const QString& roomId) const
{
    matrix::Client* current = signedInClient();
    return current ? getUserPowerLevelInRoom(roomId, current->userId()) : 0;
}

bool MatrixSocialService::canUserPostToSocialWall(const QString& rawRoomId)
{
    const QString roomId = rawRoomId.trimmed();
    const pages::SocialPageConfig config = getRoomSocialConfig(roomId);
    matrix::Client* current = client();
    const std::shared_ptr<matrix::Room> room = current && !roomId.isEmpty() ? current->room(roomId) : nullptr;
    const bool heldButNotJoined = room && room->membership() != matrix::Membership::Join;
    return pages::canPost(config, getMyPowerLevelInRoom(roomId), heldButNotJoined);
}

bool MatrixSocialService::canUserCommentOnSocialWall(const QString& roomId)
{
    return pages::canComment(getRoomSocialConfig(roomId), getMyPowerLevelInRoom(roomId));
}

bool MatrixSocialService::isSocialPageRoomId(const std::optional<QString>& rawRoomId) const
{
    const QString roomId = rawRoomId.value_or(QString()).trimmed();
    if (roomId.isEmpty())
        return false;
    if (matrix::Client* current = client()) {
        if (const auto room = current->room(roomId); room && isSocialPageRoom(*room))
            return true;
    }
    return pageIndexEntry(roomId).has_value();
}

bool MatrixSocialService::isPublicSocialPage(const QString& roomId)
{
    return isSocialPageRoomId(roomId) && getRoomSocialConfig(roomId).visibilityMode == u"PUBLIC";
}

pages::SocialPageSummary MatrixSocialService::summaryOfHeldRoom(const matrix::Room& room)
{
    pages::SocialPageSummary summary;
    summary.roomId = room.id();
    summary.name = room.displayName();
    summary.topic = nonEmpty(room.topic().trimmed());
    const QString avatar = room.avatarUrl();
    summary.avatarUrl = avatar.isEmpty() ? std::nullopt : profileLookup().mxcToNullableHttpUrl(avatar);
    const qint64 counted = room.joinedMemberCount().value_or(0);
    const qint64 known = qint64(getGroupRoomMembers(room.id(), true).size());
    summary.memberCount = int(std::max<qint64>({counted, known, 1}));
    summary.isJoined = room.membership() == matrix::Membership::Join;
    summary.config = getRoomSocialConfig(room.id());
    summary.myPowerLevel = getMyPowerLevelInRoom(room.id());
    return summary;
}

std::optional<pages::SocialPageSummary> MatrixSocialService::getSocialPageSummary(const QString& rawRoomId)
{
    const QString roomId = rawRoomId.trimmed();
    if (roomId.isEmpty())
        return std::nullopt;
    if (matrix::Client* current = client()) {
        if (const auto room = current->room(roomId))
            return summaryOfHeldRoom(*room);
    }
    const auto entry = pageIndexEntry(roomId);
    if (!entry)
        return std::nullopt;
    pages::SocialPageSummary summary;
    summary.roomId = roomId;
    summary.name = pj::optString(*entry, "name").value_or(QString());
    if (summary.name.isEmpty())
        summary.name = u"Trang thông tin"_s;
    summary.topic = pj::optString(*entry, "topic");
    summary.avatarUrl = pj::optString(*entry, "avatar_url");
    summary.memberCount = 1;
    summary.config = getRoomSocialConfig(roomId);
    return summary;
}

std::vector<pages::SocialPageSummary> MatrixSocialService::getJoinedSocialPages(const QString& query)
{
    std::vector<pages::SocialPageSummary> found;
    matrix::Client* current = client();
    if (!current)
        return found;
    QSet<QString> seen;
    for (const auto& room : current->rooms().rooms()) {
        if (room->membership() != matrix::Membership::Join || seen.contains(room->id()) || !isSocialPageRoom(*room))
            continue;
        seen.insert(room->id());
        found.push_back(summaryOfHeldRoom(*room));
    }
    sortPages(found);
    keepMatching(found, query);
    return found;
}

QCoro::Task<std::vector<pages::SocialPageSummary>> MatrixSocialService::discoverPublicSocialPages(QString term)
{
    std::vector<pages::SocialPageSummary> result;
    matrix::Client* current = client();
    if (!current)
        co_return result;
    const QPointer<matrix::Client> guard(current);
    result = getJoinedSocialPages();
    QSet<QString> seen;
    for (const auto& page : result)
        seen.insert(page.roomId);

    matrix::PublicRoomsRequest request;
    request.searchTerm = term.trimmed();
    request.limit = 50;
    try {
        auto querying = matrix::queryPublicRooms(current->api(), std::move(request));
        const matrix::PublicRoomsResult directory = co_await std::move(querying);
        if (!guard)
            co_return std::vector<pages::SocialPageSummary>();
        const QString ownId = guard->isLogged() ? guard->userId() : QString();
        for (const matrix::PublicRoom& listed : directory.rooms) {
            if (seen.contains(listed.roomId)
                || !pages::isDirectoryPage(listed.canonicalAlias, listed.topic, listed.roomType))
                continue;
            seen.insert(listed.roomId);
            pages::SocialPageSummary summary;
            summary.roomId = listed.roomId;
            summary.name = listed.name.isEmpty() ? u"Trang thông tin"_s : listed.name;
            summary.topic = pages::directoryTopic(listed.topic);
            summary.avatarUrl =
                listed.avatarUrl.isEmpty() ? std::nullopt : profileLookup().mxcToNullableHttpUrl(listed.avatarUrl);
            summary.memberCount = int(listed.numJoinedMembers);
            const auto held = guard->room(listed.roomId);
            summary.isJoined = held && held->membership() == matrix::Membership::Join;
            summary.config = pages::directoryPageConfig();
            summary.myPowerLevel = ownId.isEmpty() ? 0 : getUserPowerLevelInRoom(listed.roomId, ownId);
            result.push_back(std::move(summary));
        }
    } catch (const std::exception& error) {
        note(u"ℹ️ discoverPublicSocialPages note: "_s + errorText(error));
    }
    keepMatching(result, term);
    co_return result;
}

// -- pages made, joined and left --

QCoro::Task<void> MatrixSocialService::writePageIndexEntry(QString roomId, QString name, QString topic,
    pages::SocialPageConfig config, const char* timeKey)
{
    const QString now = isoNow();
    auto update = [=](const std::optional<nlohmann::json>& stored) {
        auto r = pages::withPageIndexEntry(stored, roomId, name, topic, config, timeKey, now);
        return r;
    };
    auto writing = mutateAccountData(pageIndexType(), std::move(update));
    co_await std::move(writing);
}

QCoro::Task<QString> MatrixSocialService::createSocialPage(NewSocialPage page)
{
    matrix::Client* current = signedInClient();
    if (!current)
        throw SocialDeletionException(SocialDeletionErrorCode::unauthenticated,
            u"Vui lòng đăng nhập để tạo Trang mới."_s);
    if (page.name.trimmed().isEmpty())
        throw SocialDeletionException(SocialDeletionErrorCode::unknown, u"Tên Trang không được để trống."_s);
    const QPointer<matrix::Client> guard(current);
    const std::shared_ptr<matrix::Api> api = current->sharedApi();

    pages::NewPageRequest request;
    request.creatorId = current->userId();
    request.name = page.name;
    request.topic = page.topic;
    request.category = page.category;
    request.visibilityMode = page.visibilityMode;
    request.postingMode = page.postingMode;
    request.allowComments = page.allowComments;
    request.editorIds = page.editorUserIds;
    request.memberIds = page.memberUserIds;
    request.now = clock_();
    QString version = u"1"_s;
    try {
        version = co_await socialservice::defaultRoomVersion(*api);
    } catch (...) {
        // Older servers without capabilities create older rooms.
    }
    request.creatorsImplicit = matrix::PowerLevels::creatorsHaveUnlimitedPower(version);

    nlohmann::ordered_json body = pages::pageCreateRoomRequest(request);
    auto creating = socialservice::createRoomAsBuilt(*api, std::move(body));
    const QString roomId = co_await std::move(creating);
    if (!guard)
        throw SocialAccountChangedError();
    // Joining a room the user is in changes nothing on the server and puts it in the client's list as joined
    // before a sync brings it.
    try {
        auto holding = guard->joinRoom(roomId);
        co_await std::move(holding);
    } catch (...) {
        // A room object of its own stands in below.
    }
    if (!guard)
        throw SocialAccountChangedError();
    const std::shared_ptr<matrix::Room> room = socialservice::roomOrJoined(*guard, roomId);
    auto quieting = applySilentSocialRoomSettings(room);
    co_await std::move(quieting);
    const pages::SocialPageConfig config = request.config();
    auto indexing = writePageIndexEntry(roomId, page.name, page.topic, config, "created_at");
    co_await std::move(indexing);
    co_return roomId;
}

QCoro::Task<bool> MatrixSocialService::followOrJoinSocialPage(QString rawRoomId)
{
    const QString roomId = rawRoomId.trimmed();
    matrix::Client* current = client();
    if (!current || roomId.isEmpty())
        co_return false;
    const QPointer<matrix::Client> guard(current);
    try {
        auto joining = current->joinRoom(roomId);
        co_await std::move(joining);
        if (guard) {
            if (const auto room = guard->room(roomId))
                co_await applySilentSocialRoomSettings(room);
        }
        co_return true;
    } catch (const std::exception& error) {
        note(u"⚠️ followOrJoinSocialPage error: "_s + errorText(error));
    }
    co_return false;
}

QCoro::Task<bool> MatrixSocialService::leaveSocialPage(QString rawRoomId)
{
    const QString roomId = rawRoomId.trimmed();
    matrix::Client* current = client();
    if (!current || roomId.isEmpty())
        co_return false;
    try {
        if (current->room(roomId)) {
            auto leaving = current->leaveRoom(roomId);
            co_await std::move(leaving);
        }
        co_return true;
    } catch (const std::exception& error) {
        note(u"⚠️ leaveSocialPage error: "_s + errorText(error));
    }
    co_return false;
}

// -- settings, roles, members --

QCoro::Task<void> MatrixSocialService::updateSocialPageOrWallConfig(SocialWallSettings settings)
{
    const QString roomId = settings.roomId.trimmed();
    matrix::Client* current = signedInClient();
    const std::shared_ptr<matrix::Room> room = current && !roomId.isEmpty() ? current->room(roomId) : nullptr;
    if (!room)
        co_return;
    if (getMyPowerLevelInRoom(roomId) < pages::kEditorLevel)
        throw SocialDeletionException(SocialDeletionErrorCode::forbidden,
            u"Chỉ Quản trị viên hoặc Biên tập viên mới có quyền thay đổi cài đặt Trang / Tường nhóm."_s);
    const std::shared_ptr<matrix::Api> api = current->sharedApi();
    const pages::SocialPageConfig before = getRoomSocialConfig(roomId);
    pages::SocialPageConfig next = before;
    next.category = settings.category.value_or(before.category);
    next.visibilityMode = settings.visibilityMode;
    next.postingMode = settings.postingMode;
    next.allowComments = settings.allowComments;
    const QString name = settings.name.trimmed();
    const QString topic = settings.topic.trimmed();
    const bool isPage = isSocialPageRoom(*room);

    // Only what changed is sent, one step after the other; the first refused step ends the save with its error,
    // so a save the server refused is never reported as done. The settings state goes last: it must not
    // announce a posting or comment rule whose levels the server did not take.
    const auto put = [&](QString type, nlohmann::ordered_json content) -> QCoro::Task<void> {
        auto putting = matrix::putStateEvent(*api, roomId, std::move(type), QString(), std::move(content));
        co_await std::move(putting);
    };
    // The levels first (what an editor is most often refused), read as the server holds them now so that a role
    // given meanwhile on another device stays; sent only when an entry differs. The contents are named before
    // each co_await: GCC 12 rejects a braced list alive across one.
    nlohmann::json levels = nlohmann::json::object();
    try {
        auto reading = matrix::getStateEvent(*api, roomId, kPowerLevelsType);
        levels = co_await std::move(reading);
    } catch (const matrix::MatrixException& error) {
        if (!error.is("M_NOT_FOUND"))
            throw;
    }
    if (!levels.is_object())
        levels = nlohmann::json::object();
    const nlohmann::json wanted = pages::withPostingLevels(levels, next.postingMode, next.allowComments);
    if (wanted != levels) {
        nlohmann::ordered_json content(wanted);
        auto putting = put(kPowerLevelsType, std::move(content));
        co_await std::move(putting);
    }
    if (next.visibilityMode != before.visibilityMode) {
        nlohmann::ordered_json content = nlohmann::ordered_json::object();
        content["join_rule"] = next.visibilityMode == u"PUBLIC" ? "public" : "invite";
        auto putting = put(u"m.room.join_rules"_s, std::move(content));
        co_await std::move(putting);
    }
    if (!name.isEmpty() && name != room->displayName()) {
        nlohmann::ordered_json content = nlohmann::ordered_json::object();
        content["name"] = pj::toStdString(name);
        auto putting = put(u"m.room.name"_s, std::move(content));
        co_await std::move(putting);
    }
    if (topic != room->topic().trimmed()) {
        nlohmann::ordered_json content = nlohmann::ordered_json::object();
        content["topic"] = pj::toStdString(topic);
        auto putting = put(u"m.room.topic"_s, std::move(content));
        co_await std::move(putting);
    }
    const std::optional<matrix::Event> stored = room->state(pageConfigType());
    if (!stored || next != before) {
        nlohmann::ordered_json content = next.toJson();
        auto putting = put(pageConfigType(), std::move(content));
        co_await std::move(putting);
    }
    if (isPage)
        runQuietly(writePageIndexEntry(roomId, name, topic, next, "updated_at"));
}

QCoro::Task<void> MatrixSocialService::setMemberSocialRole(int powerLevel, QString rawRoomId, QString rawUserId)
{
    const QString roomId = rawRoomId.trimmed();
    const QString userId = rawUserId.trimmed();
    matrix::Client* current = signedInClient();
    if (!current || roomId.isEmpty() || !current->room(roomId))
        co_return;
    if (getMyPowerLevelInRoom(roomId) < pages::kOwnerLevel)
        throw SocialDeletionException(SocialDeletionErrorCode::forbidden,
            u"Chỉ Chủ trang / Trưởng nhóm mới có quyền bổ nhiệm Biên tập viên / Phó nhóm."_s);
    const std::shared_ptr<matrix::Api> api = current->sharedApi();
    // The server's current levels, so that only this member's entry changes.
    nlohmann::json levels = nlohmann::json::object();
    try {
        levels = co_await matrix::getStateEvent(*api, roomId, kPowerLevelsType);
    } catch (const matrix::MatrixException& error) {
        if (!error.is("M_NOT_FOUND"))
            throw;
    }
    if (!levels.is_object())
        levels = nlohmann::json::object();
    nlohmann::json& users = levels["users"];
    if (!users.is_object())
        users = nlohmann::json::object();
    users[pj::toStdString(userId)] = powerLevel;
    nlohmann::ordered_json content(levels);
    auto putting = matrix::putStateEvent(*api, roomId, kPowerLevelsType, QString(), std::move(content));
    co_await std::move(putting);
}

QCoro::Task<int> MatrixSocialService::inviteMembersToSocialRoom(QString rawRoomId, QStringList userIds)
{
    const QString roomId = rawRoomId.trimmed();
    matrix::Client* current = client();
    if (!current || roomId.isEmpty() || !current->room(roomId))
        co_return 0;
    const QString ownId = current->isLogged() ? current->userId() : QString();
    const std::shared_ptr<matrix::Api> api = current->sharedApi();
    int sent = 0;
    for (const QString& raw : std::as_const(userIds)) {
        const QString userId = raw.trimmed();
        if (userId.isEmpty() || userId == ownId)
            continue;
        try {
            co_await matrix::inviteUser(*api, roomId, userId);
            ++sent;
        } catch (const std::exception& error) {
            note(u"ℹ️ inviteMembersToSocialRoom ("_s + userId + u") note: "_s + errorText(error));
        }
    }
    co_return sent;
}

QCoro::Task<std::vector<MatrixProfile>> MatrixSocialService::loadGroupRoomMembers(QString rawRoomId,
    bool includeSelf)
{
    const QString roomId = rawRoomId.trimmed();
    const QPointer<MatrixSocialService> alive(this);
    try {
        if (const QPointer<MatrixRoomServiceImpl> rooms = roomService_) {
            co_await rooms->getRoomMembers(roomId);
        } else if (matrix::Client* current = signedInClient(); current && current->room(roomId)) {
            co_await current->loadMembers(roomId);
        }
    } catch (...) {
        // What the client holds is listed all the same.
    }
    if (!alive)
        co_return std::vector<MatrixProfile>();
    co_return getGroupRoomMembers(roomId, includeSelf);
}

std::vector<RoomInfo> MatrixSocialService::getJoinedGroupRooms(const QString& query)
{
    std::vector<RoomInfo> found;
    const QPointer<MatrixRoomServiceImpl> rooms = roomService_;
    if (!rooms)
        return found;
    const QString needle = query.trimmed().toLower();
    for (RoomInfo& row : rooms->getRooms(RoomListFilter::groups)) {
        if (row.isDirect || row.isSpace || isSocialPageRoomId(row.roomId))
            continue;
        if (!needle.isEmpty() && !row.name.toLower().contains(needle) && !row.topic.toLower().contains(needle))
            continue;
        found.push_back(std::move(row));
    }
    return found;
}

} // namespace zv
