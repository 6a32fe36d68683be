// The open rooms' timelines against the local homeserver, through the room service of a signed-in account:
// what an open room publishes after its members talk (newest first, the own message being sent on top, edits
// applied, thread replies counted, reactions named with "Bạn", the latest vote of each voter), a reopened room
// seeded from its snapshot before its timeline loads, and a message whose key only the online key backup holds
// becoming readable without anyone asking for it.
#include "tests/core/matrix/session/session_fixture.h"
#include "tests/core/matrix/rooms/room_send_results.h"

#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/sync/local_decrypted_message_store.h"
#include "core/services/app_log_service.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/verification.h"
#include "platform/matrix/e2ee/verification_manager.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/timeline.h"
#include "platform/http/http_interceptor.h"
#include "tests/support/fault_server.h"
#include "tests/support/secret_storage_setup.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using nlohmann::json;

// Sends the key-backup key fetches of a client to the fault server while `on` holds.
class BackupFetchesToFaultServer final : public platform::http::HttpInterceptor
{
public:
    BackupFetchesToFaultServer(FaultServer& server, const bool& on)
        : server_(server)
        , on_(on)
    {
    }
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        if (on_ && request.method == "GET" && request.url.path().contains(u"/room_keys/keys/"_s)) {
            ++redirected;
            QUrl target = server_.url(u"/backup-keys"_s);
            target.setQuery(request.url.query());
            request.url = target;
        }
        co_return platform::http::HttpDecision::proceed();
    }
    int redirected = 0;

private:
    FaultServer& server_;
    const bool& on_;
};

