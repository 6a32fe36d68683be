// The add-member dialog on real widgets over the room administration in memory: the known people, the local
// filter and the directory from two characters, typed ids, and the invitations with their summaries.
#include "features/room_admin/room_settings_dialog.h"
#include "features/room_admin/smart_add_member_dialog.h"

#include "shared/widgets/snack_bar_overlay.h"
#include "tests/features/room_admin/room_admin_fakes.h"
#include "tests/support/type_text.h"
#include "tests/support/wait_until.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

const QString kInviteRoom = u"!room:qvr.vn"_s;
const QString kMe = u"@me:qvr.vn"_s;

class SmartAddMemberDialogTest : public ::testing::Test
{
protected:
    SmartAddMemberDialogTest()
    {
        RoomAdminState state;
        state.roomId = kInviteRoom;
        state.ownUserId = kMe;
        administration.states.insert(kInviteRoom, state);
        administration.roomMembers[kInviteRoom] = {{kMe, u"Tôi"_s, {}, matrix::Membership::Join, 100},
            {u"@binh:qvr.vn"_s, u"Bình"_s, {}, matrix::Membership::Join, 0}};
        administration.people = {{u"@binh:qvr.vn"_s, u"Bình"_s, {}}, {u"@lan:qvr.vn"_s, u"Lan Phạm"_s, {}},
            {u"@an:qvr.vn"_s, u"An Nguyễn"_s, {}}};
        administration.directory = {{u"@lan:qvr.vn"_s, u"Lan Phạm"_s, {}}, {u"@lanh:other.org"_s, u"Lành"_s, {}},
            {kMe, u"Tôi là Lan"_s, {}}};
        page.resize(900, 700);
        page.show();
    }

    SmartAddMemberDialog& open(const QString& domain = {})
    {
        dialog = new SmartAddMemberDialog(&administration, kInviteRoom, domain, &page);
        dialog->show();
        return *dialog;
    }

    int directoryCalls() const
    {
        return int(std::count_if(administration.calls.begin(), administration.calls.end(),
            [](const auto& call) { return call.op == u"directory"_s; }));
    }

    QWidget page;
    RefusingAdministration administration;
    QPointer<SmartAddMemberDialog> dialog;
};

TEST_F(SmartAddMemberDialogTest, KnownPeopleListedOnceWithThoseInTheRoomLastAndNotPickable)
{
    SmartAddMemberDialog& shown = open();
    EXPECT_EQ(idsOf(shown.visibleCandidates()), (QStringList{u"@an:qvr.vn"_s, u"@lan:qvr.vn"_s, u"@binh:qvr.vn"_s}));
    EXPECT_TRUE(shown.visibleCandidates().back().alreadyInRoom);
    EXPECT_FALSE(shown.inviteButton()->isEnabled());
    EXPECT_EQ(shown.inviteButton()->text(), u"Mời vào phòng"_s);

    // A tap on someone already in the room changes nothing.
    const QRect inRoomRow = shown.candidateList()->visualRect(shown.candidateList()->model()->index(2, 0));
    QTest::mouseClick(shown.candidateList()->viewport(), Qt::LeftButton, {}, inRoomRow.center());
    EXPECT_TRUE(shown.selected().empty());
    const QRect firstRow = shown.candidateList()->visualRect(shown.candidateList()->model()->index(0, 0));
    QTest::mouseClick(shown.candidateList()->viewport(), Qt::LeftButton, {}, firstRow.center());
    EXPECT_EQ(idsOf(shown.selected()), QStringList{u"@an:qvr.vn"_s});
    EXPECT_TRUE(shown.chipList()->isVisible());
    // On the chip, only its remove mark takes the person out.
    const QRect chip = shown.chipList()->visualRect(shown.chipList()->model()->index(0, 0));
    QTest::mouseClick(shown.chipList()->viewport(), Qt::LeftButton, {}, QPoint(chip.left() + 8, chip.center().y()));
    EXPECT_EQ(shown.selected().size(), 1u);
    QTest::mouseClick(shown.chipList()->viewport(), Qt::LeftButton, {}, QPoint(chip.right() - 8, chip.center().y()));
    EXPECT_TRUE(shown.selected().empty());
    QTest::mouseClick(shown.candidateList()->viewport(), Qt::LeftButton, {}, firstRow.center());
    EXPECT_EQ(idsOf(shown.selected()), QStringList{u"@an:qvr.vn"_s});
    QTest::mouseClick(shown.candidateList()->viewport(), Qt::LeftButton, {}, firstRow.center());
    EXPECT_TRUE(shown.selected().empty());
    EXPECT_FALSE(shown.chipList()->isVisible());
}

