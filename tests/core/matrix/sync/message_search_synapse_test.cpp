// Message search of a real account on the local homeserver: Bob was away while Alice wrote, so his next sync
// left the oldest messages on the server only; searching the room reads its history there, in a plain room and
// in an encrypted one whose keys Bob received, and keeps nothing of what it read in his store.
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"

#include "core/matrix/sync/message_search_service.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/store/event_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/timeline/event_sender.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class MessageSearchSynapse : public RoomServiceSynapseFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(MessageSearchSynapse, ReachesHistoryTheStoreDoesNotHold)
{
    const bool encrypted = GetParam();
    const TestUser aliceUser = runTask(registerUser(u"search-alice"_s));
    const TestUser bobUser = runTask(registerUser(u"search-bob"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixService& bob = startSignedIn(bobUser);
    const QString roomId = createRoom(alice, "Tìm kiếm", encrypted, &bob);
    ASSERT_FALSE(HasFatalFailure());

    // Bob is away while Alice writes more than one sync shows of a room.
    runTask(bob.stopSync());
    const auto send = [&](const QString& body) {
        return runTask(alice.client().sender().sendEvent(roomId, u"m.room.message"_s, matrix::content::plain(body)),
            60s);
    };
    const QString early = send(u"Kế hoạch quý ba nằm trong thư mục xanh"_s);
    for (int i = 0; i < 30; ++i)
        send(u"tin đệm %1"_s.arg(i));
    const QString last = send(u"kế hoạch đã duyệt"_s);
    bob.startSyncManually();
    ASSERT_TRUE(waitUntil([&] {
        const auto room = bob.client().room(roomId);
        return room && room->lastEvent() && room->lastEvent()->id() == last;
    }, 60s));
    ASSERT_FALSE(bob.client().store().events().event(roomId, early)) << "the early message is already stored";

    MessageSearchService search(bob.client(), [] { return false; });
    MessageSearchPage page = runTask(search.searchRoom(roomId, u"ke hoach"_s), 60s);
    QStringList found;
    for (int pages = 0; !page.done && !page.cancelled && pages < 20; ++pages)
        page = runTask(search.searchRoom(roomId, u"ke hoach"_s, page.continuation, page.nextToken), 60s);
    EXPECT_TRUE(page.done);
    EXPECT_FALSE(page.cancelled);
    for (const auto& hit : page.hits)
        found.append(hit.eventId);
    EXPECT_EQ(found, (QStringList{last, early}));
    ASSERT_EQ(page.hits.size(), 2);
    EXPECT_EQ(page.hits.back().body, u"Kế hoạch quý ba nằm trong thư mục xanh"_s);
    EXPECT_EQ(page.hits.back().roomName, u"Tìm kiếm"_s);
    // What the search read stays out of the store.
    EXPECT_FALSE(bob.client().store().events().event(roomId, early));
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, MessageSearchSynapse, ::testing::Bool());

} // namespace
} // namespace zv::test
