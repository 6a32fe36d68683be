// The Contacts screen on the offscreen platform over a large account: the company directory built from a real
// store synced from generate_sync_fixture.py's 2,000 rooms sharing 10,000 colleagues, and a room list of 5,000
// direct chats and 1,000 groups, with a presence repository that records what the screen asks of it.
//
//   TabFirstPaint     the screen opened and the tab's list painted for the first time (≤ 120 ms), per tab
//   ScrollFrames      the directory scrolled through from top to bottom, one repaint per step: p50 and p99 frame
//                     (≤ 8 ms), and what presence was asked meanwhile (counters asked, on_screen: every asked row
//                     was painted on screen, asked_off_screen expected 0)
//   FilterKeystroke   one more character typed on the directory tab, then the list repainted (≤ 16 ms)
//   SortChange        the directory's sort mode changed, then the list repainted (≤ 16 ms)
//   ServerSearch      with a homeserver whose directory holds ZV_CONTACTS_BENCH_USERS users (10,000 for the
//                     figure, see contacts_directory_bench_support.h): a query typed on the directory tab, "Tìm
//                     trên máy chủ" tapped, then the client's share from the server's answer (replayed from the
//                     text the homeserver sent: read, projected, published and made rows) to the results painted
//                     (≤ 10 ms); the server's time for that answer is reported (server_ms), not judged
//   ListsMemory       what the screen with its three filled lists adds to the process (counter rss_mb, ≤ 25 MB);
//                     run it on its own (--benchmark_filter=ListsMemory): after the other cases the process
//                     reuses memory they freed and the figure reads too low
//
// Run: build the Release tree, then
//   taskset -c 13,14 build-release/bench/contacts_screen_bench
// For ServerSearch start a homeserver first and name it:
//   ZV_HOMESERVER_DIR=/tmp/zv-contacts-bench-hs ZV_HOMESERVER_PORT=18252 scripts/homeserver start
//   export ZV_HOMESERVER_DIR=/tmp/zv-contacts-bench-hs ZV_CONTACTS_BENCH_USERS=10000
//   taskset -c 13,14 build-release/bench/contacts_screen_bench --benchmark_filter=ServerSearch

#include "bench_application.h"
#include "contacts_directory_bench_support.h"
#include "room_service_bench_account.h"

#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/contacts/matrix_directory_search.h"
#include "core/matrix/providers/company_directory.h"
#include "core/matrix/providers/known_contacts.h"
#include "core/matrix/providers/member_providers.h"
#include "core/matrix/providers/presence_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/sync_services.h"
#include "features/contacts/logic/contact_sort_preference.h"
#include "features/contacts/screens/contacts_screen.h"
#include "platform/matrix/model/room_list.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using zv::bench::BenchAccount;

// Keeps what the screen asked; answers with the values stored.
class RecordingPresence final : public zv::MatrixPresenceRepository
{
public:
    std::optional<zv::PresencePresentation> cached(const QString& userId) const override
    {
        const auto found = values.constFind(userId);
        return found == values.constEnd() ? std::nullopt : std::optional(*found);
    }
    bool isFresh(const QString& userId) const override { return values.contains(userId); }
    void prefetch(const QString& userId) override { asked.insert(userId); }
    QCoro::Task<zv::PresencePresentation> refresh(QString userId, bool) override
    {
        co_return cached(userId).value_or(zv::PresencePresentation::offline());
    }
    QCoro::Task<void> refreshWatched() override { co_return; }
    std::unique_ptr<zv::PresenceWatch> watch(const QString&) override
    {
        return std::make_unique<zv::PresenceWatch>(nullptr);
    }
    void ingest(const QString& userId, const zv::PresencePresentation& presentation) override
    {
        values.insert(userId, presentation);
        emit changed(userId);
    }
    void clear() override { values.clear(); }

    QHash<QString, zv::PresencePresentation> values;
    QSet<QString> asked;
};

