// The room list on large accounts: real stores of 1,000 and 10,000 rooms recorded by generate_sync_fixture.py
// --room-list (direct rooms, invitations, favourites, muted and unread rooms), the real room service over a real
// client, the session providers the screens read, and the room list's model and painting delegate in a list view
// painted on the offscreen platform. The canned server of the room service benchmarks answers the client; the
// room service's timers run on a clock the benchmark moves. As in the application, the client loads the
// application's start-up state types (app.social.partition among them) and the room service asks the social
// service's room directory which rooms belong to the social network.
//
// Figures (wall time of the main thread):
// - FirstPaintAfterRestart: a client opened on the warm store, the room service, the providers and the list,
//   until the list's first paint ends (p50_ms, max_ms); rss_mb and heap_mb: what the shown list added to the
//   process, records included, from the client's opening on; records_heap_mb: the part of heap_mb that the room
//   service's records (and what the library read for them) hold, the rest being the lists of the providers and
//   the model; one_list_heap_mb: one copy of the list of records as the service hands it out; restore_heap_mb:
//   the heap the client's restore from the store holds (the rooms and the state they keep from start-up, before
//   any list is built); watched_rooms: the rooms whose presentation the shown rows ask for (the visible rows and
//   400 px beyond);
// - Scroll: 1,000 frames of 96 px down the list (or to its end), each a scroll and its repaint (p50_ms, p99_ms);
// - FilterChange / SortChange: a quick filter or sort mode chosen until the list is repainted (p50_ms, p99_ms);
// - OneRoomChange: one room's new message, from the library's stored sync (the room service's coalescing wait
//   skipped on its clock) to the repainted row at the top of the list (p50_ms, p99_ms).
//
// Run: build the Release tree, then `build-release/bench/room_list_bench 2>/dev/null`.

#include "bench_application.h"
#include "room_service_bench_account.h"

#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/providers/sliding_room_list_providers.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "features/room_list/chat_list_rows.h"
#include "features/room_list/room_list_model.h"
#include "features/room_list/room_list_view.h"
#include "platform/state/provider_container.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <QScrollBar>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zv::bench::Clock;
using zv::bench::ms;
using zv::bench::percentile;

namespace {

std::map<int, std::string> fixturePaths{{1000, ZV_ROOM_LIST_FIXTURE_1000}, {10000, ZV_ROOM_LIST_FIXTURE_10000}};

// The window's room list: the narrow screen's width and the default window's height.
constexpr QSize kListSize{400, 760};
// Frames of a scroll: 96,000 px, the whole list at 1,000 rooms and its first 1,333 rows at 10,000.
constexpr int kScrollFrames = 1000;

double residentMb()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double heapMb()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// Counts the paints of the list's viewport, so a figure can tell that its frames were painted.
class PaintCounter final : public QObject
{
public:
    using QObject::QObject;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The signed-in session as the providers read it: the benchmark's client and room service.
class BenchSession final : public zv::MatrixSessionAccess
{
public:
    BenchSession(matrix::Client* client, zv::MatrixRoomService* rooms) : client_(client), rooms_(rooms) {}

    zv::MatrixServiceState state() const override { return zv::MatrixServiceState::syncing; }
    matrix::Client* currentClient() const override { return client_; }
    bool isLoggedIn() const override { return true; }
    qint64 sessionGeneration() const override { return 1; }
    QCoro::Task<void> initialize() override { co_return; }
    QCoro::Task<bool> loginWithPassword(QString, QString, QString) override { co_return false; }
    QCoro::Task<bool> loginWithToken(QString, QString) override { co_return false; }
    QCoro::Task<void> registerAccount(QString, QString, QString) override { co_return; }
    QCoro::Task<zv::HomeserverInfo> discoverHomeserver(QString) override { co_return zv::HomeserverInfo{}; }
    QCoro::Task<std::optional<matrix::Profile>> getCurrentProfile() override { co_return std::nullopt; }
    zv::MatrixPresenceSession* presenceSession() const override { return nullptr; }
    zv::DirectPeerProfileSession* directPeerProfileSession() const override { return nullptr; }
    zv::RoomMembersSnapshotStore* roomMembersSnapshots() const override { return nullptr; }
    zv::MatrixRoomService* roomService() const override { return rooms_; }
    std::unique_ptr<zv::AutoMemberLoader> createAutoMemberLoader(zv::EnsureFullMembers) const override
    {
        return nullptr;
    }
    std::unique_ptr<zv::SlidingRoomListController> createSlidingRoomListController(zv::SlidingSyncFetch) const override
    {
        return nullptr;
    }

private:
    matrix::Client* client_;
    zv::MatrixRoomService* rooms_;
};

// The application's social service over the client `client` names, and the neighbours of a room service that
// reads its room directory, as the application's room service set-up gives them.
struct SocialSide
{
    explicit SocialSide(std::function<matrix::Client*()> client)
        : service(std::make_unique<zv::MatrixSocialService>(std::move(client)))
    {
        neighbours.social = service->roomDirectory();
    }

