// The Contacts screens' rules: which painted rows ask for presence, the directory tab's rows for each search
// state, the id a typed text stands for, the greeting of a friend request and the friend filter.
#include "features/contacts/screens/contacts_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct PrefetchCase
{
    const char* name;
    const char* userId;
    bool unavailable;
    ContactsTab rowTab;
    ContactsTab shownTab;
    bool tabChanging;
    bool asks;
};

class PresencePrefetch : public ::testing::TestWithParam<PrefetchCase> {};

TEST_P(PresencePrefetch, AsksOnlyForAvailablePeopleOfTheSettledShownTab)
{
    const PrefetchCase& c = GetParam();
    EXPECT_EQ(shouldPrefetchPresence(QString::fromUtf8(c.userId), c.unavailable, c.rowTab, c.shownTab, c.tabChanging),
              c.asks);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresencePrefetch,
    ::testing::Values(
        PrefetchCase{"shownTab", "@an:x.org", false, ContactsTab::contacts, ContactsTab::contacts, false, true},
        PrefetchCase{"otherTab", "@an:x.org", false, ContactsTab::direct, ContactsTab::contacts, false, false},
        PrefetchCase{"tabChanging", "@an:x.org", false, ContactsTab::contacts, ContactsTab::contacts, true, false},
        PrefetchCase{"unavailable", "@an:x.org", true, ContactsTab::contacts, ContactsTab::contacts, false, false},
        PrefetchCase{"noColon", "@an", false, ContactsTab::contacts, ContactsTab::contacts, false, false},
        PrefetchCase{"noAt", "an:x.org", false, ContactsTab::contacts, ContactsTab::contacts, false, false},
        PrefetchCase{"empty", "", false, ContactsTab::direct, ContactsTab::direct, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

ContactEntry person(const QString& id, const QString& name)
{
    return ContactEntry::fromProfile(MatrixProfile{.userId = id, .displayName = name});
}

// The rows' first words, so a table can state what is listed.
QStringList titles(const QList<ContactRow>& rows)
{
    QStringList texts;
    for (const ContactRow& row : rows)
        texts.append(row.title);
    return texts;
}

struct DirectoryCase
{
    const char* name;
    int local;          // how many local contacts match
    int known;          // how many are known in all
    const char* query;
    const char* searched; // the search state's query
    bool loading;
    int results;
    bool limited;
    bool failure;
    std::vector<const char*> expected; // the rows after the local people
};

class DirectoryRows : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryRows, FollowTheQueryAndTheSearchState)
{
    const DirectoryCase& c = GetParam();
    DirectoryRowsInput input;
    for (int i = 0; i < c.local; ++i)
        input.sorted.append(person(u"@p%1:x.org"_s.arg(i), u"Người %1"_s.arg(i)));
    input.knownCount = c.known;
    input.query = QString::fromUtf8(c.query);
    input.search.query = QString::fromUtf8(c.searched);
    input.search.isLoading = c.loading;
    input.search.limited = c.limited;
    for (int i = 0; i < c.results; ++i)
        input.search.results.append(MatrixProfile{.userId = u"@s%1:x.org"_s.arg(i), .displayName = u"Máy %1"_s.arg(i)});
    if (c.failure)
        input.search.failure = MatrixDirectorySearchFailure::network;
    const QList<ContactRow> rows = directoryRows(input);
    ASSERT_GE(rows.size(), 1 + c.local);
    EXPECT_EQ(rows.first().title, u"Danh bạ (%1)"_s.arg(c.local));
    QStringList expected;
    for (const char* text : c.expected)
        expected.append(QString::fromUtf8(text));
    EXPECT_EQ(titles(rows.mid(1 + c.local)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DirectoryRows,
    ::testing::Values(
        DirectoryCase{"oneCharacter", 0, 5, "a", "", false, 0, false, false, {}},
        DirectoryCase{"twoCharactersNothingLocal", 0, 5, "an", "", false, 0, false, false, {"Tìm trên máy chủ"}},
        DirectoryCase{"localListComplete", 5, 5, "an", "", false, 0, false, false, {}},
        DirectoryCase{"localListShorter", 2, 5, "an", "", false, 0, false, false, {"Tìm trên máy chủ"}},
        DirectoryCase{"running", 0, 5, "an", "an", true, 0, false, false,
                      {"Tìm trên máy chủ", "Đang tìm trên máy chủ..."}},
        DirectoryCase{"results", 0, 5, "an", "an", false, 2, false, false, {"Tìm trên máy chủ", "Máy 0", "Máy 1"}},
        DirectoryCase{"limited", 0, 5, "an", "an", false, 1, true, false,
                      {"Tìm trên máy chủ", "Máy 0", "Kết quả do máy chủ giới hạn"}},
        DirectoryCase{"nothingFound", 0, 5, "an", "an", false, 0, false, false,
                      {"Tìm trên máy chủ", "Không tìm thấy người dùng phù hợp"}},
        DirectoryCase{"failure", 0, 5, "an", "an", false, 0, false, true,
                      {"Tìm trên máy chủ", "Không thể tìm trên máy chủ"}},
        // Typed on after the search: its results and its no-match row go, the limited row stays.
        DirectoryCase{"queryChangedLimited", 0, 5, "ann", "an", false, 3, true, false,
                      {"Tìm trên máy chủ", "Kết quả do máy chủ giới hạn"}},
        DirectoryCase{"queryChangedNothing", 0, 5, "ann", "an", false, 0, false, false, {"Tìm trên máy chủ"}},
        DirectoryCase{"queryChangedFailure", 0, 5, "ann", "an", false, 0, false, true,
                      {"Tìm trên máy chủ", "Không thể tìm trên máy chủ"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DirectoryRows, SearchOfferCannotBeTappedWhileSearchingAndFailureOffersRetry)
{
    DirectoryRowsInput input;
    input.knownCount = 3;
    input.query = u"an"_s;
    input.search.query = u"an"_s;
    input.search.isLoading = true;
    EXPECT_FALSE(directoryRows(input).at(1).enabled);
    input.search.isLoading = false;
    for (auto kind : {MatrixDirectorySearchFailure::timeout, MatrixDirectorySearchFailure::rateLimited,
                      MatrixDirectorySearchFailure::unavailable, MatrixDirectorySearchFailure::network,
                      MatrixDirectorySearchFailure::unexpected}) {
        input.search.failure = kind;
        const QList<ContactRow> rows = directoryRows(input);
        const auto failures = std::count_if(rows.cbegin(), rows.cend(), [](const ContactRow& row) {
            return row.kind == ContactRowKind::retry;
        });
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(rows.last().buttons, QStringList{u"Thử lại"_s});
    }
}

TEST(DirectoryRows, PersonFoundOnTheServerAndKnownIsListedTwice)
{
    DirectoryRowsInput input;
    input.sorted = {person(u"@an:x.org"_s, u"An"_s)};
    input.knownCount = 4;
    input.query = u"an"_s;
    input.search.query = u"an"_s;
    input.search.results = {MatrixProfile{.userId = u"@an:x.org"_s, .displayName = u"An"_s}};
    const QList<ContactRow> rows = directoryRows(input);
    const auto people = std::count_if(rows.cbegin(), rows.cend(), [](const ContactRow& row) {
        return row.kind == ContactRowKind::person && row.userId == u"@an:x.org"_s;
    });
    EXPECT_EQ(people, 2);
}

struct TargetCase
{
    const char* typed;
    const char* server;
    const char* target;
};

class AddFriendTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(AddFriendTarget, CompletesTypedNamesWithTheServer)
{
    EXPECT_EQ(addFriendTargetId(QString::fromUtf8(GetParam().typed), QString::fromUtf8(GetParam().server)),
              QString::fromUtf8(GetParam().target));
}

INSTANTIATE_TEST_SUITE_P(Table, AddFriendTarget,
                         ::testing::Values(TargetCase{"minh", "corp.vn", "@minh:corp.vn"},
                                           TargetCase{"@minh", "corp.vn", "@minh:corp.vn"},
                                           TargetCase{"@minh:other.org", "corp.vn", "@minh:other.org"},
                                           TargetCase{"  @minh:other.org  ", "corp.vn", "@minh:other.org"},
                                           TargetCase{"  minh  ", "corp.vn", "@minh:corp.vn"},
                                           TargetCase{"mi@nh", "corp.vn", "@minh:corp.vn"},
                                           TargetCase{"minh:x", "corp.vn", "@minh:x:corp.vn"}));

TEST(FriendGreeting, ReadsExactly)
{
    EXPECT_EQ(friendGreetingText(u"Bình"_s, u"An"_s),
              u"👋 Xin chào Bình! Mình là An, rất vui được kết nối cùng bạn trên i-Zentrivo."_s);
    // Names are not read as placeholders.
    EXPECT_EQ(friendGreetingText(u"%2"_s, u"%1"_s),
              u"👋 Xin chào %2! Mình là %1, rất vui được kết nối cùng bạn trên i-Zentrivo."_s);
}

TEST(FriendFilter, MatchesNamesAccentInsensitivelyThenIds)
{
    auto friendOf = [](const QString& id, const QString& name) {
        FriendDto entry;
        entry.matrixId = id;
        entry.displayName = name;
        return entry;
    };
    const QList<FriendDto> friends{friendOf(u"@a:corp.vn"_s, u"Ánh"_s), friendOf(u"@b:corp.vn"_s, u"Bình"_s),
                                   friendOf(u"@c:other.org"_s, u"Cường"_s)};
    auto ids = [](const QList<FriendDto>& list) {
        QStringList out;
        for (const FriendDto& entry : list)
            out.append(entry.matrixId);
        return out;
    };
    EXPECT_EQ(ids(filterFriends(friends, u"anh"_s)), QStringList{u"@a:corp.vn"_s});
    EXPECT_EQ(ids(filterFriends(friends, u"CORP"_s)), (QStringList{u"@a:corp.vn"_s, u"@b:corp.vn"_s}));
    EXPECT_EQ(ids(filterFriends(friends, u"  "_s)).size(), 3);
    EXPECT_TRUE(filterFriends(friends, u"zz"_s).isEmpty());
}

} // namespace
} // namespace zv
