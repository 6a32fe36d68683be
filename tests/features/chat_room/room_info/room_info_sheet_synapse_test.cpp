// The room info sheet's services of the application over real accounts of the local homeserver: the personal
// room is told by its members and not by its name, "Đánh dấu đã đọc" marks a room Bob wrote in, and deleting a
// direct chat leaves and forgets it before taking the user out.
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"

#include "app/chat_room_sheets_adapter.h"
#include "core/matrix/rooms/room_list_actions.h"
#include "core/matrix/rooms/room_member_actions.h"
#include "core/matrix/rooms/room_read_state.h"
#include "features/chat_room/members/room_member_snapshot_section.h"
#include "features/chat_room/room_info/room_info_actions.h"
#include "platform/json/qt_json.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/vanu_toast.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/timeline/event_sender.h"
#include "shared/widgets/snack_bar_overlay.h"

#include <QPushButton>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class RoomInfoSheetSynapse : public RoomServiceSynapseFixture
{
protected:
    void SetUp() override
    {
        RoomServiceSynapseFixture::SetUp();
        window_.resize(480, 800);
        screen_ = new QWidget(&window_);
        screen_->setGeometry(window_.rect());
        window_.show();
    }

    QString snackOn(QWidget* page) const
    {
        const SnackBarOverlay* overlay = SnackBarOverlay::current(page);
        return overlay ? overlay->text() : QString();
    }

    QWidget window_;
    QWidget* screen_ = nullptr;
};

