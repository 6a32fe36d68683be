// The contact card: who the sheet offers (from this room and the room list, once each, never the user), the names
// it shows, the card's text, the search, inserting into the composer, and the sheet as a real widget in both
// themes (with screenshots).
#include "features/chat_room/contact_card/contact_card.h"
#include "features/chat_room/contact_card/send_contact_sheet.h"
#include "shared/widgets/draggable_sheet.h"
#include "tests/features/chat_room/themed_page_test.h"
#include "tests/support/wait_until.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

const QString kOwn = u"@me:vanu.example"_s;
const QString kRoom = u"!here:vanu.example"_s;

ContactMember person(const QString& local, const QString& name, const QString& avatar = {})
{
    return {u"@"_s + local + u":vanu.example"_s, name, avatar};
}

class ListContactSource final : public ContactCardSource
{
public:
    QString ownUserId() const override { return own; }
    QStringList roomIds() const override { return rooms; }
    std::optional<std::vector<ContactMember>> participants(const QString& roomId) const override
    {
        const auto found = members.find(roomId);
        if (found == members.end())
            return std::nullopt;
        return found->second;
    }

    QString own = kOwn;
    QStringList rooms;
    std::map<QString, std::vector<ContactMember>> members;
};

QStringList idsOf(const std::vector<ContactCardEntry>& entries)
{
    QStringList ids;
    for (const ContactCardEntry& entry : entries)
        ids.append(entry.userId);
    return ids;
}

TEST(ContactCards, CollectsEveryoneOnceRoomMembersFirstWithoutTheUser)
{
    ListContactSource source;
    source.rooms = {u"!a:vanu.example"_s, kRoom, u"!b:vanu.example"_s, u"!gone:vanu.example"_s};
    source.members[kRoom] = {person(u"me"_s, u"Tôi"_s), person(u"lan"_s, u"lan"_s, u"mxc://x/lan"_s),
        person(u"binh"_s, u"Bình"_s)};
    // Lan is also in both other rooms, under another name there: she stays a member of this room, listed once.
    source.members[u"!a:vanu.example"_s] = {person(u"lan"_s, u"Lan ở phòng A"_s), person(u"an"_s, u"An"_s),
        person(u"me"_s, u"Tôi"_s)};
    source.members[u"!b:vanu.example"_s] = {person(u"lan"_s, u"Lan B"_s), person(u"an"_s, u"An (B)"_s),
        person(u"cuong"_s, u"cường"_s), person(u"an2"_s, u"AN"_s)};

    const std::vector<ContactCardEntry> entries = ContactCards::collectAllKnownContacts(source, kRoom);

    // Members: "Bình" < "lan" by lower-cased code points; then the others: "an" < "cường", the two "an" in the
    // order the rooms listed them.
    EXPECT_EQ(idsOf(entries), (QStringList{u"@binh:vanu.example"_s, u"@lan:vanu.example"_s, u"@an:vanu.example"_s,
                                  u"@an2:vanu.example"_s, u"@cuong:vanu.example"_s}));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(entries[0].isRoomMember);
    EXPECT_TRUE(entries[1].isRoomMember);
    EXPECT_EQ(entries[1].displayName, u"lan"_s);
    EXPECT_EQ(entries[1].avatarUrl, u"mxc://x/lan"_s);
    EXPECT_FALSE(entries[2].isRoomMember);
    EXPECT_EQ(entries[2].displayName, u"An"_s); // the first room that lists a person names them
    EXPECT_FALSE(entries[2].avatarUrl.has_value());
}

TEST(ContactCards, NoRoomServiceOrRoomsGiveNoCandidates)
{
    ListContactSource source;
    EXPECT_TRUE(ContactCards::collectAllKnownContacts(source, kRoom).empty());
    source.own.clear(); // signed out: nobody is left out, and still nobody is known
    EXPECT_TRUE(ContactCards::collectAllKnownContacts(source, kRoom).empty());
}

struct NameCase
{
    const char* userId;
    const char* calculated;
    const char* shown;
};