class RoomTimelinesSynapse : public MatrixSessionFixture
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
        otherBackup_.reset();
        otherEncryption_.reset();
        if (otherClient_)
            runTask(otherClient_->dispose());
        otherClient_.reset();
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

    // Alice creates a private room (encrypted when asked) and invites Bob, who joins.
    QString createRoom(MatrixService& alice, MatrixService& bob, bool encrypted)
    {
        json body{{"name", "Timeline"}, {"preset", "private_chat"}};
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

    // Every list the room service publishes for the room, in order.
    struct Lists {
        std::vector<std::vector<TimelineMessage>> all;
        const std::vector<TimelineMessage>& last() const
        {
            static const std::vector<TimelineMessage> none;
            return all.empty() ? none : all.back();
        }
    };
    static void follow(RoomTimelines& timelines, const QString& roomId, Lists& lists)
    {
        QObject::connect(&timelines, &RoomTimelines::timelineChanged, &timelines,
            [&lists, roomId](const QString& room, const std::vector<TimelineMessage>& messages) {
                if (room == roomId)
                    lists.all.push_back(messages);
            });
    }

    // A room service of `viewer` with the room's timeline open and the lists it publishes for the room followed.
    struct OpenRoom
    {
        MatrixRoomServiceImpl* rooms = nullptr;
        Lists lists;
        std::unique_ptr<TimelineSubscription> lease;
    };
    std::unique_ptr<OpenRoom> openRoom(MatrixService& viewer, const QString& roomId)
    {
        auto open = std::make_unique<OpenRoom>();
        open->rooms = &roomServiceOf(viewer);
        follow(open->rooms->timelines(), roomId, open->lists);
        open->lease = open->rooms->timelines().getTimelineStream(roomId);
        EXPECT_TRUE(waitUntil([&] { return open->rooms->timelines().hasOpenTimeline(roomId); }, 30s));
        return open;
    }

    // The account's first device, outside the service: it set up secret storage, cross-signing and the key
    // backup, created an encrypted room and sent one message whose key it backed up.
    void startOtherDevice(const TestUser& user, const QString& text)
    {
        matrix::ClientOptions options;
        options.clientName = u"other device"_s;
        options.databasePath = otherFolder_.filePath(u"other.db"_s);
        options.storeKey = platform::crypto::randomBytes(32);
        otherClient_ = std::make_unique<matrix::Client>(std::move(options), std::make_shared<platform::http::HttpClient>());
        runTask(otherClient_->loginWithPassword(homeserverUrl(), user.localpart, user.password));
        otherEncryption_ = std::make_unique<matrix::e2ee::ClientEncryption>(*otherClient_, platform::crypto::randomBytes(32));
        runTask(otherEncryption_->start());
        otherBackup_ = std::make_unique<matrix::e2ee::BackupManager>(otherClient_->sharedApi(),
            otherClient_->store().crypto(), otherEncryption_->machine());
        setUpEverySecret(*otherClient_, *otherEncryption_, *otherBackup_);

        json body{{"name", "Backed up"}, {"preset", "private_chat"}};
        body["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
            {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
        const json answer = runTask(otherClient_->request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body));
        otherRoomId_ = platform::json::readString(answer, "room_id");
        ASSERT_TRUE(runTask(otherClient_->waitForRoomJoined(otherRoomId_, 20s), 30s));
        ASSERT_TRUE(waitUntil([&] { return otherClient_->room(otherRoomId_) && otherClient_->room(otherRoomId_)->isEncrypted(); }));
        const nlohmann::ordered_json message{{"msgtype", "m.text"}, {"body", text.toStdString()}};
        runTask(otherClient_->sender().sendWithoutEcho(otherRoomId_, u"m.room.message"_s, message), 30s);
        otherSessionId_ = otherEncryption_->machine().outboundSessionId(otherRoomId_);
        ASSERT_GE(runTask(otherBackup_->uploadPendingKeys()), 1);
    }

    std::vector<std::unique_ptr<MatrixRoomServiceImpl>> roomServices_;
    QTemporaryDir otherFolder_;
    std::unique_ptr<matrix::Client> otherClient_;
    std::unique_ptr<matrix::e2ee::ClientEncryption> otherEncryption_;
    std::unique_ptr<matrix::e2ee::BackupManager> otherBackup_;
    QString otherRoomId_;
    QString otherSessionId_;
};

TEST_F(RoomTimelinesSynapse, AnOpenRoomPublishesWhatItsMembersSaidNewestFirst)
{
    const auto aliceUser = runTask(registerUser(u"tl-alice"_s));
    const auto bobUser = runTask(registerUser(u"tl-bob"_s));
    MatrixService& alice = signIn(aliceUser);
    MatrixService& bob = signIn(bobUser);
    const QString roomId = createRoom(alice, bob, false);
    ASSERT_FALSE(HasFailure());

    const auto open = openRoom(alice, roomId);
    ASSERT_FALSE(HasFailure());
    MatrixRoomServiceImpl& rooms = *open->rooms;
    RoomTimelines& timelines = rooms.timelines();
    const Lists& lists = open->lists;

    auto send = [&](MatrixService& from, const QString& text) {
        return runTask(from.client().sender().sendEvent(roomId, u"m.room.message"_s, matrix::content::plain(text)));
    };
    auto waitShown = [&](const QString& eventId) {
        return waitUntil([&] {
            for (const auto& message : lists.last()) {
                if (message.eventId == eventId && message.status == MessageStatus::synced)
                    return true;
            }
            return false;
        }, 30s);
    };

    const QString first = send(bob, u"zv-tl first words"_s);
    ASSERT_TRUE(waitShown(first));
    const QString second = send(alice, u"zv-tl second words"_s);
    ASSERT_TRUE(waitShown(second));
    const matrix::Event secondEvent = *runTask(alice.client().getEventById(roomId, second));
    const QString edit = runTask(alice.client().sender().sendEdit(roomId, secondEvent,
        matrix::content::plain(u"zv-tl second words, corrected"_s)));
    runTask(bob.client().sender().sendReaction(roomId, first, u"👍"_s));
    runTask(alice.client().sender().sendReaction(roomId, first, u"👍"_s));
    const QString reply = runTask(bob.client().sender().sendThreadReply(roomId, first,
        matrix::content::plain(u"zv-tl a word in the thread"_s)));
    auto vote = [&](MatrixService& from, const char* option) {
        const std::string payload = std::string(R"({"type":"poll_vote","poll_id":"zv-poll","poll_event_id":")")
            + first.toStdString() + R"(","voter_id":"@someone:else","voter_name":"Not Bob","selected_options":[")"
            + option + R"("]})";
        return send(from, u"🗳️ [POLL_VOTE]: "_s + QString::fromStdString(payload));
    };
    vote(bob, "a");
    vote(bob, "b");

    ASSERT_TRUE(waitUntil([&] {
        const auto& list = lists.last();
        const TimelineMessage* root = findByBody(list, u"zv-tl first words"_s);
        const TimelineMessage* edited = findByBody(list, u"zv-tl second words, corrected"_s);
        return root && edited && root->reactions.value(u"👍"_s) == 2 && root->threadReplyCount >= 1
            && timelines.votes().votes(u"zv-poll"_s) && timelines.votes().votes(u"zv-poll"_s)->value(u"b"_s).size() == 1;
    }, 30s)) << "last list of " << lists.all.size();

    const auto& list = lists.last();
    const TimelineMessage* root = findByBody(list, u"zv-tl first words"_s);
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->reactionUsers.value(u"👍"_s).contains(u"Bạn"_s));
    EXPECT_EQ(root->reactionUsers.value(u"👍"_s).size(), 2);
    EXPECT_EQ(root->myReactions, QStringList{u"👍"_s});
    ASSERT_TRUE(root->threadLatestReply);
    EXPECT_TRUE(root->threadLatestReply->endsWith(u": zv-tl a word in the thread"_s)) << root->threadLatestReply->toStdString();
    const TimelineMessage* edited = findByBody(list, u"zv-tl second words, corrected"_s);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->eventId, second);
    EXPECT_EQ(edited->editedEventId, edit);
    for (const auto& message : list) {
        EXPECT_NE(message.eventId, edit) << "the edit event never shows on its own";
        EXPECT_FALSE(message.body.contains(u"[POLL_VOTE]"_s)) << "vote messages never show";
    }
    const auto threadReply = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.eventId == reply; });
    ASSERT_NE(threadReply, list.end());
    EXPECT_EQ(threadReply->threadRootId, first);
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_GE(list[i - 1].timestamp, list[i].timestamp) << "newest first at " << i;

    // Latest vote per voter, named by the member name rather than the payload's.
    const auto votes = timelines.votes().votes(u"zv-poll"_s);
    ASSERT_TRUE(votes);
    EXPECT_TRUE(votes->value(u"a"_s).isEmpty());
    EXPECT_EQ(votes->value(u"b"_s), QStringList{bob.client().userId()});
    EXPECT_NE(timelines.votes().voterNames(u"zv-poll"_s)->value(bob.client().userId()), u"Not Bob"_s);

    // The own message being sent shows on top while the synced ones follow.
    const std::size_t before = lists.all.size();
    auto sending = alice.client().sender().sendEvent(roomId, u"m.room.message"_s,
        matrix::content::plain(u"zv-tl on its way"_s));
    ASSERT_TRUE(waitUntil([&] {
        for (std::size_t i = before; i < lists.all.size(); ++i) {
            const auto& shown = lists.all[i];
            if (!shown.empty() && shown.front().body == u"zv-tl on its way"_s
                && shown.front().status != MessageStatus::synced)
                return true;
        }
        return false;
    }, 30s)) << "no list showed the message being sent on top";
    const QString sentId = runTask(std::move(sending));
    ASSERT_TRUE(waitShown(sentId));
    EXPECT_EQ(lists.last().front().eventId, sentId);

    // An account reset leaves nothing of the room on screen or in memory.
    rooms.resetForNewAccount();
    EXPECT_TRUE(lists.last().empty());
    EXPECT_FALSE(timelines.hasOpenTimeline(roomId));
    EXPECT_TRUE(timelines.cachedMessages(roomId).empty());
    EXPECT_FALSE(timelines.votes().votes(u"zv-poll"_s));
    EXPECT_TRUE(LocalDecryptedMessageStore::instance().getRoomMessagesSnapshot(roomId).empty());
}

