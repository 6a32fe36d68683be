// The room list of a real account against the local homeserver: the account's rooms are made by other
// users and by the account's registration device, then the account signs in through the Matrix service and
// the room service builds its list from what the sync brings.
#include "tests/core/matrix/session/session_fixture.h"

#include "core/matrix/presence/direct_peer_profiles.h"
#include "core/matrix/presence/matrix_presence_repository.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_session_hooks.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

// One user's requests on the homeserver.
class Homeserver
{
public:
    explicit Homeserver(const TestUser& user) : user_(user), api_(nullptr, homeserverUrl(), user.accessToken) {}

    nlohmann::json call(const char* method, const QStringList& path, nlohmann::json body = nlohmann::json::object())
    {
        return runTask(api_.request(method, matrix::Api::clientPath(path), {}, std::move(body)));
    }

    QString createRoom(nlohmann::json body)
    {
        return platform::json::readString(call("POST", {u"createRoom"_s}, std::move(body)), "room_id");
    }
    void join(const QString& roomId) { call("POST", {u"join"_s, roomId}); }
    QString send(const QString& roomId, nlohmann::json content, const QString& type = u"m.room.message"_s)
    {
        const QString txn = u"t%1"_s.arg(++txn_);
        return platform::json::readString(call("PUT", {u"rooms"_s, roomId, u"send"_s, type, txn}, std::move(content)),
            "event_id");
    }
    QString say(const QString& roomId, const char* text) { return send(roomId, {{"msgtype", "m.text"}, {"body", text}}); }
    void setDisplayName(const char* name)
    {
        call("PUT", {u"profile"_s, user_.userId, u"displayname"_s}, {{"displayname", name}});
    }
    void roomAccountData(const QString& roomId, const QString& type, nlohmann::json content)
    {
        call("PUT", {u"user"_s, user_.userId, u"rooms"_s, roomId, u"account_data"_s, type}, std::move(content));
    }
    void accountData(const QString& type, nlohmann::json content)
    {
        call("PUT", {u"user"_s, user_.userId, u"account_data"_s, type}, std::move(content));
    }

private:
    const TestUser& user_;
    matrix::Api api_;
    int txn_ = 0;
};

// Resets the room service at every sign-in, as the application's session hooks do.
class RoomServiceSessionHooks final : public MatrixSessionHooks
{
public:
    void resetRoomService(bool rebindListeners) override
    {
        if (service)
            service->resetForNewAccount(rebindListeners);
    }
    MatrixRoomServiceImpl* service = nullptr;
};

class RoomListSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
    }

    // One run of the application: a Matrix service with a room service attached.
    MatrixService& startRun()
    {
        auto hooks = std::make_shared<RoomServiceSessionHooks>();
        MatrixService& matrix = startService(hooks);
        matrix.attachSyncServices(std::make_shared<MatrixPresenceSessionImpl>(), peers_);
        rooms_ = std::make_unique<MatrixRoomServiceImpl>(matrix);
        hooks->service = rooms_.get();
        QObject::connect(rooms_.get(), &MatrixRoomService::roomListEmitted,
            [this](const RoomInfoList& list) { lastEmitted_ = list.toVector(); ++emissions_; });
        matrix_ = &matrix;
        return matrix;
    }

    // Signs the account in through a Matrix service with a room service attached.
    MatrixRoomServiceImpl& signIn(const TestUser& user)
    {
        MatrixService& matrix = startRun();
        runTask(matrix.loginWithPassword(homeserverUrl().toString(), user.password, user.userId), 60s);
        return *rooms_;
    }

    // Ends the run and starts the next one on the same machine: the account comes back from the keyring and
    // its rooms from the store, with the events an earlier sync stored.
    MatrixRoomServiceImpl& restart()
    {
        rooms_.reset();
        stopService(*matrix_);
        peers_ = std::make_shared<DirectPeerProfileSessionImpl>();
        MatrixService& matrix = startRun();
        runTask(matrix.initialize(), 60s);
        EXPECT_TRUE(matrix.isLoggedIn());
        return *rooms_;
    }

    void TearDown() override
    {
        rooms_.reset();
        MatrixSessionFixture::TearDown();
    }

    static std::optional<RoomInfo> find(const std::vector<RoomInfo>& rooms, const QString& roomId)
    {
        const auto it = std::find_if(rooms.begin(), rooms.end(), [&](const RoomInfo& r) { return r.roomId == roomId; });
        if (it == rooms.end())
            return std::nullopt;
        return *it;
    }

    static int indexOf(const std::vector<RoomInfo>& rooms, const QString& roomId)
    {
        const auto it = std::find_if(rooms.begin(), rooms.end(), [&](const RoomInfo& r) { return r.roomId == roomId; });
        return it == rooms.end() ? -1 : static_cast<int>(it - rooms.begin());
    }

    // Waits until the room's row shows `line`.
    bool waitForLine(MatrixRoomServiceImpl& service, const QString& roomId, const QString& line)
    {
        return waitUntil([&] {
            const auto room = find(service.getRooms(), roomId);
            return room && room->lastMessage == line;
        }, 30s);
    }

    std::shared_ptr<DirectPeerProfileSessionImpl> peers_ = std::make_shared<DirectPeerProfileSessionImpl>();
    MatrixService* matrix_ = nullptr;
    std::unique_ptr<MatrixRoomServiceImpl> rooms_;
    std::vector<RoomInfo> lastEmitted_;
    int emissions_ = 0;
};

