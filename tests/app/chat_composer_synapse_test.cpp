// The room composer over the application's own access to the room service, signed in to a real account on the
// local homeserver: a plain text, a reply, an edit of the last own message and a mention of everybody, each read
// back from the server as the other member fetches it; and the other member's typing reaching the composer's
// access after a sync.
#include "app/chat_room_composer_adapter.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "features/chat_room/composer/chat_composer.h"
#include "tests/app/shell_over_account.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class ComposerOverAccount : public test::ShellOverAccountFixture
{
protected:
    void TearDown() override
    {
        composer_.reset();
        notifier_.reset();
        access_.reset();
        test::ShellOverAccountFixture::TearDown();
    }

    // Alice signed in, in a room Bob made with one message of Bob's in it; the room's timeline open.
    void meet()
    {
        alice_ = test::runTask(test::registerUser(u"composer-alice"_s), 60s);
        bob_ = test::runTask(test::registerUser(u"composer-bob"_s), 60s);
        room_ = createRoomAs(bob_, {{"name", "Dự án"}, {"preset", "private_chat"},
                                    {"invite", nlohmann::json::array({alice_.userId.toStdString()})}});
        join(alice_, room_);
        bobsQuestion_ = platform::json::readString(
            call(bob_, "PUT", {u"rooms"_s, room_, u"send"_s, u"m.room.message"_s, u"q-1"_s},
                 nlohmann::json{{"msgtype", "m.text"}, {"body", "Mấy giờ họp?"}}),
            "event_id");
        MatrixService& service = signIn(alice_);
        ASSERT_TRUE(test::waitUntil([&] { return roomService().getRoomById(room_) != nullptr; }, 60s));
        notifier_ = std::make_unique<TimelineNotifier>(room_, roomService().roomTimelines());
        access_ = std::make_unique<MatrixComposerAccess>(service, roomService());
        ASSERT_TRUE(test::waitUntil([&] { return find(bobsQuestion_).has_value(); }, 60s));
        composer_ = std::make_unique<ChatComposer>(
            ChatComposer::Dependencies{
                .access = *access_,
                .clock = clock_,
                .preferences = [] { return ChatPreferences{}; },
            },
            room_);
    }

    std::optional<TimelineMessage> find(const QString& eventId) const
    {
        for (const TimelineMessage& message : access_->timelineMessages(room_)) {
            if (message.eventId == eventId)
                return message;
        }
        return std::nullopt;
    }

    // Sends what the composer holds and waits for the room's list to show it with its server id: the newest own
    // message with that body.
    QString send(const QString& text, const QString& shownBody)
    {
        composer_->controller().setText(text);
        test::runTask(composer_->sendMessage(), 60s);
        QString eventId;
        EXPECT_TRUE(test::waitUntil([&] {
            for (const TimelineMessage& message : access_->timelineMessages(room_)) {
                if (message.isMe && message.body == shownBody && message.eventId.startsWith(u'$')) {
                    eventId = message.eventId;
                    return true;
                }
            }
            return false;
        }, 60s)) << shownBody.toStdString();
        return eventId;
    }

    // The event's content as Bob fetches it from the server.
    nlohmann::json contentSeenByBob(const QString& eventId) const
    {
        return call(bob_, "GET", {u"rooms"_s, room_, u"event"_s, eventId})["content"];
    }

    test::TestUser alice_;
    test::TestUser bob_;
    QString room_;
    QString bobsQuestion_;
    SystemRoomServiceClock clock_;
    std::unique_ptr<TimelineNotifier> notifier_;
    std::unique_ptr<MatrixComposerAccess> access_;
    std::unique_ptr<ChatComposer> composer_;
};

