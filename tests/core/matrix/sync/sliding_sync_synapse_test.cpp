// The fast room list against the local homeserver's simplified sliding sync: windows that continue one
// connection, a request with a position answered without a long-poll wait, and placeholders named by the server.
#include "core/matrix/sync/fast_room_list_controller.h"
#include "core/matrix/sync/sliding_sync_service.h"

#include "platform/http/http_client.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

QCoro::Task<QString> createRoom(std::shared_ptr<platform::http::HttpClient> http, QString token, QString name)
{
    platform::http::HttpRequest request;
    request.method = "POST";
    request.url = test::homeserverUrl();
    request.url.setPath(u"/_matrix/client/v3/createRoom"_s);
    request.headers.set("Authorization", "Bearer " + token.toUtf8());
    request.headers.set("Content-Type", "application/json");
    request.body = QByteArray::fromStdString(nlohmann::json{{"name", name.toStdString()}}.dump());
    auto sending = http->send(std::move(request));
    const platform::http::HttpResponse response = co_await std::move(sending);
    if (response.status != 200)
        throw std::runtime_error("createRoom: HTTP " + std::to_string(response.status));
    co_return QString::fromStdString(nlohmann::json::parse(response.body.toStdString()).at("room_id").get<std::string>());
}

class SlidingSyncSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        user_ = runTask(test::registerUser(u"sliding"_s));
        for (const QString& name : {u"Kế toán"_s, u"Nhóm dự án"_s, u"Ăn trưa"_s})
            names_.insert(runTask(createRoom(http_, user_.accessToken, name)), name);
    }

    SlidingSyncRequest window(int start, int end) const
    {
        SlidingSyncRequest request;
        request.rangeStart = start;
        request.rangeEnd = end;
        return request;
    }

    std::shared_ptr<platform::http::HttpClient> http_ = std::make_shared<platform::http::HttpClient>();
    test::TestUser user_;
    QHash<QString, QString> names_; // room id -> name
};

TEST_F(SlidingSyncSynapse, TwoWindowsContinueOneConnectionAndTheSecondAnswersAtOnce)
{
    // The limit is far below the server's long-poll wait: the second request carries a position and no
    // timeout, so the server must answer without waiting for new events.
    SlidingSyncService service(http_, 5s);
    const QUrl homeserver = test::homeserverUrl().resolved(QUrl(u"/some/path"_s));

    const SlidingSyncResult first = runTask(service.sync(user_.accessToken, homeserver, window(0, 1)), 20s);
    ASSERT_EQ(first.status, SlidingSyncStatus::ok) << first.reason.toStdString();
    EXPECT_EQ(first.response->count, 3);
    EXPECT_EQ(first.response->roomIds.size(), 2u);
    const QString firstPos = first.response->pos;

    const SlidingSyncResult second = runTask(service.sync(user_.accessToken, homeserver, window(2, 49)), 20s);
    ASSERT_EQ(second.status, SlidingSyncStatus::ok) << second.reason.toStdString();
    EXPECT_NE(second.response->pos, firstPos) << "the server moved the connection on";
    EXPECT_EQ(service.position(), second.response->pos);

    QSet<QString> seen;
    for (const SlidingSyncResult* result : {&first, &second})
        for (const QString& roomId : result->response->roomIds) {
            seen.insert(roomId);
            const SlidingSyncRoom* room = result->response->room(roomId);
            ASSERT_TRUE(room) << "every room named in a window comes with its entry";
            EXPECT_EQ(room->name, names_.value(roomId));
        }
    EXPECT_EQ(seen, QSet<QString>(names_.keyBegin(), names_.keyEnd()));
}

TEST_F(SlidingSyncSynapse, ABadTokenIsAFailureAndAPositionTheServerDoesNotKnowStartsOver)
{
    SlidingSyncService service(http_, 20s);
    const SlidingSyncResult refused = runTask(service.sync(u"not-a-token"_s, test::homeserverUrl(), window(0, 9)), 30s);
    EXPECT_EQ(refused.status, SlidingSyncStatus::failed);
    EXPECT_EQ(refused.reason, u"HTTP 401"_s);
    EXPECT_FALSE(service.position());

    ASSERT_EQ(runTask(service.sync(user_.accessToken, test::homeserverUrl(), window(0, 9)), 30s).status,
        SlidingSyncStatus::ok);
    ASSERT_TRUE(service.position());

    // The position belongs to the first user's connection; for another user the server does not know it.
    const test::TestUser other = runTask(test::registerUser(u"sliding-other"_s));
    const SlidingSyncResult unknown = runTask(service.sync(other.accessToken, test::homeserverUrl(), window(0, 9)), 30s);
    EXPECT_EQ(unknown.status, SlidingSyncStatus::unsupported);
    EXPECT_EQ(unknown.reason, u"định dạng không khớp"_s);
    EXPECT_FALSE(service.position()) << "a position the server does not know is dropped";

    const SlidingSyncResult fresh = runTask(service.sync(other.accessToken, test::homeserverUrl(), window(0, 9)), 30s);
    ASSERT_EQ(fresh.status, SlidingSyncStatus::ok) << fresh.reason.toStdString();
    EXPECT_EQ(fresh.response->count, 0);
}

TEST_F(SlidingSyncSynapse, TheFastListShowsTheServersRoomsAsNamedPlaceholders)
{
    auto service = std::make_shared<SlidingSyncService>(http_);
    const QString token = user_.accessToken;
    FastRoomListController controller([service, token](std::vector<int> range) {
        return service->sync(token, test::homeserverUrl(), SlidingSyncRequest{u"main"_s, range[0], range[1], 1});
    });
    controller.loadInitial();
    ASSERT_TRUE(test::waitUntil([&] { return !controller.state().loading; }, 30s));
    ASSERT_FALSE(controller.state().failed);
    EXPECT_EQ(controller.state().serverCount, 3);
    EXPECT_FALSE(controller.hasMore());
    ASSERT_EQ(controller.state().rows.size(), 3u);
    for (const SlidingRoomListItem& row : controller.state().rows) {
        EXPECT_TRUE(row.isPlaceholder());
        EXPECT_EQ(row.displayName, names_.value(row.roomId));
    }

    // The library now lists one room: it takes its placeholder's place, the others stay.
    RoomInfo listed;
    listed.roomId = controller.state().rows[1].roomId;
    const auto merged = controller.mergeSdkRooms({listed}, [](const QString&) { return false; }, false);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_TRUE(merged[0].isPlaceholder());
    ASSERT_TRUE(merged[1].roomInfo);
    EXPECT_EQ(*merged[1].roomInfo, listed);
    EXPECT_TRUE(merged[2].isPlaceholder());
}

} // namespace
} // namespace zv
