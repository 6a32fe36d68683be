#include "core/vanu/feed_records.h"

#include "tests/core/vanu/record_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using nlohmann::json;
using namespace zv;

namespace {

using test::at;
using test::kRecordNow;

PostComment reply()
{
    PostComment comment;
    comment.id = u"$c2"_s;
    comment.postId = u"$post"_s;
    comment.authorId = u"@bob:x"_s;
    comment.authorName = u"Bob"_s;
    comment.authorAvatar = u"mxc://x/bob"_s;
    comment.content = u"Đồng ý"_s;
    comment.replyToAuthorName = u"Ann"_s;
    comment.replyToCommentId = u"$c1"_s;
    comment.createdAt = at("2026-12-27T07:00:00.250Z");
    comment.likesCount = 2;
    comment.isLiked = true;
    comment.likedByUsers = {u"@ann:x"_s, u"@me:x"_s};
    comment.userReaction = ReactionType::love;
    comment.reactions = {{u"LIKE"_s, 1}, {u"❤️"_s, 1}};
    comment.reactionsByUsers = {{u"@ann:x"_s, u"LIKE"_s}, {u"@me:x"_s, u"❤️"_s}};
    return comment;
}

TEST(PostCommentJson, WritesTheKeysInOrderAndReadsTheSameCommentBack)
{
    PostComment comment = reply();
    nlohmann::ordered_json written = comment.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "postId", "authorId", "authorName", "authorAvatar", "content",
                        "imageUrl", "replyToAuthorName", "replyToCommentId", "createdAt", "likesCount", "isLiked",
                        "likedByUsers", "userReaction", "reactions", "reactionsByUsers", "isEdited"}));
    EXPECT_EQ(written["userReaction"], "love");
    EXPECT_TRUE(written["imageUrl"].is_null());
    EXPECT_EQ(PostComment::fromJson(json::parse(written.dump()), kRecordNow), comment);

    comment.isEdited = true;
    comment.editedAt = at("2026-12-27T08:00:00.000123Z");
    written = comment.toJson();
    EXPECT_EQ(written["editedAt"], "2026-12-27T08:00:00.000123Z");
    EXPECT_EQ(PostComment::fromJson(json::parse(written.dump()), kRecordNow).editedAt, comment.editedAt);
}

TEST(PostCommentJson, AnEmptyObjectIsAnEmptyCommentOfNow)
{
    const PostComment comment = PostComment::fromJson(json::object(), kRecordNow);
    EXPECT_TRUE(comment.id.isEmpty() && comment.postId.isEmpty() && comment.authorId.isEmpty());
    EXPECT_TRUE(comment.content.isEmpty());
    EXPECT_EQ(comment.createdAt, kRecordNow);
    EXPECT_EQ(comment.likesCount, 0);
    EXPECT_FALSE(comment.userReaction);
    EXPECT_TRUE(comment.reactions.isEmpty() && comment.reactionsByUsers.isEmpty());
    EXPECT_EQ(PostComment::fromJson(json::parse(R"({"createdAt": ""})"), kRecordNow).createdAt, kRecordNow);
}

TEST(PostCommentJson, ReactionCountsAreReadFromTheirTextAndTheReactionFromAnyOfItsForms)
{
    const PostComment comment = PostComment::fromJson(json::parse(R"({"reactions": {"LIKE": "3", "love": "x",
        "HAHA": 2}, "reactionsByUsers": {"@a:x": "LIKE", "@b:x": 5}, "userReaction": "😡", "isEdited": "true"})"),
        kRecordNow);
    EXPECT_EQ(comment.reactions, (QMap<QString, qint64>{{u"LIKE"_s, 3}, {u"love"_s, 0}, {u"HAHA"_s, 2}}));
    EXPECT_EQ(comment.reactionsByUsers, (QMap<QString, QString>{{u"@a:x"_s, u"LIKE"_s}, {u"@b:x"_s, u"5"_s}}));
    EXPECT_EQ(comment.userReaction, ReactionType::angry);
    EXPECT_FALSE(comment.isEdited);
    EXPECT_FALSE(PostComment::fromJson(json::parse(R"({"userReaction": "🔥"})"), kRecordNow).userReaction);
}

class PostCommentWrongKind : public ::testing::TestWithParam<const char*> {};

TEST_P(PostCommentWrongKind, Throws)
{
    EXPECT_THROW(PostComment::fromJson(json::parse(GetParam()), kRecordNow), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Table, PostCommentWrongKind,
    ::testing::Values(R"({"likesCount": "2"})", R"({"content": 1})", R"({"isLiked": "yes"})",
        R"({"likedByUsers": ["@a:x", 2]})", R"({"authorAvatar": false})", R"({"createdAt": 5})"));

TEST(PostCommentCopy, ClearingTheReactionWinsAndLeftOutFieldsStay)
{
    const PostComment comment = reply();
    const PostComment cleared = comment.copyWith({.clearUserReaction = true, .userReaction = ReactionType::love});
    EXPECT_FALSE(cleared.userReaction);
    const PostComment confirmed = comment.copyWith({.id = u"$real"_s, .likesCount = 7});
    EXPECT_EQ(confirmed.id, u"$real"_s);
    EXPECT_EQ(confirmed.likesCount, 7);
    EXPECT_EQ(confirmed.replyToCommentId, comment.replyToCommentId);
    EXPECT_EQ(confirmed.authorAvatar, comment.authorAvatar);
}

TEST(StoryItemJson, KeepsAllNineFields)
{
    const StoryItem story{u"$s"_s, u"@ann:x"_s, u"Ann"_s, std::nullopt, u"mxc://x/v.mp4"_s, u"Biển"_s,
        at("2026-12-28T06:00:00.000Z"), true, true};
    const nlohmann::ordered_json written = story.toJson();
    EXPECT_EQ(written.dump(),
        R"({"id":"$s","authorId":"@ann:x","authorName":"Ann","authorAvatar":null,"mediaUrl":"mxc://x/v.mp4","caption":"Biển","createdAt":"2026-12-28T06:00:00.000Z","isMe":true,"isViewed":true})");
    EXPECT_EQ(StoryItem::fromJson(json::parse(written.dump()), kRecordNow), story);
    EXPECT_EQ(StoryItem::fromJson(json::object(), kRecordNow).createdAt, kRecordNow);
    EXPECT_THROW(StoryItem::fromJson(json::parse(R"({"isMe": 1})"), kRecordNow), std::invalid_argument);
}

} // namespace
