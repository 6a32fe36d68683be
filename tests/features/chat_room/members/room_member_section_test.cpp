// The member section of a group's info sheet over a member service the test scripts: which menu entries each
// standing offers, the rows of a snapshot, the full load (once, its lines, "Tải lại"), and the menu's actions.
#include "features/chat_room/members/member_snapshot_rows.h"
#include "features/chat_room/members/room_member_list_model.h"
#include "features/chat_room/members/room_member_services.h"
#include "features/chat_room/members/room_member_snapshot_section.h"
#include "shared/widgets/vanu_toast.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using matrix::Membership;

const QString kRoom = u"!group:vanu.example"_s;
const QString kMe = u"@me:vanu.example"_s;

// --- menus by standing ---

struct MenuCase
{
    const char* name;
    int ownPower;
    bool canKick;
    const char* target;
    Membership membership;
    int targetPower;
    std::vector<const char*> keys;
};

class MemberMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MemberMenu, OffersWhatTheOwnPowerAllows)
{
    const MenuCase& c = GetParam();
    const MemberStanding standing{.ownUserId = kMe, .hasRoom = true, .ownPower = c.ownPower, .canKick = c.canKick};
    QStringList keys;
    for (const MemberMenuItem& item : memberMenuItems(standing, QString::fromUtf8(c.target), c.membership,
             c.targetPower))
        keys.append(item.key);
    QStringList expected;
    for (const char* key : c.keys)
        expected.append(QString::fromUtf8(key));
    EXPECT_EQ(keys, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, MemberMenu, ::testing::Values(
    MenuCase{"OwnRow", 100, true, "@me:vanu.example", Membership::Join, 100, {"view_profile", "copy_id"}},
    MenuCase{"MemberSeesNoModeration", 0, false, "@an:vanu.example", Membership::Join, 0,
        {"view_profile", "direct_chat", "copy_id"}},
    MenuCase{"ModeratorRemovesButDoesNotBan", 50, true, "@an:vanu.example", Membership::Join, 0,
        {"view_profile", "direct_chat", "copy_id", "kick"}},
    MenuCase{"ModeratorLeavesAnEqual", 50, true, "@an:vanu.example", Membership::Join, 50,
        {"view_profile", "direct_chat", "copy_id"}},
    MenuCase{"AdminRemovesAndBans", 100, true, "@an:vanu.example", Membership::Join, 50,
        {"view_profile", "direct_chat", "copy_id", "kick", "ban"}},
    MenuCase{"AdminLeavesAnotherAdmin", 100, true, "@an:vanu.example", Membership::Join, 100,
        {"view_profile", "direct_chat", "copy_id"}},
    MenuCase{"RulesForbidRemoving", 100, false, "@an:vanu.example", Membership::Join, 0,
        {"view_profile", "direct_chat", "copy_id"}},
    MenuCase{"ModeratorRevokesAnInvitation", 50, true, "@an:vanu.example", Membership::Invite, 0,
        {"view_profile", "direct_chat", "copy_id", "kick"}},
    MenuCase{"MemberCannotRevoke", 0, true, "@an:vanu.example", Membership::Invite, 0,
        {"view_profile", "direct_chat", "copy_id"}},
    MenuCase{"ModeratorLiftsABan", 50, false, "@an:vanu.example", Membership::Ban, 0,
        {"view_profile", "direct_chat", "copy_id", "unban"}},
    MenuCase{"MemberCannotLiftABan", 49, true, "@an:vanu.example", Membership::Ban, 0,
        {"view_profile", "direct_chat", "copy_id"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemberMenuTexts, CutsLongIdsAndSharesOneDividerForRemoveAndBan)
{
    const MemberStanding admin{.ownUserId = kMe, .hasRoom = true, .ownPower = 100, .canKick = true};
    const QString longId = u"@abcdefghijklmnopqrstuvw:vanu.vn"_s;
    ASSERT_EQ(longId.size(), 32);
    const std::vector<MemberMenuItem> items = memberMenuItems(admin, longId, Membership::Join, 0);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[2].text, u"Sao chép ID: @abcdefghijklmnopq…"_s);
    EXPECT_EQ(items[3], (MemberMenuItem{u"kick"_s, u"Xóa khỏi nhóm"_s, true}));
    EXPECT_EQ(items[4], (MemberMenuItem{u"ban"_s, u"Chặn khỏi nhóm"_s, false}));
    // Without the room nothing changes memberships.
    const MemberStanding noRoom{.ownUserId = kMe, .hasRoom = false, .ownPower = 100, .canKick = true};
    EXPECT_EQ(memberMenuItems(noRoom, longId, Membership::Join, 0).size(), 3u);
    EXPECT_EQ(memberStatusLine(100, Membership::Join), u"👑 Trưởng nhóm"_s);
    EXPECT_EQ(memberStatusLine(50, Membership::Invite), u"⭐ Phó nhóm"_s);
    EXPECT_EQ(memberStatusLine(0, Membership::Invite), u"Đã mời — chờ tham gia"_s);
    EXPECT_EQ(memberStatusLine(0, Membership::Ban), u"Đã bị chặn khỏi nhóm"_s);
    EXPECT_EQ(memberStatusLine(49, Membership::Join), u"Thành viên"_s);
}

// --- the section ---

RoomMembersSnapshot snapshotOf(int joined, int invited, int banned, bool complete, int left = 0)
{
    std::vector<RoomMemberEntry> entries;
    entries.push_back({kMe, Membership::Join});
    for (int i = 1; i < joined; ++i)
        entries.push_back({u"@joined%1:vanu.example"_s.arg(i), Membership::Join});
    for (int i = 0; i < invited; ++i)
        entries.push_back({u"@invited%1:vanu.example"_s.arg(i), Membership::Invite});
    for (int i = 0; i < banned; ++i)
        entries.push_back({u"@banned%1:vanu.example"_s.arg(i), Membership::Ban});
    for (int i = 0; i < left; ++i)
        entries.push_back({u"@left%1:vanu.example"_s.arg(i), Membership::Leave});
    return RoomMembersSnapshot::of(std::move(entries), QDateTime::currentDateTime(), complete);
}

class ScriptedMembers : public RoomMemberServices
{
public:
    QString ownUserId() const override { return kMe; }
    bool hasRoom(const QString& roomId) const override { return roomHeld && roomId == kRoom; }
    int powerLevel(const QString&, const QString& userId) const override { return powers.value(userId, 0); }
    bool canKick(const QString&) const override { return kickAllowed; }
    QString memberDisplayName(const QString&, const QString& userId) const override
    {
        return names.value(userId, userId.mid(1).section(u':', 0, 0));
    }
    std::optional<QString> memberAvatarUrl(const QString&, const QString&) const override { return std::nullopt; }
    std::optional<RoomMembersSnapshot> liveSnapshot(const QString&) const override { return live; }
    std::optional<AutoMemberLoadState> autoLoadState(const QString&) const override { return automatic; }
    QCoro::Task<void> kick(QString roomId, QString userId) override
    {
        co_await QCoro::sleepFor(5ms);
        if (refuse)
            throw std::runtime_error("M_FORBIDDEN");
        calls.append(u"kick "_s + roomId + u' ' + userId);
    }
    QCoro::Task<void> ban(QString roomId, QString userId) override
    {
        co_await QCoro::sleepFor(5ms);
        calls.append(u"ban "_s + roomId + u' ' + userId);
    }
    QCoro::Task<void> unban(QString roomId, QString userId) override
    {
        co_await QCoro::sleepFor(5ms);
        calls.append(u"unban "_s + roomId + u' ' + userId);
    }
    QCoro::Task<QString> createDM(QString userId) override
    {
        co_await QCoro::sleepFor(5ms);
        calls.append(u"dm "_s + userId);
        co_return u"!dm:vanu.example"_s;
    }

    void setLive(std::optional<RoomMembersSnapshot> snapshot)
    {
        live = std::move(snapshot);
        emit membersChanged(kRoom);
    }

    bool roomHeld = true;
    bool kickAllowed = true;
    bool refuse = false;
    QHash<QString, int> powers{{kMe, 100}};
    QHash<QString, QString> names;
    std::optional<RoomMembersSnapshot> live;
    std::optional<AutoMemberLoadState> automatic;
    QStringList calls;
};

class MemberSection : public ::testing::TestWithParam<ThemeMode>
{
protected:
    void SetUp() override
    {
        env_.setThemeMode(GetParam());
        window_.resize(420, 900);
        window_.show();
        members_ = std::make_shared<ScriptedMembers>();
        presentation_.joinedMemberCount = 40;
        presentation_.loadedMemberCount = 12;
    }

    // A loader that answers after `delay` with `result`, or fails when `result` is none.
    EnsureFullMembers loader(std::optional<RoomMembersSnapshot> result, std::chrono::milliseconds delay = 20ms)
    {
        return [this, result, delay](QString) -> QCoro::Task<RoomMembersSnapshot> {
            ++loads_;
            co_await QCoro::sleepFor(delay);
            if (!result)
                throw std::runtime_error("timeout");
            co_return *result;
        };
    }

    RoomMemberSnapshotSection* make(std::optional<RoomMembersSnapshot> initial, EnsureFullMembers load)
    {
        auto* section = new RoomMemberSnapshotSection({.roomId = kRoom, .presentation = presentation_,
            .initialSnapshot = std::move(initial), .loadFullMembers = std::move(load),
            .openProfile = [this](const QString& userId) { profiles_.append(userId); },
            .openRoom = [this](const QString& roomId) { rooms_.append(roomId); }}, members_, &window_);
        section->setGeometry(0, 0, 420, 900);
        section->show();
        return section;
    }

    static QStringList memberIds(const RoomMemberSnapshotSection& section)
    {
        QStringList ids;
        for (const MemberRow& row : section.model()->rows())
            ids.append(row.kind == MemberRow::Kind::member ? row.userId : row.text);
        return ids;
    }

    QString theme() const { return GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s; }

    WorkspaceEnvironment env_;
    QWidget window_;
    std::shared_ptr<ScriptedMembers> members_;
    RoomPresentation presentation_;
    int loads_ = 0;
    QStringList profiles_;
    QStringList rooms_;
};

TEST_P(MemberSection, GroupsJoinedInvitedAndBannedInEntryOrderWithRoles)
{
    members_->powers.insert(u"@joined1:vanu.example"_s, 50);
    members_->names.insert(u"@joined2:vanu.example"_s, u"Nguyễn Thị Thu Hương với một cái tên rất dài để cắt"_s);
    RoomMemberSnapshotSection* section = make(snapshotOf(5, 2, 1, true, 1), loader(std::nullopt));
    QCoreApplication::processEvents();
    EXPECT_EQ(loads_, 0) << "a complete snapshot starts no load";
    EXPECT_EQ(memberIds(*section), (QStringList{
        u"Chạm vào thành viên để xem thông tin, nhắn tin riêng hoặc gọi điện."_s, kMe, u"@joined1:vanu.example"_s,
        u"@joined2:vanu.example"_s, u"@joined3:vanu.example"_s, u"@joined4:vanu.example"_s,
        u"ĐANG CHỜ THAM GIA (2)"_s, u"@invited0:vanu.example"_s, u"@invited1:vanu.example"_s,
        u"ĐÃ BỊ CHẶN KHỎI NHÓM"_s, u"@banned0:vanu.example"_s}));
    EXPECT_TRUE(section->statusText().isEmpty());
    const MemberRow& own = section->model()->rows()[1];
    EXPECT_TRUE(own.own);
    EXPECT_EQ(memberRolePill(own.power), u"👑 Trưởng nhóm"_s);
    EXPECT_EQ(memberRolePill(section->model()->rows()[2].power), u"⭐ Phó nhóm"_s);
    EXPECT_EQ(section->list()->height(), 40 + 5 * 60 + 36 + 2 * 60 + 36 + 60 + 4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(window_, u"chat_room_members_"_s + theme()));

    // The banned row's menu for an admin lifts the ban; the menu is a real popup.
    QMenu* menu = section->showMenu(u"@banned0:vanu.example"_s, window_.mapToGlobal(QPoint(200, 500)));
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    EXPECT_EQ(texts, (QStringList{u"Xem thông tin"_s, u"Nhắn tin riêng"_s, u"Sao chép ID: @banned0:vanu.exam…"_s,
        u"Gỡ chặn khỏi nhóm"_s}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(*menu, u"chat_room_member_menu_"_s + theme()));
    menu->close();

    // Asked for at the window's lower right corner, the menu opens up and to the left, inside the window.
    const QRect inside(window_.mapToGlobal(QPoint(0, 0)), window_.size());
    QMenu* corner = section->showMenu(u"@banned0:vanu.example"_s, inside.bottomRight() - QPoint(2, 2));
    ASSERT_NE(corner, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(inside.contains(corner->geometry()));
    corner->close();
}

TEST_P(MemberSection, APartialSnapshotLoadsOnceShowsItsLinesAndReloadsAfterAFailure)
{
    RoomMemberSnapshotSection* section = make(snapshotOf(3, 0, 0, false), loader(std::nullopt, 80ms));
    ASSERT_TRUE(waitUntil([&] { return section->isLoading(); }));
    EXPECT_EQ(section->statusText(), u"Đang tải danh sách thành viên (12/40)…"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(window_, u"chat_room_members_loading_"_s + theme()));
    ASSERT_TRUE(waitUntil([&] { return !section->isLoading(); }));
    EXPECT_EQ(loads_, 1);
    EXPECT_TRUE(section->loadFailed());
    EXPECT_EQ(section->statusText(), u"Chưa tải đủ thành viên (12/40)."_s);
    EXPECT_TRUE(section->reloadButton()->isVisibleTo(section));
    EXPECT_EQ(section->model()->rows().size(), 4u) << "the partial list stays";
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(window_, u"chat_room_members_failed_"_s + theme()));

    // "Tải lại": the full list comes, and from then on the live snapshot is not followed.
    RoomMemberSnapshotSection* second = make(snapshotOf(3, 0, 0, false), loader(snapshotOf(6, 1, 0, true)));
    ASSERT_TRUE(waitUntil([&] { return loads_ == 2 && !second->isLoading(); }));
    EXPECT_EQ(second->model()->rows().size(), 1u + 6 + 1 + 1);
    EXPECT_TRUE(second->statusText().isEmpty());
    members_->setLive(snapshotOf(2, 0, 0, true));
    EXPECT_EQ(second->model()->rows().size(), 9u);
    second->loadFullMembers();
    EXPECT_EQ(loads_, 2) << "a complete own list is not loaded again";

    QTest::mouseClick(section->reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return loads_ == 3 && !section->isLoading(); }));
    // Its loader fails again; without a list of its own it shows the live snapshot, which is complete now.
    EXPECT_EQ(section->model()->rows().size(), 3u);
    EXPECT_TRUE(section->statusText().isEmpty());
}

TEST_P(MemberSection, TheLinesFollowTheScreenWideLoaderAndAnUnknownCount)
{
    presentation_.joinedMemberCount.reset();
    members_->live = snapshotOf(3, 0, 0, false);
    members_->automatic = AutoMemberLoadState::failed;
    // No loader: the section's own load never runs; the automatic loader's failure still shows.
    RoomMemberSnapshotSection* section = make(std::nullopt, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(section->statusText(), u"Chưa tải đủ thành viên (12/?)."_s);
    members_->automatic = AutoMemberLoadState::loading;
    members_->setLive(snapshotOf(4, 0, 0, false));
    EXPECT_EQ(section->statusText(), u"Đang tải danh sách thành viên (12/?)…"_s);
    EXPECT_EQ(section->model()->rows().size(), 5u) << "the live snapshot is followed";
    members_->automatic.reset();
    members_->setLive(snapshotOf(4, 0, 0, true));
    EXPECT_TRUE(section->statusText().isEmpty());
}

TEST_P(MemberSection, MenuActionsChangeMembershipsCopyAndOpenWithTheirToasts)
{
    members_->names.insert(u"@joined1:vanu.example"_s, u"Lan"_s);
    RoomMemberSnapshotSection* section = make(snapshotOf(3, 1, 1, true), loader(std::nullopt));
    const auto toast = [] { return VanuToast::shownLines().join(u' '); };

    section->runMenuAction(u"@joined1:vanu.example"_s, u"kick"_s);
    ASSERT_TRUE(waitUntil([&] { return toast() == u"Đã xóa Lan khỏi nhóm"_s; }));
    section->runMenuAction(u"@joined1:vanu.example"_s, u"ban"_s);
    ASSERT_TRUE(waitUntil([&] { return toast() == u"Đã chặn Lan khỏi nhóm"_s; }));
    section->runMenuAction(u"@banned0:vanu.example"_s, u"unban"_s);
    ASSERT_TRUE(waitUntil([&] { return toast() == u"Đã gỡ chặn cho banned0"_s; }));
    EXPECT_EQ(members_->calls, (QStringList{u"kick !group:vanu.example @joined1:vanu.example"_s,
        u"ban !group:vanu.example @joined1:vanu.example"_s, u"unban !group:vanu.example @banned0:vanu.example"_s}));

    members_->refuse = true;
    section->runMenuAction(u"@invited0:vanu.example"_s, u"kick"_s);
    ASSERT_TRUE(waitUntil([&] { return toast() == u"Lỗi xóa thành viên: M_FORBIDDEN"_s; }));

    section->runMenuAction(u"@joined2:vanu.example"_s, u"copy_id"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"@joined2:vanu.example"_s);
    EXPECT_EQ(toast(), u"Đã sao chép ID: @joined2:vanu.example"_s);

    section->runMenuAction(u"@joined2:vanu.example"_s, u"direct_chat"_s);
    ASSERT_TRUE(waitUntil([&] { return rooms_ == QStringList{u"!dm:vanu.example"_s}; }));
    section->runMenuAction(u"@joined2:vanu.example"_s, u"view_profile"_s);
    EXPECT_EQ(profiles_, QStringList{u"@joined2:vanu.example"_s});

    // A tap on a row opens the profile; a tap on its options button opens the menu.
    QListView* list = section->list();
    const QRect second = list->visualRect(section->model()->index(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center() - QPoint(80, 0));
    EXPECT_EQ(profiles_.last(), u"@joined1:vanu.example"_s);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RoomMemberDelegate::menuButtonRect(second).center());
    auto* menu = section->findChild<QMenu*>(u"member_options_menu"_s);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().first()->text(), u"Xem thông tin"_s);
    menu->close();

    // Without the room no membership changes.
    members_->roomHeld = false;
    members_->refuse = false;
    const qsizetype before = members_->calls.size();
    section->runMenuAction(u"@joined2:vanu.example"_s, u"kick"_s);
    waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(members_->calls.size(), before);
}

INSTANTIATE_TEST_SUITE_P(Themes, MemberSection, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace zv::test
