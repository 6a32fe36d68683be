// A simplified sliding sync answer, as both of its readers take it: the fast room list's SlidingSyncService (its
// result then taken as a window by the FastRoomListController) and the client-server API's slidingSync. Each
// sends its request through the real HttpClient, whose transport here answers at once with the input as a 200
// JSON body.
//
// Invariants: the service's result is ok exactly when it carries an answer; the API answer lists its rooms by
// room id, each once; the controller's rows hold each room id once.

#include "core/matrix/sync/fast_room_list_controller.h"
#include "core/matrix/sync/sliding_sync_service.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/sliding_sync_api.h"
#include "support/memory_transport.h"

#include <QCoreApplication>
#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace http = zv::platform::http;

namespace {

// Runs a task that finishes without the event loop (every await above is ready at once).
template <class T>
std::optional<T> finish(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool threw = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
        } catch (const std::exception&) {
            threw = true;
        }
    };
    auto running = run();
    for (int round = 0; !result && !threw && round < 100; ++round)
        QCoreApplication::processEvents();
    if (!result && !threw)
        std::abort(); // a ready answer must be taken without waiting
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "zv_fuzz_sliding_sync";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QByteArray body;
    static const auto transport = [] {
        auto answering = std::make_shared<zv::fuzz::MemoryTransport>();
        answering->handler = [](const http::HttpRequest&) { return std::pair<int, QByteArray>{200, body}; };
        return answering;
    }();
    static const auto client = std::make_shared<http::HttpClient>(transport);
    body = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    const QUrl homeserver(QStringLiteral("http://127.0.0.1:9"));

    // The fast room list.
    zv::SlidingSyncService service(client);
    zv::SlidingSyncRequest window;
    window.rangeEnd = zv::FastRoomListController::kWindowSize - 1;
    const auto result = finish(service.sync(QStringLiteral("token"), homeserver, window));
    if (!result || (result->status == zv::SlidingSyncStatus::ok) != result->response.has_value())
        std::abort();
    zv::FastRoomListController controller([&result](std::vector<int>) -> QCoro::Task<zv::SlidingSyncResult> {
        co_return *result;
    });
    (void)finish([&]() -> QCoro::Task<bool> {
        co_await controller.loadRange(0, zv::FastRoomListController::kWindowSize - 1);
        co_return true;
    }());
    QSet<QString> rowIds;
    for (const auto& row : controller.state().rows) {
        if (rowIds.contains(row.roomId))
            std::abort();
        rowIds.insert(row.roomId);
    }
    (void)controller.hasMore();

    // The client-server API.
    matrix::Api api(client, homeserver, QStringLiteral("token"));
    matrix::SlidingSyncRequest request;
    request.lists.push_back({});
    request.lists.back().ranges = {{0, 19}};
    if (const auto answer = finish(matrix::slidingSync(api, request))) {
        for (std::size_t i = 1; i < answer->rooms.size(); ++i) {
            if (!(answer->rooms[i - 1].roomId < answer->rooms[i].roomId))
                std::abort();
        }
        for (const auto& [listName, list] : answer->lists) {
            for (const auto& roomId : list.roomIds())
                (void)answer->room(roomId);
        }
    }
    return 0;
}
