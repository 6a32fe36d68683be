// The people lookup, follows and friend sharing of the social service against the local homeserver, with three
// accounts each signed in through its own Matrix service (encryption running): names, tiers and mentions from
// real rooms; follows of users with and without walls, and of an alias someone else took; unfollowing by an
// encoded id; friend sharing into an encrypted friends wall and the key rotation when a friend is removed.
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social/social_room_directory.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/model/event.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/timeline/event_sender.h"
#include "tests/core/matrix/session/session_fixture.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using nlohmann::json;
using test::runTask;
using test::waitUntil;

class SocialPeopleSynapse : public test::MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = test::homeserverUrl().toString();
        meUser_ = runTask(test::registerUser(u"sp-me"_s));
        lanUser_ = runTask(test::registerUser(u"sp-lan"_s));
        minhUser_ = runTask(test::registerUser(u"sp-minh"_s));
        me_ = &startSignedIn(meUser_);
        lan_ = &startSignedIn(lanUser_);
        minh_ = &startSignedIn(minhUser_);
        social_ = std::make_unique<MatrixSocialService>([this] { return me_->currentClient(); });
        social_->setEngineSource([this]() -> SessionCrypto* { return &me_->cryptoService(); });
    }

    void TearDown() override
    {
        social_.reset();
        rooms_.reset();
        MatrixSessionFixture::TearDown();
    }

    static matrix::Client& c(MatrixService* service) { return service->client(); }
    static QString id(MatrixService* service) { return service->client().userId(); }

    // A room the owner makes, with the others invited and joined; the owner's service holds it with every
    // member joined.
    QString roomOf(MatrixService* owner, std::vector<MatrixService*> members, matrix::CreateRoomOptions options = {})
    {
        for (MatrixService* member : members)
            options.invite.append(id(member));
        const QString roomId = runTask(matrix::createRoom(c(owner).api(), std::move(options)));
        for (MatrixService* member : members) {
            EXPECT_TRUE(waitUntil([&] { return c(member).room(roomId) != nullptr; }, 30s));
            runTask(c(member).joinRoom(roomId));
        }
        EXPECT_TRUE(waitUntil([&] {
            const auto room = c(owner).room(roomId);
            if (!room)
                return false;
            for (MatrixService* member : members) {
                const auto state = room->member(id(member));
                if (!state || state->membership() != matrix::Membership::Join)
                    return false;
            }
            return true;
        }, 30s));
        return roomId;
    }

    void setName(MatrixService* service, const QString& name)
    {
        runTask(matrix::setDisplayName(c(service).api(), id(service), name));
    }

    // Waits until my client shows the member under that name in the room.
    void seeName(const QString& roomId, MatrixService* member, const QString& name)
    {
        EXPECT_TRUE(waitUntil([&] {
            const auto room = c(me_).room(roomId);
            const auto state = room ? room->member(id(member)) : std::nullopt;
            return state && state->rawDisplayName() == name;
        }, 30s)) << name.toStdString();
    }

    std::optional<json> serverCopy(const char* type)
    {
        try {
            return runTask(matrix::getAccountData(c(me_).api(), id(me_), QString::fromLatin1(type)));
        } catch (const matrix::MatrixException& error) {
            if (error.status() == 404)
                return std::nullopt;
            throw;
        }
    }

    // A wall of `owner` under the alias, made by `maker` (the owner, or someone who took the alias).
    QString wall(MatrixService* maker, const QString& aliasLocalpart, const char* partition, MatrixService* owner)
    {
        matrix::CreateRoomOptions options;
        options.preset = matrix::RoomPreset::PublicChat;
        options.roomAliasName = aliasLocalpart;
        options.initialState.push_back(
            {u"app.social.partition"_s, QString(), {{"partition", partition}, {"owner", id(owner).toStdString()}}});
        return runTask(matrix::createRoom(c(maker).api(), std::move(options)));
    }

    static QStringList ids(const std::vector<MatrixProfile>& people)
    {
        QStringList out;
        for (const auto& person : people)
            out.append(person.userId);
        return out;
    }

    test::TestUser meUser_;
    test::TestUser lanUser_;
    test::TestUser minhUser_;
    MatrixService* me_ = nullptr;
    MatrixService* lan_ = nullptr;
    MatrixService* minh_ = nullptr;
    std::unique_ptr<MatrixRoomServiceImpl> rooms_;
    std::unique_ptr<MatrixSocialService> social_;
};

// -- names, tiers and mentions --

