// Following a user (joining their public wall and story room and remembering them) and friend sharing (letting
// a friend into the own friends wall, and shutting them out of its next messages when the friendship ends).
// Both relations live only in the user's account data.
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/social_service/social_service_util.h"

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/session/session_crypto.h"
#include "core/matrix/social/social_follows.h"
#include "core/matrix/social/social_ids.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/model/room.h"

#include <QDebug>
#include <QPointer>

#include <array>
#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using socialservice::errorText;
using socialservice::note;

namespace follows = socialfollows;
namespace pj = platform::json;

QString followingType()
{
    return QString::fromLatin1(follows::kFollowingType);
}

QString friendsType()
{
    return QString::fromLatin1(follows::kFriendsType);
}

// Whether the room's current state shows the user made it or set its partition: an alias or an "owner" text
// anyone may write proves nothing.
bool vouchedFor(const std::vector<nlohmann::json>& state, const QString& userId)
{
    for (const nlohmann::json& event : state) {
        const QString type = pj::optString(event, "type").value_or(QString());
        if (type != u"m.room.create"_s && type != u"app.social.partition"_s)
            continue;
        if (pj::optString(event, "state_key").value_or(QString()).isEmpty()
            && pj::optString(event, "sender").value_or(QString()) == userId)
            return true;
    }
    return false;
}

} // namespace

void MatrixSocialService::setEngineSource(std::function<SessionCrypto*()> engine)
{
    engineSource_ = std::move(engine);
}

SessionCrypto* MatrixSocialService::engine() const
{
    if (engineSource_)
        return engineSource_();
    return &MatrixService::instance().cryptoService();
}

// Joins the followed user's room by its alias and keeps it only when that user owns it; the room id, else none
// (a room someone else put under the alias is left again).
QCoro::Task<std::optional<QString>> MatrixSocialService::joinOwnedRoom(QString alias, QString ownerId,
    const char* noteLine)
{
    matrix::Client* current = signedInClient();
    if (!current)
        co_return std::nullopt;
    const QPointer<matrix::Client> guard(current);
    QString roomId;
    try {
        auto joining = current->joinRoom(alias);
        roomId = co_await std::move(joining);
    } catch (const std::exception& error) {
        note(QString::fromUtf8(noteLine) + alias + u"): "_s + errorText(error));
        co_return std::nullopt;
    }
    if (!guard)
        co_return std::nullopt;
    bool owned = false;
    try {
        const std::shared_ptr<matrix::Api> api = guard->sharedApi();
        auto reading = matrix::getState(*api, roomId);
        const std::vector<nlohmann::json> state = co_await std::move(reading);
        owned = vouchedFor(state, ownerId);
    } catch (const std::exception& error) {
        note(QString::fromUtf8(noteLine) + alias + u"): "_s + errorText(error));
    }
    if (owned)
        co_return roomId;
    note(u"followUser: "_s + alias + u" is not a room of "_s + ownerId + u"; leaving it"_s);
    if (guard) {
        try {
            auto leaving = guard->leaveRoom(roomId);
            co_await std::move(leaving);
        } catch (const std::exception& error) {
            note(u"followUser leave note ("_s + roomId + u"): "_s + errorText(error));
        }
    }
    co_return std::nullopt;
}

QCoro::Task<bool> MatrixSocialService::followUser(QString rawUserId)
{
    const QString userId = rawUserId.trimmed();
    matrix::Client* current = signedInClient();
    if (!current || userId.isEmpty() || userId == current->userId())
        co_return false;
    QString host = current->homeserver().host();
    if (host.isEmpty())
        host = extractDomain(userId, QString());
    const QString publicAlias = publicTimelineFullAlias(userId, host);
    const QString storyAlias = storyRoomFullAlias(userId, host);
    // Accepting a friend runs this in the background: the service (or the account) may go at any wait, and
    // then nothing of it is touched again and nothing is recorded.
    const RunWatch watch = watchRun(current);

    auto joiningPublic = joinOwnedRoom(publicAlias, userId, "followUser public room join note (");
    const std::optional<QString> publicRoomId = co_await std::move(joiningPublic);
    if (!watch.holds())
        co_return false;
    auto joiningStory = joinOwnedRoom(storyAlias, userId, "followUser story room join note (");
    const std::optional<QString> storyRoomId = co_await std::move(joiningStory);
    if (!watch.holds())
        co_return false;
    // A followed wall is read in the feed, not as a chat: it stays silent and low in the chat list.
    const std::array<std::optional<QString>, 2> joinedRooms{publicRoomId, storyRoomId};
    for (const std::optional<QString>& joined : joinedRooms) {
        matrix::Client* holder = watch.client();
        if (!joined || !holder)
            continue;
        if (const auto room = holder->room(*joined)) {
            auto silencing = applySilentSocialRoomSettings(room);
            co_await std::move(silencing);
            if (!watch.holds())
                co_return false;
        }
    }

    const Clock clock = clock_;
    auto update = [=](const std::optional<nlohmann::json>& stored) {
        const MicroDateTime now = clock();
        const nlohmann::json entry = follows::followEntry(publicRoomId, storyRoomId, publicAlias, storyAlias, now);
        return nlohmann::ordered_json(follows::withFollow(stored, userId, entry, now));
    };
    auto writing = mutateAccountData(followingType(), std::move(update));
    co_await std::move(writing);
    co_return true;
}

