// The contacts logic on a large account: a real client on a real store synced from generate_sync_fixture.py's
// room list of 2,000 rooms (1,560 groups sharing 10,000 colleagues, 400 direct rooms, 40 invitations), with the
// room service over it.
//
//   DirectoryEntries   the company directory built again from the rooms' members after a sync renamed one member,
//                      and made contact rows (≤ 40 ms); for comparison, every member event parsed whole (what the
//                      directory once did) and every participant's fields read (a room read afresh)
//   SortContacts       10,000+ contacts by name (≤ 8 ms), online first with every presence known (≤ 12 ms) and
//                      by recent contact with 5,000 direct rooms (≤ 12 ms)
//   FilterKeystroke    one keystroke of a typed query over the contacts (≤ 2 ms)
//   PresenceBurst      1,000 presence changes of listed users within 2 s on a moved clock: the re-sorts the
//                      online-first list made after its first order (counter resorts, expected 1)
//   FriendsList        friends, received and sent requests over the 2,000 rooms (≤ 15 ms each)
//   DirectoryAnswer    with a homeserver: the client's cost of one answer of 50 (the JSON parsed, the page read,
//                      projected and published by the search); the server's time is reported (server_ms), and a
//                      repeat of the query being loaded sends nothing (counter repeat_requests, expected 0)
//
// Run: build the Release tree, then
//   taskset -c 7,8 build-release/bench/contacts_logic_bench
// For the directory figures start a homeserver first and name it:
//   ZV_HOMESERVER_DIR=/tmp/zv-contacts-bench-hs ZV_HOMESERVER_PORT=18252 scripts/homeserver start
//   ZV_HOMESERVER_DIR=/tmp/zv-contacts-bench-hs taskset -c 7,8 build-release/bench/contacts_logic_bench
// ZV_CONTACTS_BENCH_USERS sets how many users the directory figure registers (default 300), ZV_CONTACTS_BENCH_WORD
// reuses those of an earlier run (see contacts_directory_bench_support.h).

#include "bench_application.h"
#include "contacts_directory_bench_support.h"
#include "room_service_bench_account.h"

#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/contacts/friends_repository.h"
#include "core/matrix/contacts/matrix_directory_search.h"
#include "core/matrix/presence/matrix_presence_repository.h"
#include "core/matrix/providers/company_directory.h"
#include "core/matrix/providers/known_contacts.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "features/contacts/logic/contact_list.h"
#include "platform/matrix/model/room_list.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using zv::bench::BenchAccount;

std::unique_ptr<BenchAccount>& account()
{
    static std::unique_ptr<BenchAccount> held;
    if (!held)
        held = std::make_unique<BenchAccount>(ZV_CONTACTS_FIXTURE);
    return held;
}

QList<zv::ContactEntry> directoryContacts()
{
    static const QList<zv::ContactEntry> contacts = [] {
        zv::ViewerPeerIdentityStore identities;
        const auto directory = zv::buildCompanyDirectory(zv::bench::kOwner, account()->client->rooms().rooms(),
            identities);
        return zv::buildKnownContacts(directory.entries);
    }();
    return contacts;
}

// Every contact's presence, spread over the four ranks.
zv::PresenceByUserId everyonesPresence(const QList<zv::ContactEntry>& contacts)
{
    zv::PresenceByUserId presence;
    int i = 0;
    for (const zv::ContactEntry& contact : contacts) {
        switch (i++ % 4) {
        case 0:
            presence.insert(contact.userId, zv::PresencePresentation::online());
            break;
        case 1:
            presence.insert(contact.userId, zv::PresencePresentation::away());
            break;
        case 2:
            presence.insert(contact.userId, zv::PresencePresentation::offline());
            break;
        default:
            presence.insert(contact.userId, zv::PresencePresentation::unknown(zv::PresenceUnknownReason::loading));
        }
    }
    return presence;
}

