// Text sends and the actions on messages against the local homeserver, through the room service of a signed-in
// account: the local echo reaches the room's list and the echo callback before the send's result, one send per
// room at a time, the 30 s limit on the service's clock while the fault server holds the send, an account reset
// in the middle of a send, what Bob receives of mentions, edits, reactions, deletions, retries and forwards.
#include "tests/core/matrix/session/session_fixture.h"
#include "tests/core/matrix/rooms/room_send_results.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/sync/message_event_retry.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/timeline.h"
#include "tests/support/fault_server.h"
#include "tests/core/matrix/rooms/started_task.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using nlohmann::json;

// Counts the event sends of a client and, while `hold` is set, sends them to the fault server instead.
class SendsToFaultServer final : public platform::http::HttpInterceptor
{
public:
    explicit SendsToFaultServer(FaultServer& server)
        : server_(server)
    {
    }
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        if (request.method == "PUT" && request.url.path().contains(u"/send/"_s)) {
            ++sends;
            sendPaths.append(request.url.path());
            if (redirect)
                request.url = server_.url(u"/send"_s);
        }
        if (request.method == "PUT" && request.url.path().contains(u"/redact/"_s))
            ++redactions;
        co_return platform::http::HttpDecision::proceed();
    }
    bool redirect = false;
    int sends = 0;
    QStringList sendPaths;
    int redactions = 0;

private:
    FaultServer& server_;
};

class RoomSendsSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
    }

    void TearDown() override
    {
        roomServices_.clear();
        if (bareClient_)
            runTask(bareClient_->dispose());
        bareClient_.reset();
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

    MatrixRoomServiceImpl& roomServiceOf(MatrixService& service)
    {
        roomServices_.push_back(std::make_unique<MatrixRoomServiceImpl>(service));
        return *roomServices_.back();
    }

    // Alice and Bob signed in, in a private room Alice made (encrypted when asked); Alice's room service with
    // its sends counted (and, on demand, held) by the fault server.
    void meet(bool encrypted = false)
    {
        aliceUser_ = runTask(registerUser(u"send-alice"_s));
        bobUser_ = runTask(registerUser(u"send-bob"_s));
        alice_ = &signIn(aliceUser_);
        bob_ = &signIn(bobUser_);
        roomId_ = createRoom(*alice_, *bob_, encrypted, u"Sends"_s);
        rooms_ = &roomServiceOf(*alice_);
        wire_ = std::make_shared<SendsToFaultServer>(faults_);
        alice_->client().httpClient()->addInterceptor(wire_);
    }

    QString createRoom(MatrixService& alice, MatrixService& bob, bool encrypted, const QString& name)
    {
        json body{{"name", name.toStdString()}, {"preset", "private_chat"}};
        body["invite"] = json::array({bob.client().userId().toStdString()});
        if (encrypted) {
            body["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
                {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
        }
        const json answer = runTask(alice.client().request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body));
        const QString roomId = platform::json::readString(answer, "room_id");
        EXPECT_TRUE(runTask(alice.client().waitForRoomJoined(roomId, 20s), 30s));
        EXPECT_TRUE(waitUntil([&] { return bob.client().room(roomId) != nullptr; }, 30s));
        runTask(bob.client().joinRoom(roomId));
        EXPECT_TRUE(waitUntil([&] {
            const auto room = alice.client().room(roomId);
            return room && room->joinedMemberCount().value_or(0) == 2;
        }, 30s));
        return roomId;
    }

    // Opens the room's timeline in Alice's room service and follows its lists.
    void openRoom()
    {
        connectLists();
        lease_ = rooms_->timelines().getTimelineStream(roomId_);
        ASSERT_TRUE(waitUntil([&] { return rooms_->timelines().openTimeline(roomId_) != nullptr; }, 30s));
    }

    void connectLists()
    {
        QObject::connect(&rooms_->timelines(), &RoomTimelines::timelineChanged, &rooms_->timelines(),
            [this](const QString& room, const std::vector<TimelineMessage>& messages) {
                if (room != roomId_)
                    return;
                const auto* pending = findByBody(messages, pendingBody_);
                if (pending)
                    sequence_.push_back(u"list:"_s + QString::number(static_cast<int>(pending->status)));
            });
    }

    // The event as Bob's account gets it from the server.
    std::optional<matrix::Event> bobReads(const QString& eventId)
    {
        std::optional<matrix::Event> event;
        EXPECT_TRUE(waitUntil([&] {
            event = runTask(bob_->client().getEventById(roomId_, eventId));
            return event.has_value();
        }, 20s));
        return event;
    }

    TestUser aliceUser_;
    TestUser bobUser_;
    MatrixService* alice_ = nullptr;
    MatrixService* bob_ = nullptr;
    QString roomId_;
    MatrixRoomServiceImpl* rooms_ = nullptr;
    FaultServer faults_;
    std::shared_ptr<SendsToFaultServer> wire_;
    std::unique_ptr<RoomTimelines::Lease> lease_;
    QString pendingBody_;
    QStringList sequence_;
    std::vector<std::unique_ptr<MatrixRoomServiceImpl>> roomServices_;
    QTemporaryDir bareFolder_;
    std::unique_ptr<matrix::Client> bareClient_;
};

TEST_F(RoomSendsSynapse, TheEchoReachesTheListAndTheCallbackOnceBeforeTheResult)
{
    meet();
    ASSERT_FALSE(HasFailure());
    openRoom();
    ASSERT_FALSE(HasFailure());

    pendingBody_ = u"first words"_s;
    auto sent = start(rooms_->sends().sendTextMessage(roomId_, pendingBody_, [this] { sequence_.push_back(u"echo"_s); }),
        [this] { sequence_.push_back(u"result"_s); });
    ASSERT_TRUE(waitUntil([&] { return sent->done; }, 30s));
    ASSERT_FALSE(sent->error) << sent->message().toStdString();

    // The pending message (status sending) is listed, then the callback runs, and only then the result comes.
    ASSERT_GE(sequence_.size(), 3);
    EXPECT_EQ(sequence_.front(), u"list:0"_s) << sequence_.join(u", "_s).toStdString();
    EXPECT_EQ(sequence_.count(u"echo"_s), 1);
    EXPECT_LT(sequence_.indexOf(u"echo"_s), sequence_.indexOf(u"result"_s));
    EXPECT_EQ(sequence_.indexOf(u"list:0"_s), 0);
    EXPECT_EQ(wire_->sends, 1);

    const auto received = bobReads(*sent->value);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->content().value("body", std::string()), "first words");
}