const QList<zv::ContactEntry>& directoryContacts()
{
    static const QList<zv::ContactEntry> contacts = [] {
        BenchAccount held(ZV_CONTACTS_FIXTURE);
        zv::ViewerPeerIdentityStore identities;
        const auto directory =
            zv::buildCompanyDirectory(zv::bench::kOwner, held.client->rooms().rooms(), identities);
        return zv::buildKnownContacts(directory.entries);
    }();
    return contacts;
}

// 5,000 direct chats with the first colleagues and 1,000 groups, in the room list's order.
const zv::RoomInfoList& roomList()
{
    static const zv::RoomInfoList rooms = [] {
        const auto& contacts = directoryContacts();
        std::vector<zv::RoomInfo> list;
        for (qsizetype i = 0; i < 6000; ++i) {
            zv::RoomInfo room;
            if (i < 5000) {
                const zv::ContactEntry& peer = contacts[i % contacts.size()];
                room.roomId = u"!dm%1:bench.example.org"_s.arg(i);
                room.name = peer.displayName;
                room.isDirect = true;
                room.directPeerUserId = peer.userId;
            } else {
                room.roomId = u"!group%1:bench.example.org"_s.arg(i);
                room.name = u"Nhóm dự án %1"_s.arg(i - 5000);
                room.memberCount = int(3 + i % 40);
            }
            room.lastMessageTime = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + (i * 7919 % 6000) * 60'000);
            list.push_back(std::move(room));
        }
        return zv::RoomInfoList(std::move(list));
    }();
    return rooms;
}

// One opened screen over its own container, in a shown window of 1100 × 800.
struct OpenedScreen
{
    explicit OpenedScreen(std::shared_ptr<zv::MatrixDirectorySearchGateway> directory = {})
    {
        RecordingPresence* repository = &presence;
        providers.overrideWith(zv::matrixPresenceRepositoryProvider,
                               [repository](zv::platform::state::Ref&) -> zv::MatrixPresenceRepository* {
                                   return repository;
                               });
        providers.overrideWith(zv::matrixPresenceRevisionProvider, [](zv::platform::state::Ref&) { return 1; });
        providers.overrideWith(zv::directPeerProfileRevisionProvider, [](zv::platform::state::Ref&) { return 1; });
        providers.overrideWith(zv::directPeerProfileRepositoryProvider,
                               [](zv::platform::state::Ref&) -> zv::DirectPeerProfileRepository* { return nullptr; });
        providers.overrideWith(zv::matrixRoomServiceProvider,
                               [](zv::platform::state::Ref&) -> zv::MatrixRoomService* { return nullptr; });
        providers.overrideWith(zv::matrixDirectorySearchGatewayProvider,
                               [directory](zv::platform::state::Ref&) { return directory; });
        providers.overrideWith(zv::knownContactsProvider, [](zv::platform::state::Ref&) {
            return zv::platform::state::AsyncValue<QList<zv::ContactEntry>>::data(directoryContacts());
        });
        providers.overrideWith(zv::roomListStreamProvider, [](zv::platform::state::Ref&) {
            auto stream = std::make_unique<zv::RoomListStream>(nullptr);
            stream->set(zv::platform::state::AsyncValue<zv::RoomInfoList>::data(roomList()));
            return stream;
        });
        window.resize(1100, 800);
        window.show();
    }

    void open()
    {
        screen = new zv::ContactsScreen(providers, nullptr, {}, &window);
        screen->setGeometry(0, 0, 1100, 800);
        screen->show();
    }

    // Paints the list of the tab now and lets the frame's visibility check run.
    static void paint(zv::ContactRowsView* list)
    {
        list->viewport()->repaint();
        QCoreApplication::processEvents();
    }

