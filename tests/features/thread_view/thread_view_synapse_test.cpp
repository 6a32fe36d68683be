// The thread view against the local homeserver through the real room service and thread providers: Bob starts
// a thread, Alice opens it, sees the root and the reply, and her threaded private receipt comes back in her
// next sync; her plain and quoted replies carry the thread relation Bob reads back from the server.
#include "features/thread_view/room_service_thread_access.h"
#include "features/thread_view/thread_view_screen.h"

#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_threads.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/threads/thread_providers.h"
#include "features/thread_view/thread_root_card.h"
#include "features/thread_widgets/thread_message_list.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/state/provider_container.h"
#include "tests/core/matrix/rooms/thread_messages.h"
#include "tests/core/matrix/session/session_fixture.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using nlohmann::json;

class ThreadViewSynapse : public MatrixSessionFixture
{
protected:
    void TearDown() override
    {
        delete screen_;
        access_.reset();
        providers_.reset();
        facts_.reset();
        roomService_.reset();
        resetThreadReadStateForAccountSwitch();
        MatrixSessionFixture::TearDown();
    }

    // Alice's own private receipt in the thread, as her client holds it.
    std::optional<matrix::Receipt> ownPrivateThreadReceipt(const QString& root)
    {
        return test::ownPrivateThreadReceipt(alice_->client(), roomId_, root);
    }

    // The thread's events as Bob reads them from the server, newest first.
    std::vector<json> threadEventsOnServer(matrix::Api& api, const QString& root)
    {
        const json answer = runTask(api.request("GET",
            matrix::Api::clientPath({u"rooms"_s, roomId_, u"relations"_s, root, u"m.thread"_s}, u"v1"_s), {}, {}));
        std::vector<json> events;
        for (const json& event : answer.value("chunk", json::array()))
            events.push_back(event);
        return events;
    }

    QString roomId_;
    MatrixService* alice_ = nullptr;
    std::unique_ptr<MatrixRoomServiceImpl> roomService_;
    std::unique_ptr<ThreadFacts> facts_;
    std::unique_ptr<platform::state::ProviderContainer> providers_;
    std::shared_ptr<RoomServiceThreadAccess> access_;
    ThreadViewScreen* screen_ = nullptr;
};