    std::unique_ptr<zv::MatrixSocialService> service;
    zv::RoomServiceNeighbours neighbours;
};

// A store the recording was synced into once, closed as the application leaves it at quit.
struct WarmStore
{
    explicit WarmStore(int rooms)
    {
        matrix::Client* current = nullptr;
        SocialSide social([&current] { return current; });
        zv::bench::BenchAccount account(fixturePaths.at(rooms), social.neighbours, folder.path(),
            zv::chatImportantStateEvents());
        current = account.client.get();
        social.service->attachRoomService(account.service.get());
        storeKey = account.storeKey;
        account.service->getRooms(); // the application ran once: its records' lazy reads are in the store
        roomCount = int(account.roomIds.size());
        social.service->attachRoomService(nullptr);
        account.service.reset();
    }

    QTemporaryDir folder;
    QByteArray storeKey;
    int roomCount = 0;
};

// The application after a restart on the warm store: the client, the room service, the providers and the shown
// list, made in that order by open().
struct ShownList
{
    explicit ShownList(WarmStore& store) : store(store) {}

    ~ShownList()
    {
        view.reset();
        model.reset();
        providers.reset();
        session.reset();
        if (social)
            social->service->attachRoomService(nullptr);
        service.reset();
        social.reset();
        if (client) {
            auto disposing = client->dispose();
            QCoro::waitFor(disposing);
        }
    }

    // Runs one of the benchmark's own memory readings and adds its time to `measuring`, which the first paint's
    // figure leaves out: mallinfo2 walks the whole heap, and the copy of the list is the benchmark's alone.
    template <class Reading>
    auto measure(Reading reading)
    {
        const auto start = Clock::now();
        auto value = reading();
        measuring += Clock::now() - start;
        return value;
    }

