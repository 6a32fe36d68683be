#include "core/vanu/social_records.h"

#include "tests/core/vanu/record_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using nlohmann::json;
using namespace zv;

namespace {

using test::at;
using test::kRecordNow;

PostDto fullPost()
{
    PostDto post;
    post.id = u"$post:example.org"_s;
    post.roomId = u"!wall:example.org"_s;
    post.groupId = u"!group:example.org"_s;
    post.groupName = u"Nhóm thiết kế"_s;
    post.content = u"Xin chào #team"_s;
    post.mediaUrls = {u"mxc://example.org/a"_s, u"https://example.org/b.mp4"_s};
    post.mediaTypes = {u"image"_s, u"video"_s};
    post.fileAttachments = {{u"mxc://example.org/f"_s, u"báo cáo.pdf"_s, 1234, u"application/pdf"_s}};
    post.visibility = PostVisibility::CLOSE_FRIENDS;
    post.likesCount = 3;
    post.commentsCount = 2;
    post.sharesCount = 1;
    post.viewsCount = 40;
    post.hashtags = {u"team"_s};
    post.mentions = {u"@bob:example.org"_s};
    post.location = u"Hà Nội"_s;
    post.isPinned = true;
    post.isEdited = true;
    post.editedAt = at("2026-12-27T08:00:00.123456Z");
    post.createdAt = at("2026-12-27T07:00:00.000Z");
    post.updatedAt = at("2026-12-27T08:00:00.123Z");
    post.author = {u"@ann:example.org"_s, u"@ann:example.org"_s, u"Ann"_s, u"mxc://example.org/ann"_s, true};
    post.isLiked = true;
    post.userReaction = u"❤️"_s;
    post.aiSummary = u"Lời chào"_s;
    post.pollData = SocialPollData{u"Ăn gì?"_s, {u"Phở"_s, u"Bún"_s}, {{0, {u"@bob:example.org"_s}}}, true};
    post.eventData = SocialEventData{u"Tiệc"_s, u"2027-01-05"_s, u"18:00"_s, u"Văn phòng"_s, std::nullopt,
        {u"@bob:example.org"_s}, {}};
    return post;
}

TEST(PostDtoJson, WritesTheKeysInTheirOrderAndReadsTheSamePostBack)
{
    const PostDto post = fullPost();
    const nlohmann::ordered_json written = post.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "roomId", "groupId", "groupName", "content", "mediaUrls",
                        "mediaTypes", "fileAttachments", "visibility", "likesCount", "commentsCount", "sharesCount",
                        "viewsCount", "hashtags", "mentions", "location", "isPinned", "isEdited", "editedAt",
                        "createdAt", "updatedAt", "author", "isLiked", "userReaction", "aiSummary", "pollData",
                        "eventData"}));
    EXPECT_EQ(written["visibility"], "CLOSE_FRIENDS");
    EXPECT_EQ(written["editedAt"], "2026-12-27T08:00:00.123456Z");
    EXPECT_EQ(written["pollData"]["votesByOption"].dump(), R"({"0":["@bob:example.org"]})");

    EXPECT_EQ(PostDto::fromJson(json::parse(written.dump()), kRecordNow), post);
}

TEST(PostDtoJson, LeavesOutWhatIsAbsentAndKeepsItAbsent)
{
    PostDto post = fullPost();
    post.groupId.reset();
    post.groupName.reset();
    post.pollData.reset();
    post.eventData.reset();
    post.fileAttachments.clear();
    post.location.reset();
    post.editedAt.reset();
    const nlohmann::ordered_json written = post.toJson();
    for (const char* key : {"groupId", "groupName", "pollData", "eventData", "fileAttachments"})
        EXPECT_FALSE(written.contains(key)) << key;
    EXPECT_TRUE(written["location"].is_null());
    EXPECT_TRUE(written["editedAt"].is_null());
    EXPECT_EQ(PostDto::fromJson(json::parse(written.dump()), kRecordNow), post);
}