TEST_F(SmartAddMemberDialogTest, OneCharacterFiltersLocallyAndTheSecondAsksTheDirectory)
{
    SmartAddMemberDialog& shown = open();
    typeText(shown.searchField(), u"l"_s);
    EXPECT_EQ(directoryCalls(), 0);
    EXPECT_EQ(idsOf(shown.visibleCandidates()), QStringList{u"@lan:qvr.vn"_s});

    typeText(shown.searchField(), u"a"_s);
    ASSERT_EQ(directoryCalls(), 1);
    EXPECT_EQ(administration.calls.back().target, u"la"_s);
    EXPECT_EQ(administration.calls.back().level, 15);
    // The local match stays first and is not listed twice; the viewer never shows.
    EXPECT_EQ(idsOf(shown.visibleCandidates()), (QStringList{u"@lan:qvr.vn"_s, u"@lanh:other.org"_s}));

    typeText(shown.searchField(), u"zzz"_s);
    EXPECT_TRUE(shown.visibleCandidates().empty());
    EXPECT_TRUE(shown.emptyState()->isVisible());
    EXPECT_EQ(shown.emptyState()->text(), u"Không tìm thấy nhân sự phù hợp"_s);
}

TEST_F(SmartAddMemberDialogTest, FailedDirectorySearchKeepsTheLocalMatches)
{
    SmartAddMemberDialog& shown = open();
    typeText(shown.searchField(), u"a"_s);
    administration.failNext = u"M_LIMIT_EXCEEDED"_s;
    typeText(shown.searchField(), u"n"_s);
    EXPECT_EQ(idsOf(shown.visibleCandidates()), (QStringList{u"@an:qvr.vn"_s, u"@lan:qvr.vn"_s}));
}

TEST_F(SmartAddMemberDialogTest, TypedNamesAreOfferedCompletedAndSelectedOnce)
{
    struct Case
    {
        const char* domain;
        const char* typed;
        bool offered;
        const char* selectedId;
        const char* selectedName;
    };
    const std::vector<Case> cases{
        {"qvr.vn", "hoa", true, "@hoa:qvr.vn", "hoa"},
        {"", "hoa", true, "@hoa:qvr.vn", "hoa"}, // empty setting: the viewer's server
        {"qvr.vn", "@hoa", true, "@hoa:qvr.vn", "hoa"},
        {"qvr.vn", "@hoa:other.org", true, "@hoa:other.org", "hoa"},
        {"qvr.vn", "hoa:other.org", true, "@hoa:other.org", "hoa"},
        // Someone listed under exactly that id needs no manual row.
        {"qvr.vn", "@LAN:qvr.vn", false, "", ""},
    };
    for (const Case& c : cases) {
        SmartAddMemberDialog& shown = open(QString::fromUtf8(c.domain));
        typeText(shown.searchField(), QString::fromUtf8(c.typed));
        EXPECT_EQ(shown.manualRow()->isVisible(), c.offered) << c.typed;
        if (!c.offered) {
            dialog->deleteLater();
            continue;
        }
        EXPECT_EQ(shown.manualRow()->text(), u"＋  Mời tài khoản: \"%1\""_s.arg(QString::fromUtf8(c.typed)));
        QTest::mouseClick(shown.manualRow(), Qt::LeftButton);
        ASSERT_EQ(shown.selected().size(), 1u) << c.typed;
        EXPECT_EQ(shown.selected()[0].userId, QString::fromUtf8(c.selectedId));
        EXPECT_EQ(shown.selected()[0].displayName, QString::fromUtf8(c.selectedName));
        EXPECT_TRUE(shown.searchField()->text().isEmpty());
        // The same id typed again leaves the selection as it was.
        typeText(shown.searchField(), QString::fromUtf8(c.typed));
        QTest::mouseClick(shown.manualRow(), Qt::LeftButton);
        EXPECT_EQ(shown.selected().size(), 1u) << c.typed;
        dialog->deleteLater();
    }
}

