// Threads against the local homeserver, through the room service of a signed-in account: Bob starts threads and
// replies in them, Alice (on a device that signed in afterwards, so her store holds little of the history) pages
// the thread list by 30 and one thread's replies by 100 with their root. Pending identical list requests share
// one server request; a repeated token ends paging; replies loaded twice are listed once, oldest first; a root
// that cannot be read is flagged while the replies still load; an account reset drops pages in flight and
// every cache. Thread replies and attachments carry the thread relation, as Bob reads them back from the
// server. The fault server only stands in for a root the server refuses and for a server that repeats a token.
#include "tests/core/matrix/session/session_fixture.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_threads.h"
#include "core/matrix/rooms/room_timelines.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/event_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "tests/core/matrix/rooms/started_task.h"
#include "tests/core/matrix/rooms/thread_messages.h"
#include "tests/support/fault_server.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using nlohmann::json;

// Counts the thread-list and relations requests of a client and, on demand, sends chosen paths to the fault
// server.
class ThreadRequests final : public platform::http::HttpInterceptor
{
public:
    explicit ThreadRequests(FaultServer& server)
        : server_(server)
    {
    }
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        const QString path = request.url.path();
        if (path.endsWith(u"/threads"_s)) {
            ++threadLists;
            threadListQueries.append(request.url.query());
        }
        if (path.contains(u"/relations/"_s)) {
            ++relations;
            relationQueries.append(request.url.query());
            if (redirectRelations)
                request.url = server_.url(u"/relations"_s);
        }
        if (path.contains(u"/event/"_s) && redirectEvents)
            request.url = server_.url(u"/event"_s);
        co_return platform::http::HttpDecision::proceed();
    }
    int threadLists = 0;
    QStringList threadListQueries;
    int relations = 0;
    QStringList relationQueries;
    bool redirectRelations = false;
    bool redirectEvents = false;

private:
    FaultServer& server_;
};

class RoomThreadsSynapse : public MatrixSessionFixture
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
        MatrixSessionFixture::TearDown();
    }

    // Bob's room with Alice in it; Alice's account is registered but signs in later (aliceArrives).
    void meet(bool encrypted = false)
    {
        aliceUser_ = runTask(registerUser(u"thr-alice"_s));
        bobUser_ = runTask(registerUser(u"thr-bob"_s));
        bob_ = &startSignedIn(bobUser_);
        json body{{"name", "Threads"}, {"preset", "private_chat"}};
        body["invite"] = json::array({aliceUser_.userId.toStdString()});
        if (encrypted) {
            body["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
                {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
        }
        const json answer = runTask(bob_->client().request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body));
        roomId_ = platform::json::readString(answer, "room_id");
        ASSERT_FALSE(roomId_.isEmpty());
        // Alice joins with the session her registration opened, so that her device to come starts afresh.
        matrix::Api& aliceApi = apiOf(aliceUser_);
        runTask(aliceApi.request("POST", matrix::Api::clientPath({u"join"_s, roomId_}), {}, json::object()));
    }

    // A bare request core with the access token of the user's registration (no client, no store).
    matrix::Api& apiOf(const TestUser& user)
    {
        auto api = std::make_unique<matrix::Api>(std::make_shared<platform::http::HttpClient>(), homeserverUrl(),
            user.accessToken);
        apis_.push_back(std::move(api));
        return *apis_.back();
    }

    void aliceArrives()
    {
        alice_ = &startSignedIn(aliceUser_);
        ASSERT_TRUE(waitUntil([&] { return alice_->client().room(roomId_) != nullptr; }, 30s));
        roomServices_.push_back(std::make_unique<MatrixRoomServiceImpl>(*alice_));
        rooms_ = roomServices_.back().get();
        wire_ = std::make_shared<ThreadRequests>(faults_);
        alice_->client().httpClient()->addInterceptor(wire_);
    }

    // A message of the user's registration session, in the thread of `root` when given.
    QString post(matrix::Api& api, const QString& text, const std::optional<QString>& root = std::nullopt)
    {
        return postText(api, roomId_, text, root);
    }

    std::optional<matrix::Event> bobReads(const QString& eventId)
    {
        std::optional<matrix::Event> event;
        EXPECT_TRUE(waitUntil([&] {
            event = runTask(bob_->client().getEventById(roomId_, eventId));
            return event.has_value();
        }, 20s));
        return event;
    }

    static QStringList bodiesOf(const std::vector<TimelineMessage>& messages)
    {
        QStringList bodies;
        for (const auto& message : messages)
            bodies.append(message.body);
        return bodies;
    }

    TestUser aliceUser_;
    TestUser bobUser_;
    MatrixService* alice_ = nullptr;
    MatrixService* bob_ = nullptr;
    QString roomId_;
    MatrixRoomServiceImpl* rooms_ = nullptr;
    FaultServer faults_;
    std::shared_ptr<ThreadRequests> wire_;
    std::vector<std::unique_ptr<matrix::Api>> apis_;
    std::vector<std::unique_ptr<MatrixRoomServiceImpl>> roomServices_;
};