TEST_F(ComposerOverAccount, PlainReplyEditAndEverybodyReachTheServerAsTheOtherMemberReadsThem)
{
    meet();
    ASSERT_TRUE(composer_);

    const QString plain = send(u"Chào Bob :)"_s, u"Chào Bob 😊"_s);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_TRUE(composer_->controller().text().isEmpty());
    const nlohmann::json plainContent = contentSeenByBob(plain);
    EXPECT_EQ(plainContent["msgtype"], "m.text");
    EXPECT_EQ(plainContent["body"], "Chào Bob 😊");
    EXPECT_FALSE(plainContent.contains("m.relates_to"));

    const std::optional<TimelineMessage> question = find(bobsQuestion_);
    ASSERT_TRUE(question.has_value());
    composer_->setReply(*question);
    ASSERT_TRUE(composer_->replyTo().has_value());
    const QString reply = send(u"9 giờ sáng"_s, u"9 giờ sáng"_s);
    ASSERT_FALSE(reply.isEmpty());
    EXPECT_FALSE(composer_->replyTo().has_value());
    const nlohmann::json replyContent = contentSeenByBob(reply);
    EXPECT_EQ(replyContent["m.relates_to"]["m.in_reply_to"]["event_id"], bobsQuestion_.toStdString());

    // ↑ in the empty composer: the newest own text, the reply, goes into edit mode.
    composer_->editMyLastMessage();
    ASSERT_TRUE(composer_->editingMessage().has_value());
    EXPECT_EQ(composer_->editingMessage()->eventId, reply);
    EXPECT_EQ(composer_->controller().text(), u"9 giờ sáng"_s);
    composer_->controller().setText(u"10 giờ sáng"_s);
    test::runTask(composer_->sendMessage(), 60s);
    EXPECT_FALSE(composer_->editingMessage().has_value());
    QString editId;
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<TimelineMessage> edited = find(reply);
        if (!edited || !edited->editedEventId || !edited->editedEventId->startsWith(u'$'))
            return false;
        editId = *edited->editedEventId;
        return edited->body == u"10 giờ sáng"_s;
    }, 60s));
    const nlohmann::json editContent = contentSeenByBob(editId);
    EXPECT_EQ(editContent["body"], "* 10 giờ sáng");
    EXPECT_EQ(editContent["m.new_content"]["body"], "10 giờ sáng");
    EXPECT_EQ(editContent["m.relates_to"]["rel_type"], "m.replace");
    EXPECT_EQ(editContent["m.relates_to"]["event_id"], reply.toStdString());

    const QString everybody = send(u"@all họp ngay nhé"_s, u"@room họp ngay nhé"_s);
    ASSERT_FALSE(everybody.isEmpty());
    const nlohmann::json everybodyContent = contentSeenByBob(everybody);
    EXPECT_EQ(everybodyContent["body"], "@room họp ngay nhé");
    EXPECT_EQ(everybodyContent["m.mentions"]["room"], true);
}

TEST_F(ComposerOverAccount, TheOtherMembersTypingArrivesWithASyncAndOwnTypingReachesTheServer)
{
    meet();
    ASSERT_TRUE(access_);
    bool synced = false;
    QObject::connect(access_.get(), &ComposerAccess::synced, access_.get(), [&] { synced = true; });
    call(bob_, "PUT", {u"rooms"_s, room_, u"typing"_s, bob_.userId},
         nlohmann::json{{"typing", true}, {"timeout", 30000}});
    ASSERT_TRUE(test::waitUntil([&] {
        const std::vector<ComposerTypist> typists = access_->typingUsers(room_);
        return typists.size() == 1 && typists.front().userId == bob_.userId;
    }, 60s));
    EXPECT_TRUE(synced);

    EXPECT_TRUE(test::runTask(access_->sendTyping(room_, true), 30s));
    EXPECT_TRUE(test::waitUntil([&] {
        const nlohmann::json sync = freshSync(bob_);
        const std::string room = room_.toStdString();
        if (!sync.contains("rooms") || !sync["rooms"]["join"].contains(room))
            return false;
        for (const nlohmann::json& event : sync["rooms"]["join"][room]["ephemeral"]["events"]) {
            if (event.value("type", "") == "m.typing"
                && event["content"]["user_ids"].dump().find(alice_.userId.toStdString()) != std::string::npos)
                return true;
        }
        return false;
    }, 30s));
}

} // namespace
} // namespace zv