TEST(PostDtoJson, SnakeCaseKeysOfOlderDataReadLikeTheirCamelCaseForm)
{
    const json snake = json::parse(R"({
        "id": "p1", "room_id": "!r:x", "group_id": "!g:x", "group_name": "G", "content": "c",
        "media_urls": ["mxc://x/a"], "media_types": ["image"], "likes_count": 4, "comments_count": 5,
        "shares_count": 6, "views_count": 7, "is_pinned": true, "is_edited": true, "is_liked": true,
        "edited_at": "2026-01-02T03:04:05.000Z", "created_at": "2026-01-01T00:00:00.000Z",
        "updated_at": "2026-01-02T00:00:00.000Z", "user_reaction": "👍", "ai_summary": "s",
        "poll": {"question": "q", "options": ["a"], "votes_by_option": {"0": ["@u:x"]}, "allow_multiple": true},
        "event_info": {"title": "t", "date_iso": "2026-02-01", "time_text": "9h", "going_user_ids": ["@u:x"],
                       "interested_user_ids": []},
        "file_attachments": [{"url": "mxc://x/f", "name": "f.txt"}]})");
    const json camel = json::parse(R"({
        "id": "p1", "roomId": "!r:x", "groupId": "!g:x", "groupName": "G", "content": "c",
        "mediaUrls": ["mxc://x/a"], "mediaTypes": ["image"], "likesCount": 4, "commentsCount": 5,
        "sharesCount": 6, "viewsCount": 7, "isPinned": true, "isEdited": true, "isLiked": true,
        "editedAt": "2026-01-02T03:04:05.000Z", "createdAt": "2026-01-01T00:00:00.000Z",
        "updatedAt": "2026-01-02T00:00:00.000Z", "userReaction": "👍", "aiSummary": "s",
        "pollData": {"question": "q", "options": ["a"], "votesByOption": {"0": ["@u:x"]}, "allowMultiple": true},
        "eventData": {"title": "t", "dateIso": "2026-02-01", "timeText": "9h", "goingUserIds": ["@u:x"],
                      "interestedUserIds": []},
        "fileAttachments": [{"url": "mxc://x/f", "name": "f.txt"}]})");
    const PostDto fromSnake = PostDto::fromJson(snake, kRecordNow);
    EXPECT_EQ(fromSnake, PostDto::fromJson(camel, kRecordNow));
    EXPECT_EQ(fromSnake.likesCount, 4);
    EXPECT_EQ(fromSnake.createdAt, at("2026-01-01T00:00:00.000Z"));
    ASSERT_TRUE(fromSnake.pollData);
    EXPECT_TRUE(fromSnake.pollData->allowMultiple);
}

TEST(PostDtoJson, UnreadableTimesBecomeTheClockAndAnUnreadableCreationTimeIsNotRetriedUnderItsAlias)
{
    const PostDto post = PostDto::fromJson(json::parse(R"({"createdAt": "yesterday",
        "created_at": "2026-01-01T00:00:00.000Z", "editedAt": "soon", "updated_at": 17})"),
        kRecordNow);
    EXPECT_EQ(post.createdAt, kRecordNow);
    EXPECT_EQ(post.updatedAt, kRecordNow);
    EXPECT_FALSE(post.editedAt);
    EXPECT_EQ(PostDto::fromJson(json::object(), kRecordNow).createdAt, kRecordNow);
}

