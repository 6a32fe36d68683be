// Emotions, survey votes and event answers written by one account and read by another from the local
// homeserver, and single posts found by the id of the post, a comment, a reaction or a profile like.
#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social/social_room_builders.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/core/ui_logic/test_printers.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using nlohmann::json;
using test::runTask;

// Ann owns a public wall where only she posts and members comment and react; Bob is a member. Each signs in
// with a client of their own and a social service over it.
class SocialActionsSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        annUser_ = runTask(test::registerUser(u"sa-ann"_s));
        bobUser_ = runTask(test::registerUser(u"sa-bob"_s));
        ann_ = clients_.open(&annUser_);
        bob_ = clients_.open(&bobUser_);
        wallId_ = wall(ann_, {bob_});
    }

    // A public room of `owner` with the levels of a wall, the members joined and every client synced.
    QString wall(matrix::Client* owner, std::vector<matrix::Client*> members, bool social = true)
    {
        matrix::CreateRoomOptions options;
        options.preset = matrix::RoomPreset::PublicChat;
        if (social) {
            options.initialState.push_back({u"app.social.partition"_s, QString(),
                {{"partition", "public"}, {"owner", owner->userId().toStdString()}, {"version", "1.0"}}});
            // The levels of a wall as the own walls are made (room version 12: the creator is an owner already).
            options.powerLevelContentOverride = json(socialrooms::buildTimelinePowerLevels(false, owner->userId(), true));
        }
        const QString roomId = runTask(matrix::createRoom(owner->api(), std::move(options)));
        for (matrix::Client* member : members)
            runTask(member->joinRoom(roomId));
        syncAll();
        return roomId;
    }

    void syncAll()
    {
        for (matrix::Client* client : {ann_, bob_})
            runTask(client->oneShotSync(30s));
    }

    QString send(matrix::Client* from, const QString& roomId, const QString& type, json content)
    {
        return runTask(matrix::sendEvent(from->api(), roomId, type, matrix::Client::newTransactionId(),
            nlohmann::ordered_json(content)));
    }

    QString post(const QString& roomId, json nested)
    {
        return send(ann_, roomId, u"app.social.post"_s, {{"msgtype", "m.text"}, {"body", "post"}, {"im.vanu.post", nested}});
    }

    QString comment(const QString& roomId, const QString& postId, json extra = json::object())
    {
        json nested = {{"post_id", postId.toStdString()}, {"content", "nice"}};
        nested.update(extra);
        return send(bob_, roomId, u"app.social.comment"_s,
            {{"msgtype", "m.text"}, {"body", "nice"}, {"im.vanu.comment", nested},
                {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", postId.toStdString()}}}});
    }

    // The room's reactions as Ann's account reads them from the server, oldest first.
    std::vector<json> reactionsSeenByAnn(const QString& roomId)
    {
        matrix::MessagesQuery query;
        query.limit = 100;
        query.filter = {{"types", {"m.reaction"}}};
        auto page = runTask(matrix::getMessages(ann_->api(), roomId, query));
        std::reverse(page.chunk.begin(), page.chunk.end());
        return page.chunk;
    }

    // The keys of Bob's reactions on the target that are still live, and the reasons of the redacted ones.
    std::pair<QStringList, QStringList> bobsMarks(const QString& roomId, const QString& target)
    {
        QStringList live;
        QStringList reasons;
        for (const json& event : reactionsSeenByAnn(roomId)) {
            if (event.value("sender", "") != bobUser_.userId.toStdString())
                continue;
            const json redactedBecause = event.value("unsigned", json::object()).value("redacted_because", json());
            if (!redactedBecause.is_null()) {
                reasons.append(QString::fromStdString(redactedBecause["content"].value("reason", "")));
                continue;
            }
            const json relation = event["content"].value("m.relates_to", json::object());
            if (relation.value("event_id", "") == target.toStdString())
                live.append(QString::fromStdString(relation.value("key", "")));
        }
        return {live, reasons};
    }

    test::SignedInClients clients_;
    test::TestUser annUser_;
    test::TestUser bobUser_;
    matrix::Client* ann_ = nullptr;
    matrix::Client* bob_ = nullptr;
    QString wallId_;
    MatrixSocialService annSocial_{[this] { return ann_; }};
    MatrixSocialService bobSocial_{[this] { return bob_; }};
};

TEST_F(SocialActionsSynapse, AnEmotionCarriesItsTargetAndTakingItBackLeavesTheVoteAndTheAnswer)
{
    const QString postId = post(wallId_, {{"content", "hello"}});
    const QString mirrorId = comment(wallId_, postId, {{"origin_comment_id", "$first-comment"}});
    syncAll();

    // The target's author and post come from the event; a mirror comment names its first copy.
    runTask(bobSocial_.sendReaction(u"❤️"_s, postId, wallId_));
    runTask(bobSocial_.sendReaction(u"👍"_s, mirrorId, std::nullopt));
    // Nothing for a local post or for an event found in no room.
    runTask(bobSocial_.sendReaction(u"❤️"_s, u"post_1_abc"_s, wallId_));
    runTask(bobSocial_.sendReaction(u"❤️"_s, u"$missing:localhost"_s, std::nullopt));
    runTask(bobSocial_.votePollOption(false, 0, postId, wallId_));
    runTask(bobSocial_.rsvpEvent(postId, wallId_, u"going"_s));
    syncAll();

    const std::vector<json> seen = reactionsSeenByAnn(wallId_);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0]["content"], (json{{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", postId.toStdString()},
        {"key", "❤️"}}}, {"target_author_id", annUser_.userId.toStdString()}, {"post_id", postId.toStdString()}}));
    EXPECT_EQ(seen[1]["content"], (json{{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", mirrorId.toStdString()},
        {"key", "👍"}}}, {"target_author_id", bobUser_.userId.toStdString()}, {"post_id", postId.toStdString()},
        {"comment_id", "$first-comment"}}));
    EXPECT_EQ(seen[2]["content"], (json{{"m.relates_to", {{"rel_type", "m.annotation"},
        {"event_id", postId.toStdString()}, {"key", "📊_opt_0"}}}}));

    // A second emotion adds an annotation; taking one back redacts the first the loaded timeline holds (the
    // newest), whatever key is asked, and never the vote or the event answer.
    runTask(bobSocial_.sendReaction(u"😂"_s, postId, wallId_));
    syncAll();
    runTask(bobSocial_.sendReaction(u"❤️"_s, postId, wallId_, true));
    syncAll();
    const auto [live, reasons] = bobsMarks(wallId_, postId);
    EXPECT_EQ(live, (QStringList{u"❤️"_s, u"📊_opt_0"_s, u"📅_rsvp_going"_s}));
    EXPECT_EQ(reasons, QStringList{u"unreacted"_s});
    EXPECT_TRUE(bobSocial_.getPostReactors(postId).isEmpty());
}

