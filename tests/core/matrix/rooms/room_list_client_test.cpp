// The healing of a room's last event over a real client and store, with the homeserver's answers injected
// by an interceptor of the client's HTTP stack: it counts the requests the heal makes and answers the
// history request with nothing, which a real server does not do on demand.
#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/rooms/chat_room_sorter.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "host/services/registrations.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

// A record as a failed comparison shows it.
void PrintTo(const RoomInfo& room, std::ostream* os)
{
    auto text = [](const std::optional<QString>& value) { return value ? value->toStdString() : std::string("-"); };
    auto time = [](const std::optional<QDateTime>& value) {
        return value ? std::to_string(value->toMSecsSinceEpoch()) : std::string("-");
    };
    *os << room.roomId.toStdString() << " '" << room.name.toStdString() << "' line '" << text(room.lastMessage)
        << "' sender " << text(room.lastMessageSenderId) << " '" << text(room.lastMessageSenderName) << "' mine "
        << bool(room.isLastMessageFromMe) << " status " << (room.lastMessageStatus ? int(*room.lastMessageStatus) : -1)
        << " times " << time(room.lastMessageTime) << "/" << time(room.lastActivityTime) << " last "
        << text(room.lastEventId) << "@" << time(room.lastEventTime) << " unread " << room.unreadCount << "/"
        << room.highlightCount << " topic '" << room.topic.toStdString() << "' heroes "
        << room.heroes.join(u',').toStdString() << " members " << room.memberCount.value_or(-1) << "/"
        << room.invitedMemberCount << " avatar " << text(room.avatarUrl) << " flags " << room.isDirect
        << room.isEncrypted << room.isSpace << room.isUnread << room.isFavourite << room.isMuted << " order "
        << room.favouriteOrder.value_or(-1) << " membership " << int(room.membership) << " explicit '"
        << room.explicitRoomName.toStdString() << "' alias '" << room.canonicalAlias.toStdString() << "' peer "
        << text(room.directPeerUserId) << " '" << text(room.directPeerDisplayName) << "' "
        << int(room.peerAvailability) << " level " << room.ownPowerLevel.get();
}

namespace {

const std::string kOwner = "@owner:example.org";

class ScriptedHomeserver final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        platform::http::HttpResponse response;
        response.status = 200;
        response.headers = platform::http::HttpHeaders{{"Content-Type", "application/json"}};
        response.url = request.url;
        const QString path = request.url.path();
        requests.append(path);
        if (path.endsWith(u"/sync"_s) && !syncs.empty()) {
            response.body = QByteArray::fromStdString(syncs.front().dump());
            syncs.pop_front();
        } else if (path.endsWith(u"/messages"_s)) {
            response.body = R"({"chunk":[],"start":"a"})";
        } else {
            response.body = "{}";
        }
        co_return platform::http::HttpDecision::answer(std::move(response));
    }

    std::deque<nlohmann::json> syncs;
    QStringList requests;
};

nlohmann::json stateEvent(const std::string& type, const std::string& key, nlohmann::json content, int n)
{
    return {{"type", type}, {"state_key", key}, {"sender", kOwner}, {"event_id", "$st" + std::to_string(n)},
        {"origin_server_ts", 1000 + n}, {"content", std::move(content)}};
}

class RoomListOverClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerSqlite(registry_.registrarFor(platform::names::sqlite));
        platform::setRegistry(&registry_);
        openClient();
        service_ = std::make_unique<MatrixRoomServiceImpl>(matrix_);
        service_->setClock(clock_);
        service_->setClientSource([this] { return client_.get(); });
    }

    void TearDown() override
    {
        service_.reset();
        test::runTask(client_->dispose());
        platform::setRegistry(nullptr);
    }

    // A client of the account on the test's store: the first one signs in, a later one restores from the store.
    void openClient()
    {
        auto http = std::make_shared<platform::http::HttpClient>();
        http->addInterceptor(server_);
        matrix::ClientOptions options;
        options.clientName = u"room list test"_s;
        options.databasePath = folder_.filePath(u"store.db"_s);
        options.storeKey = storeKey_;
        options.backgroundSync = false;
        client_ = std::make_unique<matrix::Client>(std::move(options), std::move(http));
        if (signedIn_) {
            ASSERT_TRUE(test::runTask(client_->restore()));
            return;
        }
        matrix::SessionCredentials credentials;
        credentials.accessToken = u"token"_s;
        credentials.userId = QString::fromStdString(kOwner);
        credentials.deviceId = u"DEVICE"_s;
        credentials.homeserver = QUrl(u"https://example.org"_s);
        test::runTask(client_->init(credentials));
        signedIn_ = true;
    }

    // The application quit and started again on the same store, while the service stays.
    void reopenClient()
    {
        test::runTask(client_->dispose());
        client_.reset();
        openClient();
    }

    void sync(nlohmann::json response)
    {
        server_->syncs.push_back(std::move(response));
        test::runTask(client_->oneShotSync(30s));
    }

    // A joined group of two with a name, and the given timeline.
    static nlohmann::json joinedRoom(
        std::vector<nlohmann::json> timeline, nlohmann::json roomAccountData = nlohmann::json::array())
    {
        return {{"summary", {{"m.joined_member_count", 2}, {"m.heroes", {"@guest:example.org"}}}},
            {"state", {{"events", {stateEvent("m.room.create", "", {{"room_version", "10"}}, 1),
                                      stateEvent("m.room.name", "", {{"name", "Nhóm"}}, 2),
                                      stateEvent("m.room.join_rules", "", {{"join_rule", "invite"}}, 3),
                                      stateEvent("m.room.member", kOwner, {{"membership", "join"}}, 4)}}}},
            {"timeline", {{"events", std::move(timeline)}, {"limited", false}}},
            {"account_data", {{"events", std::move(roomAccountData)}}}};
    }

    static nlohmann::json message(int n, const std::string& sender, nlohmann::json content)
    {
        return {{"type", "m.room.message"}, {"sender", sender}, {"event_id", "$m" + std::to_string(n)},
            {"origin_server_ts", 10'000 + n}, {"content", std::move(content)}};
    }

    QTemporaryDir folder_;
    QByteArray storeKey_ = platform::crypto::randomBytes(32);
    bool signedIn_ = false;
    platform::PlatformRegistry registry_;
    std::shared_ptr<ScriptedHomeserver> server_ = std::make_shared<ScriptedHomeserver>();
    std::unique_ptr<matrix::Client> client_;
    MatrixService matrix_{MatrixService::Dependencies{}};
    std::shared_ptr<ManualRoomServiceClock> clock_ = std::make_shared<ManualRoomServiceClock>();
    std::unique_ptr<MatrixRoomServiceImpl> service_;
};

TEST_F(RoomListOverClient, AHealThatFindsOnlyProfileChangesAndPollVotesAsksTheServerOnceAndKeepsTheRoom)
{
    const nlohmann::json rename = {{"type", "m.room.member"}, {"state_key", kOwner}, {"sender", kOwner},
        {"event_id", "$p1"}, {"origin_server_ts", 20'000}, {"content", {{"membership", "join"}, {"displayname", "Chủ"}}},
        {"unsigned", {{"prev_content", {{"membership", "join"}, {"displayname", "Owner"}}}}}};
    const nlohmann::json vote = message(2, kOwner, {{"msgtype", "m.text"}, {"body", "🗳️ [POLL_VOTE]: {}"}});
    sync({{"next_batch", "s1"}, {"rooms", {{"join", {{"!quiet:example.org", joinedRoom({rename, vote})}}}}}});
    const QString roomId = u"!quiet:example.org"_s;
    const auto before = client_->room(roomId)->lastEvent();
    server_->requests.clear();

    const auto record = service_->getRoomInfoById(roomId);
    ASSERT_TRUE(record);
    ASSERT_TRUE(test::waitUntil([&] { return service_->healsInFlight() == 0; }));
    EXPECT_EQ(server_->requests.filter(u"/messages"_s).size(), 1) << server_->requests.join(u", "_s).toStdString();
    const auto after = client_->room(roomId)->lastEvent();
    EXPECT_EQ(after.has_value(), before.has_value());
    if (after && before) {
        EXPECT_EQ(after->id(), before->id());
    }

    // Within 180 s the room is not healed again.
    service_->dropRoomRecord(roomId);
    service_->getRoomInfoById(roomId);
    EXPECT_EQ(server_->requests.filter(u"/messages"_s).size(), 1);
}

// The list reuses the records of rooms nothing touched; every change that can alter a row still shows in the
// next list: a tag, a new power level, a count changed in memory and a last event set outside sync.
TEST_F(RoomListOverClient, ChangesBetweenListsShowInTheNextList)
{
    const QString roomId = u"!team:example.org"_s;
    auto withPowerLevel = [](int level, int n) {
        return stateEvent("m.room.power_levels", "", {{"users", {{kOwner, level}}}}, n);
    };
    auto room = joinedRoom({message(1, "@guest:example.org", {{"msgtype", "m.text"}, {"body", "Chào"}})});
    room["state"]["events"].push_back(withPowerLevel(50, 5));
    sync({{"next_batch", "s1"}, {"rooms", {{"join", {{roomId.toStdString(), room}}}}}});
    auto rowOf = [&]() -> RoomInfo {
        const auto rooms = service_->getRooms();
        const auto it = std::find_if(rooms.begin(), rooms.end(), [&](const RoomInfo& r) { return r.roomId == roomId; });
        EXPECT_NE(it, rooms.end());
        return it == rooms.end() ? RoomInfo{} : *it;
    };
    const RoomInfo first = rowOf();
    EXPECT_FALSE(first.isFavourite);
    EXPECT_EQ(first.ownPowerLevel, 50);
    EXPECT_EQ(first.lastMessage, u"Chào"_s);
    EXPECT_EQ(rowOf(), first);

    // A sync that brings the room only the given section.
    auto syncRoom = [&](const std::string& batch, const char* section, nlohmann::json event) {
        nlohmann::json joined;
        joined[roomId.toStdString()][section]["events"] = nlohmann::json::array({std::move(event)});
        sync({{"next_batch", batch}, {"rooms", {{"join", joined}}}});
    };
    syncRoom("s2", "account_data",
        {{"type", "m.tag"}, {"content", {{"tags", {{"m.favourite", {{"order", 0.25}}}}}}}});
    const RoomInfo tagged = rowOf();
    EXPECT_TRUE(tagged.isFavourite);
    EXPECT_EQ(tagged.favouriteOrder, 0.25);

    syncRoom("s3", "state", withPowerLevel(100, 6));
    EXPECT_EQ(rowOf().ownPowerLevel, 100);

    auto held = client_->room(roomId);
    held->setNotificationCount(3);
    EXPECT_EQ(rowOf().unreadCount, 3);

    const auto newer = message(7, "@guest:example.org", {{"msgtype", "m.text"}, {"body", "Tin mới"}});
    held->setLastEvent(matrix::Event(newer, matrix::Event::Status::Synced, roomId));
    const RoomInfo last = rowOf();
    EXPECT_EQ(last.lastEventId, u"$m7"_s);
    EXPECT_EQ(last.lastMessage, u"Tin mới"_s);
}

// The viewer's level in a group is read from the room's power levels only when a row or the managed-groups sort
// asks for it. Rows of rooms whose levels nobody read yet, after the application started again on its store (the
// power levels then wait in the store), show the level the room gives, and that sort orders them by it; so do the
// rows of a client opened again while the service kept the records of the one before.
TEST_F(RoomListOverClient, LevelsReadOnlyWhenAskedForShowAndSortAsTheRoomsGiveThem)
{
    struct Group
    {
        std::string roomId;
        int level;
        int newest; // the number of its message: the higher, the newer
    };
    const std::vector<Group> groups{{"!admin:example.org", 100, 1}, {"!mod:example.org", 50, 2},
        {"!member:example.org", 0, 3}, {"!owner-default:example.org", -1, 4}};
    nlohmann::json joined;
    int n = 10;
    for (const auto& group : groups) {
        auto room = joinedRoom({message(group.newest, "@guest:example.org", {{"msgtype", "m.text"}, {"body", "Chào"}})});
        nlohmann::json levels{{"users", {{"@guest:example.org", 100}}}, {"users_default", 0}};
        if (group.level >= 0)
            levels["users"][kOwner] = group.level;
        else
            levels["users_default"] = 50; // the owner takes the room's default level
        room["state"]["events"].push_back(stateEvent("m.room.power_levels", "", levels, ++n));
        joined[group.roomId] = room;
    }
    sync({{"next_batch", "s1"}, {"rooms", {{"join", joined}}}});
    const auto before = service_->getRooms();
    ASSERT_EQ(before.size(), groups.size());

    auto levelOf = [&](const std::string& roomId) {
        const auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.roomId == roomId; });
        return it == groups.end() ? -2 : (it->level >= 0 ? it->level : 50);
    };
    auto roomIdsOf = [](const std::vector<RoomInfo>& rows) {
        std::vector<std::string> ids;
        for (const auto& row : rows)
            ids.push_back(row.roomId.toStdString());
        return ids;
    };

    reopenClient();
    const auto rows = service_->getRooms();
    ASSERT_EQ(rows.size(), groups.size());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.roomId.toStdString());
        EXPECT_FALSE(row.ownPowerLevel.isKnown());
        EXPECT_EQ(row.ownPowerLevel, levelOf(row.roomId.toStdString()));
        // An equal record built at once, with the level read when it was built, is the same record.
        RoomInfo eager = row;
        eager.ownPowerLevel =
            MatrixRoomServiceImpl::userPowerLevel(*client_->room(row.roomId), QString::fromStdString(kOwner));
        EXPECT_EQ(eager, row);
    }
    EXPECT_EQ(roomIdsOf(rows), (std::vector<std::string>{"!owner-default:example.org", "!member:example.org",
                                   "!mod:example.org", "!admin:example.org"}));

    // The managed groups first, over records whose levels nobody read: a new start again, and the sort first.
    reopenClient();
    ChatRoomSortOptions managed;
    managed.mode = ChatRoomSortMode::managedGroupsFirst;
    service_->setSortOptions(managed, false);
    EXPECT_EQ(roomIdsOf(service_->getRooms()), (std::vector<std::string>{"!admin:example.org",
                                                    "!owner-default:example.org", "!mod:example.org",
                                                    "!member:example.org"}));
    // The same order as the sorter gives for the records read at once.
    std::vector<RoomInfo> eager;
    for (const auto& row : service_->getRooms()) {
        RoomInfo copy = row;
        copy.ownPowerLevel = int(row.ownPowerLevel);
        eager.push_back(copy);
    }
    std::reverse(eager.begin(), eager.end());
    EXPECT_EQ(roomIdsOf(ChatRoomSorter::sorted(eager, managed)), roomIdsOf(service_->getRooms()));
}