TEST_F(RoomThreadsSynapse, ThreadListsPageByThirtyShareAPendingRequestAndKnowWhereTheUserTookPart)
{
    meet();
    ASSERT_FALSE(HasFailure());
    matrix::Api& bob = apiOf(bobUser_);
    matrix::Api& alice = apiOf(aliceUser_);
    QStringList roots;
    for (int i = 0; i < 32; ++i) {
        const QString root = post(bob, u"root %1"_s.arg(i));
        post(bob, u"first answer %1"_s.arg(i), root);
        roots.append(root);
    }
    const QStringList aliceTookPart{roots[3], roots[30], roots[31]};
    for (const QString& root : aliceTookPart)
        post(alice, u"alice was here"_s, root);
    aliceArrives();
    ASSERT_FALSE(HasFailure());
    RoomThreads& threads = rooms_->threads();

    // Two identical calls while the first is pending: one request, the same page.
    auto first = start(threads.fetchRoomThreadProjectionPage(roomId_, std::nullopt));
    auto second = start(threads.fetchRoomThreadProjectionPage(roomId_, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }, 30s));
    ASSERT_FALSE(first->error);
    ASSERT_FALSE(second->error);
    EXPECT_EQ(wire_->threadLists, 1);
    EXPECT_TRUE(wire_->threadListQueries.value(0).contains(u"include=all"_s));
    EXPECT_TRUE(wire_->threadListQueries.value(0).contains(u"limit=30"_s));
    ASSERT_EQ(first->value->threads.size(), 30u);
    EXPECT_EQ(first->value->threads, second->value->threads);
    ASSERT_TRUE(first->value->nextBatch);

    // Every root of the page is cached with the server's reply count, its latest reply beside it.
    for (const auto& root : first->value->threads) {
        const QString rootId = QString::fromStdString(root.value("event_id", std::string()));
        const auto message = threads.getThreadRoot(rootId);
        ASSERT_TRUE(message) << rootId.toStdString();
        EXPECT_TRUE(message->body.startsWith(u"root "_s));
        EXPECT_EQ(message->threadReplyCount, aliceTookPart.contains(rootId) ? 2 : 1);
    }
    const auto cached = threads.getCachedThreadMessages(roomId_);
    EXPECT_EQ(cached.size(), 60u);
    for (const auto& message : cached) {
        if (message.body.startsWith(u"root "_s))
            continue;
        EXPECT_TRUE(roots.contains(message.threadRootId.value_or(QString()))) << message.body.toStdString();
    }

    // The next page holds the rest and is the last; a call after the first finished asks again.
    const MatrixThreadsPage rest = runTask(threads.fetchRoomThreadProjectionPage(roomId_, first->value->nextBatch));
    EXPECT_EQ(rest.threads.size(), 2u);
    EXPECT_FALSE(rest.nextBatch);
    runTask(threads.fetchRoomThreadProjectionPage(roomId_, std::nullopt));
    EXPECT_EQ(wire_->threadLists, 3);

    // Without the flag only the roots whose summary says Alice took part; with it, every root of the page.
    EXPECT_EQ(threads.getParticipatedThreadIds(roomId_), QSet<QString>(aliceTookPart.begin(), aliceTookPart.end()));
    const MatrixThreadsPage mine = runTask(threads.fetchRoomThreadProjectionPage(roomId_, std::nullopt, true));
    EXPECT_TRUE(wire_->threadListQueries.last().contains(u"include=participated"_s));
    EXPECT_EQ(mine.threads.size(), 3u);
    EXPECT_EQ(threads.getParticipatedThreadIds(roomId_), QSet<QString>(aliceTookPart.begin(), aliceTookPart.end()));
}