TEST_F(SocialActionsSynapse, AnEmotionTheServerRefusesReachesTheCallerAndARefusedVoteDoesNot)
{
    matrix::CreateRoomOptions options;
    options.preset = matrix::RoomPreset::PublicChat;
    options.powerLevelContentOverride = {{"events", {{"m.reaction", 50}}}};
    const QString roomId = runTask(matrix::createRoom(ann_->api(), std::move(options)));
    runTask(bob_->joinRoom(roomId));
    const QString postId = post(roomId, {{"content", "closed"}});
    syncAll();

    EXPECT_THROW(runTask(bobSocial_.sendReaction(u"❤️"_s, postId, roomId)), std::exception);
    EXPECT_NO_THROW(runTask(bobSocial_.votePollOption(false, 1, postId, roomId)));
    EXPECT_NO_THROW(runTask(bobSocial_.rsvpEvent(postId, roomId, u"going"_s)));
    syncAll();
    EXPECT_TRUE(reactionsSeenByAnn(roomId).empty());
}

// A sequence of votes or answers by Bob, and what Ann's account sees afterwards.
struct MarkCase
{
    const char* label;
    std::function<void(MatrixSocialService&, const QString& postId, const QString& roomId)> steps;
    QStringList live;
    QStringList reasons;
};