// After a restart the rooms' last events wait in the store as text: the list orders and filters the rooms by
// the times their columns give, and each row's line is worked out when the row first reads it. Every order,
// every filter and every row read that way equals the list the service built before the restart from the
// events the sync delivered (each line worked out with its record).
class LinesAfterRestart : public RoomListOverClient
{
protected:
    // The application started again on its store: a new client restored from it and a new room service.
    void restartApplication()
    {
        service_.reset();
        reopenClient();
        service_ = std::make_unique<MatrixRoomServiceImpl>(matrix_);
        service_->setClock(clock_);
        service_->setClientSource([this] { return client_.get(); });
    }

    // Groups whose last events are of every kind a line is made of, with unread, pinned and muted rooms.
    void syncRooms()
    {
        auto named = [](const std::string& name, std::vector<nlohmann::json> timeline) {
            auto room = joinedRoom(std::move(timeline));
            room["state"]["events"][1]["content"]["name"] = name;
            return room;
        };
        const nlohmann::json text = {{"msgtype", "m.text"}, {"body", "Chào cả nhóm"}};
        nlohmann::json joined;
        joined["!text:example.org"] = named("Kế toán", {message(1, "@guest:example.org", text)});
        joined["!mine:example.org"] =
            named("Bán hàng", {message(2, kOwner, {{"msgtype", "m.text"}, {"body", "Tôi gửi"}})});
        joined["!vote:example.org"] = named("Bình chọn", {message(3, "@guest:example.org", text),
            message(4, kOwner, {{"msgtype", "m.text"}, {"body", "🗳️ [POLL_VOTE]: {}"}})});
        joined["!renamed:example.org"] =
            named("Dự án", {stateEvent("m.room.name", "", {{"name", "Dự án mới"}}, 40)});
        joined["!left:example.org"] = named("Ăn trưa", {message(5, "@guest:example.org", text),
            {{"type", "m.room.member"}, {"state_key", "@guest:example.org"}, {"sender", "@guest:example.org"},
                {"event_id", "$leave"}, {"origin_server_ts", 10'050}, {"content", {{"membership", "leave"}}}}});
        joined["!formatted:example.org"] = named("Zeta", {message(6, "@guest:example.org",
            {{"msgtype", "m.notice"}, {"body", "**Họp** lúc 9 giờ"}, {"format", "org.matrix.custom.html"},
                {"formatted_body", "<b>Họp</b> lúc 9 giờ"}})});
        joined["!formatted:example.org"]["unread_notifications"] = {{"notification_count", 2}, {"highlight_count", 1}};
        joined["!pinned:example.org"] = named("An ninh", {message(0, "@guest:example.org", text)});
        joined["!pinned:example.org"]["account_data"]["events"] = nlohmann::json::array(
            {{{"type", "m.tag"}, {"content", {{"tags", {{"m.favourite", {{"order", 0.5}}}}}}}}});
        joined["!redacted:example.org"] = named("Kho", {{{"type", "m.room.message"}, {"sender", "@guest:example.org"},
            {"event_id", "$gone"}, {"origin_server_ts", 10'007}, {"content", nlohmann::json::object()},
            {"unsigned", {{"redacted_because", {{"type", "m.room.redaction"}, {"sender", "@guest:example.org"}}}}}}});
        sync({{"next_batch", "s1"}, {"rooms", {{"join", joined}}}});
        roomCount_ = joined.size();
    }

    // The list after a restart in which every room's last event was read and parsed first (as a sync leaves
    // it): each record is built with its line. The records' levels are read before the client goes.
    std::vector<RoomInfo> eagerList(const ChatRoomSortOptions& options)
    {
        restartApplication();
        for (const auto& room : client_->rooms().joinedAndInvited()) {
            if (const auto last = room->lastEvent())
                room->setLastEvent(*last);
        }
        service_->setSortOptions(options, false);
        auto rows = service_->getRooms();
        for (auto& row : rows) {
            EXPECT_TRUE(row.isPreviewLineKnown()) << row.roomId.toStdString();
            row.ownPowerLevel = int(row.ownPowerLevel);
        }
        return rows;
    }

    static std::vector<QString> roomIdsOf(const std::vector<RoomInfo>& rows)
    {
        std::vector<QString> ids;
        for (const auto& row : rows)
            ids.push_back(row.roomId);
        return ids;
    }

    std::size_t roomCount_ = 0;
};

TEST_F(LinesAfterRestart, OrdersFiltersAndRowsOverLinesNotWorkedOutEqualTheListBuiltWithTheirLines)
{
    syncRooms();
    ASSERT_EQ(service_->getRooms().size(), roomCount_);
    ASSERT_TRUE(test::waitUntil([&] { return service_->healsInFlight() == 0; }));

    for (const ChatRoomSortMode mode : kChatRoomSortModes) {
        SCOPED_TRACE(int(mode));
        ChatRoomSortOptions options;
        options.mode = mode;
        const auto eager = eagerList(options);
        restartApplication();
        service_->setSortOptions(options, false);
        const auto rows = service_->getRooms();
        // A room whose history holds no event that may stand for it has its line worked out with its record.
        for (const auto& row : rows)
            EXPECT_EQ(row.isPreviewLineKnown(), row.roomId == u"!renamed:example.org"_s) << row.roomId.toStdString();
        EXPECT_EQ(roomIdsOf(rows), roomIdsOf(eager));
    }

    const auto eager = eagerList({});
    for (const RoomListFilter filter : {RoomListFilter::groups, RoomListFilter::directMessages}) {
        restartApplication();
        EXPECT_EQ(roomIdsOf(service_->getRooms(filter)),
            filter == RoomListFilter::groups ? roomIdsOf(eager) : std::vector<QString>{});
    }

    // Each row as a row reads it when it is scrolled into view, in an order no sort reads them in.
    restartApplication();
    const auto listed = service_->getRooms();
    ASSERT_EQ(listed.size(), eager.size());
    auto rows = listed;
    std::reverse(rows.begin(), rows.end());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.roomId.toStdString());
        const auto built =
            std::find_if(eager.begin(), eager.end(), [&](const RoomInfo& r) { return r.roomId == row.roomId; });
        ASSERT_NE(built, eager.end());
        EXPECT_EQ(row, *built);
    }
}

// The lines no row read are worked out in slices a while after the list, and what working one out asks for
// happens as with the records built with their lines: the room whose newest event is a vote is healed to the
// message before it, and the list then shows what the list of a restart built with every line shows.
TEST_F(LinesAfterRestart, LinesNoRowReadAreWorkedOutAfterTheListAndHealAsRecordsBuiltWithThem)
{
    syncRooms();
    service_->getRooms();
    ASSERT_TRUE(test::waitUntil([&] { return service_->healsInFlight() == 0; }));
    // The heals of the records built with their lines, before another restart: what the list then shows.
    eagerList({});
    ASSERT_TRUE(test::waitUntil([&] { return service_->healsInFlight() == 0; }));
    auto healed = service_->getRooms();
    for (auto& row : healed)
        row.ownPowerLevel = int(row.ownPowerLevel);

    restartApplication();
    const auto rows = service_->getRooms();
    const auto vote = std::find_if(
        rows.begin(), rows.end(), [](const RoomInfo& r) { return r.roomId == u"!vote:example.org"_s; });
    ASSERT_NE(vote, rows.end());
    EXPECT_FALSE(vote->isPreviewLineKnown());
    clock_->advance(1s);
    for (const auto& row : rows)
        EXPECT_TRUE(row.isPreviewLineKnown()) << row.roomId.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return service_->healsInFlight() == 0; }));
    EXPECT_EQ(client_->room(u"!vote:example.org"_s)->lastEvent()->id(), u"$m3"_s);
    EXPECT_EQ(service_->getRooms(), healed);
}