TEST_F(RoomThreadsSynapse, RepliesPageByAHundredOldestFirstWithTheRootAndEndWhenATokenComesBack)
{
    meet();
    ASSERT_FALSE(HasFailure());
    matrix::Api& bob = apiOf(bobUser_);
    const QString root = post(bob, u"the root"_s);
    QStringList replyIds;
    for (int i = 0; i < 105; ++i)
        replyIds.append(post(bob, u"reply %1"_s.arg(i, 3, 10, QChar(u'0')), root));
    aliceArrives();
    ASSERT_FALSE(HasFailure());
    RoomThreads& threads = rooms_->threads();

    // Nothing stored to continue from: no request.
    EXPECT_FALSE(runTask(threads.fetchThreadRepliesPage(roomId_, root, true)));
    EXPECT_EQ(wire_->relations, 0);

    // The newest hundred, listed oldest first, and the root.
    ASSERT_TRUE(runTask(threads.fetchThreadRepliesPage(roomId_, root)));
    EXPECT_TRUE(wire_->relationQueries.value(0).contains(u"limit=100"_s));
    EXPECT_TRUE(wire_->relationQueries.value(0).contains(u"dir=b"_s));
    QStringList expected;
    for (int i = 5; i < 105; ++i)
        expected.append(u"reply %1"_s.arg(i, 3, 10, QChar(u'0')));
    EXPECT_EQ(bodiesOf(threads.getThreadReplies(root)), expected);
    ASSERT_TRUE(threads.getThreadRoot(root));
    EXPECT_EQ(threads.getThreadRoot(root)->body, u"the root"_s);
    EXPECT_FALSE(threads.hasThreadRootFetchFailure(roomId_, root));
    const auto token = threads.getThreadRepliesNextBatch(roomId_, root);
    ASSERT_TRUE(token);

    // The older replies this device never synced are kept for lookups, outside the room's timeline order.
    matrix::EventStore& events = alice_->client().store().events();
    EXPECT_TRUE(events.event(roomId_, replyIds[10]));
    for (const auto& stored : events.page(roomId_, 0, 1000))
        EXPECT_NE(stored.eventId, replyIds[10]);

    // The next page completes the thread and ends paging.
    ASSERT_TRUE(runTask(threads.fetchThreadRepliesPage(roomId_, root, true)));
    EXPECT_TRUE(wire_->relationQueries.value(1).contains(u"from="_s + QString(QUrl::toPercentEncoding(*token))));
    EXPECT_EQ(threads.getThreadReplies(root).size(), 105u);
    EXPECT_EQ(threads.getThreadReplies(root).front().body, u"reply 000"_s);
    EXPECT_FALSE(threads.getThreadRepliesNextBatch(roomId_, root));
    const int asked = wire_->relations;
    EXPECT_FALSE(runTask(threads.fetchThreadRepliesPage(roomId_, root, true)));
    EXPECT_EQ(wire_->relations, asked);

    // Loading the first page again lists every reply once.
    ASSERT_TRUE(runTask(threads.fetchThreadRepliesPage(roomId_, root)));
    const auto replies = threads.getThreadReplies(root);
    EXPECT_EQ(replies.size(), 105u);
    const QStringList bodies = bodiesOf(replies);
    EXPECT_EQ(QSet<QString>(bodies.begin(), bodies.end()).size(), 105);

    // A server that hands back a token already used since the first page: paging ends there.
    const QString firstToken = threads.getThreadRepliesNextBatch(roomId_, root).value_or(QString());
    ASSERT_FALSE(firstToken.isEmpty());
    const json oneReply = runTask(matrix::getEvent(bob, roomId_, replyIds[0]));
    const auto answer = [&](const QString& next) {
        return FaultReply::body(200,
            QByteArray::fromStdString(json{{"chunk", json::array({oneReply})}, {"next_batch", next.toStdString()}}.dump()),
            "application/json");
    };
    faults_.onEach("/relations", {answer(u"zv-fresh-token"_s), answer(firstToken)});
    wire_->redirectRelations = true;
    ASSERT_TRUE(runTask(threads.fetchThreadRepliesPage(roomId_, root, true)));
    EXPECT_EQ(threads.getThreadRepliesNextBatch(roomId_, root), std::optional<QString>(u"zv-fresh-token"_s));
    ASSERT_TRUE(runTask(threads.fetchThreadRepliesPage(roomId_, root, true)));
    EXPECT_FALSE(threads.getThreadRepliesNextBatch(roomId_, root));
    EXPECT_EQ(threads.getThreadReplies(root).size(), 105u);
}