void PrintTo(const MarkCase& c, std::ostream* os)
{
    *os << c.label;
}

// Each step syncs Bob's client, so the next one reads what the server took.
std::function<void(MatrixSocialService&, const QString&, const QString&)> steps(
    std::vector<std::function<QCoro::Task<void>(MatrixSocialService&, const QString&, const QString&)>> list)
{
    return [list](MatrixSocialService& social, const QString& postId, const QString& roomId) {
        for (const auto& step : list) {
            runTask(step(social, postId, roomId));
            runTask(social.client()->oneShotSync(30s));
        }
    };
}

QCoro::Task<void> vote(MatrixSocialService& s, QString post, QString room, bool multiple, int option)
{
    co_await s.votePollOption(multiple, option, post, room);
}

QCoro::Task<void> answer(MatrixSocialService& s, QString post, QString room, QString status)
{
    co_await s.rsvpEvent(post, room, status);
}

auto single(int option)
{
    return [option](MatrixSocialService& s, const QString& p, const QString& r) { return vote(s, p, r, false, option); };
}
auto multiple(int option)
{
    return [option](MatrixSocialService& s, const QString& p, const QString& r) { return vote(s, p, r, true, option); };
}
auto rsvp(const char* status)
{
    return [status](MatrixSocialService& s, const QString& p, const QString& r) {
        return answer(s, p, r, QString::fromLatin1(status));
    };
}

class VoteAndAnswerSequences : public SocialActionsSynapse, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(VoteAndAnswerSequences, LeaveTheMarksTheOtherAccountReads)
{
    const QString postId = post(wallId_, {{"content", "plan"}});
    syncAll();
    GetParam().steps(bobSocial_, postId, wallId_);
    const auto [live, reasons] = bobsMarks(wallId_, postId);
    EXPECT_EQ(live, GetParam().live);
    EXPECT_EQ(reasons, GetParam().reasons);
}

INSTANTIATE_TEST_SUITE_P(Table, VoteAndAnswerSequences, ::testing::Values(
    MarkCase{"single_choice_moves_the_vote", steps({single(0), single(2)}), {u"📊_opt_2"_s}, {u"poll_change_vote"_s}},
    MarkCase{"the_same_option_twice_takes_it_back", steps({single(2), single(2)}), {}, {u"poll_unvote"_s}},
    MarkCase{"multiple_choice_keeps_each_option", steps({multiple(0), multiple(1)}),
        {u"📊_opt_0"_s, u"📊_opt_1"_s}, {}},
    MarkCase{"multiple_choice_toggles_one_option", steps({multiple(0), multiple(1), multiple(0)}),
        {u"📊_opt_1"_s}, {u"poll_unvote"_s}},
    MarkCase{"going_after_interested_moves_the_answer", steps({rsvp("interested"), rsvp("going")}),
        {u"📅_rsvp_going"_s}, {u"rsvp_change"_s}},
    MarkCase{"going_twice_takes_it_back", steps({rsvp("interested"), rsvp("going"), rsvp("going")}), {},
        {u"rsvp_change"_s, u"rsvp_cancel"_s}}),
    [](const auto& info) { return std::string(info.param.label); });

// -- post lookup --

// What a lookup gave: the post's id and content, the resolved comment and the profile user.
struct Found
{
    std::optional<QString> postId;
    std::optional<QString> content;
    std::optional<QString> commentId;
    std::optional<QString> profileUserId;

    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* os)
{
    *os << "post " << f.postId.value_or(u"-"_s).toStdString() << " (" << f.content.value_or(u"-"_s).toStdString()
        << "), comment " << f.commentId.value_or(u"-"_s).toStdString() << ", profile "
        << f.profileUserId.value_or(u"-"_s).toStdString();
}