TEST_F(SmartAddMemberDialogTest, InvitesOneByOneThenClosesWithBothSummaries)
{
    struct Case
    {
        const char* name;
        QSet<QString> refused;
        int sent;
        QStringList failed;
        const char* shownFirst;
    };
    const std::vector<Case> cases{
        {"one refused", {u"@lan:qvr.vn"_s}, 2, {u"Lan Phạm"_s}, "Đã gửi lời mời tham gia tới 2 thành viên"},
        {"all refused", {u"@an:qvr.vn"_s, u"@lan:qvr.vn"_s, u"@x:qvr.vn"_s}, 0, {u"An Nguyễn"_s, u"Lan Phạm"_s, u"x"_s},
            "Không thể mời: An Nguyễn, Lan Phạm, x"},
        {"none refused", {}, 3, {}, "Đã gửi lời mời tham gia tới 3 thành viên"},
    };
    const auto members = administration.roomMembers;
    for (const Case& c : cases) {
        // Each run starts from the room before any invitation.
        administration.roomMembers = members;
        administration.calls.clear();
        administration.refused = c.refused;
        SmartAddMemberDialog& shown = open(u"qvr.vn"_s);
        shown.toggleCandidate(shown.visibleCandidates()[0]);
        shown.toggleCandidate(shown.visibleCandidates()[1]);
        shown.inviteManualId(u"x"_s);
        EXPECT_EQ(shown.inviteButton()->text(), u"Mời vào phòng (3)"_s);
        QSignalSpy finished(&shown, &SmartAddMemberDialog::invitationsFinished);
        QTest::mouseClick(shown.inviteButton(), Qt::LeftButton);

        QStringList invited;
        for (const auto& call : administration.calls)
            invited.append(call.target);
        EXPECT_EQ(invited, (QStringList{u"@an:qvr.vn"_s, u"@lan:qvr.vn"_s, u"@x:qvr.vn"_s})) << c.name;
        ASSERT_EQ(finished.count(), 1) << c.name;
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.sent) << c.name;
        EXPECT_EQ(finished.at(0).at(1).toStringList(), c.failed) << c.name;
        EXPECT_FALSE(dialog->isVisible()) << c.name;
        const SnackBarOverlay* overlay = SnackBarOverlay::current(&page);
        ASSERT_TRUE(overlay) << c.name;
        EXPECT_EQ(overlay->text(), QString::fromUtf8(c.shownFirst)) << c.name;
        dialog->deleteLater();
    }
}

TEST_F(SmartAddMemberDialogTest, BothDialogsOpenBehindABarrierThatClosesThemOnAClick)
{
    MemorySettingsServices services;
    RoomInfo info;
    info.roomId = kInviteRoom;
    info.name = u"Dự án"_s;
    const std::vector<std::pair<const char*, std::function<QDialog*()>>> openers{
        {"add member", [&] { return SmartAddMemberDialog::show(&page, &administration, kInviteRoom, u"qvr.vn"_s); }},
        {"settings", [&] {
             return RoomSettingsDialog::show(&page, {&administration, &services, L10n::Language::vi}, true, info);
         }},
    };
    for (const auto& [name, openDialog] : openers) {
        QPointer<QDialog> shown = openDialog();
        ASSERT_TRUE(shown) << name;
        EXPECT_TRUE(shown->isVisible()) << name;
        QPointer<QWidget> barrier = page.findChild<QWidget*>(u"room_admin_dialog_barrier"_s);
        ASSERT_TRUE(barrier) << name;
        EXPECT_TRUE(barrier->isVisible()) << name;
        EXPECT_EQ(barrier->geometry(), page.rect()) << name;
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(waitUntilDeleted(shown)) << name << ": closed and deleted";
        EXPECT_TRUE(waitUntilDeleted(barrier)) << name;
    }
}

} // namespace
} // namespace zv::test