// 5,000 direct rooms with the first 5,000 contacts, four in five with a last message at spread times (in UTC, as
// the room service makes them).
zv::RoomInfoList fiveThousandDirectRooms(const QList<zv::ContactEntry>& contacts)
{
    std::vector<zv::RoomInfo> rooms;
    for (qsizetype i = 0; i < std::min<qsizetype>(5000, contacts.size()); ++i) {
        zv::RoomInfo room;
        room.roomId = u"!dm%1:bench.example.org"_s.arg(i);
        room.name = contacts[i].displayName;
        room.isDirect = true;
        room.directPeerUserId = contacts[i].userId;
        if (i % 5 != 0)
            room.lastMessageTime =
                QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + (i * 7919 % 5000) * 60'000, Qt::UTC);
        rooms.push_back(std::move(room));
    }
    return zv::RoomInfoList(std::move(rooms));
}

// A member of one of the groups takes a new name, as a sync brings it (each call another room and name).
void renameOneMember(BenchAccount& held, int turn)
{
    const auto rooms = held.client->rooms().rooms();
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        const auto& room = rooms[(std::size_t(turn) * 7 + i) % rooms.size()];
        if (room->membership() != matrix::Membership::Join)
            continue;
        for (const matrix::Member& member : room->participants()) {
            if (member.userId() == zv::bench::kOwner)
                continue;
            nlohmann::json event = member.event().json();
            event["content"]["displayname"] = "Tên mới " + std::to_string(turn);
            room->setState(matrix::Event(event));
            return;
        }
    }
}

// Arg 0: the directory from the rooms' members after one member was renamed, then its contact rows; arg 1: the contact rows of a directory
// already built; for comparison, arg 2: every member event parsed into a member (what the directory once read),
// arg 3: every participant's three fields read as the directory now reads them, nobody skipped (counter entries:
// the characters of the ids read).
void DirectoryEntries(benchmark::State& state)
{
    auto& held = account();
    qsizetype entries = 0;
    int renames = 0;
    zv::ViewerPeerIdentityStore built;
    const auto ready = zv::buildCompanyDirectory(zv::bench::kOwner, held->client->rooms().rooms(), built);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            // As after a sync: one member of one group renamed, then the directory built again.
            renameOneMember(*held, renames++);
            zv::ViewerPeerIdentityStore identities;
            const auto directory =
                zv::buildCompanyDirectory(zv::bench::kOwner, held->client->rooms().rooms(), identities);
            const QList<zv::ContactEntry> contacts = zv::buildKnownContacts(directory.entries);
            entries = contacts.size();
            benchmark::DoNotOptimize(contacts.constData());
        } else if (state.range(0) == 1) {
            const QList<zv::ContactEntry> contacts = zv::buildKnownContacts(ready.entries);
            entries = contacts.size();
            benchmark::DoNotOptimize(contacts.constData());
        } else if (state.range(0) == 3) {
            qsizetype members = 0;
            for (const auto& room : held->client->rooms().rooms())
                room->forEachParticipant(
                    [&members](const matrix::Member::ParticipantText& member) { members += member.userId.size(); });
            entries = members;
            benchmark::DoNotOptimize(members);
        } else {
            qsizetype members = 0;
            for (const auto& room : held->client->rooms().rooms())
                members += qsizetype(room->participants().size());
            entries = members;
            benchmark::DoNotOptimize(members);
        }
    }
    const char* labels[] = {"members to rows, one renamed before", "rows of a built directory", "member events parsed",
        "participants' fields read"};
    state.SetLabel(labels[state.range(0)]);
    state.counters["entries"] = double(entries);
    state.counters["rooms"] = double(held->client->rooms().size());
}
BENCHMARK(DirectoryEntries)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The first build after a start: a client opened afresh on the account's stored rooms (nothing read from them yet,
// no directory built before, no identity remembered), the directory built from their members and made contact
// rows; each iteration opens its own client, outside the timing.
void DirectoryFirstBuild(benchmark::State& state)
{
    static QTemporaryDir storeFolder;
    static QByteArray storeKey;
    if (storeKey.isEmpty()) {
        // The account synced once into a store of its own, then closed, as before a restart.
        auto first = std::make_unique<BenchAccount>(ZV_CONTACTS_FIXTURE, zv::RoomServiceNeighbours{},
            storeFolder.path());
        storeKey = first->storeKey;
        first.reset();
    }
    qsizetype entries = 0;
    qsizetype rooms = 0;
    auto server = std::make_shared<zv::bench::CannedHomeserver>();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<matrix::Client> client = zv::bench::openBenchClient(storeFolder.path(), storeKey, server);
        zv::bench::signInBenchClient(*client);
        const auto stored = client->rooms().rooms();
        rooms = qsizetype(stored.size());
        zv::ViewerPeerIdentityStore identities;
        state.ResumeTiming();
        if (state.range(0) == 2) {
            // For comparison: the directory alone, without its contact rows.
            const auto directory = zv::buildCompanyDirectory(zv::bench::kOwner, stored, identities);
            benchmark::DoNotOptimize(directory.entries.constData());
            entries = directory.entries.size();
        } else if (state.range(0) == 0) {
            const auto directory = zv::buildCompanyDirectory(zv::bench::kOwner, stored, identities);
            const QList<zv::ContactEntry> contacts = zv::buildKnownContacts(directory.entries);
            benchmark::DoNotOptimize(contacts.constData());
            entries = contacts.size();
        } else {
            // For comparison: only the members' texts read, as the first read of each room loads them.
            qsizetype members = 0;
            for (const auto& room : stored)
                room->forEachParticipant(
                    [&members](const matrix::Member::ParticipantText& member) { members += member.userId.size(); });
            benchmark::DoNotOptimize(members);
            entries = members;
        }
        state.PauseTiming();
        auto disposing = client->dispose();
        QCoro::waitFor(disposing);
        client.reset();
        state.ResumeTiming();
    }
    const char* labels[] = {"members to rows after a start", "members' texts read after a start",
        "directory without rows after a start"};
    state.SetLabel(labels[state.range(0)]);
    state.counters["entries"] = double(entries);
    state.counters["rooms"] = double(rooms);
}
BENCHMARK(DirectoryFirstBuild)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(15);

