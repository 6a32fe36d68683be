// The room info sheet's services of the application over real accounts of the local homeserver: the personal
// room is told by its members and not by its name, "Đánh dấu đã đọc" marks a room Bob wrote in, and deleting a
// direct chat leaves and forgets it before taking the user out.
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"

#include "app/chat_room_sheets_adapter.h"
#include "core/matrix/rooms/room_read_state.h"
#include "features/chat_room/room_info/room_info_actions.h"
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

} // namespace
} // namespace zv::test
