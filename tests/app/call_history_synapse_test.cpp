// The call history of a direct chat on the local homeserver: call events sent by both people, projected by the
// room service from the loaded timeline and shown by the call history screen as its cards.
#include "features/calls/call_history_card.h"
#include "features/calls/call_history_screen.h"
#include "features/calls/room_call_history_sheet.h"
#include "tests/app/shell_over_account.h"

#include <QListView>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class CallHistoryOverAccount : public test::ShellOverAccountFixture
{
protected:
    // One m.call.* event into the room as `user`.
    void send(const test::TestUser& user, const QString& roomId, const QString& type, nlohmann::json content)
    {
        static int serial = 0;
        call(user, "PUT", {u"rooms"_s, roomId, u"send"_s, type, u"call-history-"_s + QString::number(++serial)},
             std::move(content));
    }
    static nlohmann::json invite(const char* callId, bool video)
    {
        std::string sdp = "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n";
        if (video)
            sdp += "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n";
        return {{"call_id", callId}, {"version", "1"}, {"party_id", "dev"}, {"lifetime", 60000},
                {"offer", {{"type", "offer"}, {"sdp", sdp}}}};
    }
};

TEST_F(CallHistoryOverAccount, TheScreenShowsTheDirectChatsCallsAsTheirCards)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"call-history"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"call-history-peer"_s), 60s);
    MatrixService& service = signIn(alice);
    attachShell(service);
    const QString roomId = createRoomAs(alice, {{"preset", "trusted_private_chat"}, {"is_direct", true},
                                                {"invite", nlohmann::json::array({bob.userId.toStdString()})}});
    join(bob, roomId);
    call(alice, "PUT", {u"user"_s, alice.userId, u"account_data"_s, u"m.direct"_s},
         nlohmann::json{{bob.userId.toStdString(), nlohmann::json::array({roomId.toStdString()})}});

    // Alice calls with video and gives up before an answer; Bob calls by voice, Alice answers, Bob hangs up
    // after 125 s.
    send(alice, roomId, u"m.call.invite"_s, invite("first", true));
    send(alice, roomId, u"m.call.hangup"_s, {{"call_id", "first"}, {"version", "1"}, {"party_id", "dev"},
                                             {"reason", "user_hangup"}});
    send(bob, roomId, u"m.call.invite"_s, invite("second", false));
    send(alice, roomId, u"m.call.answer"_s, {{"call_id", "second"}, {"version", "1"}, {"party_id", "dev"},
                                             {"answer", {{"type", "answer"}, {"sdp", "v=0\r\nm=audio 9 x 111\r\n"}}}});
    send(bob, roomId, u"m.call.hangup"_s, {{"call_id", "second"}, {"version", "1"}, {"party_id", "dev"},
                                           {"reason", "user_hangup"}, {"duration", 125}});
    ASSERT_TRUE(test::waitUntil([&] {
        const auto room = roomService().getRoomInfoById(roomId);
        return room && room->isDirect;
    }, 60s));

    std::vector<OutgoingCallRequest> opened;
    CallHistoryScreen screen(providers_, [&](QWidget*, const OutgoingCallRequest& request) { opened.push_back(request); });
    screen.resize(480, 760);
    screen.show();
    ASSERT_TRUE(test::waitUntil([&] { return screen.roomPicker()->model()->rowCount() == 1; }, 30s));
    screen.selectRoom(roomId);
    const auto lines = [&] {
        std::vector<std::pair<QString, QString>> made;
        for (const ProjectedCallHistory& call : screen.sheet()->list()->callModel()->calls())
            made.emplace_back(CallHistoryCard::kindLine(call), CallHistoryCard::outcomeLine(call));
        std::sort(made.begin(), made.end());
        return made;
    };
    // The rows change as the timeline takes in the later events of each call.
    const std::vector<std::pair<QString, QString>> expected{{u"Gọi thoại · Gọi đến"_s, u"Đã kết thúc · 2:05"_s},
                                                            {u"Gọi video · Gọi đi"_s, u"Đã hủy"_s}};
    test::waitUntil([&] { return lines() == expected; }, 60s);
    EXPECT_EQ(lines(), expected);
}

} // namespace
} // namespace zv