TEST(PostDtoJson, AnAuthorWithoutItsObjectIsMadeFromTheFlatKeys)
{
    const PostDto flat = PostDto::fromJson(json::parse(R"({"author_id": "@z:x", "author_avatar": "mxc://x/z"})"), kRecordNow);
    EXPECT_EQ(flat.author, (PostAuthorDto{u"@z:x"_s, u"@z:x"_s, u"User"_s, u"mxc://x/z"_s, true}));

    const PostDto none = PostDto::fromJson(json::object(), kRecordNow);
    EXPECT_EQ(none.author, (PostAuthorDto{QString(), QString(), u"User"_s, std::nullopt, true}));

    const PostDto object = PostDto::fromJson(json::parse(R"({"author": {"id": "a1"}})"), kRecordNow);
    EXPECT_EQ(object.author, (PostAuthorDto{u"a1"_s, u"a1"_s, std::nullopt, std::nullopt, false}));
}

TEST(PostDtoJson, AttachmentsWithoutAnAddressAndElementsThatAreNoObjectAreDropped)
{
    const PostDto post = PostDto::fromJson(json::parse(R"({"fileAttachments": [{"name": "lost"}, "x", 3,
        {"url": "mxc://x/kept"}]})"), kRecordNow);
    ASSERT_EQ(post.fileAttachments.size(), 1u);
    EXPECT_EQ(post.fileAttachments[0].url, u"mxc://x/kept"_s);
    EXPECT_TRUE(PostDto::fromJson(json::parse(R"({"fileAttachments": {"url": "u"}})"), kRecordNow).fileAttachments.empty());
}

struct WrongKindCase
{
    const char* name;
    const char* json;
};

class PostDtoWrongKind : public ::testing::TestWithParam<WrongKindCase> {};

TEST_P(PostDtoWrongKind, Throws)
{
    EXPECT_THROW(PostDto::fromJson(json::parse(GetParam().json), kRecordNow), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Table, PostDtoWrongKind,
    ::testing::Values(WrongKindCase{"CountAsText", R"({"likesCount": "3"})"},
        WrongKindCase{"CountAsFloat", R"({"views_count": 2.0})"},
        WrongKindCase{"FlagAsText", R"({"isPinned": "true"})"},
        WrongKindCase{"AuthorFlagAsNumber", R"({"author": {"isVerified": 1}})"},
        WrongKindCase{"IdAsNumber", R"({"id": 5})"}, WrongKindCase{"AliasedRoomAsList", R"({"room_id": []})"},
        WrongKindCase{"VisibilityAsNumber", R"({"visibility": 1})"},
        WrongKindCase{"ReactionAsObject", R"({"userReaction": {}})"},
        WrongKindCase{"HashtagNotText", R"({"hashtags": ["a", 1]})"},
        WrongKindCase{"MediaNotAList", R"({"mediaUrls": "mxc://x/a"})"},
        WrongKindCase{"SurveyOptionNotText", R"({"pollData": {"options": [true]}})"},
        WrongKindCase{"EventGoingNotText", R"({"eventData": {"goingUserIds": [null]}})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PostDtoCopy, KeepsWhatIsLeftOutAndClearsOnlyTheReaction)
{
    const PostDto post = fullPost();
    const PostDto liked = post.copyWith({.likesCount = 9, .userReaction = u"😆"_s});
    EXPECT_EQ(liked.likesCount, 9);
    EXPECT_EQ(liked.userReaction, u"😆"_s);
    EXPECT_EQ(liked.editedAt, post.editedAt);
    EXPECT_EQ(liked.pollData, post.pollData);
    EXPECT_EQ(liked.id, post.id);

    const PostDto cleared = post.copyWith({.userReaction = u"😆"_s, .clearUserReaction = true});
    EXPECT_FALSE(cleared.userReaction);
    EXPECT_EQ(cleared.copyWith({}), cleared);
}

TEST(SocialFileAttachmentJson, ReadsAMatrixFileMessage)
{
    const SocialFileAttachment file = SocialFileAttachment::fromJson(json::parse(R"({"body": "  ",
        "url": "mxc://x/doc", "info": {"size": 12.9, "mimetype": "application/pdf"}})"));
    EXPECT_EQ(file, (SocialFileAttachment{u"mxc://x/doc"_s, u"Tệp đính kèm"_s, 12, u"application/pdf"_s}));
}

TEST(SocialFileAttachmentJson, SizesAndNamesComeFromTheFirstKeyPresent)
{
    EXPECT_EQ(SocialFileAttachment::fromJson(json::parse(R"({"size_bytes": "2048", "size": 1})")).sizeBytes, 2048);
    EXPECT_FALSE(SocialFileAttachment::fromJson(json::parse(R"({"sizeBytes": "big"})")).sizeBytes);
    EXPECT_EQ(SocialFileAttachment::fromJson(json::parse(R"({"filename": " a.zip ", "body": "b"})")).name, u"a.zip"_s);
    EXPECT_EQ(SocialFileAttachment::fromJson(json::parse(R"({"mime_type": "text/csv",
        "info": {"mimetype": "x/y"}})")).mimeType, u"text/csv"_s);
}

TEST(SocialFileAttachmentJson, AnEmptyMimeTypeIsNotWritten)
{
    const SocialFileAttachment file{u"mxc://x/f"_s, u"f"_s, std::nullopt, QString()};
    EXPECT_EQ(file.toJson().dump(), R"({"url":"mxc://x/f","name":"f"})");
}

TEST(SocialPollDataJson, KeepsOnlyListsUnderNumericKeysWithoutEmptyIds)
{
    const SocialPollData poll = SocialPollData::fromJson(json::parse(R"({"question": "q", "options": ["a", "b"],
        "votesByOption": {"0": ["@u:x", ""], "x": ["@v:x"], "1": "@w:x"}, "allowMultiple": "true"})"));
    EXPECT_EQ(poll.votesByOption, (QMap<int, QStringList>{{0, {u"@u:x"_s}}}));
    EXPECT_EQ(poll.totalVotes(), 1);
    EXPECT_EQ(poll.votesFor(1), 0);
    EXPECT_FALSE(poll.allowMultiple);
    EXPECT_TRUE(poll.hasUserVotedOption(0, u"@u:x"_s));
}

TEST(SocialRecords, AnEmptyUserIdHasNeverVotedNorGoes)
{
    const SocialPollData poll{u"q"_s, {u"a"_s}, {{0, {QString()}}}, false};
    EXPECT_FALSE(poll.hasUserVotedOption(0, QString()));
    const SocialEventData event{u"t"_s, {}, {}, {}, {}, {QString()}, {QString()}};
    EXPECT_FALSE(event.isGoing(QString()));
    EXPECT_FALSE(event.isInterested(QString()));
}

struct VisibilityCase
{
    const char* name;
    std::optional<QString> text;
    bool wire;
    PostVisibility expected;
};

class PostVisibilityRead : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(PostVisibilityRead, GivesTheValue)
{
    const VisibilityCase& c = GetParam();
    EXPECT_EQ(c.wire ? postvisibility::fromPureMatrix(c.text) : postvisibility::fromJson(c.text.value_or(QString())),
        c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PostVisibilityRead,
    ::testing::Values(VisibilityCase{"StoredExactName", u"ONLY_ME"_s, false, PostVisibility::ONLY_ME},
        VisibilityCase{"StoredLowerCaseFallsBack", u"followers"_s, false, PostVisibility::PUBLIC},
        VisibilityCase{"WireFriendsOnlyInCapitals", u"  FRIENDS_ONLY "_s, true, PostVisibility::CLOSE_FRIENDS},
        VisibilityCase{"WireDirect", u"direct"_s, true, PostVisibility::ONLY_ME},
        VisibilityCase{"WirePrivate", u"Private"_s, true, PostVisibility::PRIVATE},
        VisibilityCase{"WireFollowers", u"followers"_s, true, PostVisibility::FOLLOWERS},
        VisibilityCase{"WireAbsent", std::nullopt, true, PostVisibility::PUBLIC},
        VisibilityCase{"WireUnknown", u"team"_s, true, PostVisibility::PUBLIC}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReactionCase
{
    const char* name;
    const char* text;
    std::optional<ReactionType> expected;
};

class ReactionResolve : public ::testing::TestWithParam<ReactionCase> {};

TEST_P(ReactionResolve, GivesTheReaction)
{
    const ReactionCase& c = GetParam();
    EXPECT_EQ(reactiontype::tryResolve(QString::fromUtf8(c.text)), c.expected);
    EXPECT_EQ(reactiontype::fromCode(QString::fromUtf8(c.text)), c.expected.value_or(ReactionType::like));
}

INSTANTIATE_TEST_SUITE_P(Table, ReactionResolve,
    ::testing::Values(ReactionCase{"Code", "LIKE", ReactionType::like}, ReactionCase{"Name", "like", ReactionType::like},
        ReactionCase{"Padded", " Like ", ReactionType::like},
        ReactionCase{"OwnEmojiWithSelector", "\u2764\uFE0F", ReactionType::love},
        ReactionCase{"BareHeart", "\u2764", ReactionType::love}, ReactionCase{"Suit", "\u2665", ReactionType::love},
        ReactionCase{"SparklingHeart", "💖", ReactionType::love},
        ReactionCase{"ThumbsUpWithSkinTone", "👍🏽", ReactionType::like},
        ReactionCase{"OwnHaha", "😆", ReactionType::haha}, ReactionCase{"RollingLaugh", "🤣", ReactionType::haha},
        ReactionCase{"CareCode", "CARE", ReactionType::care}, ReactionCase{"CareName", "care", ReactionType::care},
        ReactionCase{"Angry", "😡", ReactionType::angry}, ReactionCase{"Fire", "🔥", std::nullopt},
        ReactionCase{"Blank", "  ", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReactionTypeConstants, CarryTheirKeysLabelsAndColours)
{
    EXPECT_EQ(reactiontype::emoji(ReactionType::love), u"\u2764\uFE0F"_s);
    EXPECT_EQ(reactiontype::label(ReactionType::care), u"Thương thương"_s);
    EXPECT_EQ(reactiontype::info(ReactionType::wow).colorValue, reactiontype::info(ReactionType::haha).colorValue);
    EXPECT_EQ(reactiontype::info(ReactionType::like).colorValue, 0xFF0068FFu);
    EXPECT_EQ(reactiontype::toString(ReactionType::sad), u"ReactionType.sad"_s);
    EXPECT_EQ(postvisibility::toString(PostVisibility::ONLY_ME), u"PostVisibility.ONLY_ME"_s);
}

TEST(FriendRecordsJson, WriteTheirKeysInOrder)
{
    const FriendDto friendRecord{u"@b:x"_s, u"@a:x"_s, u"@b:x"_s, u"@b:x"_s, u"Bình"_s, std::nullopt,
        at("2026-12-01T09:00:00.000Z")};
    EXPECT_EQ(friendRecord.toJson().dump(),
        R"({"id":"@b:x","userId":"@a:x","friendId":"@b:x","matrixId":"@b:x","displayName":"Bình","avatarUrl":null,"createdAt":"2026-12-01T09:00:00.000Z"})");
    const FriendRequestDto request{u"!inv:x"_s, u"@b:x"_s, u"@a:x"_s, u"PENDING"_s, u"Chào"_s,
        at("2026-12-01T09:00:00.000Z"), at("2026-12-02T09:00:00.000Z")};
    EXPECT_EQ(request.toJson().dump(),
        R"({"id":"!inv:x","senderId":"@b:x","receiverId":"@a:x","status":"PENDING","message":"Chào","createdAt":"2026-12-01T09:00:00.000Z","updatedAt":"2026-12-02T09:00:00.000Z"})");
}

} // namespace
