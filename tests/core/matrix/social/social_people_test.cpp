#include "core/matrix/social/social_people.h"

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;
using namespace zv;
using namespace zv::socialpeople;

namespace {

const QString kViewer = u"@me:example.org"_s;

// Names and avatars the service would know; avatars convert by replacing the scheme.
struct Known
{
    std::map<QString, QString> names;
    std::map<QString, QString> avatars;

    PeopleLookups lookups() const
    {
        return {[this](const QString& id) -> std::optional<QString> {
                    auto it = names.find(id);
                    return it == names.end() ? std::nullopt : std::optional<QString>(it->second);
                },
            [this](const QString& id) -> std::optional<QString> {
                auto it = avatars.find(id);
                return it == avatars.end() ? std::nullopt : std::optional<QString>(it->second);
            },
            [](const QString& mxc) -> std::optional<QString> {
                if (!mxc.startsWith(u"mxc://"))
                    return std::nullopt;
                return u"https://media/"_s + mxc.mid(6);
            }};
    }
};

QStringList ids(const std::vector<MatrixProfile>& people)
{
    QStringList out;
    for (const MatrixProfile& profile : people)
        out.append(profile.userId);
    return out;
}

TEST(SocialPeopleNames, TheViewerWordTôiAndRawIdsAreNeverNames)
{
    EXPECT_FALSE(isUsableName(u" Tôi "_s));
    EXPECT_FALSE(isUsableName(u"@ann:example.org"_s));
    EXPECT_FALSE(isUsableName(std::nullopt));
    EXPECT_TRUE(isUsableName(u"Ann"_s));
    EXPECT_EQ(fallbackName(u"@ann:example.org"_s), u"ann"_s);
    EXPECT_EQ(fallbackName(QString()), u"Thành viên"_s);

    Known known;
    known.names[u"@t:x"_s] = u"Tôi"_s;
    EXPECT_EQ(pickerProfile(u"@t:x"_s, u"Tôi"_s, std::nullopt, known.lookups()).displayName, u"t"_s);
}

TEST(KnownColleagues, KeepTheLowestTierAndSortByTierThenName)
{
    Known known;
    known.avatars[u"@dan:x"_s] = u"https://media/dan"_s;
    ColleagueCollector colleagues(kViewer, QString(), known.lookups());
    colleagues.addCandidate(u"@zoe:x"_s, u"Zoe"_s, std::nullopt, 0);
    colleagues.addCandidate(u"@bob:x"_s, u"Bob"_s, u"mxc://x/bob"_s, 2);
    colleagues.addCandidate(u"@amy:x"_s, u"Amy"_s, std::nullopt, 1);
    // The direct peer is also in the prioritised room: tier 0 wins.
    colleagues.addCandidate(u"@zoe:x"_s, u"Zoe T."_s, std::nullopt, 1);
    colleagues.addCandidate(u"@dan:x"_s, std::nullopt, std::nullopt, 1);
    colleagues.addCandidate(kViewer, u"Me"_s, std::nullopt, 0);
    colleagues.addCandidate(u"notanid"_s, u"X"_s, std::nullopt, 0);
    colleagues.addCandidate(u"@ai_chatbot:x"_s, u"Trợ lý"_s, std::nullopt, 0);
    colleagues.addCandidate(u"@botfather:x"_s, u"Bots"_s, std::nullopt, 0);
    colleagues.addCandidate(u"@helper:x"_s, u"AI Chatbot"_s, std::nullopt, 0);
    const std::vector<MatrixProfile> people = colleagues.result();
    EXPECT_EQ(ids(people), (QStringList{u"@zoe:x"_s, u"@amy:x"_s, u"@dan:x"_s, u"@bob:x"_s}));
    EXPECT_EQ(people[0].displayName, u"Zoe"_s) << "an earlier entry with a name and no new avatar stays";
    EXPECT_EQ(people[2].displayName, u"dan"_s);
    EXPECT_EQ(people[2].avatarUrl, u"https://media/dan"_s);
    EXPECT_EQ(people[3].avatarUrl, u"https://media/x/bob"_s);
}

TEST(KnownColleagues, AQueryListsChatbotsItMatches)
{
    Known known;
    ColleagueCollector colleagues(kViewer, u" BOT "_s, known.lookups());
    colleagues.addCandidate(u"@ai_chatbot:x"_s, u"Trợ lý"_s, std::nullopt, 2);
    colleagues.addCandidate(u"@botfather:x"_s, u"Bots"_s, std::nullopt, 2);
    colleagues.addCandidate(u"@ann:x"_s, u"Ann"_s, std::nullopt, 0);
    EXPECT_EQ(ids(colleagues.result()), (QStringList{u"@botfather:x"_s, u"@ai_chatbot:x"_s}));
}

TEST(KnownColleagues, ALaterCandidateReplacesOneWithoutAvatar)
{
    Known known;
    ColleagueCollector colleagues(kViewer, QString(), known.lookups());
    colleagues.addCandidate(u"@ann:x"_s, u"Ann"_s, std::nullopt, 1);
    colleagues.addCandidate(u"@ann:x"_s, u"Ann Nguyễn"_s, u"mxc://x/ann"_s, 2);
    const std::vector<MatrixProfile> people = colleagues.result();
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0].displayName, u"Ann Nguyễn"_s);
}