    zv::platform::state::ProviderContainer providers;
    RecordingPresence presence;
    QWidget window;
    zv::ContactsScreen* screen = nullptr;
};

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void TabFirstPaint(benchmark::State& state)
{
    directoryContacts();
    roomList();
    const auto tab = zv::ContactsTab(state.range(0));
    qsizetype rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto opened = std::make_unique<OpenedScreen>();
        state.ResumeTiming();
        opened->open();
        opened->screen->setCurrentTab(tab);
        zv::ContactRowsView* list = opened->screen->listOf(tab);
        list->viewport()->repaint();
        state.PauseTiming();
        rows = list->rowsModel()->rowCount();
        opened.reset();
        state.ResumeTiming();
    }
    state.SetLabel(zv::toString(tab).toStdString());
    state.counters["rows"] = double(rows);
}
BENCHMARK(TabFirstPaint)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);

void ScrollFrames(benchmark::State& state)
{
    OpenedScreen opened;
    opened.open();
    opened.screen->setCurrentTab(zv::ContactsTab::contacts);
    QCoreApplication::processEvents();
    zv::ContactRowsView* list = opened.screen->listOf(zv::ContactsTab::contacts);
    QSet<QString> onScreen;
    std::vector<double> frames;
    for (auto _ : state) {
        QScrollBar* bar = list->verticalScrollBar();
        bar->setValue(0);
        QCoreApplication::processEvents();
        for (int value = 0; value <= bar->maximum(); value += 240) {
            bar->setValue(value);
            QElapsedTimer timer;
            timer.start();
            list->viewport()->repaint();
            frames.push_back(msSince(timer));
            // The rows the user could see in this frame.
            const QRect area = list->viewport()->rect();
            for (QModelIndex index = list->indexAt(area.topLeft()); index.isValid();
                 index = list->rowsModel()->index(index.row() + 1)) {
                if (list->visualRect(index).top() > area.bottom())
                    break;
                onScreen.insert(list->rowsModel()->rowAt(index.row()).userId);
            }
            QCoreApplication::processEvents();
        }
    }
    qsizetype offScreen = 0;
    for (const QString& id : opened.presence.asked)
        offScreen += onScreen.contains(id) ? 0 : 1;
    state.counters["p50_ms"] = zv::bench::percentile(frames, 0.5);
    state.counters["p99_ms"] = zv::bench::percentile(frames, 0.99);
    state.counters["frames"] = double(frames.size());
    state.counters["asked"] = double(opened.presence.asked.size());
    state.counters["on_screen"] = double(onScreen.size());
    state.counters["asked_off_screen"] = double(offScreen);
    state.counters["contacts"] = double(directoryContacts().size());
}
BENCHMARK(ScrollFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

void FilterKeystroke(benchmark::State& state)
{
    OpenedScreen opened;
    opened.open();
    opened.screen->setCurrentTab(zv::ContactsTab::contacts);
    QCoreApplication::processEvents();
    zv::ContactRowsView* list = opened.screen->listOf(zv::ContactsTab::contacts);
    const QStringList typed{u"n"_s, u"ng"_s, u"ngu"_s, u"nguy"_s};
    int turn = 0;
    for (auto _ : state) {
        opened.screen->searchField()->setText(typed[turn++ % typed.size()]);
        list->viewport()->repaint();
    }
    state.counters["rows"] = double(list->rowsModel()->rowCount());
}
BENCHMARK(FilterKeystroke)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void SortChange(benchmark::State& state)
{
    OpenedScreen opened;
    opened.open();
    opened.screen->setCurrentTab(zv::ContactsTab::contacts);
    QCoreApplication::processEvents();
    zv::ContactRowsView* list = opened.screen->listOf(zv::ContactsTab::contacts);
    auto& sort = opened.providers.read(zv::contactSortModeProvider(zv::ContactsTab::contacts));
    const zv::ContactSortMode modes[] = {zv::ContactSortMode::recentContact, zv::ContactSortMode::nameAscending};
    int turn = 0;
    for (auto _ : state) {
        auto setting = sort.set(modes[turn++ % 2]);
        list->viewport()->repaint();
        // The preference written after the repaint, as the event loop goes on.
        state.PauseTiming();
        QCoro::waitFor(setting);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(list->rowsModel()->rowCount());
}
BENCHMARK(SortChange)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The row of the list whose kind is `kind`, or -1.
int rowOfKind(zv::ContactRowsView* list, zv::ContactRowKind kind)
{
    for (int row = 0; row < list->rowsModel()->rowCount(); ++row) {
        if (list->rowsModel()->rowAt(row).kind == kind)
            return row;
    }
    return -1;
}

void ServerSearch(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("ZV_TEST_HOMESERVER_DIR")) {
        state.SkipWithError("no homeserver: set ZV_HOMESERVER_DIR");
        return;
    }
    directoryContacts();
    roomList();
    const zv::bench::FilledDirectory& directory = zv::bench::filledDirectory();
    // The server's time for the answer, and the answer itself.
    zv::bench::HomeserverDirectoryGateway homeserver(directory.viewer);
    const auto asked = zv::bench::Clock::now();
    const std::string answer = QCoro::waitFor(homeserver.rawAnswer(directory.word));
    const double serverMs = zv::bench::ms(zv::bench::Clock::now() - asked);

    auto replay = std::make_shared<zv::bench::ReplayDirectoryGateway>(directory.viewer.userId, answer, true);
    OpenedScreen opened(replay);
    opened.open();
    opened.screen->setCurrentTab(zv::ContactsTab::contacts);
    QCoreApplication::processEvents();
    zv::ContactRowsView* list = opened.screen->listOf(zv::ContactsTab::contacts);
    // Two queries in turn, so that every tap is a new search (the server's answer replayed for both).
    const QStringList queries{directory.word, directory.word + u"u"_s};
    int turn = 0;
    qsizetype results = 0;
    for (auto _ : state) {
        state.PauseTiming();
        opened.screen->searchField()->setText(queries[turn++ % queries.size()]);
        QCoreApplication::processEvents();
        const int action = rowOfKind(list, zv::ContactRowKind::action);
        if (action < 0) {
            state.SkipWithError("no \"Tìm trên máy chủ\" row for the query");
            break;
        }
        const int askedBefore = replay->asked;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->rowsModel()->index(action)).center());
        QCoreApplication::processEvents();
        OpenedScreen::paint(list);
        if (replay->asked != askedBefore + 1) {
            state.SkipWithError("the tap sent no search");
            break;
        }
        const int loadingRows = list->rowsModel()->rowCount();
        state.ResumeTiming();
        replay->release();
        while (list->rowsModel()->rowCount() == loadingRows)
            QCoreApplication::processEvents();
        list->viewport()->repaint();
        state.PauseTiming();
        results = 0;
        for (int row = action + 1; row < list->rowsModel()->rowCount(); ++row)
            results += list->rowsModel()->rowAt(row).kind == zv::ContactRowKind::person ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["results"] = double(results);
    state.counters["server_ms"] = serverMs;
    state.counters["directory_users"] = directory.users;
}
BENCHMARK(ServerSearch)->Unit(benchmark::kMillisecond)->MinTime(1.0);

double residentMb()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

void ListsMemory(benchmark::State& state)
{
    directoryContacts();
    roomList();
    double added = 0;
    for (auto _ : state) {
        OpenedScreen opened;
        QCoreApplication::processEvents();
        const double before = residentMb();
        opened.open();
        for (int tab = 0; tab < 3; ++tab) {
            opened.screen->setCurrentTab(zv::ContactsTab(tab));
            OpenedScreen::paint(opened.screen->listOf(zv::ContactsTab(tab)));
        }
        added = residentMb() - before;
    }
    state.counters["rss_mb"] = added;
}
BENCHMARK(ListsMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    zv::bench::useHomeAndHomeserver(home);
    QApplication app(argc, argv);
    zv::MatrixSocialService::configure({});
    return zv::bench::runBenchmarkProgram(argc, argv, {.preferences = true});
}