TEST_F(RoomSendsSynapse, MentionsReachTheOtherMemberAsTheContentSays)
{
    meet();
    ASSERT_FALSE(HasFailure());
    runTask(matrix::setDisplayName(bob_->client().api(), bob_->client().userId(), u"Minh Anh"_s));
    ASSERT_TRUE(waitUntil([&] {
        const auto member = alice_->client().room(roomId_)->member(bob_->client().userId());
        return member && member->displayName() == u"Minh Anh"_s;
    }, 30s));

    const QString id = runTask(rooms_->sends().sendTextMessage(roomId_, u"@minh anh ơi, @tất cả <b>"_s));
    const auto received = bobReads(id);
    ASSERT_TRUE(received);
    const json& content = received->content();
    EXPECT_EQ(content.value("body", std::string()), "@Minh Anh ơi, @room <b>");
    EXPECT_EQ(content.value("format", std::string()), "org.matrix.custom.html");
    EXPECT_EQ(content.value("formatted_body", std::string()),
        "<a href=\"https://matrix.to/#/" + bob_->client().userId().toStdString() + "\">Minh Anh</a> ơi, @room &lt;b&gt;");
    EXPECT_EQ(content["m.mentions"], (json{{"room", true}, {"user_ids", {bob_->client().userId().toStdString()}}}));

    const QString reply = runTask(rooms_->sends().sendReply(u"đúng"_s, id, roomId_));
    const auto answered = bobReads(reply);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->inReplyTo(), id);
    EXPECT_EQ(answered->content()["m.mentions"], json::object());
}