// A room that changes after its record was listed and before anything read the record's line: the next list
// shows the room as it is now, as a record built after the change shows it.
TEST_F(LinesAfterRestart, ARoomChangedBeforeItsLineWasReadShowsAsItIsNowInTheNextList)
{
    syncRooms();
    service_->getRooms();
    ASSERT_TRUE(test::waitUntil([&] { return service_->healsInFlight() == 0; }));
    restartApplication();
    const auto listed = service_->getRooms();
    const auto before = std::find_if(
        listed.begin(), listed.end(), [](const RoomInfo& r) { return r.roomId == u"!text:example.org"_s; });
    ASSERT_NE(before, listed.end());
    ASSERT_FALSE(before->isPreviewLineKnown());

    nlohmann::json joined;
    joined["!text:example.org"]["timeline"] = {{"events", {message(90, "@guest:example.org",
        {{"msgtype", "m.text"}, {"body", "Tin mới nhất"}})}}, {"limited", false}};
    sync({{"next_batch", "s2"}, {"rooms", {{"join", joined}}}});

    const auto rows = service_->getRooms();
    ASSERT_FALSE(rows.empty());
    const RoomInfo& top = rows.front().isFavourite ? rows.at(1) : rows.front();
    EXPECT_EQ(top.roomId, u"!text:example.org"_s);
    EXPECT_EQ(top.lastMessage, u"Tin mới nhất"_s);
    EXPECT_EQ(top.lastEventId, u"$m90"_s);
    EXPECT_EQ(top.lastActivityTime, QDateTime::fromMSecsSinceEpoch(10'090, Qt::UTC));
    EXPECT_EQ(top.lastMessageTime, top.lastActivityTime);
    // Built again from nothing, the room gives the same record.
    service_->dropRoomRecord(top.roomId);
    EXPECT_EQ(service_->getRoomInfoById(top.roomId), top);

    // The sender's name changes while the last event stays: a line not read before the change shows the new name.
    restartApplication();
    const auto renamedSender = service_->getRoomInfoById(u"!left:example.org"_s);
    ASSERT_TRUE(renamedSender && !renamedSender->isPreviewLineKnown());
    nlohmann::json named;
    named["!left:example.org"]["state"]["events"] = nlohmann::json::array({stateEvent("m.room.member",
        "@guest:example.org", {{"membership", "join"}, {"displayname", "Khách Hàng"}}, 60)});
    named["!left:example.org"]["state"]["events"][0]["sender"] = "@guest:example.org";
    sync({{"next_batch", "s3"}, {"rooms", {{"join", named}}}});
    const auto after = service_->getRoomInfoById(u"!left:example.org"_s);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->lastMessage, u"Chào cả nhóm"_s);
    EXPECT_EQ(after->lastMessageSenderName, u"Khách Hàng"_s);
    EXPECT_EQ(after->lastActivityTime, renamedSender->lastActivityTime);
}

// Whether a room of two is a direct chat rests on its state (a topic makes it a group): a topic, and later its
// removal, that arrive after the room was listed show in the next list.
TEST_F(RoomListOverClient, AStateChangeThatMakesARoomOfTwoAGroupShowsInTheNextList)
{
    const QString roomId = u"!pair:example.org"_s;
    const nlohmann::json room = {{"summary", {{"m.joined_member_count", 2}, {"m.heroes", {"@guest:example.org"}}}},
        {"state", {{"events", {stateEvent("m.room.create", "", {{"room_version", "10"}}, 1),
                                  stateEvent("m.room.join_rules", "", {{"join_rule", "invite"}}, 2),
                                  stateEvent("m.room.member", kOwner, {{"membership", "join"}}, 3)}}}},
        {"timeline", {{"events", {message(1, "@guest:example.org", {{"msgtype", "m.text"}, {"body", "Chào"}})}},
                         {"limited", false}}}};
    sync({{"next_batch", "s1"}, {"rooms", {{"join", {{roomId.toStdString(), room}}}}}});
    auto isDirectRow = [&] {
        const auto rooms = service_->getRooms();
        const auto it = std::find_if(rooms.begin(), rooms.end(), [&](const RoomInfo& r) { return r.roomId == roomId; });
        EXPECT_NE(it, rooms.end());
        return it != rooms.end() && it->isDirect;
    };
    ASSERT_TRUE(isDirectRow());
    EXPECT_TRUE(isDirectRow());

    auto syncTopic = [&](const std::string& batch, const std::string& topic, int n) {
        nlohmann::json joined;
        joined[roomId.toStdString()]["state"]["events"] =
            nlohmann::json::array({stateEvent("m.room.topic", "", {{"topic", topic}}, n)});
        sync({{"next_batch", batch}, {"rooms", {{"join", joined}}}});
    };
    syncTopic("s2", "Dự án mùa hè", 4);
    EXPECT_FALSE(isDirectRow());
    EXPECT_FALSE(service_->isDirectChatRoom(*client_->room(roomId)));

    syncTopic("s3", "", 5);
    EXPECT_TRUE(isDirectRow());
    EXPECT_TRUE(service_->isDirectChatRoom(*client_->room(roomId)));
}

// Whether a room is a space rests on its creation state: an invite whose stripped state does not say so is listed,
// and once joined the real state, which makes it a space, shows in the next list.
TEST_F(RoomListOverClient, AnInviteThatTurnsOutASpaceOnJoiningLeavesTheList)
{
    const QString roomId = u"!hall:example.org"_s;
    const nlohmann::json invited = {{"invite_state", {{"events", {
        {{"type", "m.room.member"}, {"state_key", kOwner}, {"sender", "@guest:example.org"},
            {"content", {{"membership", "invite"}}}},
        {{"type", "m.room.member"}, {"state_key", "@guest:example.org"}, {"sender", "@guest:example.org"},
            {"content", {{"membership", "join"}}}}}}}}};
    sync({{"next_batch", "s1"}, {"rooms", {{"invite", {{roomId.toStdString(), invited}}}}}});
    auto listed = [&] {
        const auto rooms = service_->getRooms();
        return std::any_of(rooms.begin(), rooms.end(), [&](const RoomInfo& r) { return r.roomId == roomId; });
    };
    ASSERT_TRUE(listed());

    const nlohmann::json joined = {{"summary", {{"m.joined_member_count", 2}, {"m.heroes", {"@guest:example.org"}}}},
        {"state", {{"events", {stateEvent("m.room.create", "", {{"room_version", "10"}, {"type", "m.space"}}, 1),
                                  stateEvent("m.room.member", kOwner, {{"membership", "join"}}, 2)}}}},
        {"timeline", {{"events", nlohmann::json::array()}, {"limited", false}}}};
    sync({{"next_batch", "s2"}, {"rooms", {{"join", {{roomId.toStdString(), joined}}}}}});
    EXPECT_FALSE(listed());
    EXPECT_FALSE(service_->isDirectChatRoom(*client_->room(roomId)));
}

// The shared list follows the one before it by placing only the rooms that changed: after every kind of
// change it is the order a full sort gives, the records of untouched rooms are the very ones the last list
// held, and a re-sort of the handed-out list under other options is what the next list under them starts from.
TEST_F(RoomListOverClient, EachSharedListIsTheFullySortedListAndSharesTheRecordsOfUntouchedRooms)
{
    auto roomName = [](int i) { return "!r" + std::to_string(i) + ":example.org"; };
    nlohmann::json joined;
    for (int i = 0; i < 12; ++i) {
        auto room = joinedRoom({message(i, "@guest:example.org", {{"msgtype", "m.text"}, {"body", "Tin " + std::to_string(i)}})});
        room["state"]["events"][1]["content"]["name"] = "Nhóm " + std::to_string((i * 5) % 12);
        joined[roomName(i)] = room;
    }
    sync({{"next_batch", "s1"}, {"rooms", {{"join", joined}}}});

    auto ids = [](const auto& rooms) {
        QStringList list;
        for (const RoomInfo& room : rooms)
            list.append(room.roomId);
        return list;
    };
    auto recordOf = [](const RoomInfoList& rooms, const QString& roomId) -> const RoomInfo* {
        for (const auto& record : rooms.records())
            if (record->roomId == roomId)
                return record.get();
        return nullptr;
    };
    RoomInfoList previous = service_->roomList();
    ASSERT_EQ(previous.size(), 12u);
    ASSERT_EQ(ids(previous), ids(service_->getRooms()));
    EXPECT_TRUE(service_->roomList().isSameList(previous)) << "nothing changed: the same list";

    // Each step changes some rooms; the next list must match a full sort and share every other record.
    struct Step
    {
        const char* what;
        std::function<void()> change;
        QStringList touched;
    };
    const QString moved = QString::fromStdString(roomName(3));
    const QString tagged = QString::fromStdString(roomName(7));
    const QString left = QString::fromStdString(roomName(5));
    const QString added = u"!new:example.org"_s;
    auto syncRoom = [&](const std::string& batch, const QString& roomId, const char* section, nlohmann::json event) {
        nlohmann::json rooms;
        rooms[roomId.toStdString()][section]["events"] = nlohmann::json::array({std::move(event)});
        sync({{"next_batch", batch}, {"rooms", {{"join", rooms}}}});
    };
    const std::vector<Step> steps{
        {"a new message moves a room to the top",
            [&] { syncRoom("s2", moved, "timeline", message(40, "@guest:example.org", {{"msgtype", "m.text"}, {"body", "Mới"}})); },
            {moved}},
        {"a favourite tag moves a room into the pinned group",
            [&] { syncRoom("s3", tagged, "account_data", {{"type", "m.tag"}, {"content", {{"tags", {{"m.favourite", {{"order", 0.5}}}}}}}}); },
            {tagged}},
        {"a count changed in memory moves nothing but changes the row",
            [&] { client_->room(QString::fromStdString(roomName(9)))->setNotificationCount(4); },
            {QString::fromStdString(roomName(9))}},
        {"a room the user left leaves the list",
            [&] {
                nlohmann::json leave;
                leave[left.toStdString()] = {{"timeline", {{"events", nlohmann::json::array()}, {"limited", false}}}};
                sync({{"next_batch", "s4"}, {"rooms", {{"leave", leave}}}});
            },
            {}},
        {"a new room joins the list",
            [&] {
                nlohmann::json rooms;
                rooms[added.toStdString()] = joinedRoom({message(50, "@guest:example.org", {{"msgtype", "m.text"}, {"body", "Chào"}})});
                sync({{"next_batch", "s5"}, {"rooms", {{"join", rooms}}}});
            },
            {added}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const RoomInfoList next = service_->roomList();
        EXPECT_EQ(ids(next), ids(service_->getRooms()));
        EXPECT_EQ(next.toVector(), service_->getRooms());
        for (const auto& record : next.records()) {
            if (!step.touched.contains(record->roomId)) {
                EXPECT_EQ(record.get(), recordOf(previous, record->roomId)) << record->roomId.toStdString();
            }
        }
        previous = next;
    }
    EXPECT_EQ(recordOf(previous, left), nullptr);
    ASSERT_NE(recordOf(previous, added), nullptr);

    // Another order: the list handed out is re-sorted by its records' keys, and the service's next list in that
    // order is that very list.
    const ChatRoomSortOptions alphabetical{ChatRoomSortMode::alphabetical, true, false};
    const RoomInfoList resorted = service_->sortRoomList(previous, alphabetical);
    EXPECT_EQ(resorted.toVector(), ChatRoomSorter::sorted(previous.toVector(), alphabetical));
    EXPECT_EQ(ids(resorted), ids(service_->sortRooms(previous.toVector(), alphabetical)));
    EXPECT_NE(ids(resorted), ids(previous));
    service_->setSortOptions(alphabetical, false);
    EXPECT_TRUE(service_->roomList().isSameList(resorted));
    EXPECT_EQ(ids(service_->roomList()), ids(service_->getRooms()));

    // A list the service did not make is sorted as it is, its records shared.
    const RoomInfoList foreign(previous.toVector());
    const RoomInfoList sortedForeign = service_->sortRoomList(foreign, alphabetical);
    EXPECT_EQ(ids(sortedForeign), ids(resorted));
    EXPECT_EQ(&sortedForeign[0], recordOf(foreign, sortedForeign[0].roomId));
}

// A list follows the last one by looking again only at the rooms that changed since. After every kind of change,
// in memory or in the service, the next list is what a service that walks every room anew lists, and it shows
// the change.
TEST_F(RoomListOverClient, EveryKindOfChangeShowsInTheNextListAsAWalkOfEveryRoomFindsIt)
{
    auto id = [](const std::string& name) { return QString::fromStdString("!" + name + ":example.org"); };
    const std::string peer = "@peer:example.org";
    // A room of two without a name: a direct chat with the peer.
    auto directRoom = [&](int n) {
        return nlohmann::json{{"summary", {{"m.joined_member_count", 2}, {"m.heroes", {peer}}}},
            {"state", {{"events", {stateEvent("m.room.create", "", {{"room_version", "10"}}, 1),
                                      stateEvent("m.room.join_rules", "", {{"join_rule", "invite"}}, 2),
                                      stateEvent("m.room.member", kOwner, {{"membership", "join"}}, 3)}}}},
            {"timeline", {{"events", {message(n, peer, {{"msgtype", "m.text"}, {"body", "Chào " + std::to_string(n)}})}},
                             {"limited", false}}}};
    };
    nlohmann::json joined;
    for (int i = 0; i < 6; ++i) {
        const auto favourite = i == 1 ? nlohmann::json::array({{{"type", "m.tag"},
                                            {"content", {{"tags", {{"m.favourite", {{"order", 0.25}}}}}}}}})
                                      : nlohmann::json::array();
        joined["!g" + std::to_string(i) + ":example.org"] = joinedRoom(
            {message(i, "@guest:example.org", {{"msgtype", "m.text"}, {"body", "Tin " + std::to_string(i)}})}, favourite);
    }
    joined["!d1:example.org"] = directRoom(101);
    joined["!d2:example.org"] = directRoom(102);
    const nlohmann::json invited = {{"invite_state", {{"events", {
        {{"type", "m.room.member"}, {"state_key", kOwner}, {"sender", "@guest:example.org"},
            {"content", {{"membership", "invite"}}}},
        {{"type", "m.room.name"}, {"state_key", ""}, {"sender", "@guest:example.org"}, {"content", {{"name", "Mời"}}}}}}}}};
    sync({{"next_batch", "s1"}, {"rooms", {{"join", joined}, {"invite", {{"!inv:example.org", invited}}}}},
        {"account_data", {{"events", {{{"type", "m.direct"},
            {"content", {{peer, {"!d1:example.org", "!d2:example.org"}}}}}}}}}});

    auto rowOf = [](const RoomInfoList& rooms, const QString& roomId) -> const RoomInfo* {
        for (const auto& record : rooms.records())
            if (record->roomId == roomId)
                return record.get();
        return nullptr;
    };
    auto newer = [&](const QString& roomId, int n) {
        return matrix::Event(message(n, "@guest:example.org", {{"msgtype", "m.text"}, {"body", "Mới " + std::to_string(n)}}),
            matrix::Event::Status::Synced, roomId);
    };
    auto room = [&](const std::string& name) { return client_->room(id(name)); };

    struct Step
    {
        const char* what;
        std::function<void()> change;
        // What the change is in the service, made again in the service that walks every room.
        std::function<void(MatrixRoomServiceImpl&)> inService;
        std::function<bool(const RoomInfoList&)> shows;
    };
    const std::vector<Step> steps{
        {"a count set in memory", [&] { room("g2")->setNotificationCount(5); }, {},
            [&](const RoomInfoList& rooms) { return rowOf(rooms, id("g2"))->unreadCount == 5; }},
        {"a highlight count set in memory", [&] { room("g3")->setHighlightCount(2); }, {},
            [&](const RoomInfoList& rooms) { return rowOf(rooms, id("g3"))->highlightCount == 2; }},
        {"a last event set in memory", [&] { room("g4")->setLastEvent(newer(id("g4"), 50)); }, {},
            [&](const RoomInfoList& rooms) { return rowOf(rooms, id("g4"))->lastEventId == u"$m50"_s; }},
        {"the peer's other direct room gets the newer message",
            [&] { room("d1")->setLastEvent(newer(id("d1"), 200)); }, {},
            [&](const RoomInfoList& rooms) { return rowOf(rooms, id("d1")) && !rowOf(rooms, id("d2")); }},
        {"an invitation accepted in memory", [&] { room("inv")->setMembership(matrix::Membership::Join); }, {},
            [&](const RoomInfoList& rooms) { return rowOf(rooms, id("inv"))->membership == matrix::Membership::Join; }},
        {"a room left in memory", [&] { room("g0")->setMembership(matrix::Membership::Leave); }, {},
            [&](const RoomInfoList& rooms) { return !rowOf(rooms, id("g0")); }},
        {"a room forgotten", [&] { client_->rooms().remove(id("g3")); }, {},
            [&](const RoomInfoList& rooms) { return !rowOf(rooms, id("g3")); }},
        {"a room forgotten and seen again at the end of the client's rooms",
            [&] {
                client_->rooms().remove(id("g4"));
                client_->rooms().getOrCreate(id("g4"));
            },
            {}, [&](const RoomInfoList& rooms) { return rowOf(rooms, id("g4")) != nullptr; }},
        {"the direct chats changed",
            [&] {
                sync({{"next_batch", "s2"}, {"account_data", {{"events", {{{"type", "m.direct"},
                    {"content", {{"@other:example.org", {"!d1:example.org"}}}}}}}}}});
            },
            {}, [&](const RoomInfoList& rooms) { return rowOf(rooms, id("d1")) && rowOf(rooms, id("d2")); }},
        {"a favourite order set in the service",
            [&] { service_->setFavouriteOrderOverride(id("g1"), 0.75); },
            [&](MatrixRoomServiceImpl& service) { service.setFavouriteOrderOverride(id("g1"), 0.75); },
            [&](const RoomInfoList& rooms) { return rowOf(rooms, id("g1"))->favouriteOrder == 0.75; }},
        {"a mute set in the service",
            [&] { service_->setCachedPushRuleState(id("g2"), matrix::PushRuleState::DontNotify); },
            [&](MatrixRoomServiceImpl& service) { service.setCachedPushRuleState(id("g2"), matrix::PushRuleState::DontNotify); },
            [&](const RoomInfoList& rooms) { return rowOf(rooms, id("g2"))->isMuted; }},
        {"a tag set in memory, then the room's record dropped",
            [&] {
                room("g5")->setAccountData(u"m.tag"_s, {{"tags", {{"m.favourite", nlohmann::json::object()}}}});
                service_->dropRoomRecord(id("g5"));
            },
            {}, [&](const RoomInfoList& rooms) { return rowOf(rooms, id("g5"))->isFavourite; }},
    };
    ASSERT_EQ(service_->roomList().size(), 8u) << "six groups, the peer's row and the invitation";
    std::vector<std::function<void(MatrixRoomServiceImpl&)>> madeInService;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        if (step.inService)
            madeInService.push_back(step.inService);
        const RoomInfoList next = service_->roomList();
        EXPECT_TRUE(step.shows(next));

        MatrixRoomServiceImpl walksAll(matrix_);
        walksAll.setClock(clock_);
        walksAll.setClientSource([this] { return client_.get(); });
        for (const auto& change : madeInService)
            change(walksAll);
        const auto expected = walksAll.roomList().toVector();
        const auto listed = next.toVector();
        EXPECT_EQ(listed.size(), expected.size());
        for (std::size_t row = 0; row < std::min(listed.size(), expected.size()); ++row) {
            EXPECT_TRUE(listed[row] == expected[row])
                << "row " << row << ": " << listed[row].roomId.toStdString() << ", a walk of every room lists "
                << expected[row].roomId.toStdString();
        }
        EXPECT_TRUE(service_->roomList().isSameList(next)) << "nothing changed since: the same list";
    }
}

// -- the identity of a sender that the room asked from leaves without a name or avatar --

// A member event of `user` as the homeserver sends it in a room's state.
nlohmann::json memberEvent(const std::string& user, nlohmann::json content, int n, nlohmann::json unsignedData = {})
{
    content["membership"] = "join";
    nlohmann::json event{{"type", "m.room.member"}, {"state_key", user}, {"sender", user},
        {"event_id", "$member" + std::to_string(n)}, {"origin_server_ts", 2000 + n}, {"content", std::move(content)}};
    if (!unsignedData.is_null())
        event["unsigned"] = std::move(unsignedData);
    return event;
}

// Four joined rooms first seen in the order !home, !a, !b, !c; the identities of their members are looked
// for in the other rooms, in that order.
class SenderIdentityOverClient : public RoomListOverClient
{
protected:
    void SetUp() override
    {
        RoomListOverClient::SetUp();
        int batch = 0;
        for (const auto& [room, members] : std::vector<std::pair<std::string, nlohmann::json>>{
                 {"!home:example.org",
                     {memberEvent("@pic:example.org", {{"displayname", "Ảnh"}}, 1),
                         memberEvent("@changing:example.org", {{"displayname", "Đổi"}}, 2)}},
                 {"!a:example.org",
                     {memberEvent("@prev:example.org", nlohmann::json::object(), 3,
                          {{"prev_content", {{"membership", "join"}, {"avatar_url", "mxc://example.org/a-prev"}}}}),
                         memberEvent("@named:example.org", {{"displayname", "   "}}, 4),
                         memberEvent("@changing:example.org", {{"avatar_url", "mxc://example.org/old"}}, 5)}},
                 {"!b:example.org",
                     {memberEvent("@pic:example.org", {{"avatar_url", "mxc://example.org/b"}}, 6),
                         memberEvent("@prev:example.org", {{"avatar_url", "mxc://example.org/b"}}, 7),
                         memberEvent("@named:example.org", {{"displayname", "Tên B"}}, 8)}},
                 {"!c:example.org",
                     {memberEvent("@pic:example.org", {{"avatar_url", "mxc://example.org/c"}}, 9),
                         memberEvent("@named:example.org", {{"displayname", "Tên C"}}, 10)}},
             }) {
            nlohmann::json joined;
            joined[room]["state"]["events"] = members;
            joined[room]["timeline"] = {{"events", nlohmann::json::array()}, {"limited", false}};
            sync({{"next_batch", "order" + std::to_string(++batch)}, {"rooms", {{"join", joined}}}});
        }
    }

    void TearDown() override
    {
        ViewerPeerIdentityStore::instance().resetMemory();
        RoomListOverClient::TearDown();
    }

    // The identity as the rooms give it: what an earlier answer left in the remembered identities would
    // answer before the other rooms are looked at, so it is forgotten first.
    SenderIdentity identityIn(const QString& roomId, const QString& userId)
    {
        ViewerPeerIdentityStore::instance().resetMemory();
        return service_->resolveSenderIdentity(*client_->room(roomId), userId);
    }
};

TEST_F(SenderIdentityOverClient, TheFirstOtherRoomInTheOrderGivesWhatTheRoomAskedFromLacks)
{
    const struct
    {
        const char* name;
        QString user;
        QString askedFrom;
        QString displayName;
        std::optional<QString> avatar;
    } cases[] = {
        {"the room's own name, the first other room's avatar", u"@pic:example.org"_s, u"!home:example.org"_s,
            u"Ảnh"_s, u"mxc://example.org/b"_s},
        {"the first room in the order names, a later one gives the avatar", u"@pic:example.org"_s,
            u"!a:example.org"_s, u"Ảnh"_s, u"mxc://example.org/b"_s},
        {"an earlier room's previous avatar beats a later room's avatar", u"@prev:example.org"_s,
            u"!home:example.org"_s, u"prev"_s, u"mxc://example.org/a-prev"_s},
        {"the same from a room later in the order", u"@prev:example.org"_s, u"!c:example.org"_s, u"prev"_s,
            u"mxc://example.org/a-prev"_s},
        {"a blank name is passed over for the next room's", u"@named:example.org"_s, u"!home:example.org"_s,
            u"Tên B"_s, std::nullopt},
    };
    // The second round is answered from what the first one read.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const auto identity = identityIn(c.askedFrom, c.user);
            EXPECT_EQ(identity.displayName, c.displayName);
            EXPECT_EQ(identity.avatarUrl, c.avatar);
        }
    }
}

