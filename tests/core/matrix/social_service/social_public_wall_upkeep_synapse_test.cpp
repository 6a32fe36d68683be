// The own public wall's upkeep, the company feed opt-in and the social push rules against the local homeserver:
// which own posts the upkeep puts on the wall (and which never), how often sync completions start it, the push
// rules as the server holds them, and a chat mention that still reaches the push gateway with every social
// notification switched off.
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/push_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/push/loopback_push_gateway.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;
using json = nlohmann::json;

std::string asUtf8(const QString& text)
{
    return text.toStdString();
}

class PublicWallUpkeepSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        me_ = runTask(test::registerUser(u"upkeep-me"_s));
        other_ = runTask(test::registerUser(u"upkeep-other"_s));
        client_ = clients_.open(&me_);
        otherClient_ = clients_.open(&other_);
        service_ = std::make_unique<MatrixSocialService>([this] { return client_; }, [this] { return now_; });
        service_->setUpkeepSources([this] { return online_; }, [this](const QString&) { return settings_; });
    }

    void TearDown() override { MatrixSocialService::configure({}); }

    // One of the user's posts as the feed or the account data holds it.
    PostDto post(const QString& id, const QString& text, PostVisibility visibility = PostVisibility::PUBLIC) const
    {
        PostDto made;
        made.id = id;
        made.content = text;
        made.visibility = visibility;
        made.createdAt = now_ + std::chrono::minutes(-30);
        made.updatedAt = made.createdAt;
        made.author.id = me_.userId;
        made.author.matrixId = me_.userId;
        made.author.displayName = u"Tôi viết"_s;
        return made;
    }

    // The texts of the user's posts on the room, as the server holds them, oldest first.
    QStringList postsOn(const QString& roomId)
    {
        matrix::MessagesQuery query;
        query.limit = 100;
        query.filter = {{"types", {"app.social.post"}}};
        auto page = runTask(matrix::getMessages(client_->api(), roomId, query));
        QStringList texts;
        for (auto it = page.chunk.rbegin(); it != page.chunk.rend(); ++it) {
            if (it->value("sender", "") != asUtf8(me_.userId))
                continue;
            const json& content = it->at("content");
            texts.append(QString::fromStdString(content.value("im.vanu.post", json::object()).value("content", "")));
        }
        return texts;
    }

    std::optional<json> serverCopy(const QString& type)
    {
        return runTask(matrix::getAccountData(client_->api(), me_.userId, type));
    }

    const matrix::PushRule* rule(const matrix::PushRuleSet& rules, const char* id)
    {
        return rules.find(matrix::PushRuleKind::Override, QString::fromLatin1(id));
    }

    test::SignedInClients clients_;
    test::TestUser me_;
    test::TestUser other_;
    matrix::Client* client_ = nullptr;
    matrix::Client* otherClient_ = nullptr;
    MicroDateTime now_ = MicroDateTime::fromMicrosecondsSinceEpoch(1'780'000'000'000'000);
    bool online_ = true;
    NotificationSettings settings_;
    std::unique_ptr<MatrixSocialService> service_;
};