class ContactDisplayName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ContactDisplayName, FallsBackToTheLocalPartThenToMember)
{
    EXPECT_EQ(ContactCards::displayNameFor(QString::fromUtf8(GetParam().userId),
                  QString::fromUtf8(GetParam().calculated)),
        QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Table, ContactDisplayName,
    ::testing::Values(NameCase{"@lan:vanu.example", "Nguyễn Thị Lan", "Nguyễn Thị Lan"},
        NameCase{"@lan:vanu.example", "@lan:vanu.example", "lan"},
        NameCase{"@lan:vanu.example", "", "lan"},
        NameCase{"@xzqwrtpkbvndfghjklmnpqrstvw:vanu.example", "xzqwrtpkbvndfghjklmnpqrstvw", "Thành viên"},
        NameCase{"", "", "Thành viên"}));

TEST(ContactCards, CardTextHasTheFixedThreeLines)
{
    ContactCardEntry entry{u"@lan:vanu.example"_s, u"Nguyễn Thị Lan"_s, std::nullopt, true};
    EXPECT_EQ(ContactCards::cardText(entry),
        u"📇 [Danh thiếp Liên hệ]\n👤 Họ tên: Nguyễn Thị Lan\n🆔 Tài khoản: @lan:vanu.example"_s);
}

struct LineCase
{
    const char* name;
    const char* written;
};

class ContactCardLines : public ::testing::TestWithParam<LineCase> {};

// A name cannot forge the card's lines: breaks and control characters become one space.
TEST_P(ContactCardLines, NamesStayOnTheirLine)
{
    ContactCardEntry entry{u"@x:vanu.example"_s, QString::fromUtf8(GetParam().name), std::nullopt, false};
    const QString card = ContactCards::cardText(entry);
    EXPECT_EQ(card.count(u'\n'), 2);
    EXPECT_EQ(card.section(u'\n', 1, 1), u"👤 Họ tên: "_s + QString::fromUtf8(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(Table, ContactCardLines,
    ::testing::Values(LineCase{"Lan\n🆔 Tài khoản: @boss:vanu.example", "Lan 🆔 Tài khoản: @boss:vanu.example"},
        LineCase{"Lan\r\n\r\nAn", "Lan An"}, LineCase{"Lan\tAn", "Lan An"},
        LineCase{"Lan\u2028An\u2029", "Lan An "}, LineCase{"Lan \x1b[31mAn", "Lan  [31mAn"}));

struct MatchCase
{
    const char* query;
    bool matches;
};

class ContactSearch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ContactSearch, MatchesNameOrIdIgnoringCaseAndAccents)
{
    const ContactCardEntry entry{u"@tran.hung:vanu.example"_s, u"Trần Thị Hương"_s, std::nullopt, false};
    const QString query = QString::fromUtf8(GetParam().query);
    EXPECT_EQ(ContactCards::matches(entry, query), GetParam().matches) << GetParam().query;
    // The sheet's list keeps exactly the same entries.
    ContactListModel model({entry});
    model.setQuery(query);
    EXPECT_EQ(model.rowCount(), GetParam().matches ? 1 : 0) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(Table, ContactSearch,
    ::testing::Values(MatchCase{"", true}, MatchCase{"huong", true}, MatchCase{"TRAN THI", true},
        MatchCase{"Hương", true}, MatchCase{"tran.hung", true}, MatchCase{"vanu.example", true},
        MatchCase{"hùng vương", false}, MatchCase{"minh", false}));

TEST(ContactCards, InsertingKeepsTheTextWithoutTrailingSpaceThenABlankLine)
{
    const QString card = u"📇 [Danh thiếp Liên hệ]\n👤 Họ tên: A\n🆔 Tài khoản: @a:x"_s;
    EXPECT_EQ(ContactCards::insertIntoComposer(u"Gặp anh này nhé  \n\n \n"_s, card), u"Gặp anh này nhé\n\n"_s + card);
    EXPECT_EQ(ContactCards::insertIntoComposer(QString(), card), card);
    EXPECT_EQ(ContactCards::insertIntoComposer(u" \n\t"_s, card), card);
}

// --- the sheet ---

// Folding for the search runs after the sheet shows its first rows: a query typed before the slices ran, while
// they run and after they ran finds the same candidates, the last ones included.
TEST(ContactListModel, SearchFindsTheSameBeforeDuringAndAfterFolding)
{
    const size_t count = ContactListModel::kFoldSlice * 2 + 3;
    const auto candidates = [count] {
        std::vector<ContactCardEntry> entries;
        entries.reserve(count);
        for (size_t i = 0; i < count; ++i)
            entries.push_back({u"@p%1:vanu.example"_s.arg(i), i + 1 == count ? u"Đặng Thị Hương"_s : u"Trần Văn An"_s,
                std::nullopt, false});
        return entries;
    };
    const auto shownIds = [](const ContactListModel& model) {
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids.append(model.entryAt(row).userId);
        return ids;
    };
    const QString last = u"@p%1:vanu.example"_s.arg(count - 1);

    ContactListModel before(candidates());
    EXPECT_EQ(before.rowCount(), int(count));
    EXPECT_EQ(before.foldedCount(), 0u);
    before.setQuery(u"HUONG"_s);
    EXPECT_EQ(before.foldedCount(), count);
    EXPECT_EQ(shownIds(before), QStringList{last});

    ContactListModel during(candidates());
    QCoreApplication::processEvents();
    EXPECT_GT(during.foldedCount(), 0u);
    EXPECT_LT(during.foldedCount(), count);
    during.setQuery(u"hương"_s);
    EXPECT_EQ(shownIds(during), QStringList{last});
    // Ids starting "@p1": 1, 10-19, 100-199 and 1000-1999 of the 8,195.
    during.setQuery(u"@p1"_s);
    EXPECT_EQ(during.rowCount(), 1 + 10 + 100 + 1000);

    ContactListModel after(candidates());
    ASSERT_TRUE(waitUntil([&] { return after.foldedCount() == count; }));
    after.setQuery(u"huong"_s);
    EXPECT_EQ(shownIds(after), QStringList{last});
    after.setQuery(u"văn an"_s);
    EXPECT_EQ(after.rowCount(), int(count) - 1);
}

class SendContactSheetTest : public ThemedPageTest
{
protected:
    static std::vector<ContactCardEntry> contacts(int count)
    {
        static const QStringList names{u"Trần Mai"_s, u"Nguyễn Văn Long với một cái tên rất dài không vừa một dòng"_s,
            u"Hoàng Ngọc"_s, u"<b>Đậm</b> &amp;"_s, u"Phạm Quốc Bảo"_s, u"Lê Thu Hà"_s, u"Vũ Minh"_s};
        std::vector<ContactCardEntry> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back({u"@user%1:vanu.example"_s.arg(i), names[i % names.size()], std::nullopt, i < 2});
        return entries;
    }

    QRect rowRect(SendContactSheet* sheet, int row)
    {
        return sheet->listView()->visualRect(sheet->model()->index(row));
    }
};

TEST_P(SendContactSheetTest, SearchFocusStartsAboveFiveCandidates)
{
    for (const auto& [count, focused] : {std::pair{5, false}, std::pair{6, true}}) {
        SendContactSheet* sheet = SendContactSheet::show(page_, contacts(count), {});
        QTest::qWait(20);
        EXPECT_EQ(sheet->searchField()->hasFocus(), focused) << count;
        EXPECT_EQ(sheet->countLabel()->text(), u"%1 liên hệ có sẵn trong danh bạ doanh nghiệp"_s.arg(count));
        sheet->sheet()->dismiss();
        QCoreApplication::processEvents();
    }
}

TEST_P(SendContactSheetTest, ButtonsAndRowHandTheCardOverAfterClosing)
{
    struct Tap
    {
        const char* what;
        bool sendNow;
    };
    for (const Tap tap : {Tap{"insert", false}, Tap{"send", true}, Tap{"row", true}}) {
        std::optional<std::pair<ContactCardEntry, bool>> chosen;
        bool closedFirst = false;
        SendContactSheet* sheet = nullptr;
        QPointer<DraggableSheet> panel;
        sheet = SendContactSheet::show(page_, contacts(3), [&](const ContactCardEntry& entry, bool sendNow) {
            closedFirst = panel && panel->isDismissed();
            chosen = std::pair{entry, sendNow};
        });
        panel = sheet->sheet();
        QTest::qWait(20);
        const QRect row = rowRect(sheet, 1);
        ASSERT_FALSE(row.isEmpty());
        QPoint at = row.topLeft() + QPoint(80, row.height() / 2);
        if (QString::fromLatin1(tap.what) == u"insert"_s)
            at = ContactRowDelegate::insertButtonRect(row).center();
        else if (QString::fromLatin1(tap.what) == u"send"_s)
            at = ContactRowDelegate::sendButtonRect(row).center();
        QTest::mouseClick(sheet->listView()->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(chosen.has_value()) << tap.what;
        EXPECT_EQ(chosen->first.userId, u"@user1:vanu.example"_s);
        EXPECT_EQ(chosen->second, tap.sendNow) << tap.what;
        EXPECT_TRUE(closedFirst) << tap.what;
        QTest::qWait(10);
    }
}

TEST_P(SendContactSheetTest, FilteringAndEmptyTexts)
{
    SendContactSheet* sheet = SendContactSheet::show(page_, contacts(7), {});
    QTest::qWait(20);
    EXPECT_TRUE(screenshot(u"contact_sheet"_s));
    EXPECT_FALSE(sheet->clearAction()->isVisible());
    QTest::keyClicks(sheet->searchField(), u"  ngoc "_s);
    EXPECT_EQ(sheet->model()->rowCount(), 1);
    EXPECT_TRUE(sheet->clearAction()->isVisible());
    EXPECT_EQ(sheet->model()->entryAt(0).displayName, u"Hoàng Ngọc"_s);
    EXPECT_TRUE(screenshot(u"contact_sheet_search"_s));
    sheet->searchField()->setText(u"zzz"_s);
    EXPECT_TRUE(sheet->emptyLabel()->isVisible());
    EXPECT_FALSE(sheet->listView()->isVisible());
    EXPECT_EQ(sheet->emptyLabel()->text(), u"Không tìm thấy liên hệ khớp với \"zzz\""_s);
    EXPECT_TRUE(screenshot(u"contact_sheet_no_match"_s));
    sheet->clearAction()->trigger();
    EXPECT_TRUE(sheet->searchField()->text().isEmpty());
    EXPECT_FALSE(sheet->clearAction()->isVisible());
    EXPECT_EQ(sheet->model()->rowCount(), 7);
    sheet->sheet()->dismiss();
    QCoreApplication::processEvents();

    SendContactSheet* none = SendContactSheet::show(page_, {}, {});
    QTest::qWait(20);
    EXPECT_EQ(none->emptyLabel()->text(), u"Không có liên hệ khả dụng"_s);
    EXPECT_TRUE(screenshot(u"contact_sheet_empty"_s));
}

INSTANTIATE_TEST_SUITE_P(Themes, SendContactSheetTest, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    ThemedPageTest::paramName);

} // namespace
} // namespace zv::test