TEST_F(SenderIdentityOverClient, AMemberChangeInAnotherRoomShowsInTheNextIdentity)
{
    const QString home = u"!home:example.org"_s;
    const QString changing = u"@changing:example.org"_s;
    EXPECT_EQ(identityIn(home, changing).avatarUrl, u"mxc://example.org/old"_s);
    EXPECT_EQ(identityIn(home, u"@pic:example.org"_s).avatarUrl, u"mxc://example.org/b"_s);

    auto syncState = [&](const std::string& batch, const std::string& room, nlohmann::json member) {
        nlohmann::json joined;
        joined[room]["state"]["events"] = nlohmann::json::array({std::move(member)});
        sync({{"next_batch", batch}, {"rooms", {{"join", joined}}}});
    };
    syncState("change1", "!a:example.org",
        memberEvent("@changing:example.org", {{"avatar_url", "mxc://example.org/new"}}, 11));
    EXPECT_EQ(identityIn(home, changing).avatarUrl, u"mxc://example.org/new"_s);

    // A room that had no member state of the user, earlier in the order than the one that answered.
    syncState("change2", "!a:example.org", memberEvent("@pic:example.org", {{"avatar_url", "mxc://example.org/a"}}, 12));
    EXPECT_EQ(identityIn(home, u"@pic:example.org"_s).avatarUrl, u"mxc://example.org/a"_s);

    // The member leaves the room that answered: the next room in the order answers.
    syncState("change3", "!a:example.org",
        {{"type", "m.room.member"}, {"state_key", "@changing:example.org"}, {"sender", "@changing:example.org"},
            {"event_id", "$leave"}, {"origin_server_ts", 3000}, {"content", {{"membership", "leave"}}}});
    EXPECT_EQ(identityIn(home, changing).avatarUrl, std::nullopt);
}

