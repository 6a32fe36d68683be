// Read evidence: the readers of every message a screen shows, and the snapshot the room service saves.
//
// readers_of_80_messages: one open room of 80 messages read by 1,000 other users. Every user's latest receipt
// is on one of the messages (spread over all of them) and the room's history is full (512 keys, each with
// several receipt times), so a message finds exact readers from the history and inferred ones from the latest
// receipts. One iteration asks readMarkers for the 80 messages at once, as the receipt display does: the figure
// is the time for all 80. readers_of_80_messages_one_by_one asks for each message alone (a message's own list).
//
// snapshot_of_200_full_rooms: 200 rooms whose history is full (8 readers x 64 events, four times each: 512
// keys and 2,048 rows per room). One iteration takes the whole snapshot (409,600 rows, sorted by first-seen
// time).
#include "core/matrix/sync/message_read_evidence.h"
#include "core/storage/encrypted_receipt_store.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kNowMs = 1'800'000'000'000;
constexpr int kMessages = 80;
constexpr int kReaders = 1000;
constexpr int kRooms = 200;
constexpr int kUsersPerRoom = 8;

const QString kOwnUser = u"@me:bench.local"_s;
const QString kSender = u"@sender:bench.local"_s;

QString eventIdOf(int i)
{
    return u"$message-%1"_s.arg(i);
}

QString userOf(int i)
{
    return u"@reader-%1:bench.local"_s.arg(i);
}

// One m.receipt content naming one user's m.read receipt on one event.
nlohmann::json receiptContent(const QString& eventId, const QString& userId, qint64 ts)
{
    return {{eventId.toStdString(), {{"m.read", {{userId.toStdString(), {{"ts", ts}}}}}}}};
}

// Message i is the i-th newest; it was sent i minutes ago.
qint64 sentAt(int i)
{
    return kNowMs - qint64(i + 1) * 60'000;
}

struct BusyRoom
{
    const QString roomId = u"!busy:bench.local"_s;
    zv::MessageReadEvidence evidence{[] { return kNowMs; }};
    QHash<QString, int> positions;

    BusyRoom()
    {
        for (int i = 0; i < kMessages; ++i)
            positions.insert(eventIdOf(i), i);
        for (int user = 0; user < kReaders; ++user) {
            // Each reader went through a few messages before the one its latest receipt is on.
            const int latest = user % kMessages;
            for (int step = 3; step >= 0; --step) {
                const int message = std::min(kMessages - 1, latest + step * 7);
                evidence.record(roomId, receiptContent(eventIdOf(message), userOf(user), sentAt(message) + 1000));
            }
        }
    }
};

void BM_ReadEvidence_readers_of_80_messages(benchmark::State& state)
{
    const BusyRoom room;
    std::vector<zv::ReadMarkerQuery> messages;
    for (int i = 0; i < kMessages; ++i)
        messages.push_back(zv::ReadMarkerQuery{eventIdOf(i), sentAt(i), kSender, std::nullopt});
    std::size_t readers = 0;
    for (auto _ : state) {
        const std::vector<QList<zv::MessageReader>> found =
            room.evidence.readMarkers(messages, kOwnUser, room.positions, true, room.roomId);
        readers = 0;
        for (const auto& one : found)
            readers += std::size_t(one.size());
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["readers_found"] = double(readers);
    state.counters["messages"] = kMessages;
}
BENCHMARK(BM_ReadEvidence_readers_of_80_messages)->Unit(benchmark::kMillisecond);

void BM_ReadEvidence_readers_of_80_messages_one_by_one(benchmark::State& state)
{
    const BusyRoom room;
    std::size_t readers = 0;
    for (auto _ : state) {
        readers = 0;
        for (int i = 0; i < kMessages; ++i) {
            const QList<zv::MessageReader> found = room.evidence.readMarkers(eventIdOf(i), sentAt(i), kOwnUser,
                room.positions, true, room.roomId, kSender, std::nullopt);
            readers += std::size_t(found.size());
            benchmark::DoNotOptimize(found.constData());
        }
    }
    state.counters["readers_found"] = double(readers);
    state.counters["messages"] = kMessages;
}
BENCHMARK(BM_ReadEvidence_readers_of_80_messages_one_by_one)->Unit(benchmark::kMillisecond);

void BM_ReadEvidence_snapshot_of_200_full_rooms(benchmark::State& state)
{
    qint64 now = kNowMs - qint64(kRooms) * 1000;
    zv::MessageReadEvidence evidence([&now] { return now; });
    for (int room = 0; room < kRooms; ++room) {
        // Rooms are first seen one after the other, so their rows interleave little.
        now += 1000;
        const QString roomId = u"!room-%1:bench.local"_s.arg(room);
        for (int user = 0; user < kUsersPerRoom; ++user) {
            for (int event = 0; event < zv::MessageReadEvidence::kMaxEventsPerUser; ++event) {
                const QString eventId = eventIdOf(event);
                for (int time = 0; time < zv::MessageReadEvidence::kMaxTimesPerEvent; ++time) {
                    const qint64 ts = kNowMs - 3'600'000 + event * 10'000 + time * 1000 + user;
                    evidence.record(roomId, receiptContent(eventId, userOf(user), ts));
                }
            }
        }
    }
    now = kNowMs;
    std::size_t rows = 0;
    for (auto _ : state) {
        const zv::ReceiptRows snapshot = evidence.snapshot();
        rows = std::size_t(snapshot.size());
        benchmark::DoNotOptimize(&snapshot);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ReadEvidence_snapshot_of_200_full_rooms)->Unit(benchmark::kMillisecond);

} // namespace
