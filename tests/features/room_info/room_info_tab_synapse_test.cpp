// The room info tab over an account signed in on the local homeserver, with the application's room service,
// room administration, member snapshots and room information services: what the tab writes is read back from the
// server, and what the server refuses leaves the room as it was.
#include "tests/app/shell_over_account.h"

#include "features/contacts/user_profile_modal.h"
#include "app/room_info_wiring.h"
#include "features/room_info/room_info_dialogs.h"
#include "features/room_info/room_info_tab.h"
#include "features/room_info/room_info_member_list.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/model/room.h"
#include "platform/router/router.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/support/wait_until.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::test {
namespace {

class RoomInfoTabSynapse : public ShellOverAccountFixture
{
protected:
    void TearDown() override
    {
        delete tab_;
        ShellOverAccountFixture::TearDown();
    }

    // Signs in as `user` and opens the tab of `roomId` the way the application builds it, once the client holds
    // the room joined.
    void open(const TestUser& user, const QString& roomId)
    {
        MatrixService& service = signIn(user);
        ASSERT_TRUE(waitUntil([&] {
            const auto room = service.client().room(roomId);
            return room && room->membership() == matrix::Membership::Join;
        }, 60s));
        shell_ = std::make_unique<ShellServices>(service, roomService());
        window_.resize(400, 900);
        window_.show();
        RightPaneInputs inputs;
        inputs.roomId = roomId;
        inputs.onRoomGone = [this] { ++roomGone_; };
        tab_ = qobject_cast<RoomInfoTab*>(makeRoomInfoTab(providers_, *shell_, inputs,
            [this](const QString& id) { selected_.append(id); }, &window_));
        ASSERT_NE(tab_, nullptr);
        tab_->setGeometry(window_.rect());
        tab_->show();
        settle();
    }

    QString snack() const
    {
        const SnackBarOverlay* overlay = SnackBarOverlay::current(&window_);
        return overlay ? overlay->text() : QString();
    }

    void confirm()
    {
        auto* dialog = static_cast<RoomInfoDialog*>(tab_->openDialog());
        ASSERT_NE(dialog, nullptr);
        dialog->confirmButton()->click();
    }

    static json state(const TestUser& viewer, const QString& roomId, const QString& type, const QString& key = {})
    {
        QStringList path{u"rooms"_s, roomId, u"state"_s, type};
        if (!key.isEmpty())
            path << key;
        return call(viewer, "GET", path);
    }

    QWidget window_;
    RoomInfoTab* tab_ = nullptr;
    int roomGone_ = 0;
    QStringList selected_;
};

// Room version 10 names the creator in `users` at 100; version 12 gives creators unlimited power and never
// names them there.
class RoomInfoTabVersions : public RoomInfoTabSynapse, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(RoomInfoTabVersions, AnAdministratorRenamesPromotesAndRemovesOnTheServer)
{
    const TestUser owner = runTask(registerUser(u"tab-owner"_s));
    const TestUser bob = runTask(registerUser(u"tab-bob"_s));
    const QString roomId = platform::json::readString(call(owner, "POST", {u"createRoom"_s},
        json{{"name", "Nhóm dự án"}, {"preset", "private_chat"}, {"room_version", GetParam()},
         {"invite", {bob.userId.toStdString()}}}), "room_id");
    call(bob, "POST", {u"join"_s, roomId}, json::object());
    const json levelsBefore = state(owner, roomId, u"m.room.power_levels"_s);
    open(owner, roomId);
    ASSERT_FALSE(HasFatalFailure());
    // The creator: administrator, whether the room version counts creators as unlimited or gives them 100.
    EXPECT_EQ(tab_->roleChipText(), u"👑 Bạn là Trưởng nhóm"_s);
    ASSERT_TRUE(waitUntil([&] { return tab_->memberModel()->rowOf(bob.userId) >= 0; }, 60s));

    tab_->activate(u"rename"_s);
    qobject_cast<RoomTextEditDialog*>(tab_->openDialog())->lineEdit()->setText(u"  Nhóm đã đổi tên "_s);
    confirm();
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Đã cập nhật tên phòng thành công"_s; }, 60s)) << snack().toStdString();
    EXPECT_EQ(platform::json::readString(state(owner, roomId, u"m.room.name"_s), "name"), u"Nhóm đã đổi tên"_s);

    tab_->runMemberAction(u"promote_mod"_s, bob.userId);
    confirm();
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith(u"Đã cập nhật vai trò của "_s); }, 60s)) << snack().toStdString();
    EXPECT_EQ(tab_->levelOf(bob.userId), 50);
    // The whole content went back with only Bob's entry changed.
    json expected = levelsBefore;
    expected["users"][bob.userId.toStdString()] = 50;
    EXPECT_EQ(state(owner, roomId, u"m.room.power_levels"_s), expected);

    // Another client of the owner's takes the role back: the newer power levels win over the level the tab set.
    json demoted = expected;
    demoted["users"][bob.userId.toStdString()] = 0;
    call(owner, "PUT", {u"rooms"_s, roomId, u"state"_s, u"m.room.power_levels"_s, QString()}, demoted);
    ASSERT_TRUE(waitUntil([&] { return tab_->levelOf(bob.userId) == 0; }, 60s));

    // A direct chat with Bob: made on the server and shown in the workspace.
    tab_->runMemberAction(u"direct_chat"_s, bob.userId);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Đã mở cuộc trò chuyện 1-1"_s; }, 60s)) << snack().toStdString();
    ASSERT_EQ(selected_.size(), 1);
    EXPECT_TRUE(selected_.first().startsWith(u'!'));

    tab_->runMemberAction(u"kick"_s, bob.userId);
    confirm();
    ASSERT_TRUE(waitUntil([&] { return snack().endsWith(u" ra khỏi phòng"_s); }, 60s)) << snack().toStdString();
    EXPECT_EQ(platform::json::readString(state(owner, roomId, u"m.room.member"_s, bob.userId), "membership"), u"leave"_s);
}