TEST_F(RoomTimelinesSynapse, AReopenedRoomShowsItsSnapshotBeforeItsTimelineLoads)
{
    const auto aliceUser = runTask(registerUser(u"tl-snap-alice"_s));
    const auto bobUser = runTask(registerUser(u"tl-snap-bob"_s));
    MatrixService& alice = signIn(aliceUser);
    MatrixService& bob = signIn(bobUser);
    const QString roomId = createRoom(alice, bob, true);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitUntil([&] { return alice.client().room(roomId)->isEncrypted(); }, 30s));
    runTask(bob.client().sender().sendEvent(roomId, u"m.room.message"_s, matrix::content::plain(u"zv-snap hello"_s)));

    {
        MatrixRoomServiceImpl& first = roomServiceOf(alice);
        Lists lists;
        follow(first.timelines(), roomId, lists);
        const auto lease = first.timelines().getTimelineStream(roomId);
        ASSERT_TRUE(waitUntil([&] { return findByBody(lists.last(), u"zv-snap hello"_s) != nullptr; }, 30s));
    }
    roomServices_.clear();

    // A new room service has no cached list: the room's snapshot is what it shows first, before the
    // timeline is open.
    MatrixRoomServiceImpl& second = roomServiceOf(alice);
    std::vector<std::pair<bool, std::vector<TimelineMessage>>> shown;
    QObject::connect(&second.timelines(), &RoomTimelines::timelineChanged, &second.timelines(),
        [&](const QString& room, const std::vector<TimelineMessage>& messages) {
            if (room == roomId)
                shown.emplace_back(second.timelines().hasOpenTimeline(roomId), messages);
        });
    const auto lease = second.timelines().getTimelineStream(roomId);
    ASSERT_FALSE(shown.empty());
    EXPECT_FALSE(shown.front().first) << "the first list came before the timeline opened";
    const TimelineMessage* hello = findByBody(shown.front().second, u"zv-snap hello"_s);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->senderId, bob.client().userId());
    EXPECT_EQ(hello->status, MessageStatus::synced);
    EXPECT_FALSE(hello->isMe);
    EXPECT_TRUE(hello->reactions.isEmpty());
}