TEST(GroupRoomMembers, PutTheViewerLastOrLeaveThemOut)
{
    Known known;
    for (const bool includeSelf : {true, false}) {
        GroupMemberCollector members(kViewer, includeSelf, QString(), known.lookups());
        members.addMember(kViewer, u"Me"_s, std::nullopt);
        members.addMember(u"@bob:x"_s, u"Bob"_s, std::nullopt);
        members.addMember(u"@ai_chatbot:x"_s, u"Aa"_s, std::nullopt);
        const QStringList expected = includeSelf ? QStringList{u"@ai_chatbot:x"_s, u"@bob:x"_s, kViewer}
                                                 : QStringList{u"@ai_chatbot:x"_s, u"@bob:x"_s};
        EXPECT_EQ(ids(members.result()), expected) << includeSelf;
    }
}

MatrixProfile person(const char* id, const char* name)
{
    return {QString::fromUtf8(id), QString::fromUtf8(name), std::nullopt};
}

struct MentionCase
{
    const char* name;
    const char* text;
    QStringList expected;
};

class MentionedUserIds : public ::testing::TestWithParam<MentionCase> {};

TEST_P(MentionedUserIds, AreFoundByIdNameOrLongLocalpart)
{
    const std::vector<MatrixProfile> colleagues{person("@an:x", "An"), person("@annguyen:x", "An Nguyễn"),
        person("@bob:x", "Bob"), person("@me:example.org", "Me")};
    EXPECT_EQ(resolveMentionedUserIds(QString::fromUtf8(GetParam().text), {u" @picked:x"_s, u"nobody"_s}, colleagues,
                  kViewer),
        (QStringList{u"@picked:x"_s} + GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, MentionedUserIds,
    ::testing::Values(MentionCase{"NameAtTheEnd", "chào @Bob", {u"@bob:x"_s}},
        MentionCase{"NameBeforePunctuation", "@bob, xem nhé", {u"@bob:x"_s}},
        MentionCase{"NameRunningIntoAWord", "@bobby ơi", {}},
        MentionCase{"LongestNameFirst", "@an nguyễn và @an", {u"@annguyen:x"_s, u"@an:x"_s}},
        MentionCase{"LongLocalpart", "@annguyen!", {u"@annguyen:x"_s}},
        MentionCase{"WrittenIdOfAStranger", "hỏi @who:example.org:8448 nhé",
            {u"@who:example.org"_s}},
        MentionCase{"ViewerNeverListed", "@me:example.org @Me", {}},
        MentionCase{"NoAtSign", "Bob An", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MentionedUserIds, AShortLocalpartIsFoundOnlyThroughTheName)
{
    const std::vector<MatrixProfile> colleagues{person("@bob:x", "Robert")};
    EXPECT_TRUE(resolveMentionedUserIds(u"@bob xem"_s, {}, colleagues, kViewer).isEmpty());
    EXPECT_EQ(resolveMentionedUserIds(u"@robert xem"_s, {}, colleagues, kViewer), QStringList{u"@bob:x"_s});
}

} // namespace
