// Alice keeps the readers sheet of her message open while Bob, on his own account of the local homeserver,
// reads the room: the sheet names him without being reopened.
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"

#include "app/chat_room_sheets_adapter.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/sync/message_read_evidence.h"
#include "core/preferences/read_receipt_privacy.h"
#include "features/chat_room/receipts/read_receipts_sheet.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/timeline/event_sender.h"

#include <QWidget>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class ReadReceiptsSheetSynapse : public RoomServiceSynapseFixture
{
protected:
    void TearDown() override
    {
        ReadReceiptPrivacy::clearCache();
        RoomServiceSynapseFixture::TearDown();
    }
};

TEST_F(ReadReceiptsSheetSynapse, APeersReceiptUpdatesTheOpenSheet)
{
    const TestUser aliceUser = runTask(registerUser(u"sheet-alice"_s));
    const TestUser bobUser = runTask(registerUser(u"sheet-bob"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixService& bob = startSignedIn(bobUser);
    const QString roomId = createRoom(alice, "Nhóm dự án", false, &bob);
    ASSERT_FALSE(HasFatalFailure());
    runTask(ReadReceiptPrivacy::setEnabled(true, alice.client().userId()));
    runTask(ReadReceiptPrivacy::setEnabled(true, bob.client().userId()));

    // The room service as the application builds it: with the account's read evidence.
    RoomServiceNeighbours neighbours;
    neighbours.readEvidence = std::make_shared<MessageReadEvidence>();
    roomServices_.push_back(std::make_unique<MatrixRoomServiceImpl>(alice, neighbours));
    MatrixRoomServiceImpl& aliceRooms = *roomServices_.back();
    MatrixRoomServiceImpl& bobRooms = roomServiceOf(bob);
    std::vector<TimelineMessage> shown;
    QObject::connect(&aliceRooms.timelines(), &RoomTimelines::timelineChanged, &aliceRooms.timelines(),
        [&shown, roomId](const QString& room, const std::vector<TimelineMessage>& messages) {
            if (room == roomId)
                shown = messages;
        });
    const auto lease = aliceRooms.timelines().getTimelineStream(roomId);
    ASSERT_TRUE(waitUntil([&] { return aliceRooms.timelines().hasOpenTimeline(roomId); }, 30s));

    const QString eventId = runTask(alice.client().sender().sendEvent(roomId, u"m.room.message"_s,
        matrix::content::plain(u"Bản kế hoạch quý đã xong"_s)), 60s);
    const auto messageShown = [&] {
        return std::find_if(shown.begin(), shown.end(),
            [&](const TimelineMessage& m) { return m.eventId == eventId; });
    };
    ASSERT_TRUE(waitUntil([&] { return messageShown() != shown.end(); }, 30s));
    const TimelineMessage message = *messageShown();

    ChatReadReceiptsAdapter source(aliceRooms);
    QWidget window;
    window.resize(480, 800);
    auto* screen = new QWidget(&window);
    window.show();
    ReadReceiptsSheet* sheet = ReadReceiptsSheet::show(screen, source, {.roomId = roomId, .message = message});
    ASSERT_EQ(sheet->titleText(), u"Xác nhận đọc (0)"_s);
    ASSERT_TRUE(sheet->showsEmptyState());

    ASSERT_TRUE(waitUntil([&] {
        const auto room = bob.client().room(roomId);
        return room && room->lastEvent() && room->lastEvent()->id() == eventId;
    }, 30s));
    runTask(bobRooms.readState().markAsRead(roomId));
    ASSERT_EQ(bobRooms.readState().lastMarkedEventId(roomId), eventId);

    ASSERT_TRUE(waitUntil([&] { return sheet->titleText() == u"Xác nhận đọc (1)"_s; }, 30s));
    EXPECT_FALSE(sheet->showsEmptyState());
    const QModelIndex row = sheet->model()->index(0);
    EXPECT_EQ(row.data(ReadReceiptsModel::UserIdRole).toString(), bob.client().userId());
    EXPECT_TRUE(row.data(ReadReceiptsModel::TimeLabelRole).toString().startsWith(u"Xác nhận đọc lúc "_s))
        << row.data(ReadReceiptsModel::TimeLabelRole).toString().toStdString();
}

} // namespace
} // namespace zv::test
