// The threads of a busy room: synthetic caches of a room with 1,000 threads of 5 loaded replies each (a fake of
// the room service's thread facts, the opened-at markers in a real preferences file), and real thread-list pages
// of a local homeserver.
//
// Figures (wall time of the main thread):
// - ProjectionsAndSummariesAfterOneReply: one new reply in one thread, then the room's projections and summaries
//   rebuilt through their providers (target 10 ms);
// - RowsSortAndFilter: the list's rows built from them, sorted and filtered to the unread threads (target 3 ms);
// - SearchKeystroke: one more letter typed into the search ("chu de 7" letter by letter, accents ignored) over the
//   1,000 rows the screen keeps between keystrokes (target 3 ms);
// - OpenToFirstPaint: the thread list screen made over the cached threads (its page request left pending), until
//   its list's first paint ends, offscreen (target 50 ms);
// - ProjectionsAndSummariesMemory: the heap the projections and summaries of the 1,000 threads hold
//   (heap_mb; target 15 MB);
// - ApplyEncryptedThreadsPage: one /threads page of 30 encrypted roots (each with a reply) of a local homeserver
//   read by the room service, decryption included, with the time the server took to answer left out
//   (apply_ms; target 100 ms);
// - BoundedPreviewOfOneMegabyte: the bounded preview of a 1 MB body (target 50 µs);
// - SortAndGroupThousandReplies: a thread of 1,000 replies after one new reply, sorted oldest first and cut into
//   runs (target 8 ms).
//
// Run: build the Release tree, start a homeserver for the page figure (ports 18240-18244 are free for it), then
//   ZV_HOMESERVER_DIR=/tmp/zv-thread-bench-hs ZV_HOMESERVER_PORT=18243 scripts/homeserver start
//   ZV_HOMESERVER_DIR=/tmp/zv-thread-bench-hs taskset -c 0 build-release/bench/thread_bench 2>/dev/null
// Without ZV_HOMESERVER_DIR the page figure is skipped.

#include "bench_application.h"
#include "bench_session_support.h"
#include "bench_statistics.h"

#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/rooms/room_threads.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/threads/thread_message_grouping.h"
#include "core/matrix/threads/thread_providers.h"
#include "core/matrix/threads/thread_summary.h"
#include "features/thread_list/thread_list_pages.h"
#include "features/thread_list/thread_list_rows.h"
#include "features/thread_list/thread_list_screen.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/state/provider_container.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListView>
#include <QPromise>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <malloc.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::bench {
namespace {

const QString kRoom = u"!busy:bench"_s;
const QString kMe = u"@me:bench"_s;
constexpr int kThreads = 1000;
constexpr int kRepliesPerThread = 5;

template <class T>
T await(QCoro::Task<T> task)
{
    return test::runTask(std::move(task), std::chrono::minutes(5));
}

QDateTime base()
{
    static const QDateTime start = QDateTime::currentDateTime().addDays(-30);
    return start;
}

TimelineMessage message(const QString& id, const QString& sender, const QString& body, qint64 secondsAfterBase,
    std::optional<QString> root = std::nullopt)
{
    TimelineMessage m;
    m.id = m.eventId = id;
    m.senderId = sender;
    m.senderName = u"Người dùng "_s + sender.mid(1, 3);
    m.body = body;
    m.timestamp = base().addSecs(secondsAfterBase);
    m.threadRootId = std::move(root);
    m.isMe = sender == kMe;
    m.isEncrypted = true;
    return m;
}

// The room's caches: 1,000 roots with their replies, a third of the threads with the user's own reply.
class SyntheticThreadFacts final : public ThreadFacts
{
public:
    SyntheticThreadFacts()
    {
        messages.reserve(kThreads * (kRepliesPerThread + 1) + 1024);
        for (int t = 0; t < kThreads; ++t) {
            const QString root = u"$root%1"_s.arg(t);
            TimelineMessage first = message(root, u"@u%1:bench"_s.arg(t % 37), u"Chủ đề thảo luận số %1 về kế hoạch"_s.arg(t),
                qint64(t) * 600);
            first.threadReplyCount = kRepliesPerThread;
            messages.push_back(first);
            for (int r = 0; r < kRepliesPerThread; ++r) {
                const QString sender = (t % 3 == 0 && r == 2) ? kMe : u"@u%1:bench"_s.arg((t + r) % 37);
                messages.push_back(message(u"$reply%1_%2"_s.arg(t).arg(r), sender,
                    u"Phản hồi %1 trong luồng %2: đồng ý với đề xuất"_s.arg(r).arg(t), qint64(t) * 600 + 60 * (r + 1),
                    root));
            }
            if (t % 3 == 0)
                participated.insert(root);
        }
    }