    void open()
    {
        const double startHeapMb = measure(heapMb);
        client = zv::bench::openBenchClient(store.folder.path(), store.storeKey, server,
            zv::chatImportantStateEvents());
        auto restoring = client->restore();
        if (!QCoro::waitFor(restoring)) {
            std::fprintf(stderr, "the warm store holds no session\n");
            std::exit(2);
        }
        openedRssMb = measure(residentMb);
        openedHeapMb = measure(heapMb);
        restoreHeapMb = openedHeapMb - startHeapMb;

        social = std::make_unique<SocialSide>([this] { return client.get(); });
        service = std::make_unique<zv::MatrixRoomServiceImpl>(matrix, social->neighbours);
        social->service->attachRoomService(service.get());
        service->setClock(clock);
        service->setClientSource([this] { return client.get(); });
        service->ensureRoomListListening();
        // The service's records first (its cache, with what the library reads lazily for them), then the lists
        // the providers and the model hold: the heap each adds is told apart.
        service->getRooms();
        recordsHeapMb = measure(heapMb);
        oneListHeapMb = measure([this] {
            const auto copy = service->getRooms();
            return heapMb() - recordsHeapMb;
        });
        session = std::make_unique<BenchSession>(client.get(), service.get());
        providers = std::make_unique<zv::platform::state::ProviderContainer>();
        providers->overrideWith(zv::matrixServiceProvider,
            [access = session.get()](zv::platform::state::Ref&) -> zv::MatrixSessionAccess* { return access; });

        model = std::make_unique<zv::RoomListModel>(providers.get());
        view = std::make_unique<zv::RoomListView>(model.get());
        view->resize(kListSize);
        view->viewport()->installEventFilter(&paintCounter);
        // The screen shows the fast list's rows, under the quick filter when one is chosen.
        providers->listen(zv::slidingRoomListProvider, view.get(), [this] {
            items.reset();
            showRows();
        });
        showRows();
        view->show();
        // The window is exposed once the platform says so; the first paint follows.
        while (!view->windowHandle() || !view->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        view->viewport()->repaint();
        if (paintCounter.paints == 0) {
            std::fprintf(stderr, "the list was not painted (visible %d)\n", int(view->isVisible()));
            std::exit(2);
        }
    }

    // The rows the room list screen shows: the fast list's rows under the quick filter, invitations first
    // under their header. As the screen does, the list is read once per change of it and a filter picks its
    // rows from that copy.
    void showRows()
    {
        if (!items)
            items = std::make_shared<const std::vector<zv::SlidingRoomListItem>>(
                providers->read(zv::slidingRoomListProvider));
        const zv::ChatListRows rows = zv::chatListRows(*items, QString(), filter);
        model->setRows(items, rows.rows, rows.inviteHeader, rows.inviteCount);
    }

    void setFilter(zv::QuickRoomFilter next)
    {
        filter = next;
        showRows();
    }

    // As the sort panel does: the signed-in user's holder stores the mode and hands it to the room service.
    void setSortMode(zv::ChatRoomSortMode mode) { providers->read(zv::chatRoomSortOptionsProvider).setMode(mode); }

    // The first row of a room that is neither an invitation nor a favourite: where a room with a new message
    // goes, and where the sort modes differ. Scrolled to the top of the view, painted.
    int showOrdinaryRows()
    {
        int row = 0;
        for (; row < model->rowCount(); ++row) {
            const auto* item = model->itemAt(row);
            if (item && item->roomInfo && item->roomInfo->membership != matrix::Membership::Invite
                && !item->roomInfo->isFavourite)
                break;
        }
        view->scrollTo(model->index(row), QAbstractItemView::PositionAtTop);
        repaint();
        return row;
    }

    // The event loop's next turns, without waiting, until the viewport painted what the change made dirty (a
    // scroll blits what stays in view and paints the rows it uncovered), or a few turns when the change left
    // the view as it was. Returns the viewport's paints in them.
    int repaint()
    {
        const int before = paintCounter.paints;
        for (int turn = 0; turn < 4 && paintCounter.paints == before; ++turn)
            QCoreApplication::processEvents();
        return paintCounter.paints - before;
    }

    WarmStore& store;
    std::shared_ptr<zv::bench::CannedHomeserver> server = std::make_shared<zv::bench::CannedHomeserver>();
    std::unique_ptr<matrix::Client> client;
    zv::MatrixService matrix{zv::MatrixService::Dependencies{}};
    std::shared_ptr<zv::ManualRoomServiceClock> clock = std::make_shared<zv::ManualRoomServiceClock>();
    std::unique_ptr<SocialSide> social;
    std::unique_ptr<zv::MatrixRoomServiceImpl> service;
    std::unique_ptr<BenchSession> session;
    std::unique_ptr<zv::platform::state::ProviderContainer> providers;
    std::unique_ptr<zv::RoomListModel> model;
    PaintCounter paintCounter;
    std::unique_ptr<zv::RoomListView> view;
    zv::QuickRoomFilter filter = zv::QuickRoomFilter::all;
    std::shared_ptr<const std::vector<zv::SlidingRoomListItem>> items;
    Clock::duration measuring{};
    double openedRssMb = 0;
    double openedHeapMb = 0;
    double restoreHeapMb = 0;
    double recordsHeapMb = 0;
    double oneListHeapMb = 0;
};

// One warm store per size, made when first asked for; the shown lists go before the application does.
std::map<int, std::unique_ptr<WarmStore>> stores;
std::map<int, std::unique_ptr<ShownList>> shown;

WarmStore& warmStore(int rooms)
{
    auto& held = stores[rooms];
    if (!held)
        held = std::make_unique<WarmStore>(rooms);
    return *held;
}

// The list after one restart, kept for the figures that work on a shown list.
ShownList& shownList(int rooms)
{
    auto& held = shown[rooms];
    if (!held) {
        shown.clear();
        auto& fresh = shown[rooms];
        fresh = std::make_unique<ShownList>(warmStore(rooms));
        fresh->open();
        // The application idles a moment after its first frame: the room service works out in slices the
        // preview lines the first paint left to their first read.
        fresh->clock->advance(5s);
        return *fresh;
    }
    return *held;
}

void BM_FirstPaintAfterRestart(benchmark::State& state)
{
    const int rooms = int(state.range(0));
    WarmStore& store = warmStore(rooms);
    shown.clear();
    std::vector<double> times;
    double rss = 0;
    double heap = 0;
    double recordsHeap = 0;
    double oneList = 0;
    double restoreHeap = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const auto start = Clock::now();
        {
            ShownList list(store);
            list.open();
            const auto elapsed = Clock::now() - start - list.measuring;
            state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
            times.push_back(ms(elapsed));
            rss = std::max(rss, residentMb() - list.openedRssMb);
            heap = std::max(heap, heapMb() - list.openedHeapMb);
            recordsHeap = std::max(recordsHeap, list.recordsHeapMb - list.openedHeapMb);
            oneList = std::max(oneList, list.oneListHeapMb);
            restoreHeap = std::max(restoreHeap, list.restoreHeapMb);
            state.counters["rows"] = double(list.model->rowCount());
            state.counters["watched_rooms"] = double(list.model->watchedRoomIds().size());
        }
    }
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["max_ms"] = percentile(times, 1.0);
    state.counters["rss_mb"] = rss;
    state.counters["heap_mb"] = heap;
    state.counters["records_heap_mb"] = recordsHeap;
    state.counters["one_list_heap_mb"] = oneList;
    state.counters["restore_heap_mb"] = restoreHeap;
    state.counters["store_rooms"] = double(store.roomCount);
}
BENCHMARK(BM_FirstPaintAfterRestart)->Arg(1000)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Scroll(benchmark::State& state)
{
    ShownList& list = shownList(int(state.range(0)));
    QScrollBar* bar = list.view->verticalScrollBar();
    std::vector<double> times;
    int unpainted = 0;
    for (auto _ : state) {
        bar->setValue(0);
        list.repaint();
        for (int frame = 0; frame < kScrollFrames && bar->value() < bar->maximum(); ++frame) {
            const auto start = Clock::now();
            bar->setValue(bar->value() + 96);
            unpainted += list.repaint() == 0 ? 1 : 0;
            times.push_back(ms(Clock::now() - start));
        }
    }
    state.counters["frames"] = double(times.size());
    state.counters["unpainted"] = unpainted;
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
    bar->setValue(0);
}
BENCHMARK(BM_Scroll)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FilterChange(benchmark::State& state)
{
    ShownList& list = shownList(int(state.range(0)));
    std::vector<double> times;
    std::size_t next = 1;
    int unpainted = 0;
    for (auto _ : state) {
        const zv::QuickRoomFilter filter = zv::kQuickRoomFilters[next++ % zv::kQuickRoomFilters.size()];
        const auto start = Clock::now();
        list.setFilter(filter);
        unpainted += list.repaint() == 0 ? 1 : 0;
        const auto elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(ms(elapsed));
    }
    list.setFilter(zv::QuickRoomFilter::all);
    state.counters["unpainted"] = unpainted;
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
}
BENCHMARK(BM_FilterChange)->Arg(1000)->Arg(10000)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SortChange(benchmark::State& state)
{
    ShownList& list = shownList(int(state.range(0)));
    const zv::ChatRoomSortMode modes[] = {zv::ChatRoomSortMode::unreadFirst, zv::ChatRoomSortMode::latestActivity};
    std::vector<double> times;
    int unpainted = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        list.showOrdinaryRows();
        const auto start = Clock::now();
        list.setSortMode(modes[next++ % 2]);
        unpainted += list.repaint() == 0 ? 1 : 0;
        const auto elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(ms(elapsed));
    }
    list.setSortMode(zv::ChatRoomSortMode::latestActivity);
    state.counters["unpainted"] = unpainted;
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
}
BENCHMARK(BM_SortChange)->Arg(1000)->Arg(10000)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// A new message in a room far down the list: it moves to the top of the rooms after the invitations and
// favourites, which the view shows.
void BM_OneRoomChange(benchmark::State& state)
{
    ShownList& list = shownList(int(state.range(0)));
    const int top = list.showOrdinaryRows();
    const int rows = list.model->rowCount();
    std::vector<double> times;
    int round = 0;
    int unpainted = 0;
    bool onTop = true;
    for (auto _ : state) {
        ++round;
        const auto* item = list.model->itemAt(rows - 1 - round);
        const QString roomId = item ? item->roomId : QString();
        const auto update = nlohmann::json{{"next_batch", "one_" + std::to_string(round)},
            {"rooms", {{"join", {{roomId.toStdString(), {
                {"timeline", {{"events", {{{"event_id", "$one_" + std::to_string(round)}, {"type", "m.room.message"},
                    {"sender", "@guest1:bench.example.org"}, {"origin_server_ts", 1900000000000 + round * 1000},
                    {"content", {{"msgtype", "m.text"}, {"body", "Tin nhắn mới " + std::to_string(round)}}}}}},
                    {"limited", false}}},
                {"unread_notifications", {{"notification_count", 1}, {"highlight_count", 0}}}}}}}}}};
        list.server->syncs.push_back(QByteArray::fromStdString(update.dump()));
        auto syncing = list.client->oneShotSync(60s);
        QCoro::waitFor(syncing); // the library stores it; the room service's handler asks for an emission
        const auto start = Clock::now();
        list.clock->advance(1s); // the coalesced emission falls due
        unpainted += list.repaint() == 0 ? 1 : 0;
        const auto elapsed = Clock::now() - start;
        onTop = onTop && list.model->itemAt(top) && list.model->itemAt(top)->roomId == roomId;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(ms(elapsed));
    }
    state.counters["on_top"] = onTop ? 1 : 0;
    state.counters["unpainted"] = unpainted;
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
}
BENCHMARK(BM_OneRoomChange)->Arg(10000)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A window's update request is served on the event loop's next turn, not after the platform's idle wait, so
    // the figures hold the work of a frame and not a timer's delay.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QApplication app(argc, argv);
    // The deployment's settings as the application's build leaves them: no legacy feed room, no administrators.
    zv::MatrixSocialService::configure({});
    return zv::bench::runBenchmarkProgram(argc, argv, {.preferences = true, .release = [] {
        shown.clear();
        stores.clear();
    }});
}