TEST_F(SocialPeopleSynapse, ColleaguesComeInTiersAndMentionsEndAtAWordBoundary)
{
    setName(lan_, u"Zung"_s);
    setName(minh_, u"An"_s);
    // A direct chat with Lan, and a group with both.
    matrix::CreateRoomOptions direct;
    direct.isDirect = true;
    const QString dm = roomOf(me_, {lan_}, direct);
    runTask(matrix::setAccountData(c(me_).api(), id(me_), u"m.direct"_s,
        json{{id(lan_).toStdString(), json::array({dm.toStdString()})}}));
    matrix::CreateRoomOptions group;
    group.name = u"Dự án"_s;
    const QString groupId = roomOf(me_, {lan_, minh_}, group);
    seeName(groupId, lan_, u"Zung"_s);
    seeName(groupId, minh_, u"An"_s);
    EXPECT_TRUE(waitUntil([&] { return c(me_).room(dm) && c(me_).room(dm)->isDirectChat(); }, 30s));
    rooms_ = std::make_unique<MatrixRoomServiceImpl>(*me_);
    social_->attachRoomService(rooms_.get());

    // Lan is a direct peer (tier 1), Minh only a group member (tier 2): the tier wins over the name.
    EXPECT_EQ(ids(social_->getKnownColleagues()), (QStringList{id(lan_), id(minh_)}));
    // In the prioritised group both are tier 0, by name.
    EXPECT_EQ(ids(social_->getKnownColleagues(false, groupId)), (QStringList{id(minh_), id(lan_)}));
    // Followed, Minh is tier 1 too.
    runTask(social_->mutateAccountData(u"app.social.following"_s, [&](const std::optional<json>&) {
        return nlohmann::ordered_json{{"following", {{id(minh_).toStdString(), json::object()}}}};
    }));
    EXPECT_EQ(ids(social_->getKnownColleagues()), (QStringList{id(minh_), id(lan_)}));
    EXPECT_EQ(ids(social_->getKnownColleagues(false, std::nullopt, u"zun"_s)), QStringList{id(lan_)});
    // Only the room: its members without me.
    EXPECT_EQ(ids(social_->getKnownColleagues(true, dm)), QStringList{id(lan_)});

    // The group's members put me last; without me, I am not listed. Their names are cached on the way.
    const auto members = social_->getGroupRoomMembers(groupId);
    EXPECT_EQ(ids(members), (QStringList{id(minh_), id(lan_), id(me_)}));
    EXPECT_EQ(ids(social_->getGroupRoomMembers(groupId, false)), (QStringList{id(minh_), id(lan_)}));
    EXPECT_EQ(social_->getCachedDisplayName(id(minh_)), u"An"_s);
    EXPECT_EQ(social_->roomDirectory()->getCachedDisplayName(id(lan_)), u"Zung"_s);

    // "@an," mentions Minh; "@zungxyz" is another word; a written-out id counts even for a stranger; my own
    // id never does.
    const QString text = u"Chào @An, xem @zungxyz và @khach:example.org cùng "_s + id(me_);
    EXPECT_EQ(social_->resolveMentionedUserIdsFromText(text, {u" "_s + id(lan_)}, groupId),
        (QStringList{id(lan_), u"@khach:example.org"_s, id(minh_)}));
    EXPECT_EQ(social_->resolveMentionedUserIdsFromText(u"@zungxyz @an"_s, {}, groupId), QStringList{id(minh_)});
    EXPECT_EQ(social_->resolveMentionedUserIdsFromText(u"@zung."_s, {}, groupId), QStringList{id(lan_)});
}

TEST_F(SocialPeopleSynapse, NoNameIsEverTheSelfPlaceholder)
{
    setName(lan_, u"Tôi"_s);
    const QString groupId = roomOf(me_, {lan_});
    seeName(groupId, lan_, u"Tôi"_s);

    const QString name = social_->resolveUserDisplayName(id(lan_));
    EXPECT_NE(name, u"Tôi"_s);
    EXPECT_EQ(name, DisplayNameSanitizer::cleanMatrixId(id(lan_), u"Thành viên"_s));
    EXPECT_EQ(social_->resolveUserDisplayName(u"  "_s), u"Thành viên"_s);
    // A user no room knows gets the name of the id.
    EXPECT_EQ(social_->resolveUserDisplayName(u"@nguoi.la:localhost"_s), matrix::Member(u"@nguoi.la:localhost"_s).displayName());
    for (const auto& person : social_->getKnownColleagues())
        EXPECT_NE(person.displayName.value_or(QString()), u"Tôi"_s);
}

// -- follows --