TEST_F(RoomListSynapse, TheListHasOneRowPerPeerAndHidesSpacesAndFeedRooms)
{
    const auto alice = runTask(registerUser(u"rl-alice"_s));
    const auto bob = runTask(registerUser(u"rl-bob"_s));
    const auto carol = runTask(registerUser(u"rl-carol"_s));
    Homeserver a(alice), b(bob), c(carol);
    b.setDisplayName("Bob Trần");

    const nlohmann::json dm{{"is_direct", true}, {"preset", "trusted_private_chat"},
        {"invite", {bob.userId.toStdString()}}};
    const QString dm1 = a.createRoom(dm);
    const QString dm2 = a.createRoom(dm);
    b.join(dm1);
    b.join(dm2);
    b.say(dm1, "tin cũ");
    b.say(dm2, "tin mới");
    a.accountData(u"m.direct"_s, {{bob.userId.toStdString(), {dm1.toStdString(), dm2.toStdString()}}});

    const QString group = a.createRoom({{"name", "Nhóm dự án"}, {"preset", "private_chat"}});
    a.say(group, "chào nhóm");
    const QString invite = c.createRoom({{"name", "Lời mời của Carol"}, {"invite", {alice.userId.toStdString()}}});
    const QString space = a.createRoom({{"name", "Không gian"}, {"creation_content", {{"type", "m.space"}}}});
    const QString feed = a.createRoom({{"name", "Bảng tin"}, {"topic", "Company SOCIAL.Feed"}});
    const QString muted = a.createRoom({{"name", "Phòng im lặng"}, {"preset", "private_chat"}});
    a.call("PUT", {u"pushrules"_s, u"global"_s, u"override"_s, muted},
        {{"conditions", {{{"kind", "event_match"}, {"key", "room_id"}, {"pattern", muted.toStdString()}}}},
            {"actions", {"dont_notify"}}});

    MatrixRoomServiceImpl& service = signIn(alice);
    ASSERT_TRUE(waitUntil([&] {
        const auto list = service.getRooms();
        return find(list, group) && find(list, invite) && find(list, muted) && (find(list, dm1) || find(list, dm2))
            && service.isDirectChatRoom(*service.getRoomById(dm2));
    }, 30s));
    ASSERT_TRUE(waitForLine(service, dm2, u"tin mới"_s));

    const auto list = service.getRooms();
    EXPECT_EQ(list.size(), 4u);
    EXPECT_FALSE(find(list, dm1)) << "two direct chats with one peer give one row: the later one";
    EXPECT_FALSE(find(list, space));
    EXPECT_FALSE(find(list, feed));
    EXPECT_EQ(indexOf(list, invite), 0) << "invites come first";
    EXPECT_EQ(list[0].membership, matrix::Membership::Invite);

    const auto peerRow = *find(list, dm2);
    ASSERT_NE(peers_->repository(), nullptr);
    const auto learnt = peers_->repository()->cached(bob.userId);
    ASSERT_TRUE(learnt) << "the peer's name comes from the room's member state; nothing asked for it";
    EXPECT_EQ(learnt->displayName, u"Bob Trần"_s);
    EXPECT_TRUE(peerRow.isDirect);
    EXPECT_EQ(peerRow.directPeerUserId, bob.userId);
    EXPECT_EQ(peerRow.name, u"Bob Trần"_s);
    EXPECT_EQ(peerRow.lastMessageSenderName, u"Bob Trần"_s);
    EXPECT_FALSE(peerRow.isLastMessageFromMe);

    const auto groupRow = *find(list, group);
    EXPECT_FALSE(groupRow.isDirect);
    EXPECT_EQ(groupRow.name, u"Nhóm dự án"_s);
    EXPECT_EQ(groupRow.lastMessage, u"chào nhóm"_s);
    EXPECT_EQ(groupRow.lastMessageSenderName, u"Bạn"_s);
    EXPECT_TRUE(find(list, muted)->isMuted);
    EXPECT_FALSE(groupRow.isMuted);

    ASSERT_TRUE(waitUntil([&] { return emissions_ > 0 && find(lastEmitted_, group).has_value(); }));
    EXPECT_EQ(service.getRoomInfoById(group)->name, u"Nhóm dự án"_s);
    EXPECT_EQ(service.getRoomInfoById(space)->isSpace, true);
}