TEST_F(RoomSendsSynapse, OneSendPerRoomAndTheServiceClockEndsAHeldSendWhileTheRoomStaysBusy)
{
    meet();
    ASSERT_FALSE(HasFailure());
    const QString otherRoom = createRoom(*alice_, *bob_, false, u"Other"_s);
    auto clock = std::make_shared<ManualRoomServiceClock>();
    rooms_->setClock(clock);
    openRoom();
    ASSERT_FALSE(HasFailure());

    const QString earlier = runTask(rooms_->sends().sendTextMessage(roomId_, u"earlier"_s));
    FaultReply held = FaultReply::body(200, R"({"event_id":"$held:localhost"})", "application/json");
    held.headerDelay = 3s;
    faults_.on("/send", held);
    wire_->redirect = true;
    int echoes = 0;
    pendingBody_ = u"held"_s;
    auto first = start(rooms_->sends().sendTextMessage(roomId_, pendingBody_, [&] { ++echoes; }));
    ASSERT_TRUE(waitUntil([&] { return echoes == 1; }, 10s));
    ASSERT_TRUE(waitUntil([&] { return faults_.requests().size() == 1; }, 10s));

    // A second send into the busy room is refused at once; another room proceeds.
    auto second = start(rooms_->sends().sendTextMessage(roomId_, u"second"_s));
    ASSERT_TRUE(waitUntil([&] { return second->done; }, 5s));
    EXPECT_EQ(second->code(), u"SEND_PENDING"_s);
    EXPECT_EQ(failureOf([&] { runTask(rooms_->sends().editMessage(u"$any:localhost"_s, u"x"_s, {}, roomId_)); }),
        u"EDIT_NOT_OWN"_s) << "an event nobody can find is not the user's to edit";
    wire_->redirect = false;
    EXPECT_TRUE(runTask(rooms_->sends().sendTextMessage(otherRoom, u"elsewhere"_s)).startsWith(u"$"_s));
    wire_->redirect = true;

    // An edit of an earlier message of the busy room is refused like any other send.
    const int sendsBeforeEdit = wire_->sends;
    auto edit = start(rooms_->sends().editMessage(earlier, u"edited meanwhile"_s, {}, roomId_));
    ASSERT_TRUE(waitUntil([&] { return edit->done; }, 10s));
    EXPECT_EQ(edit->code(), u"SEND_PENDING"_s);
    EXPECT_EQ(wire_->sends, sendsBeforeEdit);

    clock->advance(29'999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(first->done);
    clock->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return first->done; }, 5s));
    EXPECT_EQ(first->code(), u"SEND_TIMEOUT"_s);
    EXPECT_EQ(first->message(),
        u"Chưa xác định được kết quả gửi. Tin nhắn có thể vẫn được gửi; vui lòng chờ xác nhận."_s);

    // Until the server answers, the room refuses sends; afterwards it takes the next one.
    auto third = start(rooms_->sends().sendTextMessage(roomId_, u"third"_s));
    ASSERT_TRUE(waitUntil([&] { return third->done; }, 5s));
    EXPECT_EQ(third->code(), u"SEND_PENDING"_s);
    ASSERT_TRUE(waitUntil([&] { return !rooms_->sends().hasPendingSend(roomId_); }, 15s));
    EXPECT_EQ(echoes, 1) << "a late answer calls no echo callback again";
    wire_->redirect = false;
    EXPECT_TRUE(runTask(rooms_->sends().sendTextMessage(roomId_, u"fourth"_s)).startsWith(u"$"_s));
}

TEST_F(RoomSendsSynapse, ADirectRoomWhosePeerLeftRefusesTextsAndReplies)
{
    meet();
    ASSERT_FALSE(HasFailure());
    const QString first = runTask(rooms_->sends().sendTextMessage(roomId_, u"before"_s));
    const json direct{{bob_->client().userId().toStdString(), {roomId_.toStdString()}}};
    runTask(alice_->client().request("PUT",
        matrix::Api::clientPath({u"user"_s, alice_->client().userId(), u"account_data"_s, u"m.direct"_s}), {}, direct));
    runTask(bob_->client().leaveRoom(roomId_));
    ASSERT_TRUE(waitUntil([&] { return rooms_->isDirectRoomPeerUnavailable(roomId_); }, 30s));

    const int sendsBefore = wire_->sends;
    EXPECT_EQ(failureOf([&] { runTask(rooms_->sends().sendTextMessage(roomId_, u"after"_s)); }), u"PEER_INACTIVE"_s);
    EXPECT_EQ(failureOf([&] { runTask(rooms_->sends().sendReply(u"after"_s, first, roomId_)); }), u"PEER_INACTIVE"_s);
    EXPECT_EQ(wire_->sends, sendsBefore);
}

