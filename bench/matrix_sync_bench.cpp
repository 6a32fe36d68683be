// Sync processing under the load of a large account: an initial /sync of 1,000 joined rooms with 20 timeline
// events each (state, summaries, unread counts, receipts, room tags and global account data included),
// recorded by generate_sync_fixture.py and replayed through SyncProcessor into a fresh store, with the body it
// was parsed from as the client hands it on (the store keeps each room event's text as received); then a restart
// that reopens the store and loads the room list, with the resident memory of the 1,000 rooms held without open
// timelines. Closing a store (not timed) waits for a log checkpoint still running beside the processing.
//
// Figures: events_per_second (timeline events stored per second of processing, without and with a listener of
// the timeline signal), the reopen time to the first room list (with and without what each row shows), and, in a
// process of its own, rss_mb once the list is loaded and rooms_mb, what loading the list added.
//
// The same account with encrypted rooms (generate_sync_fixture.py --encrypted, its events encrypted here with one
// Megolm session per sender and room; the receiving device holds every session's key in its store, as after the
// key exchange): events_per_second of the initial sync decrypting every event as it stores the ciphertext, and the
// time of a restart to the newest 20 events of the 50 most recent rooms, decrypted: reopening the store, loading
// the room list, starting the encryption from the store, ordering the rooms by the time of their last event and
// decrypting those rooms' first timeline page, room by room as a timeline reads it, or in one batch.

#include "platform/crypto/random.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/encryption_hooks.h"
#include "platform/matrix/e2ee/megolm_inbound_session.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/e2ee/megolm_payload.h"
#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/sync/sync_processor.h"

#include "bench_database_factory.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The signed-in user of the recording.
const std::string kOwner = "@owner:bench.example.org";

// The recorded initial sync, read once: --fixture=<file> on the command line, else the file the build generated
// with generate_sync_fixture.py; the same for the encrypted recording (--encrypted-fixture=<file>).
std::string fixturePath = ZV_SYNC_FIXTURE;
std::string encryptedFixturePath = ZV_ENCRYPTED_SYNC_FIXTURE;

struct Fixture
{
    std::string body; // the response as the server sent it; the client hands it to processing with the parsed value
    nlohmann::json response;
    int rooms = 0;
    int timelineEvents = 0;
};

const Fixture& fixture()
{
    static const Fixture loaded = [] {
        Fixture f;
        std::ifstream in(fixturePath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read the sync fixture %s (generate it with bench/generate_sync_fixture.py)\n",
                         fixturePath.c_str());
            std::exit(2);
        }
        f.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        f.response = nlohmann::json::parse(f.body, nullptr, false);
        const nlohmann::json& response = f.response;
        const auto* join = response.is_object() && response.contains("rooms") && response["rooms"].contains("join")
            ? response["rooms"]["join"].get_ptr<const nlohmann::json::object_t*>()
            : nullptr;
        if (!join) {
            std::fprintf(stderr, "the sync fixture %s is not an initial sync\n", fixturePath.c_str());
            std::exit(2);
        }
        for (const auto& [id, room] : *join) {
            ++f.rooms;
            f.timelineEvents += int(room["timeline"]["events"].size());
        }
        return f;
    }();
    return loaded;
}

nlohmann::json readRecording(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read the sync fixture %s (generate it with bench/generate_sync_fixture.py)\n",
                     path.c_str());
        std::exit(2);
    }
    auto response = nlohmann::json::parse(in, nullptr, false);
    if (!response.is_object() || !response.contains("rooms") || !response["rooms"].contains("join")) {
        std::fprintf(stderr, "the sync fixture %s is not an initial sync\n", path.c_str());
        std::exit(2);
    }
    return response;
}

// The encrypted recording as the server delivers it, and what the receiving device holds: the room keys of every
// sender's session and the senders' devices (one each; the keys a session names are its device's).
struct EncryptedFixture
{
    std::string body;
    nlohmann::json response;
    int timelineEvents = 0;
    struct RoomKey
    {
        QString roomId;
        QString sessionId;
        matrix::e2ee::BackedUpRoomKey key;
    };
    std::vector<RoomKey> keys;
    std::vector<matrix::DeviceListUpdate> devices;
};