Found found(const MatrixSocialService::PostLookupResult& result)
{
    Found out;
    if (result.post) {
        out.postId = result.post->id;
        out.content = result.post->content;
    }
    out.commentId = result.resolvedCommentId;
    out.profileUserId = result.resolvedProfileUserId;
    return out;
}

TEST_F(SocialActionsSynapse, APostIsFoundThroughItsIdACommentAReactionOrAProfileLikeAndForgeriesLeadToTheRealPost)
{
    const QString chatId = wall(ann_, {bob_}, false);
    const QString postId = post(wallId_, {{"content", "hello"}, {"author_name", "Ann"},
        {"media_urls", {"mxc://localhost/pic", "https://files.example.org/report.pdf"}}, {"media_types", {"image", "file"}}});
    const QString plainComment = comment(wallId_, postId);
    const QString mirrorComment = comment(wallId_, postId, {{"origin_comment_id", "$first-comment"}});
    const QString reactionOnComment = send(bob_, wallId_, u"m.reaction"_s,
        json(socialformats::buildReactionContent(plainComment, u"👍"_s, annUser_.userId, postId, plainComment)));
    // Bob's comment that also carries a post map is no post of Ann's wall.
    const QString forged = send(bob_, wallId_, u"app.social.comment"_s,
        {{"body", "x"}, {"im.vanu.post", {{"content", "forged"}}}, {"im.vanu.comment", {{"post_id", postId.toStdString()},
            {"content", "x"}}}});
    const QString like = send(bob_, chatId, u"app.social.profile.like"_s,
        {{"app.social.profile.like", {{"target_user_id", annUser_.userId.toStdString()}, {"liked", true}}}});
    const QString story = send(ann_, wallId_, u"app.social.story"_s,
        {{"body", "story"}, {"im.vanu.story", {{"url", "mxc://localhost/s"}}}});
    const QString gone = post(wallId_, {{"content", "gone"}});
    runTask(matrix::redactEvent(ann_->api(), wallId_, gone, matrix::Client::newTransactionId()));
    const QString chatPost = send(ann_, chatId, u"app.social.post"_s, {{"body", "in chat"}, {"im.vanu.post", {{"content", "in chat"}}}});
    syncAll();

    const auto lookUp = [this](const QString& id, std::optional<QString> hint = std::nullopt) {
        return found(runTask(bobSocial_.resolveAndFetchPostById(id, hint)));
    };
    const Found thePost{postId, u"hello"_s, std::nullopt, std::nullopt};
    EXPECT_EQ(lookUp(u"  "_s + postId + u" "_s), thePost);
    EXPECT_EQ(lookUp(plainComment), (Found{postId, u"hello"_s, plainComment, std::nullopt}));
    EXPECT_EQ(lookUp(mirrorComment, wallId_), (Found{postId, u"hello"_s, u"$first-comment"_s, std::nullopt}));
    EXPECT_EQ(lookUp(reactionOnComment), (Found{postId, u"hello"_s, plainComment, std::nullopt}));
    EXPECT_EQ(lookUp(forged), (Found{postId, u"hello"_s, forged, std::nullopt}));
    EXPECT_EQ(lookUp(like), (Found{std::nullopt, std::nullopt, std::nullopt, bobUser_.userId}));
    EXPECT_EQ(lookUp(u"profile_like: @x:localhost "_s), (Found{std::nullopt, std::nullopt, std::nullopt, u"@x:localhost"_s}));
    EXPECT_EQ(lookUp(u"profile_like:   "_s), Found{});
    EXPECT_EQ(lookUp(story), Found{});
    EXPECT_EQ(lookUp(gone, wallId_), Found{});
    EXPECT_EQ(lookUp(u"$nowhere:localhost"_s), Found{});
    EXPECT_EQ(lookUp(u"post_1_abc"_s), Found{});

    // The PDF is neither media nor a file of the post; the author's name is the payload's.
    const auto full = runTask(bobSocial_.resolveAndFetchPostById(postId, std::nullopt)).post;
    ASSERT_TRUE(full);
    EXPECT_EQ(full->mediaUrls.size(), 1);
    EXPECT_TRUE(full->mediaUrls[0].contains(u"/localhost/pic"_s)) << full->mediaUrls[0].toStdString();
    EXPECT_TRUE(full->fileAttachments.empty());
    EXPECT_EQ(full->author.displayName, u"Ann"_s);
    EXPECT_EQ(full->author.matrixId, annUser_.userId);
    EXPECT_EQ(full->roomId, wallId_);
    EXPECT_FALSE(full->groupId.has_value());

    // A post in a group chat without a group belongs to the chat.
    const auto inChat = runTask(bobSocial_.resolveAndFetchPostById(chatPost, std::nullopt)).post;
    ASSERT_TRUE(inChat);
    EXPECT_EQ(inChat->groupId, chatId);
    EXPECT_EQ(inChat->groupName, bob_->room(chatId)->displayName());
}