TEST_F(RoomSendsSynapse, AnAccountResetEndsTheSendAndTheRoomTakesTheNextAtOnce)
{
    meet();
    ASSERT_FALSE(HasFailure());
    FaultReply held = FaultReply::body(200, R"({"event_id":"$held:localhost"})", "application/json");
    held.headerDelay = 5s;
    faults_.on("/send", held);
    wire_->redirect = true;
    auto first = start(rooms_->sends().sendTextMessage(roomId_, u"held"_s));
    ASSERT_TRUE(waitUntil([&] { return faults_.requests().size() == 1; }, 10s));

    rooms_->resetForNewAccount(false);
    ASSERT_TRUE(waitUntil([&] { return first->done; }, 2s));
    EXPECT_EQ(first->code(), u"SEND_TIMEOUT"_s);
    wire_->redirect = false;
    EXPECT_TRUE(runTask(rooms_->sends().sendTextMessage(roomId_, u"after the reset"_s)).startsWith(u"$"_s));
}

TEST_F(RoomSendsSynapse, RefusalsBeforeAnythingIsSent)
{
    meet(true);
    ASSERT_FALSE(HasFailure());

    // A reply to an id the server did not give, or to an event the server does not know.
    EXPECT_EQ(failureOf([&] { runTask(rooms_->sends().sendReply(u"re"_s, u"m1700000000.1"_s, roomId_)); }),
        u"INVALID_REPLY"_s);
    try {
        runTask(rooms_->sends().sendReply(u"re"_s, u"m1700000000.1"_s, roomId_));
    } catch (const MessageSendException& e) {
        EXPECT_EQ(e.message(), u"Trích dẫn chưa được máy chủ xác nhận; nội dung được giữ."_s);
    }
    try {
        runTask(rooms_->sends().sendReply(u"re"_s, u"$unknown:localhost"_s, roomId_));
        ADD_FAILURE() << "a reply to an unknown event was sent";
    } catch (const MessageSendException& e) {
        EXPECT_EQ(e.message(), u"Không thể trích dẫn tin nhắn này; nội dung được giữ."_s);
    }
    EXPECT_EQ(failureOf([&] { runTask(rooms_->sends().sendTextMessage(u"!missing:localhost"_s, u"x"_s)); }),
        u"ROOM_NOT_FOUND"_s);
    EXPECT_EQ(runTask(rooms_->sends().sendMessage(u"x"_s, u"!missing:localhost"_s)), std::nullopt);
    EXPECT_EQ(wire_->sends, 0);

    // The same encrypted room through a device of Alice's without encryption: nothing is recorded or echoed.
    matrix::ClientOptions options;
    options.clientName = u"bare device"_s;
    options.databasePath = bareFolder_.filePath(u"bare.db"_s);
    options.storeKey = platform::crypto::randomBytes(32);
    bareClient_ = std::make_unique<matrix::Client>(std::move(options), std::make_shared<platform::http::HttpClient>());
    runTask(bareClient_->loginWithPassword(homeserverUrl(), aliceUser_.localpart, aliceUser_.password));
    ASSERT_TRUE(waitUntil([&] { return bareClient_->room(roomId_) && bareClient_->room(roomId_)->isEncrypted(); }, 30s));
    int echoes = 0;
    QObject::connect(&bareClient_->sender(), &matrix::EventSender::localEcho, [&] { ++echoes; });
    MatrixRoomServiceImpl& bare = roomServiceOf(*alice_);
    bare.setClientSource([this] { return bareClient_.get(); });
    EXPECT_EQ(failureOf([&] { runTask(bare.sends().sendTextMessage(roomId_, u"secret"_s)); }), u"ENCRYPTION_NOT_READY"_s);
    EXPECT_EQ(echoes, 0);
    EXPECT_FALSE(bare.sends().hasPendingSend(roomId_));

    // The signed-in device encrypts: the send goes through and Bob reads it.
    const QString id = runTask(rooms_->sends().sendTextMessage(roomId_, u"secret"_s), 60s);
    const auto received = bobReads(id);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->type(), u"m.room.message"_s);
    EXPECT_EQ(received->content().value("body", std::string()), "secret");
}