const EncryptedFixture& encryptedFixture()
{
    static const EncryptedFixture loaded = [] {
        using namespace matrix::e2ee;
        EncryptedFixture f;
        f.response = readRecording(encryptedFixturePath);
        struct Sender
        {
            IdentityKeys keys;
            QString deviceId;
        };
        std::map<std::string, Sender> senders;
        for (auto& [roomId, section] : f.response["rooms"]["join"].items()) {
            const QString room = QString::fromStdString(roomId);
            std::map<std::string, MegolmOutboundSession> sessions; // by sender
            for (auto& event : section["timeline"]["events"]) {
                if (!event.value("encrypt", false))
                    continue;
                event.erase("encrypt");
                const auto sender = event["sender"].get<std::string>();
                auto& device = senders[sender];
                if (device.deviceId.isEmpty()) {
                    device.keys = OlmAccount::create().identityKeys();
                    device.deviceId = QStringLiteral("DEVICE%1").arg(senders.size());
                }
                auto session = sessions.find(sender);
                if (session == sessions.end()) {
                    session = sessions.emplace(sender, MegolmOutboundSession::create()).first;
                    EncryptedFixture::RoomKey key{room, session->second.sessionId(), {}};
                    key.key.senderKey = device.keys.curve25519;
                    key.key.senderClaimedEd25519Key = device.keys.ed25519;
                    key.key.sessionKey = QString::fromLatin1(
                        MegolmInboundSession::fromSessionKey(session->second.sessionKey()).exportAt(0));
                    f.keys.push_back(std::move(key));
                }
                const QString type = QString::fromStdString(event["type"].get<std::string>());
                const auto plaintext = megolmPlaintext(room, type, event["content"]).dump();
                auto content = megolmEncryptedContent(session->second.encrypt(QByteArray::fromStdString(plaintext)),
                                                      device.keys.curve25519, device.deviceId,
                                                      session->second.sessionId(), event["content"]);
                event["type"] = "m.room.encrypted";
                event["content"] = std::move(content);
                ++f.timelineEvents;
            }
        }
        for (const auto& [userId, device] : senders) {
            const QString user = QString::fromStdString(userId);
            const std::string id = device.deviceId.toStdString();
            nlohmann::json object{{"user_id", userId},
                                  {"device_id", id},
                                  {"algorithms", {"m.olm.v1.curve25519-aes-sha2", "m.megolm.v1.aes-sha2"}},
                                  {"keys",
                                   {{"curve25519:" + id, device.keys.curve25519.toStdString()},
                                    {"ed25519:" + id, device.keys.ed25519.toStdString()}}}};
            matrix::DeviceListUpdate update;
            update.userId = user;
            update.devices = std::vector<matrix::DeviceKeysRecord>{{user, device.deviceId, object, std::nullopt}};
            f.devices.push_back(std::move(update));
        }
        f.body = f.response.dump();
        return f;
    }();
    return loaded;
}

const QByteArray& picklingKey()
{
    static const QByteArray key = zv::platform::crypto::randomBytes(32);
    return key;
}

// The receiving device on a fresh store: its account, its peers' devices and every room key, as after the key
// exchange (the keys read from the store when first used).
std::unique_ptr<matrix::e2ee::CryptoMachine> receivingDevice(matrix::MatrixStore& store)
{
    const auto& f = encryptedFixture();
    auto machine = std::make_unique<matrix::e2ee::CryptoMachine>(nullptr, store.crypto(),
                                                                 QString::fromStdString(kOwner), u"RECEIVER"_s,
                                                                 picklingKey());
    machine->initialize();
    store.crypto().writeDeviceLists(f.devices);
    for (const auto& key : f.keys) {
        if (!machine->importBackedUpKey(key.roomId, key.sessionId, key.key)) {
            std::fprintf(stderr, "a room key of the encrypted recording was refused\n");
            std::exit(2);
        }
    }
    machine->clearInboundCache();
    return machine;
}

double residentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0; // kB
    }
    return 0;
}

