// Thread read state against the local homeserver: Bob replies in a thread, Alice's unread-thread count rises once
// her room service has the replies; opening the thread posts her threaded read receipt, which comes back in her
// next sync, and the count falls; a further reply of Bob's raises it again.
#include "tests/core/matrix/session/session_fixture.h"

#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_threads.h"
#include "core/matrix/threads/thread_providers.h"
#include "core/matrix/threads/thread_read_markers.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/state/provider_container.h"
#include "tests/core/matrix/rooms/thread_messages.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using nlohmann::json;

class ThreadReadSynapse : public MatrixSessionFixture
{
protected:
    void TearDown() override
    {
        providers_.reset();
        facts_.reset();
        roomService_.reset();
        resetThreadReadStateForAccountSwitch();
        MatrixSessionFixture::TearDown();
    }

    QString post(matrix::Api& api, const QString& text, const std::optional<QString>& root = std::nullopt)
    {
        return postText(api, roomId_, text, root);
    }

    int unread()
    {
        providers_->invalidate(threadProjectionsProvider(roomId_));
        providers_->invalidate(threadSummariesProvider(roomId_));
        return providers_->read(unreadThreadCountProvider(roomId_));
    }

    // Alice's own private receipt in the thread, as her client holds it.
    std::optional<matrix::Receipt> ownPrivateThreadReceipt(const QString& root)
    {
        return test::ownPrivateThreadReceipt(alice_->client(), roomId_, root);
    }

    QString roomId_;
    MatrixService* alice_ = nullptr;
    std::unique_ptr<MatrixRoomServiceImpl> roomService_;
    std::unique_ptr<ThreadFacts> facts_;
    std::unique_ptr<platform::state::ProviderContainer> providers_;
};

TEST_F(ThreadReadSynapse, RepliesOfOthersRaiseTheUnreadCountAndOpeningClearsIt)
{
    const TestUser aliceUser = runTask(registerUser(u"thrd-alice"_s));
    const TestUser bobUser = runTask(registerUser(u"thrd-bob"_s));
    matrix::Api bob(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), bobUser.accessToken);
    matrix::Api aliceApi(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), aliceUser.accessToken);
    roomId_ = privateRoomJoinedBy(bob, aliceApi, aliceUser.userId, u"Luồng"_s);
    ASSERT_FALSE(roomId_.isEmpty());
    const QString root = post(bob, u"Bắt đầu luồng"_s);
    const QString firstReply = post(bob, u"phản hồi một"_s, root);

    alice_ = &startSignedIn(aliceUser);
    ASSERT_TRUE(waitUntil([&] { return alice_->client().room(roomId_) != nullptr; }, 30s));
    roomService_ = std::make_unique<MatrixRoomServiceImpl>(*alice_);
    facts_ = makeRoomServiceThreadFacts(*roomService_, nullptr);
    providers_ = std::make_unique<platform::state::ProviderContainer>();
    providers_->overrideWith(threadFactsProvider, [this](platform::state::Ref&) { return facts_.get(); });
    providers_->overrideWith(currentUserIdProvider,
        [&](platform::state::Ref&) -> std::optional<QString> { return aliceUser.userId; });
    providers_->overrideWith(timelineNotifierProvider, [](platform::state::Ref&, const QString& roomId) {
        return std::make_unique<TimelineNotifier>(roomId, nullptr);
    });

    ASSERT_TRUE(runTask(roomService_->threads().fetchThreadRepliesPage(roomId_, root)));
    EXPECT_EQ(unread(), 1);

    runTask(markThreadOpened(*providers_, roomId_, root));
    EXPECT_EQ(unread(), 0);
    // The private threaded receipt reaches Alice's next sync, naming the reply she saw.
    ASSERT_TRUE(waitUntil([&] {
        const auto receipt = ownPrivateThreadReceipt(root);
        return receipt && receipt->eventId == firstReply;
    }, 30s));
    EXPECT_EQ(unread(), 0);

    // Still read from the stored marker alone after the in-memory state is dropped.
    resetThreadReadStateForAccountSwitch();
    EXPECT_TRUE(ThreadReadMarkerStore::instance().getOpenedAt(root, aliceUser.userId).has_value());
    EXPECT_EQ(unread(), 0);

    const QString secondReply = post(bob, u"phản hồi hai"_s, root);
    ASSERT_TRUE(runTask(roomService_->threads().fetchThreadRepliesPage(roomId_, root)));
    const auto summaries = providers_->read(threadSummariesProvider(roomId_));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].latestReplyEventId, secondReply);
    EXPECT_EQ(summaries[0].replyCount, 2);
    EXPECT_EQ(unread(), 1);
}

} // namespace
} // namespace zv::test