    std::vector<TimelineMessage> cachedThreadMessages(const QString&) const override { return messages; }
    std::vector<TimelineMessage> cachedMessages(const QString&) const override { return {}; }
    QSet<QString> participatedThreadIds(const QString&) const override { return participated; }
    std::optional<QString> senderMembership(const QString&, const QString&) const override { return std::nullopt; }
    std::optional<ThreadReadReceipt> ownThreadReceipt(const QString&, const QString&) const override { return {}; }
    bool isReadSurfaceActive() const override { return true; }
    QCoro::Task<void> sendThreadReadReceipt(QString, QString, QString) override { co_return; }
    QString clientUserId() const override { return kMe; }
    bool isLoggedIn() const override { return true; }

    std::vector<TimelineMessage> messages;
    QSet<QString> participated;
};

// Pages that never answer: the screen shows what the caches hold.
class PendingPages final : public ThreadListPages
{
public:
    QCoro::Task<MatrixThreadsPage> fetchRoomThreadProjectionPage(QString, std::optional<QString>, bool) override
    {
        auto promise = std::make_shared<QPromise<void>>();
        promises_.push_back(promise);
        promise->start();
        co_await promise->future();
        co_return MatrixThreadsPage();
    }
    void resolveSenderIdentity(const QString&, const QString&) override {}

private:
    std::vector<std::shared_ptr<QPromise<void>>> promises_;
};

struct SyntheticRoom
{
    SyntheticRoom()
    {
        providers.overrideWith(threadFactsProvider, [this](platform::state::Ref&) -> ThreadFacts* { return &facts; });
        providers.overrideWith(threadListPagesProvider,
            [this](platform::state::Ref&) -> ThreadListPages* { return &pages; });
        providers.overrideWith(currentUserIdProvider, [](platform::state::Ref&) -> std::optional<QString> { return kMe; });
        providers.overrideWith(timelineNotifierProvider, [](platform::state::Ref&, const QString& roomId) {
            return std::make_unique<TimelineNotifier>(roomId, nullptr);
        });
    }

    // One new reply from someone else, in a thread picked round the room.
    void addReply()
    {
        const int thread = (next_ * 7919) % kThreads;
        facts.messages.push_back(message(u"$new%1"_s.arg(next_), u"@u5:bench"_s, u"Một phản hồi mới"_s,
            qint64(kThreads) * 600 + next_, u"$root%1"_s.arg(thread)));
        ++next_;
    }

    std::vector<ThreadSummary> refresh()
    {
        providers.invalidate(threadProjectionsProvider(kRoom));
        providers.invalidate(threadSummariesProvider(kRoom));
        return providers.read(threadSummariesProvider(kRoom));
    }

    SyntheticThreadFacts facts;
    PendingPages pages;
    platform::state::ProviderContainer providers;

private:
    int next_ = 0;
};

void BM_ProjectionsAndSummariesAfterOneReply(benchmark::State& state)
{
    SyntheticRoom room;
    room.refresh();
    for (auto _ : state) {
        room.addReply();
        benchmark::DoNotOptimize(room.refresh().size());
    }
}
BENCHMARK(BM_ProjectionsAndSummariesAfterOneReply)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RowsSortAndFilter(benchmark::State& state)
{
    SyntheticRoom room;
    const std::vector<ThreadSummary> summaries = room.refresh();
    const std::vector<ThreadProjection> projections = room.providers.read(threadProjectionsProvider(kRoom));
    for (auto _ : state)
        benchmark::DoNotOptimize(buildThreadRows(projections, summaries, QString(), ThreadFilter::unread).size());
    state.counters["rows"] = double(buildThreadRows(projections, summaries, QString(), ThreadFilter::all).size());
}
BENCHMARK(BM_RowsSortAndFilter)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SearchKeystroke(benchmark::State& state)
{
    SyntheticRoom room;
    const std::vector<ThreadSummary> summaries = room.refresh();
    const std::vector<ThreadProjection> projections = room.providers.read(threadProjectionsProvider(kRoom));
    // The rows as the screen keeps them between keystrokes, the folded texts made by the first letter.
    const ThreadRowIndex index(threadRows(projections, summaries));
    index.select(u"c"_s, ThreadFilter::all);
    const QString typed = u"chu de 7"_s;
    qsizetype length = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.select(typed.left(length), ThreadFilter::all).size());
        length = length % typed.size() + 1;
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Ends when the watched widget's first paint has run.
class FirstPaint final : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            QObject::eventFilter(watched, event);
        }
        return false;
    }
};