#include "app/call_manager_session.h"
#include "core/voip/call_manager.h"

namespace zv {
namespace {

// The call screens follow the session's call manager from before sign-in: once signed in, the manager they
// reach has the account's signalling, so invites are heard.
TEST_F(CallHistoryOverAccount, TheCallScreensReachASignallingManagerAfterSignIn)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"call-manager"_s), 60s);
    MatrixService& service = startService();
    attachRooms(service);
    test::runTask(service.initialize(), 60s);
    CallManagerSession session(providers_, &roomService());
    QPointer<CallManager> before = &providers_.read(callManagerProvider);
    test::runTask(service.loginWithPassword(test::homeserverUrl().toString(), alice.password, alice.localpart), 60s);
    // The signed-in session has a manager of its own, with signalling, and the screens follow it.
    EXPECT_TRUE(test::waitUntil([&] {
        const CallManager& now = providers_.read(callManagerProvider);
        return before.isNull() && now.signalling() != nullptr;
    }, 30s));
    EXPECT_EQ(session.state(), VanuCallState::idle);
}

} // namespace
} // namespace zv

#include "features/calls/call_page.h"
#include "features/calls/incoming_call_presenter.h"
#include "features/calls/incoming_call_screen.h"
#include "features/calls/call_button.h"

namespace zv {
namespace {

// Bob calls; Alice's window presents the incoming call whatever its layout, and "Từ chối" rejects it in the room.
TEST_F(CallHistoryOverAccount, AnInviteIsPresentedAndDeclinedInTheRoom)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"call-incoming"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"call-caller"_s), 60s);
    setDisplayName(bob, u"Bình"_s);
    MatrixService& service = signIn(alice);
    attachShell(service);
    const QString roomId = createRoomAs(alice, {{"preset", "trusted_private_chat"}, {"is_direct", true},
                                                {"invite", nlohmann::json::array({bob.userId.toStdString()})}});
    join(bob, roomId);
    ASSERT_TRUE(test::waitUntil([&] { return roomService().getRoomInfoById(roomId).has_value(); }, 60s));

    QWidget window;
    window.resize(420, 820);
    window.show();
    CallManagerSession session(providers_, &roomService());
    CallScreenContext context;
    context.session = &session;
    ActiveCallBar watcher(&window, context);

    send(bob, roomId, u"m.call.invite"_s, invite("incoming-1", true));
    IncomingCallScreen* screen = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (CallPage* page : window.findChildren<CallPage*>())
            if (!page->isClosing())
                screen = qobject_cast<IncomingCallScreen*>(page->screen());
        return screen != nullptr;
    }, 60s));
    EXPECT_EQ(screen->callerName(), u"Bình"_s);
    EXPECT_EQ(screen->kindLabel()->text(), u"Cuộc gọi video đến"_s);

    // Whether the room's timeline, as Bob syncs it, holds Alice's rejection of the call.
    const auto rejected = [&] {
        const nlohmann::json sync = freshSync(bob);
        const nlohmann::json events = sync["rooms"]["join"][roomId.toStdString()]["timeline"]["events"];
        for (const nlohmann::json& event : events) {
            if (event.value("type", "") == "m.call.reject" && event["content"].value("call_id", "") == "incoming-1")
                return true;
        }
        return false;
    };
    screen->declineButton()->click();
    EXPECT_TRUE(test::waitUntil(rejected, 60s));
    EXPECT_TRUE(test::waitUntil([&] {
        for (CallPage* page : window.findChildren<CallPage*>())
            if (!page->isClosing())
                return false;
        return true;
    }, 10s));
    EXPECT_FALSE(IncomingCallPresenter::instance().isPresenting());
}

} // namespace
} // namespace zv