TEST_F(PublicWallUpkeepSynapse, OnlyTheOwnPublicPostsMissingFromTheWallAreRepublishedAndEachOnce)
{
    MatrixSocialService::configure({{}, {me_.userId}});
    const auto wall = runTask(service_->ensureMySocialRoom(u"public"_s, true));
    ASSERT_TRUE(wall);
    const QString wallId = wall->id();
    runTask(client_->sender().sendWithoutEcho(wallId, u"app.social.post"_s,
        nlohmann::ordered_json{{"msgtype", "m.text"}, {"body", "Đã có trên tường"},
            {"im.vanu.post", {{"content", "Đã có trên tường"}}}}));
    runTask(service_->publishAdminGovernanceAction(u"takedown"_s, {{"target_id", "$taken"}, {"item_type", "POST"}},
        u"Gỡ bài viết"_s));
    matrix::CreateRoomOptions secret;
    secret.initialState.push_back({u"m.room.encryption"_s, QString(), {{"algorithm", "m.megolm.v1.aes-sha2"}}});
    const QString encryptedRoom = runTask(matrix::createRoom(client_->api(), secret));
    runTask(client_->oneShotSync(30s));

    PostDto someoneElses = post(u"$else"_s, u"Bài của người khác"_s);
    someoneElses.author.matrixId = other_.userId;
    PostDto inGroup = post(u"$group"_s, u"Bài trong nhóm"_s);
    inGroup.groupId = u"!group:localhost"_s;
    PostDto fromEncrypted = post(u"$sealed"_s, u"Bài trong phòng mã hóa"_s);
    fromEncrypted.roomId = encryptedRoom;
    const std::vector<PostDto> feed{post(u"post_local"_s, u"Bài mới"_s), post(u"$event"_s, u"Bài mới"_s),
        someoneElses, post(u"$friends"_s, u"Chỉ bạn bè"_s, PostVisibility::FOLLOWERS), inGroup,
        post(u"$taken"_s, u"Bài đã bị gỡ"_s), fromEncrypted, post(u"$known"_s, u"Đã có trên tường"_s)};
    runTask(service_->savePersonalPostToAccountData(post(u"post_kept"_s, u"Bài trong tài khoản"_s)));

    runTask(service_->syncMyCachedPublicPosts(feed));
    EXPECT_EQ(postsOn(wallId), (QStringList{u"Đã có trên tường"_s, u"Bài mới"_s, u"Bài trong tài khoản"_s}));
    // The event id won over the local one, and the own posts now hold it.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto stored = service_->loadPersonalPostsFromAccountData();
        return std::any_of(stored.begin(), stored.end(), [](const PostDto& p) { return p.id == u"$event"_s; });
    }, 10s));
    for (const PostDto& stored : service_->loadPersonalPostsFromAccountData())
        EXPECT_NE(stored.id, u"post_local"_s);

    // The next run finds them on the wall.
    runTask(client_->oneShotSync(30s));
    runTask(service_->syncMyCachedPublicPosts(feed));
    EXPECT_EQ(postsOn(wallId), (QStringList{u"Đã có trên tường"_s, u"Bài mới"_s, u"Bài trong tài khoản"_s}));
}

TEST_F(PublicWallUpkeepSynapse, ARunPublishesTheProfileStateAndTakesInTheUserRecords)
{
    const auto wall = runTask(service_->ensureMySocialRoom(u"public"_s, true));
    ASSERT_TRUE(wall);
    const auto store = [&](const char* type, nlohmann::ordered_json content) {
        runTask(matrix::setAccountData(client_->api(), me_.userId, QString::fromLatin1(type), std::move(content)));
    };
    store("im.vanu.sso_profile", {{"job_title", "Kỹ sư"}, {"bio", "Hồ sơ cũ"}});
    store("im.vanu.social.profile", {{"bio", "Thích leo núi"}});
    store("im.vanu.user_metadata",
        {{"users", {{asUtf8(other_.userId), {{"department", "Kế toán"}}}, {"  ", {{"department", "Không ai"}}},
                       {"@text:localhost", "không phải hồ sơ"}}}});
    runTask(client_->oneShotSync(30s));

    runTask(service_->syncMyCachedPublicPosts({}));
    const json state = runTask(matrix::getStateEvent(client_->api(), wall->id(), u"app.social.profile"_s));
    EXPECT_EQ(state.value("bio", ""), "Thích leo núi") << state.dump();
    EXPECT_EQ(state.value("job_title", ""), "Kỹ sư") << state.dump();
    const auto record = service_->globalUserExtendedProfile(other_.userId);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value("department", ""), "Kế toán");
    EXPECT_FALSE(service_->globalUserExtendedProfile(u"@text:localhost"_s));
}

TEST_F(PublicWallUpkeepSynapse, SyncsStartItOnlyOnlineAndAtMostOncePerTenMinutes)
{
    runTask(service_->savePersonalPostToAccountData(post(u"post_one"_s, u"Bài một"_s)));
    online_ = false;
    runTask(service_->autoSyncMyPublicWall());
    EXPECT_FALSE(service_->getMySocialSpaceIds().count(u"public_room_id"_s)) << "nothing while offline";

    online_ = true;
    runTask(service_->autoSyncMyPublicWall());
    const QString wallId = service_->getMySocialSpaceIds()[u"public_room_id"_s];
    ASSERT_FALSE(wallId.isEmpty());
    EXPECT_EQ(postsOn(wallId), QStringList{u"Bài một"_s});
    // The push rules go up beside it.
    EXPECT_TRUE(test::waitUntil([&] {
        const auto rules = runTask(matrix::getPushRules(client_->api()));
        return rule(rules, "im.vanu.social.targeted_reaction") != nullptr;
    }, 10s));

    runTask(service_->savePersonalPostToAccountData(post(u"post_two"_s, u"Bài hai"_s)));
    now_ = now_ + std::chrono::seconds(599);
    runTask(service_->autoSyncMyPublicWall());
    EXPECT_EQ(postsOn(wallId), QStringList{u"Bài một"_s}) << "within ten minutes of the last start";

    now_ = now_ + std::chrono::seconds(2);
    runTask(client_->oneShotSync(30s));
    runTask(service_->autoSyncMyPublicWall());
    EXPECT_EQ(postsOn(wallId), (QStringList{u"Bài một"_s, u"Bài hai"_s}));
}