void BM_OpenToFirstPaint(benchmark::State& state)
{
    SyntheticRoom room;
    room.refresh();
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        FirstPaint watch;
        auto screen = std::make_unique<ThreadListScreen>(room.providers, kRoom, ThreadFilter::all);
        screen->list()->viewport()->installEventFilter(&watch);
        screen->resize(420, 760);
        screen->show();
        while (!watch.painted)
            QCoreApplication::processEvents();
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000.0);
        samples.push_back(elapsed);
        screen.reset();
        QCoreApplication::processEvents();
    }
    state.counters["p50_ms"] = percentile(samples, 0.5);
    state.counters["max_ms"] = percentile(samples, 1.0);
}
BENCHMARK(BM_OpenToFirstPaint)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProjectionsAndSummariesMemory(benchmark::State& state)
{
    for (auto _ : state) {
        SyntheticRoom room;
        malloc_trim(0);
        const double before = double(mallinfo2().uordblks);
        room.refresh();
        const double after = double(mallinfo2().uordblks);
        state.counters["heap_mb"] = (after - before) / (1024.0 * 1024.0);
        state.counters["threads"] = double(room.providers.read(threadProjectionsProvider(kRoom)).size());
    }
}
BENCHMARK(BM_ProjectionsAndSummariesMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The time the server spends on the client's requests: from a request's send until its answer's headers, over
// the union of the requests in flight.
class ServerTime final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest&) override
    {
        if (inFlight_++ == 0)
            since_.start();
        co_return platform::http::HttpDecision::proceed();
    }
    QCoro::Task<void> afterHeaders(const platform::http::HttpRequest&, platform::http::HttpStreamedResponse&) override
    {
        finish();
        co_return;
    }
    void onFailure(const platform::http::HttpRequest&, std::exception_ptr) override { finish(); }

    qint64 takeNanoseconds()
    {
        const qint64 spent = spent_;
        spent_ = 0;
        return spent;
    }

private:
    void finish()
    {
        if (inFlight_ > 0 && --inFlight_ == 0)
            spent_ += since_.nsecsElapsed();
    }

    int inFlight_ = 0;
    QElapsedTimer since_;
    qint64 spent_ = 0;
};