TEST_F(RoomTimelinesSynapse, AMessageOnlyTheKeyBackupHoldsBecomesReadableUnaided)
{
    const auto user = runTask(registerUser(u"tl-backup"_s));
    startOtherDevice(user, u"zv-backup kept only in the backup"_s);
    ASSERT_FALSE(HasFatalFailure());
    const auto backupKey = otherEncryption_->secrets().secret(u"m.megolm_backup.v1"_s);
    ASSERT_TRUE(backupKey);
    const auto privateKey = platform::crypto::decodeUnpaddedBase64(*backupKey);
    ASSERT_TRUE(privateKey);

    // A second device of the account: it has the backup key (as after entering the recovery key) but never
    // received the room key.
    MatrixService& service = signIn(user);
    matrix::e2ee::BackupManager* backup = service.cryptoService().keyBackup(service.currentClient());
    ASSERT_NE(backup, nullptr);
    runTask(backup->enable(*privateKey));
    ASSERT_TRUE(waitUntil([&] { return service.client().room(otherRoomId_) != nullptr; }, 30s));

    MatrixRoomServiceImpl& rooms = roomServiceOf(service);
    Lists lists;
    follow(rooms.timelines(), otherRoomId_, lists);
    const auto lease = rooms.timelines().getTimelineStream(otherRoomId_);
    ASSERT_TRUE(waitUntil([&] {
        return findByBody(lists.last(), u"zv-backup kept only in the backup"_s) != nullptr;
    }, 60s)) << "lists: " << lists.all.size();
    const TimelineMessage* shown = findByBody(lists.last(), u"zv-backup kept only in the backup"_s);
    EXPECT_EQ(shown->type, MessageType::text);
    EXPECT_TRUE(shown->isEncrypted);
    EXPECT_TRUE(shown->isMe);
    int diagnostics = 0;
    int warnings = 0;
    for (const auto& entry : AppLogService::logs()) {
        diagnostics += entry.tag == u"E2EE-DIAG"_s && entry.message.contains(shown->eventId);
        warnings += entry.tag == u"E2EE"_s && entry.message.contains(otherRoomId_);
    }
    EXPECT_EQ(diagnostics, 1) << "one diagnostic line for the event while it could not be read";
    EXPECT_EQ(warnings, 1);
    for (const auto& entry : AppLogService::logs())
        EXPECT_FALSE(entry.message.contains(u"kept only in the backup"_s)) << "the log holds the clear text";
}

