// Message search figures over real stores filled from recordings of generate_sync_fixture.py: searchAllRooms over
// 1,000 rooms of 200 messages (wall time, and the longest stretch the main thread went without serving its event
// loop), and one room's local scan in events per second, plain and encrypted with the room key held.

#include "core/matrix/sync/message_search_service.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/encryption_hooks.h"
#include "platform/matrix/e2ee/megolm_inbound_session.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/e2ee/megolm_payload.h"
#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/matrix_store.h"
#include "room_service_bench_account.h"

#include <QElapsedTimer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <fstream>

using namespace Qt::StringLiterals;

namespace {

// Queries over the recordings: words every text message ends with (a hit per message), and the number of one
// message per room (a few hits, as a search usually has).
const QString kEveryMessage = u"real chat line"_s;
const QString kOneMessage = u"Message 137 of"_s;

const QString& queryOf(const benchmark::State& state)
{
    return state.range(0) ? kEveryMessage : kOneMessage;
}

// The longest time between two turns of the event loop while `work` runs in it.
template <typename Work>
auto withLongestSlice(double& longestMs, Work work)
{
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    double longest = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
    });
    turns.start();
    auto result = work();
    longest = std::max(longest, double(sinceTurn.nsecsElapsed()) / 1e6);
    longestMs = longest;
    return result;
}

void BM_SearchAllRooms(benchmark::State& state)
{
    zv::bench::BenchAccount account(ZV_SEARCH_ROOMS_FIXTURE);
    zv::MessageSearchService search(*account.client, [] { return false; });
    // The application's room list has read every room of the account long before a search: so does the
    // benchmark, or the first search would carry the rooms' first reading from the store (about 0.4 s here).
    for (const auto& room : account.client->rooms().rooms())
        (void)room->membership();
    const QString query = queryOf(state);
    double worstSlice = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        double slice = 0;
        const auto result = withLongestSlice(slice, [&] {
            auto searching = search.searchAllRooms({}, 20, query);
            return QCoro::waitFor(searching);
        });
        worstSlice = std::max(worstSlice, slice);
        hits = std::size_t(result.hits.size());
        if (result.cancelled)
            state.SkipWithError("the search was cancelled");
    }
    state.counters["rooms"] = double(account.roomIds.size());
    state.counters["hits"] = double(hits);
    state.counters["longest_slice_ms"] = worstSlice;
}
BENCHMARK(BM_SearchAllRooms)->ArgName("every_message")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// CPU time of all the process's threads so far, in milliseconds.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One room's local scan: the first searchRoom call over a room whose store holds every recorded event.
void scanOneRoom(benchmark::State& state, zv::bench::BenchAccount& account)
{
    zv::MessageSearchService search(*account.client, [] { return false; });
    const QString roomId = account.roomIds.front();
    const int events = int(account.client->store().events().page(roomId, 0, 1'000'000).size());
    const QString query = queryOf(state);
    std::size_t hits = 0;
    double allThreadsCpuMs = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuMs();
        auto searching = search.searchRoom(roomId, query, {}, {}, [] { return false; });
        // The recorded timeline is limited, so the call goes on to one history request, which the canned server
        // answers at once with an empty page.
        const auto page = QCoro::waitFor(searching);
        hits = std::size_t(page.hits.size());
        allThreadsCpuMs += processCpuMs() - cpuBefore;
    }
    if (hits == 0)
        state.SkipWithError("nothing was found: the events did not read as text");
    state.counters["events"] = double(events);
    state.counters["hits"] = double(hits);
    // The CPU time of every thread of the process (the decrypting ones included) per scan: on a machine other
    // processes share, the part of the wall time that is the scan's own work.
    state.counters["all_threads_cpu_ms"] =
        allThreadsCpuMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["events_per_second"] =
        benchmark::Counter(double(state.iterations()) * events, benchmark::Counter::kIsRate);
}

void BM_LocalScanPlain(benchmark::State& state)
{
    zv::bench::BenchAccount account(ZV_SEARCH_ROOM_FIXTURE);
    scanOneRoom(state, account);
}
BENCHMARK(BM_LocalScanPlain)->ArgName("every_message")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The encrypted recording's events encrypted with one Megolm session per sender, written to a file the account
// replays; the receiving device then holds every session's key in its store.
struct EncryptedRoom
{
    QTemporaryDir folder;
    std::string path;
    struct Key
    {
        QString roomId;
        QString sessionId;
        matrix::e2ee::BackedUpRoomKey key;
    };
    std::vector<Key> keys;
};

EncryptedRoom encryptRecording(const char* recording)
{
    using namespace matrix::e2ee;
    EncryptedRoom out;
    std::ifstream in(recording, std::ios::binary);
    auto response = nlohmann::json::parse(in);
    const IdentityKeys device = OlmAccount::create().identityKeys();
    for (auto& [roomId, section] : response["rooms"]["join"].items()) {
        const QString room = QString::fromStdString(roomId);
        std::map<std::string, MegolmOutboundSession> sessions;
        for (auto& event : section["timeline"]["events"]) {
            if (!event.value("encrypt", false))
                continue;
            event.erase("encrypt");
            const auto sender = event["sender"].get<std::string>();
            auto session = sessions.find(sender);
            if (session == sessions.end()) {
                session = sessions.emplace(sender, MegolmOutboundSession::create()).first;
                EncryptedRoom::Key key{room, session->second.sessionId(), {}};
                key.key.senderKey = device.curve25519;
                key.key.senderClaimedEd25519Key = device.ed25519;
                key.key.sessionKey = QString::fromLatin1(
                    MegolmInboundSession::fromSessionKey(session->second.sessionKey()).exportAt(0));
                out.keys.push_back(std::move(key));
            }
            const auto clear = megolmPlaintext(room, QString::fromStdString(event["type"].get<std::string>()),
                                               event["content"]).dump();
            event["content"] = megolmEncryptedContent(session->second.encrypt(QByteArray::fromStdString(clear)),
                                                      device.curve25519, u"SENDER"_s, session->second.sessionId(),
                                                      event["content"]);
            event["type"] = "m.room.encrypted";
        }
    }
    out.path = out.folder.filePath(u"encrypted.json"_s).toStdString();
    std::ofstream(out.path, std::ios::binary) << response.dump();
    return out;
}

void BM_LocalScanEncrypted(benchmark::State& state)
{
    const EncryptedRoom recording = encryptRecording(ZV_SEARCH_ENCRYPTED_ROOM_FIXTURE);
    zv::bench::BenchAccount account(recording.path);
    auto& store = account.client->store();
    auto machine = std::make_unique<matrix::e2ee::CryptoMachine>(nullptr, store.crypto(),
        zv::bench::kOwner, u"RECEIVER"_s, zv::platform::crypto::randomBytes(32));
    machine->initialize();
    for (const auto& key : recording.keys) {
        if (!machine->importBackedUpKey(key.roomId, key.sessionId, key.key)) {
            state.SkipWithError("a room key was refused");
            return;
        }
    }
    const auto& context = account.client->rooms().context();
    context->decryptor = std::make_shared<matrix::e2ee::MachineSyncHook>(machine.get());
    ++context->decryptionGeneration;
    scanOneRoom(state, account);
    context->decryptor.reset();
}
BENCHMARK(BM_LocalScanEncrypted)->ArgName("every_message")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