TEST_F(SenderIdentityOverClient, ARoomLeavingOrJoiningTheAccountShowsInTheNextIdentity)
{
    const QString home = u"!home:example.org"_s;
    const QString pic = u"@pic:example.org"_s;
    EXPECT_EQ(identityIn(home, pic).avatarUrl, u"mxc://example.org/b"_s);

    // The room that answered is forgotten, and no room's state changed: the next room in the order answers.
    test::runTask(client_->forgetRoom(u"!b:example.org"_s));
    ASSERT_FALSE(client_->room(u"!b:example.org"_s));
    EXPECT_EQ(identityIn(home, pic).avatarUrl, u"mxc://example.org/c"_s);

    // A room joined later holds the only avatar of a user.
    const QString late = u"@late:example.org"_s;
    EXPECT_EQ(identityIn(home, late).avatarUrl, std::nullopt);
    nlohmann::json joined;
    joined["!d:example.org"]["state"]["events"] =
        nlohmann::json::array({memberEvent("@late:example.org", {{"avatar_url", "mxc://example.org/d"}}, 13)});
    joined["!d:example.org"]["timeline"] = {{"events", nlohmann::json::array()}, {"limited", false}};
    sync({{"next_batch", "joined"}, {"rooms", {{"join", joined}}}});
    EXPECT_EQ(identityIn(home, late).avatarUrl, u"mxc://example.org/d"_s);
}

} // namespace
} // namespace zv