TEST_F(RoomSendsSynapse, ReactingTwiceTakesTheReactionBack)
{
    meet();
    ASSERT_FALSE(HasFailure());
    const QString target = runTask(rooms_->sends().sendTextMessage(roomId_, u"react to me"_s));
    openRoom();
    ASSERT_FALSE(HasFailure());

    runTask(rooms_->sends().sendReaction(target, u"👍"_s, roomId_));
    QString reactionId;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& event : rooms_->timelines().openTimeline(roomId_)->events()) {
            if (event.type() == u"m.reaction"_s && event.relationTarget() == target && event.id().startsWith(u"$"_s))
                reactionId = event.id();
        }
        return !reactionId.isEmpty();
    }, 20s));
    EXPECT_EQ(wire_->sends, 2);
    EXPECT_EQ(wire_->redactions, 0);

    runTask(rooms_->sends().sendReaction(target, u"👍"_s, roomId_));
    EXPECT_EQ(wire_->sends, 2);
    EXPECT_EQ(wire_->redactions, 1);
    ASSERT_TRUE(waitUntil([&] {
        const auto event = runTask(bob_->client().getEventById(roomId_, reactionId));
        return event && event->isRedacted();
    }, 20s));
}

TEST_F(RoomSendsSynapse, EditsCarryTheNewContentAndOnlyTheUsersOwnMessagesAreEdited)
{
    meet();
    ASSERT_FALSE(HasFailure());
    runTask(matrix::setDisplayName(bob_->client().api(), bob_->client().userId(), u"Minh"_s));
    ASSERT_TRUE(waitUntil([&] {
        const auto member = alice_->client().room(roomId_)->member(bob_->client().userId());
        return member && member->displayName() == u"Minh"_s;
    }, 30s));
    const QString original = runTask(rooms_->sends().sendTextMessage(roomId_, u"hi"_s));

    int echoes = 0;
    runTask(rooms_->sends().editMessage(original, u"hi @Minh"_s, [&] { ++echoes; }, roomId_));
    EXPECT_EQ(echoes, 1);
    const QString bobId = bob_->client().userId();
    std::unique_ptr<matrix::Timeline> bobTimeline = runTask(bob_->client().openTimeline(roomId_));
    std::optional<matrix::Event> edit;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& event : bobTimeline->events()) {
            if (event.relationType() == u"m.replace"_s && event.relationTarget() == original)
                edit = event;
        }
        return edit.has_value();
    }, 20s));
    const json& content = edit->content();
    EXPECT_EQ(content.value("body", std::string()), "* hi @Minh");
    EXPECT_EQ(content["m.mentions"], (json{{"user_ids", {bobId.toStdString()}}}));
    EXPECT_EQ(content["m.new_content"]["body"], "hi @Minh");
    EXPECT_EQ(content["m.new_content"]["m.mentions"], (json{{"user_ids", {bobId.toStdString()}}}));
    EXPECT_EQ(content["m.relates_to"], (json{{"rel_type", "m.replace"}, {"event_id", original.toStdString()}}));

    // Bob's message is not Alice's to edit: refused, nothing sent.
    const QString bobsMessage = runTask(bob_->client().sender().sendWithoutEcho(roomId_, u"m.room.message"_s,
        nlohmann::ordered_json{{"msgtype", "m.text"}, {"body", "mine"}}));
    const int sendsBefore = wire_->sends;
    try {
        runTask(rooms_->sends().editMessage(bobsMessage, u"changed"_s, {}, roomId_));
        ADD_FAILURE() << "another user's message was edited";
    } catch (const MessageSendException& e) {
        EXPECT_EQ(e.code(), u"EDIT_NOT_OWN"_s);
        EXPECT_EQ(e.message(), u"Chỉ có thể sửa tin nhắn của chính bạn."_s);
    }
    EXPECT_EQ(wire_->sends, sendsBefore);
}