TEST_F(SocialActionsSynapse, AnOwnPostKeptOnlyInAccountDataIsFoundWithoutAClient)
{
    PostDto own;
    own.id = u"post_1700000000000_abc"_s;
    own.content = u"just me"_s;
    own.visibility = PostVisibility::ONLY_ME;
    own.author.id = annUser_.userId;
    own.author.matrixId = annUser_.userId;
    runTask(annSocial_.savePersonalPostToAccountData(own));
    matrix::Client* signedIn = ann_;
    ann_ = nullptr;
    const auto result = runTask(annSocial_.resolveAndFetchPostById(own.id, std::nullopt));
    ann_ = signedIn;
    ASSERT_TRUE(result.post);
    EXPECT_EQ(result.post->content, u"just me"_s);
    EXPECT_EQ(result.post->visibility, PostVisibility::ONLY_ME);
}

// -- author names and avatars --

TEST_F(SocialActionsSynapse, EightAuthorsWithoutAvatarsStartFiveProfileFetchesAPassAndTheNextPassShowsTheirProfiles)
{
    // Eight people Ann shares no room with, each with a name on the server, the first with a picture too.
    std::vector<test::TestUser> authors;
    for (int i = 0; i < 8; ++i) {
        authors.push_back(runTask(test::registerUser(u"sa-author"_s)));
        matrix::Client* own = clients_.open(&authors.back());
        runTask(matrix::setDisplayName(own->api(), authors.back().userId, u"Tác giả %1"_s.arg(i)));
    }
    const QString pictured = authors[0].userId;
    {
        matrix::Client* own = clients_.open(&authors[0]);
        runTask(matrix::setAvatarUrl(own->api(), pictured, u"mxc://localhost/face"_s));
    }

    const auto pass = [&] {
        socialfeed::AuthorResolver resolver(annSocial_.feedAuthorLookups());
        QStringList names;
        for (const test::TestUser& author : authors) {
            names.append(resolver.resolveAuthorName(wallId_, author.userId, u"Tôi"_s));
            resolver.resolveAuthorAvatar(wallId_, author.userId, std::nullopt);
        }
        return std::make_pair(resolver.fetchesStarted(), names);
    };
    const auto [firstFetches, firstNames] = pass();
    EXPECT_EQ(firstFetches, 5);
    // Without a cached name, the room's computed name of a member it does not hold: the readable localpart.
    EXPECT_FALSE(firstNames[0].contains(u"Tác giả"_s)) << firstNames[0].toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return annSocial_.profileCache().size() >= 5; }, 30s));

    const auto [secondFetches, secondNames] = pass();
    EXPECT_EQ(secondFetches, 3);
    EXPECT_EQ(secondNames[0], u"Tác giả 0"_s);
    EXPECT_EQ(secondNames[4], u"Tác giả 4"_s);
    const auto avatar = annSocial_.profileCache().value(pictured).avatarUrl;
    ASSERT_TRUE(avatar);
    EXPECT_TRUE(avatar->startsWith(u"http"_s) && avatar->contains(u"face"_s)) << avatar->toStdString();
}

} // namespace
} // namespace zv