void BM_ProcessInitialSync(benchmark::State& state)
{
    BenchDatabaseFactory factory;
    const auto& response = fixture().response;
    const QByteArray key = zv::platform::crypto::randomBytes(32);
    int stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<QTemporaryDir>();
        auto store = matrix::MatrixStore::open(factory, folder->filePath(u"account.db"_s), key);
        auto rooms = std::make_unique<matrix::RoomList>(QString::fromStdString(kOwner), store.get());
        rooms->load();
        auto processor = std::make_unique<matrix::SyncProcessor>(*store, *rooms);
        state.ResumeTiming();

        stored = processor->process(response, fixture().body).newTimelineEvents;

        state.PauseTiming(); // closing is not part of processing
        processor.reset();
        rooms.reset();
        store.reset();
        folder.reset();
        state.ResumeTiming();
    }
    state.counters["events"] = stored;
    state.counters["events_per_second"] =
        benchmark::Counter(double(state.iterations()) * fixture().timelineEvents, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessInitialSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same with a listener of the timeline signal, as a client has one: every new event is then copied for it.
void BM_ProcessInitialSyncAnnouncingEvents(benchmark::State& state)
{
    BenchDatabaseFactory factory;
    const auto& response = fixture().response;
    const QByteArray key = zv::platform::crypto::randomBytes(32);
    std::size_t announced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<QTemporaryDir>();
        auto store = matrix::MatrixStore::open(factory, folder->filePath(u"account.db"_s), key);
        auto rooms = std::make_unique<matrix::RoomList>(QString::fromStdString(kOwner), store.get());
        rooms->load();
        auto processor = std::make_unique<matrix::SyncProcessor>(*store, *rooms);
        announced = 0;
        QObject::connect(processor.get(), &matrix::SyncProcessor::timelineEvent,
                         [&announced](const QString&, const matrix::Event&) { ++announced; });
        state.ResumeTiming();

        processor->process(response, fixture().body);

        state.PauseTiming();
        processor.reset();
        rooms.reset();
        store.reset();
        folder.reset();
        state.ResumeTiming();
    }
    state.counters["announced"] = double(announced);
    state.counters["events_per_second"] =
        benchmark::Counter(double(state.iterations()) * fixture().timelineEvents, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessInitialSyncAnnouncingEvents)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The store an initial sync left, in a folder that lives as long as the benchmark program.
const QString& preparedStore(BenchDatabaseFactory& factory, const QByteArray& key)
{
    static QTemporaryDir folder;
    static const QString path = [&] {
        const QString file = folder.filePath(u"account.db"_s);
        auto store = matrix::MatrixStore::open(factory, file, key);
        matrix::RoomList rooms(QString::fromStdString(kOwner), store.get());
        matrix::SyncProcessor processor(*store, rooms);
        processor.process(fixture().response, fixture().body);
        return file;
    }();
    return path;
}

const QByteArray& benchKey()
{
    static const QByteArray key = zv::platform::crypto::randomBytes(32);
    return key;
}

void BM_ReopenToFirstRoomList(benchmark::State& state)
{
    BenchDatabaseFactory factory;
    const auto& path = preparedStore(factory, benchKey());
    std::size_t listed = 0;
    for (auto _ : state) {
        auto store = matrix::MatrixStore::open(factory, path, benchKey());
        auto rooms = std::make_unique<matrix::RoomList>(QString::fromStdString(kOwner), store.get());
        rooms->load();
        listed = rooms->joinedAndInvited().size();

        state.PauseTiming(); // closing is not part of the way to the list
        rooms.reset();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["rooms"] = double(listed);
}
BENCHMARK(BM_ReopenToFirstRoomList)->Unit(benchmark::kMillisecond)->UseRealTime();

// As above, and every listed room computes what a row shows: name, avatar, flags, counts and last event.
void BM_ReopenToNamedRoomList(benchmark::State& state)
{
    BenchDatabaseFactory factory;
    const auto& path = preparedStore(factory, benchKey());
    std::size_t named = 0;
    for (auto _ : state) {
        auto store = matrix::MatrixStore::open(factory, path, benchKey());
        auto rooms = std::make_unique<matrix::RoomList>(QString::fromStdString(kOwner), store.get());
        rooms->load();
        named = 0;
        for (const auto& room : rooms->joinedAndInvited()) {
            named += room->displayName().isEmpty() ? 0 : 1;
            benchmark::DoNotOptimize(room->avatarUrl());
            benchmark::DoNotOptimize(room->isFavourite() || room->isDirectChat() || room->isEncrypted());
            benchmark::DoNotOptimize(room->pushRuleState());
            benchmark::DoNotOptimize(room->lastEvent());
        }

        state.PauseTiming();
        rooms.reset();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["named_rooms"] = double(named);
}
BENCHMARK(BM_ReopenToNamedRoomList)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a fresh process holds once it opened the store and loaded the 1,000 rooms (no open timelines), each
// with its last event; printed as "<rss MB> <MB the list added> <rooms with a last event>". The probe never
// reads the recording, which would count in its memory. Runs in a process of its own so that the
// benchmarks before it leave nothing on the heap.
int probeResidentMemory(const char* path)
{
    BenchDatabaseFactory factory;
    const double before = residentMegabytes();
    auto store = matrix::MatrixStore::open(factory, QString::fromLocal8Bit(path), benchKey());
    matrix::RoomList rooms(QString::fromStdString(kOwner), store.get());
    rooms.load();
    std::size_t withLastEvent = 0;
    for (const auto& room : rooms.joinedAndInvited())
        withLastEvent += room->lastEvent() ? 1 : 0;
    malloc_trim(0);
    const double after = residentMegabytes();
    std::printf("%f %f %zu\n", after, after - before, withLastEvent);
    return 0;
}

void BM_RoomListResidentMemory(benchmark::State& state)
{
    BenchDatabaseFactory factory;
    const QByteArray path = QFile::encodeName(preparedStore(factory, benchKey()));
    double total = 0;
    double added = 0;
    std::size_t withLastEvent = 0;
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char self[] = "/proc/self/exe";
        char flag[] = "--rss-probe";
        std::vector<char> file(path.begin(), path.end());
        file.push_back('\0');
        char* argv[] = {self, flag, file.data(), nullptr};
        pid_t child = 0;
        const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string answer;
        char buffer[256];
        for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
            answer.append(buffer, std::size_t(got));
        close(out[0]);
        int status = 1;
        if (spawned == 0)
            waitpid(child, &status, 0);
        if (spawned != 0 || status != 0 || std::sscanf(answer.c_str(), "%lf %lf %zu", &total, &added, &withLastEvent) != 3
            || withLastEvent != std::size_t(fixture().rooms)) {
            state.SkipWithError("the memory probe failed");
            return;
        }
    }
    state.counters["rss_mb"] = total;
    state.counters["rooms_mb"] = added;
}
BENCHMARK(BM_RoomListResidentMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The encrypted account's initial sync: every timeline event decrypted for the rooms and the listener while the
// store takes the ciphertext.
void BM_ProcessEncryptedInitialSync(benchmark::State& state)
{
    BenchDatabaseFactory factory;
    const auto& f = encryptedFixture();
    const QByteArray key = zv::platform::crypto::randomBytes(32);
    std::size_t decrypted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<QTemporaryDir>();
        auto store = matrix::MatrixStore::open(factory, folder->filePath(u"account.db"_s), key);
        auto machine = receivingDevice(*store);
        auto hook = std::make_shared<matrix::e2ee::MachineSyncHook>(machine.get());
        auto rooms = std::make_unique<matrix::RoomList>(QString::fromStdString(kOwner), store.get());
        rooms->load();
        auto processor = std::make_unique<matrix::SyncProcessor>(*store, *rooms, hook.get());
        decrypted = 0;
        QObject::connect(processor.get(), &matrix::SyncProcessor::timelineEvent,
                         [&decrypted](const QString&, const matrix::Event& event) {
                             decrypted += event.isDecrypted();
                         });
        state.ResumeTiming();

        processor->process(f.response, f.body);

        state.PauseTiming();
        if (decrypted != std::size_t(f.timelineEvents))
            state.SkipWithError("not every event decrypted");
        processor.reset();
        rooms.reset();
        machine.reset();
        store.reset();
        folder.reset();
        state.ResumeTiming();
    }
    state.counters["decrypted"] = double(decrypted);
    state.counters["events_per_second"] =
        benchmark::Counter(double(state.iterations()) * f.timelineEvents, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessEncryptedInitialSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The store the encrypted initial sync left, with the device's account and keys in it.
const QString& preparedEncryptedStore(BenchDatabaseFactory& factory)
{
    static QTemporaryDir folder;
    static const QString path = [&] {
        const QString file = folder.filePath(u"account.db"_s);
        auto store = matrix::MatrixStore::open(factory, file, benchKey());
        auto machine = receivingDevice(*store);
        matrix::e2ee::MachineSyncHook hook(machine.get());
        matrix::RoomList rooms(QString::fromStdString(kOwner), store.get());
        matrix::SyncProcessor processor(*store, rooms, &hook);
        processor.process(encryptedFixture().response, encryptedFixture().body);
        return file;
    }();
    return path;
}

// A restart to the first screenful of the most recent encrypted rooms: the store reopened, the room list loaded,
// the device's encryption started from the store, the rooms ordered by the time of their last event (read without
// decrypting it), then the newest 20 events of the 50 most recent rooms decrypted: room by room as a timeline
// reads its first page from the store (together:0), or all 1,000 in one batch (together:1).
void BM_ReopenToRecentEncryptedTimelines(benchmark::State& state)
{
    constexpr int kRecentRooms = 50;
    constexpr int kEventsPerRoom = 20;
    const bool together = state.range(0) != 0;
    BenchDatabaseFactory factory;
    const auto& path = preparedEncryptedStore(factory);
    std::size_t decrypted = 0;
    for (auto _ : state) {
        auto store = matrix::MatrixStore::open(factory, path, benchKey());
        auto rooms = std::make_unique<matrix::RoomList>(QString::fromStdString(kOwner), store.get());
        rooms->load();
        auto machine = std::make_unique<matrix::e2ee::CryptoMachine>(nullptr, store->crypto(),
                                                                     QString::fromStdString(kOwner), u"RECEIVER"_s,
                                                                     picklingKey());
        machine->initialize();
        const auto& context = rooms->context();
        context->decryptor = std::make_shared<matrix::e2ee::MachineSyncHook>(machine.get());
        ++context->decryptionGeneration;

        std::vector<std::pair<qint64, std::shared_ptr<matrix::Room>>> byActivity;
        for (auto& room : rooms->joinedAndInvited())
            byActivity.emplace_back(room->lastEventTime(), std::move(room));
        std::partial_sort(byActivity.begin(), byActivity.begin() + kRecentRooms, byActivity.end(),
                          [](const auto& a, const auto& b) { return a.first > b.first; });
        decrypted = 0;
        std::vector<matrix::Event> pages;
        for (int i = 0; i < kRecentRooms; ++i) {
            const auto& room = byActivity[std::size_t(i)].second;
            for (const auto& stored : store->events().page(room->id(), 0, kEventsPerRoom))
                pages.push_back(matrix::Event::fromStored(stored));
            if (!together || i + 1 == kRecentRooms) {
                for (const auto& event : context->readable(std::move(pages)))
                    decrypted += event.isDecrypted();
                pages.clear();
            }
        }

        state.PauseTiming(); // closing is not part of the way to the timelines
        if (decrypted != std::size_t(kRecentRooms * kEventsPerRoom))
            state.SkipWithError("not every event decrypted");
        byActivity.clear();
        rooms.reset();
        machine.reset();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["decrypted"] = double(decrypted);
}
BENCHMARK(BM_ReopenToRecentEncryptedTimelines)
    ->ArgName("together")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--rss-probe")
        return probeResidentMemory(argv[2]);
    for (int i = 1; i < argc;) {
        constexpr std::string_view plain = "--fixture=";
        constexpr std::string_view encrypted = "--encrypted-fixture=";
        const std::string_view argument(argv[i]);
        if (argument.starts_with(plain))
            fixturePath = std::string(argument.substr(plain.size()));
        else if (argument.starts_with(encrypted))
            encryptedFixturePath = std::string(argument.substr(encrypted.size()));
        else {
            ++i;
            continue;
        }
        std::copy(argv + i + 1, argv + argc + 1, argv + i); // keeps argv's closing null
        --argc;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
