// The thread list against the local homeserver: Bob starts 35 threads in an encrypted room while Alice is a member;
// Alice's list, over her signed-in room service, pages the newest 30 roots in (decrypted), loads the last 5 on
// request and then asks the server for nothing more.
#include "tests/core/matrix/session/session_fixture.h"

#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/rooms/room_threads.h"
#include "core/matrix/threads/thread_providers.h"
#include "features/thread_list/thread_list_screen.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/state/provider_container.h"

#include <QListView>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using nlohmann::json;

// Counts the thread-list requests of a client.
class ThreadListRequests final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        if (request.url.path().endsWith(u"/threads"_s))
            ++count;
        co_return platform::http::HttpDecision::proceed();
    }
    int count = 0;
};

class ThreadListSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
    }

    void TearDown() override
    {
        screen_.reset();
        providers_.reset();
        facts_.reset();
        aliceRooms_.reset();
        bobRooms_.reset();
        resetThreadReadStateForAccountSwitch();
        MatrixSessionFixture::TearDown();
    }

    std::unique_ptr<MatrixRoomServiceImpl> bobRooms_;
    std::unique_ptr<MatrixRoomServiceImpl> aliceRooms_;
    std::unique_ptr<ThreadFacts> facts_;
    std::unique_ptr<platform::state::ProviderContainer> providers_;
    std::unique_ptr<ThreadListScreen> screen_;
};

TEST_F(ThreadListSynapse, ThirtyFiveThreadsPageAsThirtyThenFiveAndThenStop)
{
    const TestUser aliceUser = runTask(registerUser(u"tl-alice"_s));
    const TestUser bobUser = runTask(registerUser(u"tl-bob"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixService& bob = startSignedIn(bobUser);

    json body{{"name", "Luồng mã hoá"}, {"preset", "private_chat"}};
    body["invite"] = json::array({aliceUser.userId.toStdString()});
    body["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
        {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
    const json answer = runTask(bob.client().request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body));
    const QString roomId = platform::json::readString(answer, "room_id");
    ASSERT_FALSE(roomId.isEmpty());
    runTask(alice.client().request("POST", matrix::Api::clientPath({u"join"_s, roomId}), {}, json::object()));
    ASSERT_TRUE(waitUntil([&] { return alice.client().room(roomId) != nullptr; }, 30s));
    // Bob's device must know Alice is in the room before it shares its room keys.
    ASSERT_TRUE(waitUntil([&] {
        const auto room = bob.client().room(roomId);
        return room && room->isEncrypted() && room->joinedMemberCount() == 2;
    }, 30s));

    bobRooms_ = std::make_unique<MatrixRoomServiceImpl>(bob);
    for (int i = 0; i < 35; ++i) {
        const QString root = runTask(bobRooms_->sends().sendTextMessage(roomId, u"Chủ đề %1"_s.arg(i)), 60s);
        runTask(bobRooms_->threads().sendThreadReply(roomId, root, u"trả lời %1"_s.arg(i)), 60s);
    }

    aliceRooms_ = std::make_unique<MatrixRoomServiceImpl>(alice);
    auto requests = std::make_shared<ThreadListRequests>();
    alice.client().httpClient()->addInterceptor(requests);
    facts_ = makeRoomServiceThreadFacts(*aliceRooms_, nullptr);
    providers_ = std::make_unique<platform::state::ProviderContainer>();
    providers_->overrideWith(matrixRoomServiceProvider,
        [this](platform::state::Ref&) -> MatrixRoomService* { return aliceRooms_.get(); });
    providers_->overrideWith(threadFactsProvider, [this](platform::state::Ref&) { return facts_.get(); });
    providers_->overrideWith(currentUserIdProvider,
        [&](platform::state::Ref&) -> std::optional<QString> { return aliceUser.userId; });

    screen_ = std::make_unique<ThreadListScreen>(*providers_, roomId, ThreadFilter::all);
    screen_->resize(420, 720);
    screen_->show();
    ASSERT_TRUE(waitUntil([&] { return !screen_->isLoading(); }, 60s));
    EXPECT_EQ(requests->count, 1);
    EXPECT_EQ(screen_->fetchedRoots().size(), 30);
    ASSERT_TRUE(screen_->canLoadMore());
    // Every root of the page is a row (the rows also hold what Alice's client synced), newest first, decrypted,
    // each with Bob's reply.
    QSet<QString> shown;
    for (const ThreadInfo& row : screen_->rows())
        shown.insert(row.threadRootId);
    for (const QString& root : screen_->fetchedRoots())
        EXPECT_TRUE(shown.contains(root)) << root.toStdString();
    ASSERT_FALSE(screen_->rows().empty());
    EXPECT_EQ(screen_->rows().front().rootText, u"Chủ đề 34"_s);
    EXPECT_EQ(screen_->rows().front().replyCount, 1);
    EXPECT_EQ(screen_->rows().front().latestPreview, u"trả lời 34"_s);
    EXPECT_EQ(screen_->model()->trailer(), ThreadListModel::Trailer::loadMoreButton);

    runTask(screen_->fetchThreads(true), 60s);
    EXPECT_EQ(requests->count, 2);
    EXPECT_EQ(screen_->fetchedRoots().size(), 35);
    EXPECT_EQ(QSet<QString>(screen_->fetchedRoots().begin(), screen_->fetchedRoots().end()).size(), 35);
    EXPECT_FALSE(screen_->canLoadMore());
    ASSERT_EQ(screen_->rows().size(), 35u);
    EXPECT_EQ(screen_->rows().back().rootText, u"Chủ đề 0"_s);
    EXPECT_EQ(screen_->model()->trailer(), ThreadListModel::Trailer::none);

    // Nothing more is asked: not by a request, not by scrolling to the end.
    runTask(screen_->fetchThreads(true));
    screen_->list()->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(requests->count, 2);
    EXPECT_FALSE(screen_->isLoadingMore());
}

} // namespace
} // namespace zv::test