void SortContacts(benchmark::State& state)
{
    const QList<zv::ContactEntry> contacts = directoryContacts();
    const auto mode = static_cast<zv::ContactSortMode>(state.range(0));
    const zv::PresenceByUserId presence = everyonesPresence(contacts);
    const zv::RoomInfoList direct = fiveThousandDirectRooms(contacts);
    for (auto _ : state) {
        const QList<zv::ContactEntry> sorted = zv::sortContacts(contacts, mode, presence, direct);
        benchmark::DoNotOptimize(sorted.constData());
    }
    state.SetLabel(zv::toString(mode).toStdString());
    state.counters["contacts"] = double(contacts.size());
    state.counters["direct_rooms"] = mode == zv::ContactSortMode::recentContact ? double(direct.size()) : 0.0;
}
BENCHMARK(SortContacts)
    ->Arg(int(zv::ContactSortMode::nameAscending))
    ->Arg(int(zv::ContactSortMode::onlineFirst))
    ->Arg(int(zv::ContactSortMode::recentContact))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void FilterKeystroke(benchmark::State& state)
{
    const QList<zv::ContactEntry> contacts = directoryContacts();
    // The prefixes of a name as it is typed, accents and all.
    const QString typed = u"Nguyễn Minh 12"_s;
    qsizetype keystroke = 0;
    qsizetype kept = 0;
    for (auto _ : state) {
        const QString query = typed.left(1 + keystroke++ % typed.size());
        const QList<zv::ContactEntry> shown = zv::filterContacts(contacts, query);
        kept = shown.size();
        benchmark::DoNotOptimize(shown.constData());
    }
    state.counters["contacts"] = double(contacts.size());
    state.counters["last_kept"] = double(kept);
}
BENCHMARK(FilterKeystroke)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

class ClockScheduler final : public zv::ContactListScheduler
{
public:
    explicit ClockScheduler(zv::ManualRoomServiceClock& clock) : clock_(clock) {}
    std::unique_ptr<zv::ContactListScheduledTask> schedule(std::chrono::milliseconds delay,
        std::function<void()> callback) override
    {
        class Task final : public zv::ContactListScheduledTask
        {
        public:
            explicit Task(std::unique_ptr<zv::RoomServiceTimer> timer) : timer_(std::move(timer)) {}
            void cancel() override { timer_->cancel(); }

        private:
            std::unique_ptr<zv::RoomServiceTimer> timer_;
        };
        return std::make_unique<Task>(clock_.startTimer(delay, std::move(callback)));
    }

private:
    zv::ManualRoomServiceClock& clock_;
};