TEST_F(RoomThreadsSynapse, ARefusedRootIsFlaggedWhileTheRepliesLoadAndALaterLoadClearsIt)
{
    meet();
    ASSERT_FALSE(HasFailure());
    matrix::Api& bob = apiOf(bobUser_);
    const QString root = post(bob, u"root that hides"_s);
    post(bob, u"still here"_s, root);
    aliceArrives();
    ASSERT_FALSE(HasFailure());
    RoomThreads& threads = rooms_->threads();

    faults_.on("/event", FaultReply::body(404, R"({"errcode":"M_NOT_FOUND","error":"Event not found"})",
        "application/json"));
    wire_->redirectEvents = true;
    ASSERT_TRUE(runTask(threads.fetchThreadRepliesPage(roomId_, root)));
    EXPECT_TRUE(threads.hasThreadRootFetchFailure(roomId_, root));
    EXPECT_EQ(bodiesOf(threads.getThreadReplies(root)), QStringList{u"still here"_s});

    wire_->redirectEvents = false;
    ASSERT_TRUE(runTask(threads.fetchThreadRepliesPage(roomId_, root)));
    EXPECT_FALSE(threads.hasThreadRootFetchFailure(roomId_, root));
    EXPECT_EQ(threads.getThreadReplies(root).size(), 1u);
}

TEST_F(RoomThreadsSynapse, AnAccountResetDropsPagesInFlightAndEveryCacheAndADisposedRoomItsMessages)
{
    meet();
    ASSERT_FALSE(HasFailure());
    matrix::Api& bob = apiOf(bobUser_);
    const QString root = post(bob, u"a root"_s);
    post(bob, u"an answer"_s, root);
    aliceArrives();
    ASSERT_FALSE(HasFailure());
    RoomThreads& threads = rooms_->threads();

    // Pages whose session changes while they wait store nothing.
    auto list = start(threads.fetchRoomThreadProjectionPage(roomId_, std::nullopt));
    auto replies = start(threads.fetchThreadRepliesPage(roomId_, root));
    rooms_->resetForNewAccount();
    ASSERT_TRUE(waitUntil([&] { return list->done && replies->done; }, 30s));
    ASSERT_TRUE(list->value);
    EXPECT_TRUE(list->value->threads.empty());
    EXPECT_FALSE(list->value->nextBatch);
    EXPECT_EQ(replies->value, std::optional<bool>(false));
    EXPECT_FALSE(threads.getThreadRoot(root));
    EXPECT_TRUE(threads.getThreadReplies(root).empty());
    EXPECT_TRUE(threads.getCachedThreadMessages(roomId_).empty());

    // Loaded for the current session; the room's timeline closing drops its thread messages only.
    const auto lease = rooms_->timelines().getTimelineStream(roomId_);
    ASSERT_TRUE(waitUntil([&] { return rooms_->timelines().hasOpenTimeline(roomId_); }, 30s));
    runTask(threads.fetchRoomThreadProjectionPage(roomId_, std::nullopt));
    ASSERT_TRUE(runTask(threads.fetchThreadRepliesPage(roomId_, root)));
    EXPECT_EQ(threads.getCachedThreadMessages(roomId_).size(), 2u);
    rooms_->timelines().disposeTimeline(roomId_);
    EXPECT_TRUE(threads.getCachedThreadMessages(roomId_).empty());
    EXPECT_EQ(threads.getThreadReplies(root).size(), 1u);

    // The account reset empties the rest.
    rooms_->resetForNewAccount();
    EXPECT_FALSE(threads.getThreadRoot(root));
    EXPECT_TRUE(threads.getThreadReplies(root).empty());
    EXPECT_TRUE(threads.getParticipatedThreadIds(roomId_).isEmpty());
    EXPECT_FALSE(threads.getThreadRepliesNextBatch(roomId_, root));
}