TEST_F(RoomTimelinesSynapse, AMessageWhoseKeyARestoreBringsLaterTurnsReadableInTheOpenStream)
{
    const auto user = runTask(registerUser(u"tl-restore"_s));
    startOtherDevice(user, u"zv-restore readable once restored"_s);
    ASSERT_FALSE(HasFatalFailure());
    const auto backupKey = otherEncryption_->secrets().secret(u"m.megolm_backup.v1"_s);
    ASSERT_TRUE(backupKey);
    const auto privateKey = platform::crypto::decodeUnpaddedBase64(*backupKey);
    ASSERT_TRUE(privateKey);

    // A second device without the backup key: the message shows as undecryptable.
    MatrixService& service = signIn(user);
    ASSERT_TRUE(waitUntil([&] { return service.client().room(otherRoomId_) != nullptr; }, 30s));
    MatrixRoomServiceImpl& rooms = roomServiceOf(service);
    const auto stream = rooms.timelines().getTimelineStream(otherRoomId_);
    std::vector<TimelineMessage> shown;
    QObject::connect(stream.get(), &TimelineSubscription::messages, stream.get(),
        [&](const QString&, const TimelineMessageList& list) { shown = list; });
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& message : shown) {
            if (message.isEncrypted && MessageBodies::isUndecryptedTextImpl(message.body))
                return true;
        }
        return false;
    }, 30s));

    // The recovery key is entered: the restore runs between the room service's hooks.
    matrix::e2ee::BackupManager* backup = service.cryptoService().keyBackup(service.currentClient());
    ASSERT_NE(backup, nullptr);
    runTask(rooms.beginAutomaticKeyRestore(), 10s);
    runTask(backup->enable(*privateKey));
    const auto restored = runTask(backup->restoreRoom(otherRoomId_), 30s);
    rooms.finishAutomaticKeyRestore();
    EXPECT_GE(restored.imported, 1);
    ASSERT_TRUE(waitUntil([&] { return findByBody(shown, u"zv-restore readable once restored"_s) != nullptr; }, 30s));
    EXPECT_FALSE(stream->hasEnded()) << "the same stream, not a reopened one";
    // The store keeps what was received: the clear text lives in memory only.
    const auto stored = runTask(service.client().getEventById(otherRoomId_, findByBody(shown,
        u"zv-restore readable once restored"_s)->eventId));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->original().value("type", std::string()), "m.room.encrypted");
}