void PresenceBurst(benchmark::State& state)
{
    const QList<zv::ContactEntry> contacts = directoryContacts();
    int resorts = 0;
    for (auto _ : state) {
        auto clock = std::make_shared<zv::ManualRoomServiceClock>();
        zv::MatrixPresenceRepositoryImpl repository(u"bench"_s,
            [](QString) -> QCoro::Task<zv::PresencePresentation> { co_return zv::PresencePresentation::offline(); },
            [] { return true; }, clock);
        zv::OnlineFirstContactsStream stream(&repository, contacts, std::make_shared<ClockScheduler>(*clock));
        // 1,000 changes, one every 2 ms, each less than 500 ms after the one before.
        for (int i = 0; i < 1000; ++i) {
            const QString& userId = contacts[(i * 37) % contacts.size()].userId;
            repository.ingest(userId, i % 2 ? zv::PresencePresentation::online() : zv::PresencePresentation::away());
            clock->advance(std::chrono::milliseconds(2));
        }
        clock->advance(std::chrono::milliseconds(600));
        resorts = stream.sortCount() - 1;
    }
    state.counters["changes"] = 1000;
    state.counters["resorts"] = resorts;
}
BENCHMARK(PresenceBurst)->Unit(benchmark::kMillisecond)->Iterations(5);

void FriendsList(benchmark::State& state)
{
    auto& held = account();
    zv::MatrixSocialService social([&held] { return held->client.get(); });
    zv::FriendsSources sources;
    zv::MatrixRoomServiceImpl* rooms = held->service.get();
    sources.rooms = [rooms] { return rooms; };
    sources.social = [&social] { return &social; };
    zv::FriendsRepository friends(sources);
    qsizetype listed = 0;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: {
            auto reading = friends.getFriends();
            listed = QCoro::waitFor(reading).size();
            break;
        }
        case 1: {
            auto reading = friends.getPendingRequests();
            listed = QCoro::waitFor(reading).size();
            break;
        }
        default: {
            auto reading = friends.getSentRequests();
            listed = QCoro::waitFor(reading).size();
        }
        }
    }
    static const char* names[] = {"friends", "received requests", "sent requests"};
    state.SetLabel(names[state.range(0)]);
    state.counters["listed"] = double(listed);
    state.counters["rooms"] = double(held->client->rooms().size());
}
BENCHMARK(FriendsList)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void DirectoryAnswer(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("ZV_TEST_HOMESERVER_DIR")) {
        state.SkipWithError("no homeserver: set ZV_HOMESERVER_DIR");
        return;
    }
    const zv::bench::FilledDirectory& directory = zv::bench::filledDirectory();
    const QString& word = directory.word;
    auto homeserver = std::make_shared<zv::bench::HomeserverDirectoryGateway>(directory.viewer);
    // The server's time for one answer, and the answer itself.
    const auto asked = zv::bench::Clock::now();
    const std::string answer = QCoro::waitFor(homeserver->rawAnswer(word));
    const double serverMs = zv::bench::ms(zv::bench::Clock::now() - asked);

    // A repeat of the query being loaded shares the request.
    {
        zv::MatrixDirectorySearchNotifier notifier(homeserver);
        auto first = notifier.search(word);
        auto repeat = notifier.search(word);
        QCoro::waitFor(first);
        QCoro::waitFor(repeat);
    }
    const int repeatRequests = homeserver->sent - 1;

    qsizetype shown = 0;
    zv::MatrixDirectorySearchNotifier notifier(
        std::make_shared<zv::bench::ReplayDirectoryGateway>(directory.viewer.userId, answer));
    int turn = 0;
    for (auto _ : state) {
        // Another query each time, so that every search is a new one.
        auto searching = notifier.search(word + QString::number(turn++ % 2));
        QCoro::waitFor(searching);
        shown = notifier.value().results.size();
    }
    state.counters["results"] = double(shown);
    state.counters["server_ms"] = serverMs;
    state.counters["repeat_requests"] = repeatRequests;
    state.counters["directory_users"] = directory.users;
}
BENCHMARK(DirectoryAnswer)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    zv::bench::useHomeAndHomeserver(home);
    QCoreApplication app(argc, argv);
    zv::MatrixSocialService::configure({});
    return zv::bench::runBenchmarkProgram(argc, argv, {.preferences = true, .release = [] { account().reset(); }});
}
