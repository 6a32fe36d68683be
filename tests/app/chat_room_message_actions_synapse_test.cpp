// The message menus' services over a real signed-in account: redaction rights from the room's power levels, a
// reaction toggled on and off, a recall that says whether it found the message, and a report the homeserver's
// administrators can read back.
#include "app/chat_room_message_actions_adapter.h"
#include "app/shell_services.h"
#include "core/matrix/rooms/room_timelines.h"
#include "tests/app/shell_over_account.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class MessageActionsOverAccount : public test::ShellOverAccountFixture
{
};

TEST_F(MessageActionsOverAccount, ReactRecallAndReportReachTheHomeserver)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"menus-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"menus-bob"_s), 60s);
    const test::TestUser admin = test::runTask(test::registerUser(u"menus-admin"_s, true), 60s);
    MatrixService& service = signIn(alice);
    attachShell(service);
    std::shared_ptr<ChatRoomMessageActionsAdapter> actions = shell_->messageActions();
    ASSERT_TRUE(actions);

    const QString roomId = createRoom(service.client(), nlohmann::json{{"name", "Menus"}, {"preset", "public_chat"}});
    join(bob, roomId);
    const nlohmann::json sent = call(bob, "PUT",
        {u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s, u"txn-menus-1"_s},
        nlohmann::json{{"msgtype", "m.text"}, {"body", "Tin nhắn cần báo cáo"}});
    const QString bobsMessage = platform::json::readString(sent, "event_id");
    auto lease = roomService().timelines().getTimelineStream(roomId);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto* timeline = roomService().timelines().openTimeline(roomId);
        if (!timeline)
            return false;
        for (const auto& event : timeline->events())
            if (event.id() == bobsMessage)
                return true;
        return false;
    }, 60s));

    // The creator may recall others' messages; Bob, at power 0, may not.
    EXPECT_TRUE(actions->canRedactOthers(roomId));
    EXPECT_FALSE(actions->canRedactOthers(u"!unknown:localhost"_s));

    // A reaction toggles: sent, then taken back.
    test::runTask(actions->sendReaction(bobsMessage, u"👍"_s, roomId), 30s);
    QString reactionId;
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto& event : roomService().timelines().openTimeline(roomId)->events())
            if (event.type() == u"m.reaction"_s && event.relationTarget() == bobsMessage && event.id().startsWith(u'$'))
                reactionId = event.id();
        return !reactionId.isEmpty();
    }, 30s));
    test::runTask(actions->sendReaction(bobsMessage, u"👍"_s, roomId), 30s);
    ASSERT_TRUE(test::waitUntil([&] {
        const nlohmann::json event = call(bob, "GET", {u"rooms"_s, roomId, u"event"_s, reactionId});
        return event.value("unsigned", nlohmann::json::object()).contains("redacted_because");
    }, 30s));

    // A report reaches the administrators with its reason.
    test::runTask(actions->reportEvent(roomId, bobsMessage, u"Tin nhắn vi phạm"_s), 30s);
    auto adminApi = apiFor(admin);
    const nlohmann::json reports = test::runTask(adminApi->request("GET", u"/_synapse/admin/v1/event_reports"_s, {},
        std::nullopt));
    bool listed = false;
    for (const nlohmann::json& report : reports.value("event_reports", nlohmann::json::array()))
        listed = listed || (report.value("event_id", "") == bobsMessage.toStdString()
                               && report.value("reason", "") == "Tin nhắn vi phạm");
    EXPECT_TRUE(listed) << reports.dump();

    // A recall of nothing finds nothing; a recall of Bob's message (as the room's creator) is carried out.
    EXPECT_FALSE(test::runTask(actions->deleteMessage(u"$nothing:localhost"_s, roomId, u"User deleted message"_s), 30s));
    EXPECT_TRUE(test::runTask(actions->deleteMessage(bobsMessage, roomId, u"User deleted message"_s), 30s));
    ASSERT_TRUE(test::waitUntil([&] {
        const nlohmann::json event = call(bob, "GET", {u"rooms"_s, roomId, u"event"_s, bobsMessage});
        const nlohmann::json because = event.value("unsigned", nlohmann::json::object())
                                           .value("redacted_because", nlohmann::json::object());
        return because.value("content", nlohmann::json::object()).value("reason", "") == "User deleted message";
    }, 30s));
}

} // namespace
} // namespace zv