TEST_F(RoomTimelinesSynapse, MembersLoadOnceForEveryCallerAndSendersWhoLeftAreLabelled)
{
    const auto aliceUser = runTask(registerUser(u"tl-members-alice"_s));
    const auto bobUser = runTask(registerUser(u"tl-members-bob"_s));
    MatrixService& alice = signIn(aliceUser);
    MatrixService& bob = signIn(bobUser);
    const QString roomId = createRoom(alice, bob, false);
    ASSERT_FALSE(HasFailure());
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);

    auto first = rooms.getRoomMembers(roomId);
    EXPECT_TRUE(rooms.isLoadingMembers(roomId));
    auto second = rooms.getRoomMembers(roomId);
    const auto members = runTask(std::move(first));
    const auto shared = runTask(std::move(second));
    EXPECT_FALSE(rooms.isLoadingMembers(roomId)) << "the load leaves when it settled";
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(shared.size(), members.size());
    EXPECT_TRUE(runTask(rooms.getRoomMembers(u"!unknown:localhost"_s)).empty());

    const auto room = alice.client().room(roomId);
    EXPECT_FALSE(rooms.senderAccountStatusLabel(room.get(), bob.client().userId()));
    EXPECT_FALSE(rooms.senderAccountStatusLabel(room.get(), u"   "_s));
    runTask(bob.client().leaveRoom(roomId));
    ASSERT_TRUE(waitUntil([&] {
        return rooms.senderAccountStatusLabel(room.get(), bob.client().userId()) == std::optional(u"Đã rời phòng"_s);
    }, 30s));
}

TEST_F(RoomTimelinesSynapse, ASenderAvatarSetInAnotherRoomAfterAPassShowsInTheNextPass)
{
    const auto aliceUser = runTask(registerUser(u"tl-walk-alice"_s));
    const auto bobUser = runTask(registerUser(u"tl-walk-bob"_s));
    MatrixService& alice = signIn(aliceUser);
    MatrixService& bob = signIn(bobUser);
    const QString roomId = createRoom(alice, bob, false);
    const QString otherRoomId = createRoom(alice, bob, false);
    ASSERT_FALSE(HasFailure());

    const auto open = openRoom(alice, roomId);
    ASSERT_FALSE(HasFailure());
    RoomTimelines& timelines = open->rooms->timelines();
    const Lists& lists = open->lists;
    const QString said = runTask(bob.client().sender().sendEvent(roomId, u"m.room.message"_s,
        matrix::content::plain(u"zv-walk hello"_s)));
    auto shownAvatar = [&]() -> std::optional<std::optional<QString>> {
        for (const auto& message : lists.last()) {
            if (message.eventId == said)
                return message.senderAvatar;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return shownAvatar().has_value(); }, 30s));
    EXPECT_EQ(*shownAvatar(), std::nullopt) << "Bob has no avatar in any room yet";

    // Bob gives himself an avatar in the other room only; the open room's next pass finds it there.
    const QString avatar = u"mxc://localhost/zv-walk-other-room"_s;
    const json member{{"membership", "join"}, {"avatar_url", avatar.toStdString()}};
    runTask(bob.client().request("PUT",
        matrix::Api::clientPath({u"rooms"_s, otherRoomId, u"state"_s, u"m.room.member"_s, bob.client().userId()}),
        {}, member));
    ASSERT_TRUE(waitUntil([&] {
        const auto state = alice.client().room(otherRoomId)->state(u"m.room.member"_s, bob.client().userId());
        return state && platform::json::optString(state->content(), "avatar_url") == avatar;
    }, 30s));
    // What the room list remembered of Bob meanwhile would answer before the other rooms are looked at.
    ViewerPeerIdentityStore::instance().resetMemory();
    timelines.processAndEmitTimeline(roomId);
    EXPECT_EQ(shownAvatar(), std::optional(std::optional(avatar)));
}

