// The room's message list over the real room service of an account on the local homeserver: a reply whose
// quoted message lies 300 events back pages older history until it is loaded, brings it into view and flashes it;
// opening a room whose newest event is a thread reply moves the read marker to the newest main-timeline message;
// the bar under a thread root reads the thread's summary: "Mới" until the thread is opened.
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"

#include "app/chat_room_message_list_adapter.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/rooms/room_threads.h"
#include "core/matrix/threads/thread_providers.h"
#include "features/chat_room/message_list/chat_message_model.h"
#include "platform/state/provider_container.h"
#include "features/chat_room/message_list/chat_message_list.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/timeline/event_sender.h"

#include <QAbstractItemView>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class ChatMessageListSynapse : public RoomServiceSynapseFixture
{
protected:
    // A room of Alice's where Bob wrote a message and answered it in a thread; Alice is the list's reader.
    struct ThreadRoom
    {
        TestUser aliceUser;
        MatrixService* alice = nullptr;
        QString roomId;
        QString root;
        QString reply;
    };

    ThreadRoom threadRoom(const QString& prefix, const QString& rootText, const QString& replyText)
    {
        ThreadRoom room;
        room.aliceUser = runTask(registerUser(prefix + u"-reader"_s));
        const auto bobUser = runTask(registerUser(prefix + u"-writer"_s));
        room.alice = &startSignedIn(room.aliceUser);
        MatrixService& bob = startSignedIn(bobUser);
        room.roomId = createRoom(*room.alice, "Luồng", false, &bob);
        if (room.roomId.isEmpty())
            return room;
        room.root = runTask(bob.client().sender().sendEvent(room.roomId, u"m.room.message"_s,
            matrix::content::plain(rootText)));
        room.reply = runTask(bob.client().sender().sendThreadReply(room.roomId, room.root,
            matrix::content::plain(replyText)));
        return room;
    }
};

bool holds(const std::vector<TimelineMessage>& messages, const QString& eventId)
{
    for (const auto& message : messages) {
        if (message.eventId == eventId)
            return true;
    }
    return false;
}