TEST_F(RoomInfoSheetSynapse, ThePersonalRoomIsToldByItsMembersNotByItsName)
{
    const TestUser aliceUser = runTask(registerUser(u"info-self-alice"_s));
    const TestUser bobUser = runTask(registerUser(u"info-self-bob"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixService& bob = startSignedIn(bobUser);
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    // Bob names a shared room like the personal one.
    const QString lookalike = createRoom(bob, "Cloud của tôi", false, &alice);
    ASSERT_FALSE(HasFatalFailure());
    const QString personal = runTask(rooms.getOrCreateSelfChatRoom(), 60s);
    ASSERT_NE(personal, lookalike);

    ChatRoomInfoAdapter services(alice, rooms);
    EXPECT_TRUE(services.roomServiceExists());
    EXPECT_TRUE(services.isPersonalRoom(personal));
    EXPECT_FALSE(services.isPersonalRoom(lookalike));
    EXPECT_FALSE(services.isPersonalRoom(u"!unknown:localhost"_s));
}

TEST_F(RoomInfoSheetSynapse, MarkingReadMarksTheNewestMessageAndSaysSo)
{
    const TestUser aliceUser = runTask(registerUser(u"info-read-alice"_s));
    const TestUser bobUser = runTask(registerUser(u"info-read-bob"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixService& bob = startSignedIn(bobUser);
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    const QString roomId = createRoom(alice, "Nhóm đọc", false, &bob);
    ASSERT_FALSE(HasFatalFailure());
    const QString eventId = runTask(bob.client().sender().sendEvent(roomId, u"m.room.message"_s,
        matrix::content::plain(u"Tin chưa đọc"_s)), 60s);
    ASSERT_TRUE(waitUntil([&] {
        const auto room = alice.client().room(roomId);
        return room && room->lastEvent() && room->lastEvent()->id() == eventId;
    }, 30s));

    auto services = std::make_shared<ChatRoomInfoAdapter>(alice, rooms);
    runTask(markRoomReadFromInfo(screen_, services, roomId, u"Nhóm đọc"_s), 60s);
    EXPECT_EQ(rooms.readState().lastMarkedEventId(roomId), eventId);
    EXPECT_EQ(snackOn(screen_), u"✓ Đã đánh dấu \"Nhóm đọc\" là đã đọc"_s);
}

TEST_F(RoomInfoSheetSynapse, DeletingADirectChatLeavesAndForgetsItThenTakesTheUserOut)
{
    const TestUser aliceUser = runTask(registerUser(u"info-leave-alice"_s));
    const TestUser bobUser = runTask(registerUser(u"info-leave-bob"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixService& bob = startSignedIn(bobUser);
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    const QString roomId = createRoom(alice, "Trò chuyện", false, &bob);
    ASSERT_FALSE(HasFatalFailure());

    auto services = std::make_shared<ChatRoomInfoAdapter>(alice, rooms);
    int tookOut = 0;
    LeaveRoomDialog* dialog = confirmLeaveOrDeleteCurrentRoom(screen_, services, roomId, false, [&] { ++tookOut; });
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return tookOut == 1; }, 60s));
    EXPECT_EQ(snackOn(&window_), u"Đã xóa cuộc trò chuyện"_s);
    const auto room = alice.client().room(roomId);
    EXPECT_TRUE(!room || room->membership() != matrix::Membership::Join);
    // Bob sees Alice gone.
    EXPECT_TRUE(waitUntil([&] {
        const auto held = bob.client().room(roomId);
        return held && held->joinedMemberCount().value_or(2) == 1;
    }, 30s));
}

// The membership of a user in the room as the server holds it.
QString membershipOn(MatrixService& viewer, const QString& roomId, const QString& userId)
{
    const nlohmann::json state = runTask(viewer.client().request("GET",
        matrix::Api::clientPath({u"rooms"_s, roomId, u"state"_s, u"m.room.member"_s, userId})));
    return platform::json::readString(state, "membership");
}

TEST_F(RoomInfoSheetSynapse, AnAdminRemovesBansAndLiftsTheBanOfAMemberFromTheMenu)
{
    const TestUser aliceUser = runTask(registerUser(u"info-kick-alice"_s));
    const TestUser bobUser = runTask(registerUser(u"info-kick-bob"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixService& bob = startSignedIn(bobUser);
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    const QString roomId = createRoom(alice, "Nhóm kiểm duyệt", false, &bob);
    ASSERT_FALSE(HasFatalFailure());
    const QString aliceId = alice.client().userId();
    const QString bobId = bob.client().userId();

    platform::state::ProviderContainer providers;
    auto members = std::make_shared<ChatRoomMemberAdapter>(alice, rooms, providers);
    EXPECT_EQ(members->ownUserId(), aliceId);
    // The creator: 100, or the unlimited power of newer room versions.
    EXPECT_GE(members->powerLevel(roomId, aliceId), 100);
    EXPECT_EQ(members->powerLevel(roomId, bobId), 0);
    EXPECT_TRUE(members->canKick(roomId));

    const RoomMembersSnapshot snapshot = RoomMembersSnapshot::of(
        {{aliceId, matrix::Membership::Join}, {bobId, matrix::Membership::Join}}, QDateTime::currentDateTime(), true);
    auto* section = new RoomMemberSnapshotSection({.roomId = roomId, .initialSnapshot = snapshot}, members, screen_);
    QStringList keys;
    for (const MemberMenuItem& item : section->menuFor(bobId))
        keys.append(item.key);
    EXPECT_EQ(keys, (QStringList{u"view_profile"_s, u"direct_chat"_s, u"copy_id"_s, u"kick"_s, u"ban"_s}));
    const QString bobName = members->memberDisplayName(roomId, bobId);
    const auto toast = [] { return VanuToast::shownLines().join(u' '); };

    section->runMenuAction(bobId, u"kick"_s);
    ASSERT_TRUE(waitUntil([&] { return toast() == u"Đã xóa %1 khỏi nhóm"_s.arg(bobName); }, 60s)) << toast().toStdString();
    EXPECT_EQ(membershipOn(alice, roomId, bobId), u"leave"_s);
    section->runMenuAction(bobId, u"ban"_s);
    ASSERT_TRUE(waitUntil([&] { return toast() == u"Đã chặn %1 khỏi nhóm"_s.arg(bobName); }, 60s)) << toast().toStdString();
    EXPECT_EQ(membershipOn(alice, roomId, bobId), u"ban"_s);
    section->runMenuAction(bobId, u"unban"_s);
    ASSERT_TRUE(waitUntil([&] { return toast() == u"Đã gỡ chặn cho "_s + bobName; }, 60s)) << toast().toStdString();
    EXPECT_EQ(membershipOn(alice, roomId, bobId), u"leave"_s);

    // The server refuses Bob, now outside the room and without power, removing Alice.
    RoomMemberActions asBob(roomServiceOf(bob));
    EXPECT_THROW(runTask(asBob.kick(roomId, aliceId), 60s), std::exception);
}

TEST_F(RoomInfoSheetSynapse, AMentionsOnlyRoomIsSwitchedToNotify)
{
    const TestUser aliceUser = runTask(registerUser(u"info-notify-alice"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    const QString roomId = createRoom(alice, "Nhóm im lặng", false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runTask(rooms.actions().setNotificationLevel(roomId, matrix::PushRuleState::MentionsOnly), 60s));
    auto services = std::make_shared<ChatRoomInfoAdapter>(alice, rooms);
    ASSERT_TRUE(waitUntil([&] { return services->notifyState(roomId) == RoomNotifyState::mentionsOnly; }, 30s));

    runTask(toggleRoomNotifications(screen_, services, roomId), 60s);
    EXPECT_EQ(snackOn(screen_), u"🔔 Đã bật thông báo cho cuộc trò chuyện"_s);
    EXPECT_TRUE(waitUntil([&] { return services->notifyState(roomId) == RoomNotifyState::notify; }, 30s));
    runTask(toggleRoomNotifications(screen_, services, roomId), 60s);
    EXPECT_EQ(snackOn(screen_), u"🔕 Đã tắt thông báo cuộc trò chuyện này"_s);
    EXPECT_TRUE(waitUntil([&] { return services->notifyState(roomId) == RoomNotifyState::dontNotify; }, 30s));
    // A room the client does not hold is left alone.
    runTask(toggleRoomNotifications(screen_, services, u"!unknown:localhost"_s), 60s);
    EXPECT_EQ(snackOn(screen_), u"🔕 Đã tắt thông báo cuộc trò chuyện này"_s);
}

} // namespace
} // namespace zv::test