void BM_ApplyEncryptedThreadsPage(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("ZV_TEST_HOMESERVER_DIR")) {
        state.SkipWithError("no homeserver: set ZV_HOMESERVER_DIR to a running one (see the header)");
        return;
    }
    const QString homeserver = test::homeserverUrl().toString();
    const auto signIn = [&](const test::TestUser& user) {
        MatrixService::Dependencies dependencies;
        dependencies.defaultHomeserverUrl = homeserver;
        auto service = std::make_unique<MatrixService>(std::move(dependencies));
        await(service->initialize());
        await(service->loginWithPassword(homeserver, user.password, user.userId));
        return service;
    };
    const test::TestUser aliceUser = await(test::registerUser(u"thr-bench-a"_s));
    const test::TestUser bobUser = await(test::registerUser(u"thr-bench-b"_s));
    auto alice = signIn(aliceUser);
    auto bob = signIn(bobUser);
    if (!alice->isLoggedIn() || !bob->isLoggedIn()) {
        state.SkipWithError("sign-in failed");
        return;
    }
    nlohmann::json body{{"name", "Thread bench"}, {"preset", "private_chat"},
        {"invite", nlohmann::json::array({aliceUser.userId.toStdString()})},
        {"initial_state", nlohmann::json::array({nlohmann::json{{"type", "m.room.encryption"}, {"state_key", ""},
                              {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}})}};
    const QString roomId = platform::json::readString(
        await(bob->client().request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body)), "room_id");
    await(alice->client().request("POST", matrix::Api::clientPath({u"join"_s, roomId}), {}, nlohmann::json::object()));
    await(alice->client().waitForRoomJoined(roomId, 30s));
    for (int i = 0; i < 300; ++i) {
        const auto room = bob->client().room(roomId);
        if (room && room->joinedMemberCount() == 2)
            break;
        await(QCoro::sleepFor(100ms));
    }
    auto bobRooms = std::make_unique<MatrixRoomServiceImpl>(*bob);
    for (int i = 0; i < RoomThreads::kThreadPageSize; ++i) {
        const QString root = await(bobRooms->sends().sendTextMessage(roomId, u"Chủ đề %1"_s.arg(i)));
        await(bobRooms->threads().sendThreadReply(roomId, root, u"Phản hồi %1"_s.arg(i)));
    }
    auto aliceRooms = std::make_unique<MatrixRoomServiceImpl>(*alice);
    auto server = std::make_shared<ServerTime>();
    alice->client().httpClient()->addInterceptor(server);

    std::vector<double> samples;
    size_t roots = 0;
    for (auto _ : state) {
        aliceRooms->threads().reset();
        server->takeNanoseconds();
        QElapsedTimer clock;
        clock.start();
        const MatrixThreadsPage page = await(aliceRooms->threads().fetchRoomThreadProjectionPage(roomId, std::nullopt));
        const double applied = double(clock.nsecsElapsed() - server->takeNanoseconds()) / 1e6;
        roots = page.threads.size();
        state.SetIterationTime(applied / 1000.0);
        samples.push_back(applied);
    }
    state.counters["roots"] = double(roots);
    state.counters["apply_p50_ms"] = percentile(samples, 0.5);
    state.counters["apply_max_ms"] = percentile(samples, 1.0);
    aliceRooms.reset();
    bobRooms.reset();
}
BENCHMARK(BM_ApplyEncryptedThreadsPage)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BoundedPreviewOfOneMegabyte(benchmark::State& state)
{
    QString body;
    body.reserve(1 << 20);
    while (body.size() < (1 << 20) / 2)
        body += u"Một đoạn văn bản rất dài trong luồng thảo luận, lặp lại nhiều lần. "_s;
    for (auto _ : state)
        benchmark::DoNotOptimize(boundedThreadPreview(body));
    state.counters["body_bytes"] = double(body.size() * 2);
}
BENCHMARK(BM_BoundedPreviewOfOneMegabyte)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SortAndGroupThousandReplies(benchmark::State& state)
{
    std::vector<TimelineMessage> replies;
    for (int i = 0; i < 1000; ++i) {
        replies.push_back(message(u"$r%1"_s.arg(i), u"@u%1:bench"_s.arg((i / 3) % 5), u"phản hồi %1"_s.arg(i),
            qint64(i) * 45, u"$root"_s));
    }
    // The server's pages come newest first.
    std::reverse(replies.begin(), replies.end());
    int added = 0;
    for (auto _ : state) {
        std::vector<TimelineMessage> merged = replies;
        merged.push_back(message(u"$n%1"_s.arg(added++), u"@u1:bench"_s, u"mới"_s, 1000 * 45, u"$root"_s));
        std::stable_sort(merged.begin(), merged.end(), [](const TimelineMessage& a, const TimelineMessage& b) {
            return RoomTimelines::compareTimelineOldestFirst(a, b) < 0;
        });
        benchmark::DoNotOptimize(ThreadMessageGrouping::group(merged).size());
    }
}
BENCHMARK(BM_SortAndGroupThousandReplies)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
} // namespace zv::bench

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + u"/zv-thread-bench-XXXXXX"_s);
    zv::bench::useHomeAndHomeserver(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"ZentrivoBench"_s);
    QCoreApplication::setApplicationName(u"thread-bench"_s);
    zv::bench::BenchProgramOptions options;
    options.preferences = true;
    options.secureStorage = std::make_shared<zv::bench::MemorySecrets>();
    return zv::bench::runBenchmarkProgram(argc, argv, options);
}