TEST_F(RoomSendsSynapse, DeletingSendsTheReasonAndAnUnknownEventIsLeftAlone)
{
    meet();
    ASSERT_FALSE(HasFailure());
    const QString id = runTask(rooms_->sends().sendTextMessage(roomId_, u"to delete"_s));
    EXPECT_FALSE(runTask(rooms_->sends().deleteMessage(u"$nothing:localhost"_s, roomId_, u"User deleted message"_s)));
    EXPECT_EQ(wire_->redactions, 0);
    EXPECT_TRUE(runTask(rooms_->sends().deleteMessage(id, roomId_, u"User deleted message"_s)));
    EXPECT_EQ(wire_->redactions, 1);
    std::optional<matrix::Event> deleted;
    ASSERT_TRUE(waitUntil([&] {
        deleted = runTask(bob_->client().getEventById(roomId_, id));
        return deleted && deleted->isRedacted();
    }, 20s));
    const auto because = deleted->redactedBecause();
    ASSERT_TRUE(because);
    const json reason = (*because)["content"].value("reason", json());
    EXPECT_EQ(reason, "User deleted message");
}

TEST_F(RoomSendsSynapse, AFailedTextIsResentOnceUnderItsTransactionIdAndNotAfterASwitch)
{
    meet();
    ASSERT_FALSE(HasFailure());
    openRoom();
    ASSERT_FALSE(HasFailure());
    faults_.on("/send", FaultReply::body(403, R"({"errcode":"M_FORBIDDEN","error":"no"})", "application/json"));
    wire_->redirect = true;
    try {
        runTask(rooms_->sends().sendTextMessage(roomId_, u"try again"_s));
        ADD_FAILURE() << "the refused send succeeded";
    } catch (const MessageSendException& e) {
        EXPECT_EQ(e.code(), std::nullopt);
        EXPECT_EQ(e.message(), u"Bạn không có quyền gửi tin nhắn trong phòng này."_s);
    }
    wire_->redirect = false;
    const QString failedPath = wire_->sendPaths.last();
    TimelineMessage failed;
    ASSERT_TRUE(waitUntil([&] {
        const auto* message = findByBody(rooms_->timelines().cachedMessages(roomId_), u"try again"_s);
        if (message && message->status == MessageStatus::error)
            failed = *message;
        return message && message->status == MessageStatus::error;
    }, 10s));

    // Kinds, senders and states that get no retry.
    for (auto change : std::vector<std::function<void(TimelineMessage&)>>{
             [](TimelineMessage& m) { m.type = MessageType::image; },
             [](TimelineMessage& m) { m.isMe = false; },
             [](TimelineMessage& m) { m.status = MessageStatus::sending; }}) {
        TimelineMessage other = failed;
        change(other);
        EXPECT_FALSE(rooms_->sends().messageRetry(roomId_, other));
    }

    // An action taken before a send started is refused while that send runs.
    auto early = rooms_->sends().messageRetry(roomId_, failed);
    ASSERT_TRUE(early);
    FaultReply held = FaultReply::body(200, R"({"event_id":"$held:localhost"})", "application/json");
    held.headerDelay = 2s;
    faults_.on("/send", held);
    wire_->redirect = true;
    auto busy = start(rooms_->sends().sendTextMessage(roomId_, u"busy"_s));
    ASSERT_TRUE(waitUntil([&] { return rooms_->sends().hasPendingSend(roomId_); }, 5s));
    EXPECT_EQ(failureOf([&] { runTask((*early)()); }), u"SEND_PENDING"_s);
    EXPECT_FALSE(rooms_->sends().messageRetry(roomId_, failed)) << "no action while a send is pending";
    ASSERT_TRUE(waitUntil([&] { return busy->done; }, 10s));
    wire_->redirect = false;

    // Two calls, one resend, one id.
    auto retry = rooms_->sends().messageRetry(roomId_, failed);
    ASSERT_TRUE(retry);
    const int sendsBefore = wire_->sends;
    auto a = start((*retry)());
    auto b = start((*retry)());
    ASSERT_TRUE(waitUntil([&] { return a->done && b->done; }, 20s));
    ASSERT_FALSE(a->error) << a->message().toStdString();
    ASSERT_FALSE(b->error) << b->message().toStdString();
    EXPECT_EQ(a->value, b->value);
    EXPECT_EQ(wire_->sends, sendsBefore + 1);
    EXPECT_EQ(wire_->sendPaths.last(), failedPath) << "the resend goes under the failed send's transaction id";
    const auto received = bobReads(**a->value);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->content().value("body", std::string()), "try again");

    // A failed text again; its action taken, then the service follows another account's client.
    faults_.on("/send", FaultReply::body(403, R"({"errcode":"M_FORBIDDEN","error":"no"})", "application/json"));
    wire_->redirect = true;
    EXPECT_EQ(failureOf([&] { runTask(rooms_->sends().sendTextMessage(roomId_, u"stale"_s)); }), u"<none>"_s);
    wire_->redirect = false;
    TimelineMessage stale;
    ASSERT_TRUE(waitUntil([&] {
        const auto* message = findByBody(rooms_->timelines().cachedMessages(roomId_), u"stale"_s);
        if (message && message->status == MessageStatus::error)
            stale = *message;
        return message && message->status == MessageStatus::error;
    }, 10s));
    auto staleRetry = rooms_->sends().messageRetry(roomId_, stale);
    ASSERT_TRUE(staleRetry);
    matrix::Client* bobClient = &bob_->client();
    rooms_->setClientSource([bobClient] { return bobClient; });
    const int sendsAtSwitch = wire_->sends;
    EXPECT_EQ(failureOf([&] { runTask((*staleRetry)()); }), u"STALE_SESSION"_s);
    EXPECT_EQ(wire_->sends, sendsAtSwitch);
    rooms_->setClientSource({});
}