TEST_F(ChatMessageListSynapse, AQuoteThreeHundredEventsBackPagesHistoryAndFlashesIt)
{
    const auto aliceUser = runTask(registerUser(u"cl-alice"_s));
    const auto bobUser = runTask(registerUser(u"cl-bob"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixService& bob = startSignedIn(bobUser);
    const QString roomId = createRoom(alice, "Trích dẫn", false, &bob);
    ASSERT_FALSE(HasFailure());

    auto say = [&](const QString& text) {
        return runTask(bob.client().sender().sendEvent(roomId, u"m.room.message"_s, matrix::content::plain(text)));
    };
    for (int i = 0; i < 29; ++i)
        say(u"zv-cl trước %1"_s.arg(i));
    const QString quoted = say(u"zv-cl câu được trích"_s);
    for (int i = 0; i < 299; ++i)
        say(u"zv-cl sau %1"_s.arg(i));
    const matrix::Event quotedEvent = *runTask(bob.client().getEventById(roomId, quoted));
    const QString reply = runTask(bob.client().sender().sendReply(roomId,
        matrix::content::plain(u"zv-cl trả lời câu cũ"_s), quotedEvent));

    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    ChatRoomMessageListAdapter access(alice, rooms);
    ChatMessageList list(access, roomId, false);
    list.resize(480, 720);
    list.show();
    ASSERT_TRUE(waitUntil([&] { return holds(list.visibleMessages(), reply); }, 60s));
    ASSERT_FALSE(holds(list.visibleMessages(), quoted));
    std::optional<QString> target;
    for (const auto& message : list.visibleMessages()) {
        if (message.eventId == reply)
            target = message.replyToEventId;
    }
    ASSERT_EQ(target, quoted);

    QSignalSpy jumping(&list, &ChatMessageList::jumpingChanged);
    auto jump = list.jumpToMessage(*target);
    ASSERT_TRUE(waitUntil([&] { return list.highlightedMessageId() == quoted; }, 90s));
    ASSERT_FALSE(jumping.isEmpty());
    EXPECT_TRUE(jumping.front().at(0).toBool());
    EXPECT_FALSE(list.isJumping());
    EXPECT_TRUE(holds(list.visibleMessages(), quoted));

    // The quoted row is on screen, at about three tenths of the free height.
    QAbstractItemView* view = list.view();
    QRect rect;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        if (index.data(Qt::UserRole + 1).toString() == quoted)
            rect = view->visualRect(index);
    }
    ASSERT_TRUE(rect.isValid());
    EXPECT_TRUE(rect.intersects(view->viewport()->rect()));
    EXPECT_NEAR(rect.top(), 0.3 * (view->viewport()->height() - rect.height()), 2.0);

    // The flash ends by itself.
    ASSERT_TRUE(waitUntil([&] { return !list.highlightedMessageId().has_value(); }, 3s));
}

TEST_F(ChatMessageListSynapse, OpeningMovesTheReadMarkerToTheNewestMainTimelineMessageNotAThreadReply)
{
    const ThreadRoom room = threadRoom(u"cl"_s, u"zv-cl tin chính"_s, u"zv-cl trả lời trong luồng"_s);
    ASSERT_FALSE(HasFailure());
    MatrixService& alice = *room.alice;
    const QString& roomId = room.roomId;
    const QString& main = room.root;
    const QString& reply = room.reply;

    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    ChatRoomMessageListAdapter access(alice, rooms);
    ChatMessageList list(access, roomId, false);
    list.resize(480, 720);
    list.show();
    // The reply is in the room's list (shown in its thread, not in the list's rows).
    ASSERT_TRUE(waitUntil([&] { return holds(list.visibleMessages(), main); }, 60s));
    ASSERT_TRUE(waitUntil([&] {
        const auto room = alice.client().room(roomId);
        const auto last = room ? room->lastEvent() : std::nullopt;
        return last && last->id() == reply;
    }, 30s));
    EXPECT_FALSE(holds(list.visibleMessages(), reply));

    list.markOpened();
    auto fullyRead = [&]() -> QString {
        try {
            const auto answer = runTask(alice.client().request("GET", matrix::Api::clientPath({u"user"_s,
                alice.client().userId(), u"rooms"_s, roomId, u"account_data"_s, u"m.fully_read"_s}), {}, nullptr));
            return platform::json::readString(answer, "event_id");
        } catch (const std::exception&) {
            return {};
        }
    };
    ASSERT_TRUE(waitUntil([&] { return fullyRead() == main; }, 30s)) << fullyRead().toStdString();
}

TEST_F(ChatMessageListSynapse, TheBarUnderAThreadRootSaysNewUntilTheThreadIsOpened)
{
    const ThreadRoom room = threadRoom(u"cl-bar"_s, u"zv-cl gốc của luồng"_s, u"zv-cl câu trả lời mới"_s);
    ASSERT_FALSE(HasFailure());
    MatrixService& alice = *room.alice;
    const QString& roomId = room.roomId;
    const QString& root = room.root;
    const QString& reply = room.reply;

    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    std::unique_ptr<ThreadFacts> facts = makeRoomServiceThreadFacts(rooms, nullptr);
    platform::state::ProviderContainer providers;
    providers.overrideWith(threadFactsProvider, [&facts](platform::state::Ref&) { return facts.get(); });
    providers.overrideWith(currentUserIdProvider,
        [&](platform::state::Ref&) -> std::optional<QString> { return room.aliceUser.userId; });
    ASSERT_TRUE(waitUntil([&] { return alice.client().room(roomId) != nullptr; }, 30s));
    ASSERT_TRUE(runTask(rooms.threads().fetchThreadRepliesPage(roomId, root)));

    ChatRoomMessageListAdapter access(alice, rooms, &providers);
    ChatMessageList list(access, roomId, false);
    list.resize(480, 720);
    list.show();
    auto barOfRoot = [&]() -> std::optional<ThreadSummary> {
        const auto* model = static_cast<const ChatMessageModel*>(list.view()->model());
        for (int row = 0; row < model->rowCount(); ++row) {
            const ChatListRow& entry = model->rowAt(row);
            if (entry.key == root && entry.bubble)
                return entry.bubble->threadSummary;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] {
        const auto bar = barOfRoot();
        return bar && bar->readState == ThreadReadState::unread;
    }, 60s));
    EXPECT_EQ(barOfRoot()->replyCount, 1);
    EXPECT_EQ(barOfRoot()->latestReplyEventId, reply);
    EXPECT_EQ(barOfRoot()->latestReplyPreview, u"zv-cl câu trả lời mới"_s);

    // Opened in the thread view: the bar follows the summaries without a new timeline event.
    runTask(markThreadOpened(providers, roomId, root));
    ASSERT_TRUE(waitUntil([&] {
        const auto bar = barOfRoot();
        return bar && bar->readState == ThreadReadState::read;
    }, 30s));
}

} // namespace
} // namespace zv::test
