// Against the local homeserver: the walls a follow joins stay silent and low in the chat list; publishing the own
// profile makes a missing public wall first and puts the wall's access and aliases in place before its profile
// state; governance records, reports and the contact card name the user as the rooms show the user.
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/core/matrix/social_service/room_settings_reads.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using test::runTask;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

class SocialWallsAndNamesSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        me_ = runTask(test::registerUser(u"walls-me"_s));
        other_ = runTask(test::registerUser(u"walls-other"_s));
        client_ = clients_.open(&me_);
        otherClient_ = clients_.open(&other_);
        rooms_.setClientSource([this] { return client_; });
        makeServices();
    }

    void TearDown() override { MatrixSocialService::configure({}); }

    // The services read the configured settings when they are made.
    void makeServices()
    {
        social_ = std::make_unique<MatrixSocialService>([this] { return client_; });
        social_->attachRoomService(&rooms_);
        otherSocial_ = std::make_unique<MatrixSocialService>([this] { return otherClient_; });
    }

    void sync() { runTask(client_->oneShotSync(30s)); }

    json state(const QString& roomId, const QString& type, const QString& key = {})
    {
        return runTask(matrix::getStateEvent(client_->api(), roomId, type, key));
    }

    json serverCopy(const QString& type)
    {
        return runTask(matrix::getAccountData(client_->api(), me_.userId, type));
    }

    QString publicWallId()
    {
        const auto ids = social_->getMySocialSpaceIds();
        const auto it = ids.find(u"public_room_id"_s);
        return it == ids.end() ? QString() : it->second;
    }

    std::string ownPublicAlias() { return "#social_timeline_" + utf8(me_.localpart) + ":localhost"; }

    test::SignedInClients clients_;
    test::TestUser me_;
    test::TestUser other_;
    matrix::Client* client_ = nullptr;
    matrix::Client* otherClient_ = nullptr;
    MatrixService matrix_{MatrixService::Dependencies{}};
    MatrixRoomServiceImpl rooms_{matrix_};
    std::unique_ptr<MatrixSocialService> social_;
    std::unique_ptr<MatrixSocialService> otherSocial_;
};

TEST_F(SocialWallsAndNamesSynapse, TheWallsAFollowJoinsStaySilentAndLowInTheChatList)
{
    const auto wall = runTask(otherSocial_->ensureMySocialRoom(u"public"_s, true));
    const auto story = runTask(otherSocial_->ensureMySocialRoom(u"story"_s, true));
    ASSERT_TRUE(wall && story);

    ASSERT_TRUE(runTask(social_->followUser(other_.userId)));
    const json entry = social_->getFollowingMap().at(other_.userId);
    ASSERT_EQ(entry.value("public_room_id", ""), utf8(wall->id()));
    ASSERT_EQ(entry.value("story_room_id", ""), utf8(story->id()));
    for (const QString& roomId : {wall->id(), story->id()}) {
        EXPECT_TRUE(test::isMutedOnServer(*client_, roomId)) << utf8(roomId);
        const QStringList tags = test::roomTagsOnServer(*client_, roomId);
        EXPECT_TRUE(tags.contains(u"app.social.space"_s)) << utf8(roomId);
        EXPECT_TRUE(tags.contains(u"m.lowpriority"_s)) << utf8(roomId);
    }
}

TEST_F(SocialWallsAndNamesSynapse, APublicationMakesTheMissingPublicWallAndPublishesIntoItOnceItsStateIsKnown)
{
    ASSERT_TRUE(publicWallId().isEmpty());
    runTask(social_->saveUserBio(u"Thích chạy bộ"_s));
    const QString wallId = publicWallId();
    ASSERT_FALSE(wallId.isEmpty());
    EXPECT_EQ(state(wallId, u"app.social.partition"_s).value("partition", ""), "public");

    // Once the client holds the new wall's state, the next publication writes its profile there, after its
    // aliases.
    sync();
    runTask(social_->saveUserBio(u"Thích chạy bộ buổi sáng"_s));
    EXPECT_EQ(state(wallId, u"m.room.canonical_alias"_s).value("alias", ""), ownPublicAlias());
    EXPECT_EQ(state(wallId, u"app.social.profile"_s).value("bio", ""), "Thích chạy bộ buổi sáng");
    EXPECT_EQ(state(wallId, u"app.social.profile"_s, me_.userId).value("public_room_id", ""), utf8(wallId));
}

TEST_F(SocialWallsAndNamesSynapse, APublicationPutsTheWallsAccessAndAliasesInPlaceBeforeItsProfile)
{
    // A wall of the user's, made elsewhere: invite only, shared history, no alias.
    matrix::CreateRoomOptions room;
    room.preset = matrix::RoomPreset::PrivateChat;
    room.initialState.push_back(
        {u"app.social.partition"_s, QString(), {{"partition", "public"}, {"owner", utf8(me_.userId)}}});
    const QString wallId = runTask(matrix::createRoom(client_->api(), room));
    runTask(social_->mutateAccountData(u"app.social.spaces"_s, [&](const std::optional<json>&) {
        return ordered_json{{"public_room_id", utf8(wallId)}};
    }));
    sync();

    runTask(social_->saveUserBio(u"Kỹ sư hệ thống"_s));
    // All in place when the publication returns.
    EXPECT_EQ(state(wallId, u"m.room.join_rules"_s).value("join_rule", ""), "public");
    EXPECT_EQ(state(wallId, u"m.room.history_visibility"_s).value("history_visibility", ""), "world_readable");
    EXPECT_EQ(state(wallId, u"m.room.canonical_alias"_s).value("alias", ""), ownPublicAlias());
    EXPECT_EQ(state(wallId, u"app.social.profile"_s).value("bio", ""), "Kỹ sư hệ thống");
}

TEST_F(SocialWallsAndNamesSynapse, GovernanceRecordsReportsAndTheContactCardNameTheUserAsTheRoomsShowTheUser)
{
    const QString name = u"Trưởng ban Kiểm duyệt"_s;
    runTask(matrix::setDisplayName(client_->api(), me_.userId, name));
    matrix::CreateRoomOptions feed;
    feed.name = u"Bảng tin công ty"_s;
    feed.preset = matrix::RoomPreset::PublicChat;
    const QString feedId = runTask(matrix::createRoom(client_->api(), feed));
    MatrixSocialService::configure({feedId, {me_.userId}});
    makeServices();
    sync();

    runTask(social_->publishAdminGovernanceAction(u"takedown"_s,
        {{"target_id", "$post"}, {"item_type", "POST"}, {"room_id", utf8(feedId)}, {"reason", "Sai sự thật"}},
        u"Gỡ bài viết"_s));
    EXPECT_EQ(serverCopy(u"im.vanu.social.admin_governance"_s).at("audit_logs").at(0).value("actor_name", ""),
        utf8(name));
    runTask(social_->submitModerationReport(u"$post"_s, u"Spam"_s));
    EXPECT_EQ(serverCopy(u"im.vanu.social.moderation_reports"_s).at("reports").at(0).value("reporter_name", ""),
        utf8(name));
    EXPECT_EQ(social_->getUserContactAndEmployeeInfo(me_.userId).value("displayName", ""), utf8(name));
}

} // namespace
} // namespace zv