TEST_F(SocialPeopleSynapse, FollowingRecordsBothAliasesAndOnlyRoomsTheUserOwns)
{
    // Lan has a public wall; Lan's story alias was taken by Minh.
    const QString lanWall = wall(lan_, publicTimelineAliasLocalpart(id(lan_)), "public", lan_);
    const QString squatted = wall(minh_, storyRoomAliasLocalpart(id(lan_)), "story", lan_);
    const QString host = test::homeserverUrl().host();

    EXPECT_FALSE(runTask(social_->followUser(id(me_))));
    EXPECT_FALSE(runTask(social_->followUser(u"  "_s)));
    EXPECT_FALSE(serverCopy("app.social.following"));

    EXPECT_TRUE(runTask(social_->followUser(u" "_s + id(lan_))));
    // Minh has no rooms at all: the follow still records both aliases.
    EXPECT_TRUE(runTask(social_->followUser(id(minh_))));

    const json following = serverCopy("app.social.following").value();
    ASSERT_TRUE(following.contains("updated_at"));
    const json& lan = following.at("following").at(id(lan_).toStdString());
    EXPECT_EQ(lan.value("public_room_id", ""), lanWall.toStdString());
    EXPECT_FALSE(lan.contains("story_room_id"));
    EXPECT_EQ(lan.value("public_alias", ""), publicTimelineFullAlias(id(lan_), host).toStdString());
    EXPECT_EQ(lan.value("story_alias", ""), storyRoomFullAlias(id(lan_), host).toStdString());
    EXPECT_TRUE(lan.contains("followed_at"));
    const json& minh = following.at("following").at(id(minh_).toStdString());
    EXPECT_FALSE(minh.contains("public_room_id"));
    EXPECT_FALSE(minh.contains("story_room_id"));
    EXPECT_EQ(minh.value("public_alias", ""), publicTimelineFullAlias(id(minh_), host).toStdString());
    EXPECT_EQ(minh.value("story_alias", ""), storyRoomFullAlias(id(minh_), host).toStdString());

    // The squatted room was left again; Lan's own wall stays joined.
    const auto members = runTask(matrix::getJoinedMembers(c(minh_).api(), squatted));
    for (const auto& member : members)
        EXPECT_NE(member.userId, id(me_));
    ASSERT_TRUE(c(me_).room(lanWall));
    EXPECT_EQ(c(me_).room(lanWall)->membership(), matrix::Membership::Join);
    EXPECT_TRUE(social_->isFollowingUser(id(lan_)));

    // A route hands the id percent-encoded.
    runTask(social_->unfollowUser(QString::fromLatin1(QUrl::toPercentEncoding(id(lan_)))));
    const json after = serverCopy("app.social.following").value();
    EXPECT_FALSE(after.at("following").contains(id(lan_).toStdString()));
    EXPECT_TRUE(after.at("following").contains(id(minh_).toStdString()));
    EXPECT_FALSE(social_->isFollowingUser(id(lan_)));
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& member : runTask(matrix::getJoinedMembers(c(lan_).api(), lanWall))) {
            if (member.userId == id(me_))
                return false;
        }
        return true;
    }, 20s));
}

TEST_F(SocialPeopleSynapse, AServiceDestroyedWhileAFollowIsOutTouchesNothingAndRecordsNothing)
{
    const QString lanWall = wall(lan_, publicTimelineAliasLocalpart(id(lan_)), "public", lan_);

    // The follow waits for the join of Lan's wall when the service goes; the join itself still lands.
    QCoro::Task<bool> following = social_->followUser(id(lan_));
    ASSERT_FALSE(following.isReady());
    social_.reset();
    EXPECT_FALSE(runTask(std::move(following), 60s));

    ASSERT_TRUE(waitUntil([&] {
        const auto room = c(me_).room(lanWall);
        return room && room->membership() == matrix::Membership::Join;
    }, 30s));
    EXPECT_FALSE(serverCopy("app.social.following"));
    // Neither the wall's tags nor the story room were touched after the service went.
    EXPECT_TRUE(runTask(matrix::getRoomTags(c(me_).api(), id(me_), lanWall)).empty());
}

// -- friends --

