// Read receipts between two accounts of the local homeserver: Bob reads Alice's messages through his room
// service, first with his read-receipt setting off (only a private receipt leaves, which Alice never sees), then
// on; Alice's room service then names Bob as the reader of her message, by the cleaned local part of his id
// since his display name is his raw id.
#include "tests/core/matrix/session/session_fixture.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_read_state.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/sync/message_read_evidence.h"
#include "core/preferences/read_receipt_privacy.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using nlohmann::json;

class RoomReadStateSynapse : public MatrixSessionFixture
{
protected:
    void TearDown() override
    {
        roomServices_.clear();
        ReadReceiptPrivacy::clearCache();
        MatrixSessionFixture::TearDown();
    }

    MatrixService& signIn(const TestUser& user)
    {
        MatrixService& service = startService();
        runTask(service.initialize());
        runTask(service.loginWithPassword(homeserverUrl().toString(), user.password, user.userId), 60s);
        EXPECT_TRUE(service.isLoggedIn());
        return service;
    }

    MatrixRoomServiceImpl& roomServiceOf(MatrixService& service, std::shared_ptr<MessageReadEvidence> evidence,
        std::shared_ptr<RoomServiceClock> clock = nullptr)
    {
        RoomServiceNeighbours neighbours;
        neighbours.readEvidence = std::move(evidence);
        roomServices_.push_back(std::make_unique<MatrixRoomServiceImpl>(service, neighbours));
        if (clock)
            roomServices_.back()->setClock(std::move(clock));
        return *roomServices_.back();
    }

    std::vector<std::unique_ptr<MatrixRoomServiceImpl>> roomServices_;
};

TEST_F(RoomReadStateSynapse, TheOtherAccountSeesAReceiptOnlyWithTheSettingOnAndIsNamedAsTheReader)
{
    const auto aliceUser = runTask(registerUser(u"rs-alice"_s));
    const auto bobUser = runTask(registerUser(u"rs-bob"_s));
    MatrixService& alice = signIn(aliceUser);
    MatrixService& bob = signIn(bobUser);
    const QString aliceId = alice.client().userId();
    const QString bobId = bob.client().userId();

    json body{{"name", "Receipts"}, {"preset", "private_chat"}, {"invite", json::array({bobId.toStdString()})}};
    const json answer = runTask(alice.client().request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body));
    const QString roomId = platform::json::readString(answer, "room_id");
    ASSERT_TRUE(waitUntil([&] { return bob.client().room(roomId) != nullptr; }, 30s));
    runTask(bob.client().joinRoom(roomId));
    // Bob shows his raw id as his name.
    runTask(bob.client().request("PUT", matrix::Api::clientPath({u"profile"_s, bobId, u"displayname"_s}), {},
        json{{"displayname", bobId.toStdString()}}));
    ASSERT_TRUE(waitUntil([&] {
        const auto room = alice.client().room(roomId);
        return room && room->joinedMemberCount().value_or(0) == 2;
    }, 30s));

    auto aliceEvidence = std::make_shared<MessageReadEvidence>();
    MatrixRoomServiceImpl& aliceRooms = roomServiceOf(alice, aliceEvidence);
    auto bobClock = std::make_shared<ManualRoomServiceClock>(QDateTime::currentDateTimeUtc());
    MatrixRoomServiceImpl& bobRooms = roomServiceOf(bob, std::make_shared<MessageReadEvidence>(), bobClock);
    runTask(ReadReceiptPrivacy::setEnabled(true, aliceId));
    runTask(ReadReceiptPrivacy::setEnabled(false, bobId));

    RoomTimelines& timelines = aliceRooms.timelines();
    std::vector<TimelineMessage> shown;
    QObject::connect(&timelines, &RoomTimelines::timelineChanged, &timelines,
        [&shown, roomId](const QString& room, const std::vector<TimelineMessage>& messages) {
            if (room == roomId)
                shown = messages;
        });
    const auto lease = timelines.getTimelineStream(roomId);
    ASSERT_TRUE(waitUntil([&] { return timelines.hasOpenTimeline(roomId); }, 30s));

    const auto send = [&](const QString& text) {
        return runTask(alice.client().sender().sendEvent(roomId, u"m.room.message"_s, matrix::content::plain(text)));
    };
    const auto seenByBob = [&](const QString& eventId) {
        return waitUntil([&] {
            const auto room = bob.client().room(roomId);
            const auto last = room ? room->lastEvent() : std::nullopt;
            return last && last->id() == eventId;
        }, 30s);
    };

    // Setting off: a private receipt only.
    const QString first = send(u"zv-rs first"_s);
    ASSERT_TRUE(seenByBob(first));
    runTask(bobRooms.readState().markAsRead(roomId));
    ASSERT_EQ(bobRooms.readState().lastMarkedEventId(roomId), first);

    // Setting on: the public receipt reaches Alice.
    runTask(ReadReceiptPrivacy::setEnabled(true, bobId));
    const QString second = send(u"zv-rs second"_s);
    ASSERT_TRUE(seenByBob(second));
    bobClock->advance(2s);
    runTask(bobRooms.readState().markAsRead(roomId));
    ASSERT_EQ(bobRooms.readState().lastMarkedEventId(roomId), second);

    const auto readersOf = [&](const QString& eventId) {
        const auto receipts = aliceRooms.readState().compactReadReceiptsFor(roomId, shown);
        const auto found = receipts.find(eventId);
        return found == receipts.end() ? QList<ReadReceiptInfo>{} : found->second;
    };
    ASSERT_TRUE(waitUntil([&] { return !readersOf(second).isEmpty(); }, 30s));
    const QList<ReadReceiptInfo> readers = readersOf(second);
    ASSERT_EQ(readers.size(), 1);
    EXPECT_EQ(readers[0].userId, bobId);
    EXPECT_EQ(readers[0].displayName, DisplayNameSanitizer::cleanMatrixId(bobId));
    EXPECT_TRUE(readers[0].isExact);
    // The first message is read through the receipt on the newer one, not a receipt of its own.
    const QList<ReadReceiptInfo> earlier = readersOf(first);
    ASSERT_EQ(earlier.size(), 1);
    EXPECT_FALSE(earlier[0].isExact);
    // The readers sheet of one message agrees.
    const QList<ReadReceiptInfo> sheet = aliceRooms.readState().getEventReadReceipts(roomId, second);
    ASSERT_EQ(sheet.size(), 1);
    EXPECT_EQ(sheet[0].userId, bobId);
    EXPECT_EQ(sheet[0].readAt, readers[0].readAt);
    for (const ReceiptRow& row : aliceEvidence->snapshot())
        EXPECT_NE(row.eventId, first) << "a private receipt reached the other account";

    // Alice hiding her own receipts sees nobody's.
    runTask(ReadReceiptPrivacy::setEnabled(false, aliceId));
    EXPECT_TRUE(aliceRooms.readState().compactReadReceiptsFor(roomId, shown).empty());
}

} // namespace
} // namespace zv::test