TEST_F(ThreadViewSynapse, OpeningPostsTheThreadedReceiptAndRepliesCarryTheThreadRelation)
{
    const TestUser aliceUser = runTask(registerUser(u"tview-alice"_s));
    const TestUser bobUser = runTask(registerUser(u"tview-bob"_s));
    matrix::Api bob(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), bobUser.accessToken);
    matrix::Api aliceApi(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), aliceUser.accessToken);
    roomId_ = privateRoomJoinedBy(bob, aliceApi, aliceUser.userId, u"Luồng thiết kế"_s);
    ASSERT_FALSE(roomId_.isEmpty());
    const QString root = postText(bob, roomId_, u"Bản thiết kế mới"_s);
    const QString bobReply = postText(bob, roomId_, u"Mọi người xem giúp"_s, root);

    alice_ = &startSignedIn(aliceUser);
    ASSERT_TRUE(waitUntil([&] { return alice_->client().room(roomId_) != nullptr; }, 30s));
    roomService_ = std::make_unique<MatrixRoomServiceImpl>(*alice_);
    facts_ = makeRoomServiceThreadFacts(*roomService_, nullptr);
    providers_ = std::make_unique<platform::state::ProviderContainer>();
    providers_->overrideWith(threadFactsProvider, [this](platform::state::Ref&) { return facts_.get(); });
    providers_->overrideWith(currentUserIdProvider,
        [&](platform::state::Ref&) -> std::optional<QString> { return aliceUser.userId; });
    providers_->overrideWith(timelineNotifierProvider, [this](platform::state::Ref&, const QString& roomId) {
        return std::make_unique<TimelineNotifier>(roomId, &roomService_->timelines());
    });
    MatrixRoomServiceImpl* rooms = roomService_.get();
    access_ = std::make_shared<RoomServiceThreadAccess>(*alice_, [rooms] { return rooms; }, *providers_, nullptr);

    screen_ = new ThreadViewScreen({.access = access_, .sends = access_, .actions = access_}, {roomId_, root});
    screen_->resize(480, 800);
    screen_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen_));

    // The root and Bob's reply arrive with the first page.
    ASSERT_TRUE(waitUntil([&] { return screen_->rootCard()->isVisible() && !screen_->isLoading(); }, 30s));
    EXPECT_EQ(screen_->rootCard()->nameLabel()->text().isEmpty(), false);
    ASSERT_TRUE(waitUntil([&] { return screen_->currentReplies().size() == 1; }, 30s));
    EXPECT_EQ(screen_->countLabel()->text(), u"1 phản hồi"_s);

    // Seeing the reply posts Alice's private threaded receipt for it; her next sync brings it back.
    ASSERT_TRUE(waitUntil([&] {
        const auto receipt = ownPrivateThreadReceipt(root);
        return receipt && receipt->eventId == bobReply;
    }, 30s));
    const qint64 receiptTime = ownPrivateThreadReceipt(root)->ts;
    // Later looks at the same reply post nothing new.
    screen_->markVisibleRepliesAsRead();
    screen_->markVisibleRepliesAsRead();
    QTest::qWait(1500);
    EXPECT_EQ(ownPrivateThreadReceipt(root)->ts, receiptTime);

    // A plain reply answers the root, falling back to it.
    screen_->textController().setText(u"Đã xem"_s);
    runTask(screen_->sender().handleComposerSend(u"Đã xem"_s, std::nullopt), 60s);
    EXPECT_EQ(screen_->textController().text(), QString());

    // A quoted reply answers Bob's reply, not falling back.
    std::optional<TimelineMessage> quoted;
    for (const TimelineMessage& reply : screen_->currentReplies())
        if (reply.eventId == bobReply)
            quoted = reply;
    ASSERT_TRUE(quoted);
    screen_->sender().setReply(*quoted);
    ASSERT_TRUE(screen_->sender().replyTarget());
    screen_->textController().setText(u"Đồng ý với ý này"_s);
    runTask(screen_->sender().handleComposerSend(u"Đồng ý với ý này"_s, std::nullopt), 60s);
    EXPECT_FALSE(screen_->sender().replyTarget());

    std::vector<json> events;
    ASSERT_TRUE(waitUntil([&] {
        events = threadEventsOnServer(bob, root);
        return events.size() >= 3;
    }, 30s));
    std::optional<json> plain;
    std::optional<json> quoting;
    for (const json& event : events) {
        const std::string text = event["content"].value("body", "");
        if (text == "Đã xem")
            plain = event;
        if (text.find("Đồng ý với ý này") != std::string::npos)
            quoting = event;
    }
    ASSERT_TRUE(plain);
    ASSERT_TRUE(quoting);
    const json& plainRelation = (*plain)["content"]["m.relates_to"];
    EXPECT_EQ(plainRelation.value("rel_type", ""), "m.thread");
    EXPECT_EQ(plainRelation.value("event_id", ""), root.toStdString());
    EXPECT_EQ(plainRelation.value("is_falling_back", false), true);
    EXPECT_EQ(plainRelation["m.in_reply_to"].value("event_id", ""), root.toStdString());
    const json& quotingRelation = (*quoting)["content"]["m.relates_to"];
    EXPECT_EQ(quotingRelation.value("rel_type", ""), "m.thread");
    EXPECT_EQ(quotingRelation.value("event_id", ""), root.toStdString());
    EXPECT_EQ(quotingRelation.value("is_falling_back", true), false);
    EXPECT_EQ(quotingRelation["m.in_reply_to"].value("event_id", ""), bobReply.toStdString());

    // Both replies show in the view.
    ASSERT_TRUE(waitUntil([&] { return screen_->currentReplies().size() == 3; }, 30s));
}

} // namespace
} // namespace zv::test