TEST_F(SocialPeopleSynapse, ARemovedFriendIsKickedAndCannotReadTheNextFriendsWallMessage)
{
    // My friends wall: encrypted, and readable by anyone who asks, as a leaking server would serve it, so that
    // only the room keys keep the next message from the removed friend.
    matrix::CreateRoomOptions options;
    options.preset = matrix::RoomPreset::PrivateChat;
    options.initialState.push_back({u"m.room.encryption"_s, QString(), {{"algorithm", "m.megolm.v1.aes-sha2"}}});
    options.initialState.push_back({u"m.room.history_visibility"_s, QString(), {{"history_visibility", "world_readable"}}});
    options.initialState.push_back(
        {u"app.social.partition"_s, QString(), {{"partition", "friends"}, {"owner", id(me_).toStdString()}}});
    const QString wallId = runTask(matrix::createRoom(c(me_).api(), std::move(options)));
    runTask(social_->mutateAccountData(u"app.social.spaces"_s, [&](const std::optional<json>&) {
        return nlohmann::ordered_json{{"friends_room_id", wallId.toStdString()}};
    }));
    ASSERT_TRUE(waitUntil([&] { return c(me_).room(wallId) && c(me_).room(wallId)->isEncrypted(); }, 30s));

    runTask(social_->acceptFriendSharing(id(lan_)));
    runTask(social_->acceptFriendSharing(id(lan_)));
    EXPECT_EQ(serverCopy("im.vanu.social.friends")->at("accepted_friends"), json::array({id(lan_).toStdString()}));
    EXPECT_EQ(social_->getConnectedFriendIds(), QStringList{id(lan_)});
    ASSERT_TRUE(waitUntil([&] { return c(lan_).room(wallId) != nullptr; }, 30s));
    runTask(c(lan_).joinRoom(wallId));
    ASSERT_TRUE(waitUntil([&] {
        const auto member = c(me_).room(wallId)->member(id(lan_));
        return member && member->membership() == matrix::Membership::Join;
    }, 30s));

    const auto lanReads = [&](const QString& eventId) {
        std::optional<matrix::Event> event;
        waitUntil([&] {
            try {
                event = runTask(c(lan_).getEventById(wallId, eventId));
            } catch (const std::exception&) {
                event.reset();
            }
            return event && event->type() == u"m.room.message"_s;
        }, 20s);
        return event;
    };
    const QString before = runTask(c(me_).sender().sendEvent(wallId, u"m.room.message"_s,
        json{{"msgtype", "m.text"}, {"body", "trước"}}), 60s);
    const auto readBefore = lanReads(before);
    ASSERT_TRUE(readBefore);
    EXPECT_EQ(readBefore->type(), u"m.room.message"_s);

    matrix::e2ee::CryptoMachine* machine = me_->cryptoService().cryptoMachine(&c(me_));
    ASSERT_TRUE(machine);
    ASSERT_TRUE(machine->hasOutboundSession(wallId));
    runTask(social_->removeFriendSharing(id(lan_)));
    // The session the friend holds is dropped at once, not only when the engine notices the member left.
    EXPECT_FALSE(machine->hasOutboundSession(wallId));
    EXPECT_TRUE(serverCopy("im.vanu.social.friends")->at("accepted_friends").empty());
    EXPECT_TRUE(social_->getConnectedFriendIds().isEmpty());
    // Still followed: only the friendship ended.
    EXPECT_TRUE(waitUntil([&] {
        const auto member = c(me_).room(wallId)->member(id(lan_));
        return member && member->membership() == matrix::Membership::Leave;
    }, 30s));

    const QString after = runTask(c(me_).sender().sendEvent(wallId, u"m.room.message"_s,
        json{{"msgtype", "m.text"}, {"body", "sau"}}), 60s);
    const auto readAfter = lanReads(after);
    ASSERT_TRUE(readAfter) << "the removed friend could not fetch the event at all";
    EXPECT_EQ(readAfter->type(), u"m.room.encrypted"_s);
    EXPECT_FALSE(readAfter->isDecrypted());
    EXPECT_NE(platform::json::optString(readAfter->content(), "session_id"),
        platform::json::optString(readBefore->original().value("content", json::object()), "session_id"));
}

TEST_F(SocialPeopleSynapse, RemovingAFriendWithoutAFriendsWallOnlyUpdatesTheList)
{
    runTask(social_->acceptFriendSharing(id(minh_)));
    runTask(social_->acceptFriendSharing(id(me_)));
    EXPECT_EQ(social_->getConnectedFriendIds(), QStringList{id(minh_)});
    // The background follow of the new friend lands too.
    EXPECT_TRUE(waitUntil([&] { return social_->getFollowingUserIds().contains(id(minh_)); }, 20s));
    runTask(social_->removeFriendSharing(id(minh_)));
    EXPECT_TRUE(serverCopy("im.vanu.social.friends")->at("accepted_friends").empty());
    EXPECT_TRUE(social_->isFollowingUser(id(minh_)));
}

} // namespace
} // namespace zv