TEST_F(RoomTimelinesSynapse, SortOptionsEqualToTheCurrentOnesEmitNothing)
{
    const auto user = runTask(registerUser(u"tl-sort"_s));
    MatrixService& service = signIn(user);
    MatrixRoomServiceImpl& rooms = roomServiceOf(service);
    int emissions = 0;
    QObject::connect(&rooms, &MatrixRoomService::roomListEmitted, &rooms, [&] { ++emissions; });
    auto settle = [&] {
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(500ms);
        waitUntil([&] { return !wait.isActive(); }, 5s);
    };
    settle();
    emissions = 0;
    rooms.setSortOptions(ChatRoomSortOptions{});
    settle();
    EXPECT_EQ(emissions, 0) << "the defaults again";
    rooms.setSortOptions(ChatRoomSortOptions{ChatRoomSortMode::alphabetical, true, false}, false);
    settle();
    EXPECT_EQ(emissions, 0) << "stored without emitting";
    EXPECT_EQ(rooms.sortOptions().mode, ChatRoomSortMode::alphabetical);
    rooms.setSortOptions(ChatRoomSortOptions{ChatRoomSortMode::unreadFirst, true, false});
    settle();
    EXPECT_EQ(emissions, 1);
}

TEST_F(RoomTimelinesSynapse, ABackupAnswering5xxBacksOffAndTheKeyComesOnceItAnswersAgain)
{
    const auto user = runTask(registerUser(u"tl-backup-5xx"_s));
    startOtherDevice(user, u"zv-5xx readable after the outage"_s);
    ASSERT_FALSE(HasFatalFailure());
    const auto backupKey = otherEncryption_->secrets().secret(u"m.megolm_backup.v1"_s);
    ASSERT_TRUE(backupKey);
    const auto privateKey = platform::crypto::decodeUnpaddedBase64(*backupKey);
    ASSERT_TRUE(privateKey);

    FaultServer faults;
    faults.on("/backup-keys", FaultReply::body(503, R"({"errcode":"M_UNKNOWN","error":"maintenance"})",
        "application/json"));
    bool outage = true;
    auto redirect = std::make_shared<BackupFetchesToFaultServer>(faults, outage);
    MatrixService& service = signIn(user);
    service.client().httpClient()->addInterceptor(redirect);
    runTask(service.cryptoService().keyBackup(service.currentClient())->enable(*privateKey));
    ASSERT_TRUE(waitUntil([&] { return service.client().room(otherRoomId_) != nullptr; }, 30s));

    MatrixRoomServiceImpl& rooms = roomServiceOf(service);
    Lists lists;
    follow(rooms.timelines(), otherRoomId_, lists);
    const auto lease = rooms.timelines().getTimelineStream(otherRoomId_);
    const QString key = TimelineKeyRecovery::automaticBackupSessionKey(otherRoomId_, otherSessionId_);
    ASSERT_TRUE(waitUntil([&] { return rooms.timelines().recovery().failureRecord(key).has_value(); }, 30s));
    const auto record = *rooms.timelines().recovery().failureRecord(key);
    EXPECT_EQ(record.failures, 1) << "a server error is a failure, not a confirmed miss";
    const qint64 wait = QDateTime::currentDateTime().msecsTo(record.until);
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 5000);
    EXPECT_GE(redirect->redirected, 2) << "the session's fetch and the room's load both met the outage";
    EXPECT_EQ(findByBody(lists.last(), u"zv-5xx readable after the outage"_s), nullptr);

    // The backup answers again: the next attempt (12 s after the first) brings the key.
    outage = false;
    ASSERT_TRUE(waitUntil([&] {
        return findByBody(lists.last(), u"zv-5xx readable after the outage"_s) != nullptr;
    }, 40s));
    EXPECT_FALSE(rooms.timelines().recovery().failureRecord(key));
}

