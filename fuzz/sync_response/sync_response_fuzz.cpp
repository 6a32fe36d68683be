// A /sync answer as the client takes it: the body is parsed with the same parser the sync loop uses and handed
// with its text to the SyncProcessor over a real store (SQLite in memory) and a room list loaded from it; then
// what the room list shows of every room is read, as the room list and the timeline do.
//
// Each input runs inside a store batch that is rolled back afterwards, so every input meets the same empty
// account. Invariant: a room list loaded afresh from the store (as after a restart) holds the same rooms with
// the same memberships as the one the processor kept in step.

#include "host/services/sqlite_database_factory.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/sync/sync_processor.h"
#include "platform/services/platform_registry.h"

#include <QByteArrayView>
#include <QMap>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const QString kOwnUserId = QStringLiteral("@me:x");

matrix::MatrixStore& store()
{
    static zv::host::SqliteDatabaseFactory factory;
    static const auto opened =
        matrix::MatrixStore::open(factory, QStringLiteral(":memory:"), QByteArray(32, '\x5a'));
    return *opened;
}

QMap<QString, matrix::Membership> memberships(const matrix::RoomList& rooms)
{
    QMap<QString, matrix::Membership> out;
    for (const auto& room : rooms.rooms())
        out.insert(room->id(), room->membership());
    return out;
}

// Reads what the screens read of a room; a fault in any reader shows up here.
void readRoom(const matrix::Room& room)
{
    (void)room.displayName();
    (void)room.avatarUrl();
    (void)room.topic();
    (void)room.lastEvent();
    (void)room.lastEventTime();
    (void)room.participants();
    (void)room.powerLevels().userLevel(kOwnUserId);
    (void)room.canSend(QStringLiteral("m.room.message"));
    (void)room.receipts();
    (void)room.pushRuleState();
    (void)room.tags();
    (void)room.favouriteOrder();
    if (room.isSpace())
        (void)room.spaceChildren();
    (void)room.pinnedEventIds();
    (void)room.inviter();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parsed = zv::platform::json::parseJson(body);
    if (!parsed)
        return 0;
    auto& matrixStore = store();
    auto scope = matrixStore.beginSyncBatch(); // never committed: the next input starts from an empty account
    matrix::RoomList rooms(kOwnUserId, &matrixStore);
    rooms.load();
    matrix::SyncProcessor processor(matrixStore, rooms);
    int announced = 0;
    QObject::connect(&processor, &matrix::SyncProcessor::timelineEvent,
                     [&announced](const QString&, const matrix::Event& event) {
                         (void)event.id();
                         ++announced;
                     });
    const auto summary = processor.process(*parsed, std::string_view(body.data(), std::size_t(body.size())));
    if (announced != summary.newTimelineEvents) {
        std::fprintf(stderr, "announced %d timeline events, counted %d\n", announced, summary.newTimelineEvents);
        std::abort();
    }
    for (const auto& room : rooms.rooms())
        readRoom(*room);

    matrix::RoomList reloaded(kOwnUserId, &matrixStore);
    reloaded.load();
    if (memberships(reloaded) != memberships(rooms)) {
        std::fprintf(stderr, "the stored rooms differ from the room list kept in step\n");
        std::abort();
    }
    for (const auto& room : reloaded.rooms())
        readRoom(*room);
    return 0;
}