struct RelationCase
{
    const char* name;
    // "none", "root" or "reply": the reply target given.
    const char* target;
    bool fallsBack;
};

class ThreadReplyRelation : public RoomThreadsSynapse, public ::testing::WithParamInterface<RelationCase>
{
};

TEST_P(ThreadReplyRelation, CarriesTheThreadAndItsReplyTargetAsTheServerStoresIt)
{
    meet();
    ASSERT_FALSE(HasFailure());
    const QString root = post(apiOf(bobUser_), u"root"_s);
    const QString earlier = post(apiOf(bobUser_), u"earlier reply"_s, root);
    aliceArrives();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitUntil([&] { return runTask(alice_->client().getEventById(roomId_, earlier)).has_value(); }, 20s));

    std::optional<QString> target;
    if (QByteArray(GetParam().target) == "root")
        target = root;
    if (QByteArray(GetParam().target) == "reply")
        target = earlier;
    const QString id = runTask(rooms_->threads().sendThreadReply(roomId_, root, u"in the thread"_s, target));
    const auto read = bobReads(id);
    ASSERT_TRUE(read);
    const json relation = read->content().value("m.relates_to", json());
    EXPECT_EQ(relation.value("rel_type", std::string()), "m.thread");
    EXPECT_EQ(relation.value("event_id", std::string()), root.toStdString());
    EXPECT_EQ(relation.value("is_falling_back", !GetParam().fallsBack), GetParam().fallsBack);
    QString answered = root;
    if (!GetParam().fallsBack)
        answered = earlier;
    EXPECT_EQ(relation.value("m.in_reply_to", json()).value("event_id", std::string()), answered.toStdString());
    EXPECT_EQ(read->content().value("body", std::string()), "in the thread");
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadReplyRelation,
    ::testing::Values(RelationCase{"NoTarget", "none", true}, RelationCase{"TheRoot", "root", true},
        RelationCase{"AnotherReply", "reply", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct AttachmentCase
{
    const char* name;
    std::optional<QString> mimeType;
    const char* caption;
    const char* msgtype;
    const char* sentMime;
};

class ThreadAttachment : public RoomThreadsSynapse, public ::testing::WithParamInterface<AttachmentCase>
{
};

TEST_P(ThreadAttachment, GoesIntoTheThreadAsTheKindItsTypeNames)
{
    meet();
    ASSERT_FALSE(HasFailure());
    const QString root = post(apiOf(bobUser_), u"root"_s);
    aliceArrives();
    ASSERT_FALSE(HasFailure());

    const QString id = runTask(rooms_->threads().sendThreadImage(QByteArray("not really a picture"),
        QString::fromUtf8(GetParam().caption), u"thing.bin"_s, roomId_, root, GetParam().mimeType), 60s);
    const auto read = bobReads(id);
    ASSERT_TRUE(read);
    const json& content = read->content();
    EXPECT_EQ(content.value("msgtype", std::string()), GetParam().msgtype);
    EXPECT_EQ(content.value("info", json()).value("mimetype", std::string()), GetParam().sentMime);
    std::string body = GetParam().caption;
    if (body.empty())
        body = "thing.bin";
    EXPECT_EQ(content.value("body", std::string()), body);
    EXPECT_EQ(content.value("m.relates_to", json()),
        (json{{"rel_type", "m.thread"}, {"event_id", root.toStdString()}, {"is_falling_back", true},
            {"m.in_reply_to", {{"event_id", root.toStdString()}}}}));
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadAttachment,
    ::testing::Values(AttachmentCase{"NoTypeIsAPng", std::nullopt, "", "m.image", "image/png"},
        AttachmentCase{"APdfIsAFile", u"application/pdf"_s, "the report", "m.file", "application/pdf"},
        AttachmentCase{"AVideo", u" Video/MP4 "_s, "", "m.video", " Video/MP4 "}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv::test