TEST_F(RoomTimelinesSynapse, AtMostFourTimelinesStayOpenTheLeastRecentlyUsedClosingFirst)
{
    const auto user = runTask(registerUser(u"tl-four"_s));
    MatrixService& service = signIn(user);
    QStringList roomIds;
    for (int i = 0; i < 5; ++i) {
        const json body{{"name", "Room " + std::to_string(i)}, {"preset", "private_chat"}};
        const json answer = runTask(service.client().request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body));
        roomIds.append(platform::json::readString(answer, "room_id"));
        ASSERT_TRUE(runTask(service.client().waitForRoomJoined(roomIds.back(), 20s), 30s));
    }
    MatrixRoomServiceImpl& rooms = roomServiceOf(service);
    RoomTimelines& timelines = rooms.timelines();
    std::vector<std::unique_ptr<RoomTimelines::Lease>> leases;
    for (int i = 0; i < 4; ++i) {
        leases.push_back(timelines.getTimelineStream(roomIds[i]));
        ASSERT_TRUE(waitUntil([&] { return timelines.hasOpenTimeline(roomIds[i]); }, 30s));
    }
    // The screens left the first four rooms; the first is shown again, then the fifth.
    leases.clear();
    EXPECT_TRUE(waitUntil([&] { return timelines.leaseCount(roomIds[1]) == 0; }, 10s))
        << timelines.leaseCount(roomIds[1]);
    leases.push_back(timelines.getTimelineStream(roomIds[0]));
    leases.push_back(timelines.getTimelineStream(roomIds[4]));
    ASSERT_TRUE(waitUntil([&] { return timelines.hasOpenTimeline(roomIds[4]); }, 30s));
    EXPECT_EQ(timelines.openRoomIds().size(), 4) << "leases " << timelines.leaseCount(roomIds[1]) << " order "
                                                 << timelines.timelineUseOrder().join(u' ').toStdString();
    EXPECT_TRUE(timelines.hasOpenTimeline(roomIds[0]));
    EXPECT_FALSE(timelines.hasOpenTimeline(roomIds[1])) << "the least recently used room closes";
    EXPECT_FALSE(timelines.timelineFor(roomIds[1]));
    ASSERT_TRUE(timelines.timelineFor(roomIds[4]));
    EXPECT_FALSE(timelines.timelineFor(roomIds[4])->empty()) << "the room's creation events";
}

TEST_F(RoomTimelinesSynapse, AutomaticKeyWorkWaitsWhileADeviceVerificationRuns)
{
    const auto user = runTask(registerUser(u"tl-verify"_s));
    startOtherDevice(user, u"zv-verify a message"_s);
    ASSERT_FALSE(HasFatalFailure());
    MatrixService& service = signIn(user);
    MatrixRoomServiceImpl& rooms = roomServiceOf(service);
    matrix::Client* client = service.currentClient();
    MatrixCryptoService& crypto = service.cryptoService();
    EXPECT_FALSE(crypto.hasActiveVerification(client));
    EXPECT_FALSE(rooms.timelines().recovery().automaticKeyBackupPaused());

    matrix::e2ee::VerificationManager* manager = crypto.verificationManager(client);
    ASSERT_NE(manager, nullptr);
    std::shared_ptr<matrix::e2ee::KeyVerification> incoming;
    const int subscription = manager->subscribeRequests(
        [&](const std::shared_ptr<matrix::e2ee::KeyVerification>& request) { incoming = request; });
    auto outgoing = runTask(otherEncryption_->verification().requestVerification(service.client().deviceId()));
    ASSERT_TRUE(waitUntil([&] { return incoming != nullptr; }, 30s));
    manager->unsubscribeRequests(subscription);
    EXPECT_TRUE(crypto.hasActiveVerification(client));
    EXPECT_TRUE(rooms.timelines().recovery().automaticKeyBackupPaused());

    ASSERT_NO_FATAL_FAILURE(confirmSasOnBothSides(*outgoing, *incoming));
    EXPECT_FALSE(crypto.hasActiveVerification(client));
    EXPECT_FALSE(rooms.timelines().recovery().automaticKeyBackupPaused());
}

} // namespace
} // namespace zv::test