TEST_F(RoomListSynapse, AKickShowsWhoRemovedWhomAndDoesNotMoveTheRoomUp)
{
    const auto alice = runTask(registerUser(u"rl-kick-alice"_s));
    const auto bob = runTask(registerUser(u"rl-kick-bob"_s));
    const auto carol = runTask(registerUser(u"rl-kick-carol"_s));
    Homeserver a(alice), b(bob), c(carol);
    b.setDisplayName("Bob Trần");
    c.setDisplayName("Carol Nguyễn");

    const QString kicked = c.createRoom({{"name", "Nhóm A"}, {"preset", "private_chat"},
        {"invite", {alice.userId.toStdString(), bob.userId.toStdString()}}});
    a.join(kicked);
    b.join(kicked);
    c.say(kicked, "tin A");
    const QString quiet = a.createRoom({{"name", "Nhóm B"}, {"preset", "private_chat"}});
    a.say(quiet, "tin B");

    MatrixRoomServiceImpl& service = signIn(alice);
    ASSERT_TRUE(waitForLine(service, quiet, u"tin B"_s));
    ASSERT_TRUE(waitForLine(service, kicked, u"tin A"_s));
    EXPECT_LT(indexOf(service.getRooms(), quiet), indexOf(service.getRooms(), kicked));

    c.call("POST", {u"rooms"_s, kicked, u"kick"_s}, {{"user_id", bob.userId.toStdString()}});
    ASSERT_TRUE(waitForLine(service, kicked, u"Carol Nguyễn đã xóa Bob Trần khỏi nhóm"_s));
    const auto list = service.getRooms();
    EXPECT_LT(indexOf(list, quiet), indexOf(list, kicked)) << "the kick is newer but does not bump the room";
    const auto row = *find(list, kicked);
    EXPECT_LT(*row.lastActivityTime, *row.lastMessageTime);
}

