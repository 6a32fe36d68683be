#include "core/matrix/social/social_feed_authors.h"
#include "tests/core/matrix/social/feed_test_rooms.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv::socialfeed;
using namespace zv::socialfeed::test;

namespace {

struct NameCase
{
    const char* label;
    const char* userId;
    std::optional<const char*> hint;
    std::optional<const char*> cached;
    std::optional<const char*> member;
    const char* expected;
    bool fetches;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

class AuthorNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(AuthorNames, PicksTheBestKnownNameAndFetchesOnlyWhenNothingIsKnown)
{
    const NameCase& c = GetParam();
    People people;
    const QString userId = QString::fromUtf8(c.userId);
    if (c.cached)
        people.cached[userId] = QString::fromUtf8(*c.cached);
    if (c.member)
        people.members[userId] = QString::fromUtf8(*c.member);
    AuthorResolver authors(people.lookups());
    const std::optional<QString> hint = c.hint ? std::optional<QString>(QString::fromUtf8(*c.hint)) : std::nullopt;
    EXPECT_EQ(authors.resolveAuthorName(u"!r:x"_s, userId, hint), QString::fromUtf8(c.expected));
    EXPECT_EQ(people.fetched.size(), c.fetches ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, AuthorNames, ::testing::Values(
    NameCase{"usable hint", "@bob:x", " Bob Tran ", "Cached", "Member", "Bob Tran", false},
    NameCase{"Tôi from another device", "@bob:x", "Tôi", "Bob Cached", std::nullopt, "Bob Cached", false},
    NameCase{"generic member name", "@bob:x", "Thành viên", std::nullopt, "Bob Member", "Bob Member", false},
    NameCase{"raw id hint", "@bob:x", "@bob:x", std::nullopt, "Bob Member", "Bob Member", false},
    NameCase{"member named Tôi", "@bob_tran:x", std::nullopt, std::nullopt, "Tôi", "bob_tran", true},
    NameCase{"nothing known", "@bob_tran:x", std::nullopt, std::nullopt, std::nullopt, "bob_tran", true},
    NameCase{"generated id", "@b1c2d3f4g5h6j7k8l9m0n1p2q3:x", std::nullopt, std::nullopt, std::nullopt,
        "Thành viên", true}),
    LabelName());

TEST(AuthorAvatars, AnMxcHintIsDownloadedFromTheHomeserverAndAnHttpHintIsKept)
{
    People people;
    AuthorResolver authors(people.lookups());
    EXPECT_EQ(authors.resolveAuthorAvatar(u"!r:x"_s, u"@b:x"_s, u"mxc://hs/abc"_s),
        u"https://hs.example.org/_matrix/media/v3/download/hs/abc"_s);
    EXPECT_EQ(authors.resolveAuthorAvatar(u"!r:x"_s, u"@b:x"_s, u"https://cdn/a.png"_s), u"https://cdn/a.png"_s);
    EXPECT_TRUE(people.fetched.empty());
    EXPECT_EQ(authors.resolveAuthorAvatar(u"!r:x"_s, u"@b:x"_s, u"  "_s), std::nullopt);
    EXPECT_EQ(people.fetched, std::vector<QString>{u"@b:x"_s});
}

TEST(AuthorFetchBudget, EightUnknownAuthorsStartFiveFetchesAndTheOthersWaitForTheNextPass)
{
    People people;
    std::vector<QString> authorsIds;
    for (int i = 0; i < 8; ++i)
        authorsIds.push_back(u"@author%1:x"_s.arg(i));
    {
        AuthorResolver pass(people.lookups());
        for (const QString& id : authorsIds)
            pass.resolveAuthorName(u"!r:x"_s, id, std::nullopt);
        EXPECT_EQ(pass.fetchesStarted(), AuthorResolver::kFetchBudget);
    }
    ASSERT_EQ(people.fetched.size(), 5u);
    // The fetches fill the cache; the next pass fetches the three left.
    for (const QString& id : people.fetched)
        people.cached[id] = u"Fetched "_s + id;
    AuthorResolver next(people.lookups());
    for (const QString& id : authorsIds)
        next.resolveAuthorName(u"!r:x"_s, id, std::nullopt);
    EXPECT_EQ(next.fetchesStarted(), 3);
    EXPECT_EQ(next.resolveAuthorName(u"!r:x"_s, authorsIds[0], std::nullopt), u"Fetched @author0:x"_s);
}

} // namespace