QCoro::Task<void> MatrixSocialService::unfollowUser(QString argument)
{
    matrix::Client* current = signedInClient();
    if (!current)
        co_return;
    const QString userId = follows::decodedUserId(argument);
    const QPointer<matrix::Client> guard(current);
    const RunWatch watch = watchRun(current);
    const auto following = getFollowingMap();
    if (const auto entry = following.find(userId); entry != following.end()) {
        for (const char* key : {"public_room_id", "story_room_id"}) {
            const QString roomId = pj::optString(entry->second, key).value_or(QString()).trimmed();
            if (roomId.isEmpty() || !guard || !guard->room(roomId))
                continue;
            try {
                auto leaving = guard->leaveRoom(roomId);
                co_await std::move(leaving);
            } catch (const std::exception&) {
                // Still unfollowed; the room stays joined.
            }
        }
    }
    if (!watch.holds())
        co_return;
    const Clock clock = clock_;
    auto update = [=](const std::optional<nlohmann::json>& stored) {
        return nlohmann::ordered_json(follows::withoutFollow(stored, userId, clock()));
    };
    auto writing = mutateAccountData(followingType(), std::move(update));
    co_await std::move(writing);
}

std::shared_ptr<matrix::Room> MatrixSocialService::ownFriendsWall() const
{
    matrix::Client* current = signedInClient();
    if (!current)
        return nullptr;
    const auto ids = getMySocialSpaceIds();
    const auto recorded = ids.find(u"friends_room_id"_s);
    if (recorded == ids.end())
        return nullptr;
    const auto room = current->room(recorded->second);
    if (!room || room->membership() != matrix::Membership::Join)
        return nullptr;
    return room;
}

QCoro::Task<void> MatrixSocialService::acceptFriendSharing(QString rawUserId)
{
    const QString userId = rawUserId.trimmed();
    matrix::Client* current = signedInClient();
    if (!current || userId.isEmpty() || userId == current->userId())
        co_return;
    const RunWatch watch = watchRun(current);
    try {
        const Clock clock = clock_;
        auto update = [=](const std::optional<nlohmann::json>& stored) {
            return nlohmann::ordered_json(follows::withFriend(stored, userId, clock()));
        };
        auto writing = mutateAccountData(friendsType(), std::move(update));
        co_await std::move(writing);
        if (!watch.holds())
            co_return;
        runQuietly(followUser(userId));
        if (const auto wall = ownFriendsWall()) {
            try {
                matrix::Client* signedIn = signedInClient();
                if (!signedIn)
                    throw std::runtime_error("not signed in");
                const QString wallId = wall->id();
                auto inviting = matrix::inviteUser(signedIn->api(), wallId, userId);
                co_await std::move(inviting);
            } catch (const std::exception& error) {
                note(u"invite friend to E2EE Friends Timeline note: "_s + errorText(error));
            }
        }
        note(u"Accepted friend social sharing: "_s + userId);
    } catch (const std::exception& error) {
        note(u"Error accepting friend sharing: "_s + errorText(error));
    }
}

QCoro::Task<void> MatrixSocialService::removeFriendSharing(QString rawUserId)
{
    const QString userId = rawUserId.trimmed();
    matrix::Client* current = signedInClient();
    if (!current || userId.isEmpty())
        co_return;
    const RunWatch watch = watchRun(current);
    try {
        const Clock clock = clock_;
        auto update = [=](const std::optional<nlohmann::json>& stored) {
            return nlohmann::ordered_json(follows::withoutFriend(stored, userId, clock()));
        };
        auto writing = mutateAccountData(friendsType(), std::move(update));
        co_await std::move(writing);
        if (!watch.holds())
            co_return;
        if (const auto wall = ownFriendsWall()) {
            const QString roomId = wall->id();
            if (const std::shared_ptr<matrix::Api> api = watch.api()) {
                try {
                    auto kicking = matrix::kickUser(*api, roomId, userId);
                    co_await std::move(kicking);
                } catch (const std::exception&) {
                    // Not a member any more, or not ours to kick: the key rotation below still matters.
                }
            }
            if (!watch.holds())
                co_return;
            try {
                matrix::Client* signedIn = signedInClient();
                SessionCrypto* crypto = engine();
                matrix::e2ee::CryptoMachine* machine = signedIn && crypto ? crypto->cryptoMachine(signedIn) : nullptr;
                if (!machine)
                    throw std::runtime_error("the encryption of this session does not run");
                machine->discardOutboundSession(roomId);
                note(u"Rotated Megolm outbound session for Friends Timeline "_s + roomId);
            } catch (const std::exception& error) {
                note(u"Megolm key rotation note: "_s + errorText(error));
            }
        }
        note(u"Removed friend social sharing: "_s + userId);
    } catch (const std::exception& error) {
        note(u"Error removing friend sharing: "_s + errorText(error));
    }
}

} // namespace zv