TEST_F(RoomListSynapse, EditsRedactionsAndUnreadRoomsWithoutMessagesHaveTheirPreview)
{
    const auto alice = runTask(registerUser(u"rl-prev-alice"_s));
    const auto bob = runTask(registerUser(u"rl-prev-bob"_s));
    Homeserver a(alice), b(bob);

    const QString edited = a.createRoom({{"name", "Nhóm sửa"}, {"preset", "private_chat"}});
    const QString original = a.say(edited, "xin chao");
    a.send(edited, {{"msgtype", "m.text"}, {"body", "* xin chào"},
                       {"m.new_content", {{"msgtype", "m.text"}, {"body", "xin chào"}}},
                       {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", original.toStdString()}}}});

    const QString redacted = a.createRoom({{"name", "Nhóm thu hồi"}, {"preset", "private_chat"},
        {"invite", {bob.userId.toStdString()}}});
    b.join(redacted);
    const QString secret = b.say(redacted, "bí mật");
    b.call("PUT", {u"rooms"_s, redacted, u"redact"_s, secret, u"r1"_s}, nlohmann::json::object());

    // No event of this room may stand for it: only pings the list does not show.
    const QString empty = a.createRoom({{"name", "Nhóm trống"}, {"preset", "private_chat"}});
    for (int i = 0; i < 30; ++i)
        a.send(empty, {{"n", i}}, u"com.example.ping"_s);
    a.roomAccountData(empty, u"m.marked_unread"_s, {{"unread", true}});

    MatrixRoomServiceImpl& service = signIn(alice);
    EXPECT_TRUE(waitForLine(service, edited, u"xin chào"_s));
    EXPECT_TRUE(waitForLine(service, redacted, u"Tin nhắn đã bị thu hồi"_s));
    EXPECT_TRUE(waitForLine(service, empty, u"Tin nhắn mới"_s));
    const auto row = service.getRoomInfoById(empty);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isUnread);
}

// What a room's row says of its newest message, whatever that message carries: a payload that only the client
// reads (poll, vote, task, task update, ciphertext without its key) never shows as it is sent.
struct PreviewCase
{
    const char* name;
    bool encryptedRoom;
    const char* eventType;
    nlohmann::json content;
    const char* line; // the row's line; the message before it when the newest one never stands for the room
};

TEST_F(RoomListSynapse, EveryKindOfNewestMessageHasItsPreviewLine)
{
    const std::vector<PreviewCase> cases{
        {"plain text", false, "m.room.message", {{"msgtype", "m.text"}, {"body", "Hẹn gặp lúc 9 giờ"}},
            "Hẹn gặp lúc 9 giờ"},
        {"poll start", false, "m.room.message",
            {{"msgtype", "m.text"},
                {"body", "📊 [POLL_DATA]: {\"type\":\"poll\",\"poll\":{\"id\":\"p1\",\"question\":\"Ăn trưa ở đâu?\","
                         "\"options\":[{\"id\":\"o1\",\"text\":\"Phở\",\"voterIds\":[],\"voterNames\":[]}]}}"},
                {"type", "poll"}, {"poll", {{"id", "p1"}, {"question", "Ăn trưa ở đâu?"}}}},
            "📊 [Bình chọn] Ăn trưa ở đâu?"},
        {"vote", false, "m.room.message",
            {{"msgtype", "m.text"},
                {"body", "🗳️ [POLL_VOTE]: {\"type\":\"poll_vote\",\"poll_id\":\"p1\",\"poll_event_id\":\"$p\","
                         "\"selected_options\":[\"o1\"]}"},
                {"type", "poll_vote"}, {"poll_id", "p1"}},
            "Chào cả nhóm"},
        {"task", false, "m.room.message",
            {{"msgtype", "m.text"},
                {"body", "📋 [NHIỆM VỤ]: Báo cáo quý\n⏰ Hạn chót: Không có hạn chót\n👤 Người thực hiện: Cả nhóm\n"
                         "[TASK_DATA]: {\"type\":\"task\",\"task\":{\"id\":\"t1\",\"title\":\"Báo cáo quý\"}}"},
                {"type", "task"}, {"task", {{"id", "t1"}, {"title", "Báo cáo quý"}}}},
            "📋 [NHIỆM VỤ]: Báo cáo quý"},
        {"task status", false, "m.room.message",
            {{"msgtype", "m.text"},
                {"body", "📋 [TASK_UPDATE]: {\"type\":\"task_update\",\"task_id\":\"t1\",\"task_event_id\":\"$t\","
                         "\"status\":\"completed\"}"},
                {"type", "task_update"}, {"task_id", "t1"}, {"status", "completed"}},
            "Chào cả nhóm"},
        {"task note", false, "m.room.message",
            {{"msgtype", "m.text"},
                {"body", "📝 [TASK_UPDATE]: {\"type\":\"task_update\",\"task_id\":\"t1\",\"note\":{\"id\":\"n1\","
                         "\"text\":\"Đã gửi bản nháp\"}}"}},
            "Chào cả nhóm"},
        {"poll closing", false, "m.room.message",
            {{"msgtype", "m.text"},
                {"body", "🔒 [POLL_CLOSE]: {\"type\":\"poll_close\",\"poll_id\":\"p1\",\"poll_event_id\":\"$p\"}"},
                {"type", "poll_close"}},
            "Chào cả nhóm"},
        // Ciphertext of a session no device ever shared.
        {"undecryptable", true, "m.room.encrypted",
            {{"algorithm", "m.megolm.v1.aes-sha2"}, {"ciphertext", "AwgAEnB5RhFbxB3nrbs0Ti+u1JpuQp3C2DFqGs9fVWeM"},
                {"device_id", "NOKEYS"}, {"sender_key", "3GX6A1mXRP0bA4cwN+lDjTWZ12J3eKc1sFCSl1fA0R8"},
                {"session_id", "0mF2mAuhkc4zAmUQMk5QeX8gN0x4RgVhYbSQ3wyVb5M"}},
            "🔒 Tin nhắn chưa thể giải mã"},
    };

    const auto alice = runTask(registerUser(u"rl-kinds-alice"_s));
    Homeserver a(alice);
    std::vector<QString> rooms;
    for (const PreviewCase& c : cases) {
        nlohmann::json body{{"name", c.name}, {"preset", "private_chat"}};
        if (c.encryptedRoom) {
            body["initial_state"] = nlohmann::json::array({{{"type", "m.room.encryption"}, {"state_key", ""},
                {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
        }
        const QString room = a.createRoom(body);
        a.say(room, "Chào cả nhóm");
        a.send(room, c.content, QString::fromUtf8(c.eventType));
        rooms.push_back(room);
    }

    MatrixRoomServiceImpl& service = signIn(alice);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString expected = QString::fromUtf8(cases[i].line);
        EXPECT_TRUE(waitForLine(service, rooms[i], expected))
            << find(service.getRooms(), rooms[i]).value_or(RoomInfo{}).lastMessage.value_or(u"(none)"_s).toStdString();
    }
}

// A vote for option `option` of poll p1: never a room's preview.
nlohmann::json pollVote(int option)
{
    const std::string body = "🗳️ [POLL_VOTE]: {\"type\":\"poll_vote\",\"poll_id\":\"p1\",\"poll_event_id\":\"$p\","
                             "\"selected_options\":[\"o" + std::to_string(option) + "\"]}";
    return {{"msgtype", "m.text"}, {"body", body}, {"type", "poll_vote"}, {"poll_id", "p1"}};
}

// More payloads that never stand for a room than the sync and the stored events hold, on top of the last message:
// the row still finds that message further back in the room's history on the server.
TEST_F(RoomListSynapse, AMessageBehindManyVotesIsStillThePreviewLine)
{
    const auto alice = runTask(registerUser(u"rl-votes-alice"_s));
    Homeserver a(alice);
    const QString room = a.createRoom({{"name", "Nhóm bình chọn"}, {"preset", "private_chat"}});
    a.say(room, "Chốt quán ăn trưa");
    for (int i = 0; i < 30; ++i)
        a.send(room, pollVote(i % 3));

    MatrixRoomServiceImpl& service = signIn(alice);
    EXPECT_TRUE(waitForLine(service, room, u"Chốt quán ăn trưa"_s))
        << find(service.getRooms(), room).value_or(RoomInfo{}).lastMessage.value_or(u"(none)"_s).toStdString();
}

// The room list of the next start: the room's last event, as the store gives it back, is a vote, and no sync
// brings the room's events again. The line is the heal's alone, which finds the message among the stored events;
// the list that asked for the heal shows that message, not the line of a room without one.
TEST_F(RoomListSynapse, AfterARestartTheMessageBeforeAVoteIsStillThePreviewLine)
{
    const auto alice = runTask(registerUser(u"rl-restart-alice"_s));
    Homeserver a(alice);
    const QString room = a.createRoom({{"name", "Nhóm khởi động lại"}, {"preset", "private_chat"}});
    a.say(room, "Chào cả nhóm");
    a.send(room, pollVote(1));
    MatrixRoomServiceImpl& first = signIn(alice);
    ASSERT_TRUE(waitUntil([&] { return find(first.getRooms(), room).has_value(); }, 30s));

    MatrixRoomServiceImpl& service = restart();
    EXPECT_TRUE(waitForLine(service, room, u"Chào cả nhóm"_s))
        << find(service.getRooms(), room).value_or(RoomInfo{}).lastMessage.value_or(u"(none)"_s).toStdString();
}

TEST_F(RoomListSynapse, ALocalFavouriteOrderShowsUntilTheServerCaughtUp)
{
    const auto alice = runTask(registerUser(u"rl-fav-alice"_s));
    Homeserver a(alice);
    const QString room = a.createRoom({{"name", "Nhóm ghim"}, {"preset", "private_chat"}});
    a.say(room, "chào");
    auto tag = [&](double order) {
        a.call("PUT", {u"user"_s, alice.userId, u"rooms"_s, room, u"tags"_s, u"m.favourite"_s}, {{"order", order}});
    };
    tag(0.5);

    MatrixRoomServiceImpl& service = signIn(alice);
    ASSERT_TRUE(waitUntil([&] {
        const auto info = service.getRoomInfoById(room);
        return info && info->favouriteOrder == 0.5;
    }, 30s));
    service.setFavouriteOrderOverride(room, 0.25);
    EXPECT_EQ(service.getRoomInfoById(room)->favouriteOrder, 0.25);
    EXPECT_TRUE(find(service.getRooms(), room)->isFavourite);

    tag(0.2500005);
    ASSERT_TRUE(waitUntil([&] { return service.getRoomInfoById(room)->favouriteOrder == 0.2500005; }, 30s));
    // The override was dropped once the server caught up: a later server order shows as it is.
    tag(0.9);
    EXPECT_TRUE(waitUntil([&] { return service.getRoomInfoById(room)->favouriteOrder == 0.9; }, 30s));
}

} // namespace
} // namespace zv::test
