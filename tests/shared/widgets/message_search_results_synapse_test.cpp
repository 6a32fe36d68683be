// The message search result list of a real account on the local homeserver: what was written in a room is
// found across all rooms and in the room itself, and choosing the hit hands over its room and event.
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"

#include "core/matrix/providers/message_search_providers.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/message_search_results.h"

#include <QListView>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class MessageSearchResultsSynapse : public RoomServiceSynapseFixture {};

TEST_F(MessageSearchResultsSynapse, FindsAMessageOfARealRoomAndHandsOverTheChosenHit)
{
    const TestUser aliceUser = runTask(registerUser(u"results-alice"_s));
    const TestUser bobUser = runTask(registerUser(u"results-bob"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixService& bob = startSignedIn(bobUser);
    const QString roomId = createRoom(alice, "Kế hoạch quý", false, &bob);
    ASSERT_FALSE(HasFatalFailure());
    const QString eventId = runTask(bob.client().sender().sendEvent(roomId, u"m.room.message"_s,
        matrix::content::plain(u"Báo cáo doanh thu đã gửi lên thư mục chung"_s)), 60s);
    const QString last = runTask(bob.client().sender().sendEvent(roomId, u"m.room.message"_s,
        matrix::content::plain(u"cảm ơn"_s)), 60s);
    ASSERT_TRUE(waitUntil([&] {
        const auto room = alice.client().room(roomId);
        return room && room->lastEvent() && room->lastEvent()->id() == last;
    }, 60s));

    platform::state::ProviderContainer providers;
    auto service = std::make_shared<MessageSearchService>(alice.client(), [] { return false; });
    providers.overrideWith(messageSearchServiceProvider, [service](platform::state::Ref&) { return service; });

    for (const std::optional<QString>& scope : {std::optional<QString>(), std::optional<QString>(roomId)}) {
        std::optional<MessageSearchHit> chosen;
        MessageSearchResults results(providers, {.query = u"doanh thu"_s, .roomId = scope,
            .onSelect = [&](const MessageSearchHit& hit) { chosen = hit; }});
        results.resize(420, 600);
        results.show();
        ASSERT_TRUE(waitUntil([&] { return results.hasSearched() && !results.isLoading(); }, 30s));
        ASSERT_EQ(results.hits().size(), 1);
        const QModelIndex row = results.model()->index(0, 0);
        const QString sender = results.hits().front().senderName;
        EXPECT_EQ(row.data(MessageSearchHitsModel::TitleRole).toString(),
            scope ? sender : u"Kế hoạch quý · "_s + sender);
        QTest::mouseClick(results.listView()->viewport(), Qt::LeftButton, {},
            results.listView()->visualRect(row).center());
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->roomId, roomId);
        EXPECT_EQ(chosen->eventId, eventId);
        EXPECT_EQ(chosen->body, u"Báo cáo doanh thu đã gửi lên thư mục chung"_s);
    }
}

} // namespace
} // namespace zv::test