// A feed pass hands its posts to the upkeep without waiting for it: the user's own public post kept in account
// data but missing from the wall reaches the wall after the pass.
TEST_F(PublicWallUpkeepSynapse, AFeedPassStartsTheUpkeepWithItsPosts)
{
    const auto wall = runTask(service_->ensureMySocialRoom(u"public"_s, true));
    ASSERT_TRUE(wall);
    runTask(service_->savePersonalPostToAccountData(post(u"post_pass"_s, u"Bài qua lượt đọc"_s)));
    runTask(client_->oneShotSync(30s));
    EXPECT_TRUE(postsOn(wall->id()).isEmpty());

    runTask(service_->syncTimeline());
    EXPECT_TRUE(test::waitUntil([&] { return postsOn(wall->id()) == QStringList{u"Bài qua lượt đọc"_s}; }, 20s))
        << postsOn(wall->id()).join(u" | "_s).toStdString();
}

TEST_F(PublicWallUpkeepSynapse, JoiningTheCompanyFeedRecordsTheOptInAndLeavingKeepsTheWall)
{
    EXPECT_FALSE(service_->isPublicCompanyFeedJoined());
    EXPECT_TRUE(runTask(service_->joinPublicCompanyFeed()));
    EXPECT_EQ(serverCopy(u"im.vanu.social.preferences"_s).value_or(json()).value("is_public_feed_joined", false), true);
    EXPECT_TRUE(service_->isPublicCompanyFeedJoined());
    const QString wallId = service_->getMySocialSpaceIds()[u"public_room_id"_s];

    EXPECT_TRUE(runTask(service_->leavePublicCompanyFeed()));
    EXPECT_EQ(serverCopy(u"im.vanu.social.preferences"_s).value_or(json()).value("is_public_feed_joined", true), false);
    runTask(client_->oneShotSync(30s));
    const auto wall = client_->room(wallId);
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->membership(), matrix::Membership::Join);
}

// The social switches and what the server's rule set holds after they are applied.
struct PushRuleCase
{
    const char* name;
    bool comments;
    bool mentions;
    bool reactions;
    bool mentionOn;
    bool reactionOn;
};

void PrintTo(const PushRuleCase& row, std::ostream* out)
{
    *out << row.name;
}

class SocialPushRules : public PublicWallUpkeepSynapse, public ::testing::WithParamInterface<PushRuleCase>
{
};

TEST_P(SocialPushRules, TheTargetedRulesFollowTheSwitchesAndTheServersMentionRuleStaysOn)
{
    const PushRuleCase& row = GetParam();
    settings_.enableSocialComments = row.comments;
    settings_.enableSocialMentions = row.mentions;
    settings_.enableSocialReactions = row.reactions;
    runTask(service_->ensureSocialPushRulesConfigured());

    const auto rules = runTask(matrix::getPushRules(client_->api()));
    const matrix::PushRule* mention = rule(rules, "im.vanu.social.targeted_mention");
    const matrix::PushRule* reaction = rule(rules, "im.vanu.social.targeted_reaction");
    ASSERT_NE(mention, nullptr);
    ASSERT_NE(reaction, nullptr);
    EXPECT_EQ(mention->enabled, row.mentionOn);
    EXPECT_EQ(reaction->enabled, row.reactionOn);
    EXPECT_EQ(mention->conditions, json::array({{{"kind", "event_property_contains"},
                                        {"key", "content.m\\.mentions.user_ids"}, {"value", asUtf8(me_.userId)}}}));
    EXPECT_EQ(reaction->conditions,
        json::array({{{"kind", "event_match"}, {"key", "type"}, {"pattern", "m.reaction"}},
            {{"kind", "event_property_is"}, {"key", "content.target_author_id"}, {"value", asUtf8(me_.userId)}}}));
    json mentionActions = json::array();
    if (row.mentionOn)
        mentionActions = json::array({"notify", {{"set_tweak", "sound"}, {"value", "default"}}});
    json reactionActions = json::array();
    if (row.reactionOn)
        reactionActions = json::array({"notify"});
    EXPECT_EQ(mention->actions, mentionActions);
    EXPECT_EQ(reaction->actions, reactionActions);
    const matrix::PushRule* serverMention = rule(rules, ".m.rule.is_user_mention");
    ASSERT_NE(serverMention, nullptr);
    EXPECT_TRUE(serverMention->enabled);
}

