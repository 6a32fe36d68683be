#include "core/matrix/social/social_event_rules.h"
#include "core/matrix/social/social_ids.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;

namespace {

struct ShardCase
{
    const char* id;
    const char* key;
};

class DirectoryShardKey : public ::testing::TestWithParam<ShardCase> {};

TEST_P(DirectoryShardKey, IsTheLowFiveBitsOfTheIdsHash)
{
    EXPECT_EQ(directoryShardKey(QString::fromUtf8(GetParam().id)), QString::fromLatin1(GetParam().key));
}

// "@ann:example.org" overflows 32 bits on the way; its key was worked out apart from this code, keeping the
// hash to 31 bits after every step.
INSTANTIATE_TEST_SUITE_P(Table, DirectoryShardKey,
    ::testing::Values(ShardCase{"@a:b", "09"}, ShardCase{"", "00"}, ShardCase{"  @A:B ", "09"},
        ShardCase{"@ann:example.org", "07"}));

struct DomainCase
{
    const char* id;
    const char* domain;
};

class ExtractDomain : public ::testing::TestWithParam<DomainCase> {};

TEST_P(ExtractDomain, KeepsThePortAndFallsBackToTheDefault)
{
    EXPECT_EQ(extractDomain(QString::fromUtf8(GetParam().id), u"default.example"_s), QString::fromUtf8(GetParam().domain));
}

INSTANTIATE_TEST_SUITE_P(Table, ExtractDomain,
    ::testing::Values(DomainCase{"@x:host:8448", "host:8448"}, DomainCase{"@x:", "default.example"},
        DomainCase{"@x", "default.example"}, DomainCase{" @x:host ", "host"}, DomainCase{"@x: ", "default.example"}));

TEST(SocialAliases, AreFormedFromTheLocalpartAndTheDomain)
{
    EXPECT_EQ(publicTimelineFullAlias(u"@an.na+1:example.org"_s, u"d"_s), u"#social_timeline_an.na_1:example.org"_s);
    EXPECT_EQ(storyRoomFullAlias(u"@bob"_s, u"company.example"_s), u"#social_story_bob:company.example"_s);
    EXPECT_EQ(storyRoomAliasLocalpart(u"@:x"_s), u"social_story_user"_s);
    EXPECT_EQ(extractLocalpart(u""_s), u"user"_s);
    EXPECT_EQ(extractLocalpart(u"@a b=c-d_e:x"_s), u"a_b=c-d_e"_s);
}

struct AliasFormsCase
{
    const char* id;
    QStringList forms;
};

class PublicTimelineAliasForms : public ::testing::TestWithParam<AliasFormsCase> {};

TEST_P(PublicTimelineAliasForms, TriesEverySpellingOnceOnTheUsersServer)
{
    EXPECT_EQ(publicTimelineAliasForms(QString::fromUtf8(GetParam().id), u"hs.example"_s), GetParam().forms);
}

INSTANTIATE_TEST_SUITE_P(Table, PublicTimelineAliasForms, ::testing::Values(
    AliasFormsCase{"@lan:example.org", {u"#social_timeline_lan:example.org"_s}},
    AliasFormsCase{"@Lan=2:example.org", {u"#social_timeline_Lan=2:example.org"_s, u"#social_timeline_Lan2:example.org"_s,
        u"#social_timeline_lan=2:example.org"_s, u"#social_timeline_lan2:example.org"_s}},
    AliasFormsCase{"@Lan:example.org", {u"#social_timeline_Lan:example.org"_s, u"#social_timeline_lan:example.org"_s}},
    AliasFormsCase{"@lan=:example.org", {u"#social_timeline_lan=:example.org"_s, u"#social_timeline_lan:example.org"_s}},
    AliasFormsCase{"@lan", {u"#social_timeline_lan:hs.example"_s}}));

TEST(SocialDeletionException, ReadsAsItsCodeAndMessage)
{
    const SocialDeletionException failure(SocialDeletionErrorCode::forbidden,
        u"Bạn chỉ có thể xóa Tin 24h của chính mình."_s);
    EXPECT_EQ(failure.toString(),
        u"SocialDeletionException(SocialDeletionErrorCode.forbidden): Bạn chỉ có thể xóa Tin 24h của chính mình."_s);
    EXPECT_EQ(QString::fromUtf8(failure.what()), failure.toString());
    EXPECT_EQ(toString(SocialDeletionErrorCode::roomNotFound), u"SocialDeletionErrorCode.roomNotFound"_s);
}

} // namespace