INSTANTIATE_TEST_SUITE_P(RoomVersions, RoomInfoTabVersions, ::testing::Values("10", "12"));

// "Xem trang cá nhân" of a member opens the member's profile card, as a tap on the member's pill in message text
// does: as a page over this narrow window.
TEST_F(RoomInfoTabSynapse, ViewingAMembersProfileOpensTheirProfileCard)
{
    const TestUser owner = runTask(registerUser(u"tab-viewer"_s));
    const TestUser bob = runTask(registerUser(u"tab-member"_s));
    const QString roomId = platform::json::readString(call(owner, "POST", {u"createRoom"_s},
        json{{"name", "Nhóm xem hồ sơ"}, {"preset", "private_chat"}, {"invite", {bob.userId.toStdString()}}}),
        "room_id");
    call(bob, "POST", {u"join"_s, roomId}, json::object());
    QStringList opened;
    UserProfileHostServices hosts;
    hosts.providers = &providers_;
    hosts.presentPage = [&opened](QWidget*, const UserProfileView::Arguments& arguments) -> UserProfilePage* {
        opened.append(arguments.userId + u" in "_s + arguments.roomId.value_or(QString()));
        return nullptr;
    };
    UserProfileModal::install(std::move(hosts));
    open(owner, roomId);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return tab_->memberModel()->rowOf(bob.userId) >= 0; }, 60s));
    ASSERT_TRUE(tab_->memberMenuKeysFor(bob.userId).contains(u"view_profile"_s));

    tab_->runMemberAction(u"view_profile"_s, bob.userId);
    UserProfileModal::uninstall();
    EXPECT_EQ(opened, QStringList{bob.userId + u" in "_s + roomId});
}

TEST_F(RoomInfoTabSynapse, AModeratorsRefusedRenameChangesNothing)
{
    const TestUser owner = runTask(registerUser(u"tab-strict"_s));
    const TestUser mod = runTask(registerUser(u"tab-mod"_s));
    // Renaming needs 100 here; the moderator has 50 (the creator, never named in `users`, holds unlimited power).
    const QString roomId = platform::json::readString(call(owner, "POST", {u"createRoom"_s},
        json{{"name", "Phòng nghiêm"}, {"preset", "private_chat"}, {"invite", {mod.userId.toStdString()}},
         {"power_level_content_override",
          {{"events", {{"m.room.name", 100}}}, {"users", {{mod.userId.toStdString(), 50}}}}}}),
        "room_id");
    call(mod, "POST", {u"join"_s, roomId}, json::object());
    open(mod, roomId);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(tab_->roleChipText(), u"⭐ Bạn là Phó nhóm"_s);
    EXPECT_TRUE(tab_->shows(u"adminBlock"_s));

    tab_->activate(u"rename"_s);
    qobject_cast<RoomTextEditDialog*>(tab_->openDialog())->lineEdit()->setText(u"Tên mới"_s);
    confirm();
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith(u"Không thể đổi tên phòng: "_s); }, 60s)) << snack().toStdString();
    EXPECT_EQ(platform::json::readString(state(owner, roomId, u"m.room.name"_s), "name"), u"Phòng nghiêm"_s);
    EXPECT_EQ(tab_->textOf(u"title"_s), u"Phòng nghiêm"_s);
}

TEST_F(RoomInfoTabSynapse, LeavingTheRoomTellsThePaneAndLeavesOnTheServer)
{
    const TestUser owner = runTask(registerUser(u"tab-host"_s));
    const TestUser guest = runTask(registerUser(u"tab-guest"_s));
    const QString roomId = platform::json::readString(call(owner, "POST", {u"createRoom"_s},
        json{{"name", "Phòng tạm"}, {"preset", "private_chat"}, {"invite", {guest.userId.toStdString()}}}), "room_id");
    call(guest, "POST", {u"join"_s, roomId}, json::object());
    open(guest, roomId);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(tab_->roleChipText(), u"Thành viên"_s);

    tab_->activate(u"leave"_s);
    confirm();
    ASSERT_TRUE(waitUntil([&] { return roomGone_ == 1; }, 60s));
    EXPECT_EQ(snack(), u"Đã rời khỏi phòng trò chuyện"_s);
    EXPECT_EQ(platform::json::readString(state(owner, roomId, u"m.room.member"_s, guest.userId), "membership"), u"leave"_s);
}

} // namespace
} // namespace zv::test