INSTANTIATE_TEST_SUITE_P(Table, SocialPushRules,
    ::testing::Values(PushRuleCase{"AllOn", true, true, true, true, true},
        PushRuleCase{"CommentsOffMentionsOn", false, true, true, true, true},
        PushRuleCase{"MentionsOffCommentsOn", true, false, true, true, true},
        PushRuleCase{"CommentsAndMentionsOff", false, false, true, false, true},
        PushRuleCase{"ReactionsOff", true, true, false, true, false},
        PushRuleCase{"AllOff", false, false, false, false, false}),
    [](const ::testing::TestParamInfo<PushRuleCase>& info) { return std::string(info.param.name); });

TEST_F(PublicWallUpkeepSynapse, UnchangedSwitchesSendNothingUnlessForced)
{
    const auto present = [&] {
        return rule(runTask(matrix::getPushRules(client_->api())), "im.vanu.social.targeted_mention") != nullptr;
    };
    runTask(service_->ensureSocialPushRulesConfigured());
    ASSERT_TRUE(present());
    runTask(matrix::deletePushRule(client_->api(), matrix::PushRuleKind::Override,
        u"im.vanu.social.targeted_mention"_s));

    runTask(service_->ensureSocialPushRulesConfigured());
    EXPECT_FALSE(present()) << "the same switches again";
    runTask(service_->ensureSocialPushRulesConfigured(true));
    EXPECT_TRUE(present());

    runTask(matrix::deletePushRule(client_->api(), matrix::PushRuleKind::Override,
        u"im.vanu.social.targeted_mention"_s));
    NotificationSettings changed;
    changed.enableSocialReactions = false;
    runTask(service_->ensureSocialPushRulesConfigured(false, changed));
    EXPECT_TRUE(present()) << "other switches";
}

TEST_F(PublicWallUpkeepSynapse, WithEverySocialSwitchOffAChatMentionStillReachesThePushGateway)
{
    platform::LoopbackPushGateway gateway{QString()};
    ASSERT_TRUE(gateway.start());
    QStringList pushed;
    QObject::connect(&gateway, &platform::PushTransport::messageReceived,
        [&pushed](const platform::PushMessage& message) { pushed.append(message.data.value(u"event_id"_s)); });
    matrix::Pusher pusher;
    pusher.appId = u"com.zentrivo.test"_s;
    pusher.pushkey = gateway.pushKey();
    pusher.appDisplayName = u"test"_s;
    pusher.deviceDisplayName = u"test"_s;
    pusher.lang = u"vi"_s;
    pusher.data = {{"url", asUtf8(gateway.notifyUrl()->toString())}, {"format", "event_id_only"}};
    runTask(matrix::setPusher(client_->api(), pusher));

    settings_.enableSocialComments = false;
    settings_.enableSocialMentions = false;
    settings_.enableSocialReactions = false;
    runTask(service_->ensureSocialPushRulesConfigured());

    matrix::CreateRoomOptions chat;
    chat.invite = {me_.userId};
    const QString roomId = runTask(matrix::createRoom(otherClient_->api(), chat));
    runTask(matrix::joinRoom(client_->api(), roomId));
    const QString mentionId = runTask(otherClient_->sender().sendWithoutEcho(roomId, u"m.room.message"_s,
        nlohmann::ordered_json{{"msgtype", "m.text"}, {"body", "Chị xem giúp em"},
            {"m.mentions", {{"user_ids", {asUtf8(me_.userId)}}}}}));
    EXPECT_TRUE(test::waitUntil([&] { return pushed.contains(mentionId); }, 20s)) << pushed.join(u", "_s).toStdString();
}

} // namespace
} // namespace zv
