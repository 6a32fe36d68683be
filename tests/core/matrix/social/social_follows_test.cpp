#include "core/matrix/social/social_follows.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;
using namespace zv;
using namespace zv::socialfollows;

namespace {

const MicroDateTime kFollowNow = MicroDateTime::fromMicrosecondsSinceEpoch(1'798'449'300'000'000LL, true);

TEST(SocialFollowing, EveryWriteKeepsOnlyTheMapAndItsTime)
{
    const json entry = followEntry(u"!wall:x"_s, std::nullopt, u"#social_timeline_bob:x"_s, u"#social_story_bob:x"_s,
        kFollowNow);
    EXPECT_EQ(entry.dump(),
        R"({"followed_at":"2026-12-28T09:15:00.000Z","public_alias":"#social_timeline_bob:x","public_room_id":"!wall:x","story_alias":"#social_story_bob:x"})");
    const json followed = withFollow(json{{"following", {{"@ann:x", {{"story_room_id", "!s:x"}}}}}, {"other", 1}},
        u"@bob:x"_s, entry, kFollowNow);
    EXPECT_FALSE(followed.contains("other"));
    EXPECT_EQ(followed["following"].size(), 2u);
    EXPECT_EQ(followed["updated_at"], "2026-12-28T09:15:00.000Z");

    const json unfollowed = withoutFollow(followed, decodedUserId(u"%40bob%3Ax "_s), kFollowNow);
    EXPECT_FALSE(unfollowed["following"].contains("@bob:x"));
    EXPECT_TRUE(unfollowed["following"].contains("@ann:x"));
    EXPECT_EQ(withFollow(json{{"following", "broken"}}, u"@b:x"_s, entry, kFollowNow)["following"].size(), 1u);
    EXPECT_EQ(withoutFollow(std::nullopt, u"@b:x"_s, kFollowNow)["following"], json::object());
}

TEST(SocialFriends, AreKeptOnceInTheOrderFirstAdded)
{
    json friends = withFriend(json{{"accepted_friends", {"@ann:x", 7, "@ann:x"}}}, u"@bob:x"_s, kFollowNow);
    EXPECT_EQ(friends["accepted_friends"].dump(), R"(["@ann:x","@bob:x"])");
    friends = withFriend(friends, u"@ann:x"_s, kFollowNow);
    EXPECT_EQ(acceptedFriends(friends), (QStringList{u"@ann:x"_s, u"@bob:x"_s}));
    friends = withoutFriend(friends, u"@ann:x"_s, kFollowNow);
    EXPECT_EQ(acceptedFriends(friends), QStringList{u"@bob:x"_s});
    EXPECT_EQ(friends.size(), 2u);
    EXPECT_TRUE(acceptedFriends(json{{"accepted_friends", "@x:y"}}).isEmpty());
}

} // namespace