TEST_F(RoomSendsSynapse, AForwardedTextNamesItsSenderAndABusyRoomRefusesIt)
{
    meet();
    ASSERT_FALSE(HasFailure());
    const QString target = createRoom(*alice_, *bob_, false, u"Target"_s);
    TimelineMessage message;
    message.eventId = u"$source:localhost"_s;
    message.type = MessageType::text;
    message.senderName = u"Lan"_s;
    message.body = u"Hẹn 3h"_s;
    const QString id = runTask(rooms_->sends().forwardMessage(roomId_, target, message));
    roomId_ = target;
    auto received = bobReads(id);
    ASSERT_TRUE(received);
    EXPECT_EQ(QString::fromStdString(received->content().value("body", std::string())),
        u"📌 [Chuyển tiếp từ Lan]:\nHẹn 3h"_s);

    message.senderName.clear();
    message.type = MessageType::location;
    message.body = u"Vị trí"_s;
    const QString unnamed = runTask(rooms_->sends().forwardMessage(roomId_, target, message));
    received = bobReads(unnamed);
    ASSERT_TRUE(received);
    EXPECT_EQ(QString::fromStdString(received->content().value("body", std::string())),
        u"📌 [Chuyển tiếp từ Tin nhắn]:\nVị trí"_s);

    FaultReply held = FaultReply::body(200, R"({"event_id":"$held:localhost"})", "application/json");
    held.headerDelay = 2s;
    faults_.on("/send", held);
    wire_->redirect = true;
    auto busy = start(rooms_->sends().sendTextMessage(target, u"busy"_s));
    ASSERT_TRUE(waitUntil([&] { return rooms_->sends().hasPendingSend(target); }, 5s));
    const int sendsBefore = wire_->sends;
    EXPECT_EQ(failureOf([&] { runTask(rooms_->sends().forwardMessage(roomId_, target, message)); }), u"SEND_PENDING"_s);
    EXPECT_EQ(wire_->sends, sendsBefore);
    ASSERT_TRUE(waitUntil([&] { return busy->done; }, 10s));
}

} // namespace
} // namespace zv::test
