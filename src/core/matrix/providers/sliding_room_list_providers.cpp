#include "core/matrix/providers/sliding_room_list_providers.h"

#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "platform/http/http_client.h"
#include "platform/matrix/client/client.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace zv {

using platform::state::Ref;

QCoro::Task<SlidingSyncResult> fetchSlidingRoomWindow(MatrixSessionAccess* session,
    std::shared_ptr<SlidingSyncService> service, std::vector<int> window)
{
    matrix::Client* client = session ? session->currentClient() : nullptr;
    if (!session || !session->isLoggedIn() || !client)
        co_return SlidingSyncResult::unsupported(u"client unavailable"_s);
    if (client->homeserver().isEmpty() || client->accessToken().isEmpty())
        co_return SlidingSyncResult::unsupported(u"credentials unavailable"_s);
    if (window.size() != 2)
        co_return SlidingSyncResult::failed(u"invalid window"_s);

    SlidingSyncRequest request;
    request.listName = u"main"_s;
    request.rangeStart = window.front();
    request.rangeEnd = window.back();
    request.timelineLimit = 1;
    auto syncing = service->sync(client->accessToken(), client->homeserver(), request);
    SlidingSyncResult result = co_await std::move(syncing);
    co_return result;
}

SlidingRoomListHolder::SlidingRoomListHolder(MatrixSessionAccess* session)
{
    matrix::Client* client = session ? session->currentClient() : nullptr;
    std::shared_ptr<platform::http::HttpClient> http = client ? client->httpClient() : nullptr;
    if (!http)
        http = std::make_shared<platform::http::HttpClient>();
    service_ = std::make_shared<SlidingSyncService>(std::move(http));
    if (!session)
        return;
    const QPointer<MatrixSessionAccess> access(session);
    const std::shared_ptr<SlidingSyncService> service = service_;
    controller_ = session->createSlidingRoomListController(
        [access, service](std::vector<int> window) -> QCoro::Task<SlidingSyncResult> {
            return fetchSlidingRoomWindow(access.data(), service, std::move(window));
        });
    if (controller_)
        QObject::connect(controller_.get(), &SlidingRoomListController::changed, this, &StateHolderBase::changed);
}

SlidingRoomListHolder::~SlidingRoomListHolder()
{
    service_->clearPosition();
}

const platform::state::Provider<bool> slidingSyncRoomListEnabledProvider([](Ref&) { return true; });

const platform::state::NotifierProvider<SlidingRoomListHolder> slidingRoomListControllerProvider([](Ref& ref) {
    ref.watch(currentUserIdProvider);
    return std::make_unique<SlidingRoomListHolder>(ref.watch(matrixServiceProvider));
});

namespace {

std::vector<SlidingRoomListItem> plainRows(const RoomInfoList& rooms)
{
    std::vector<SlidingRoomListItem> rows;
    rows.reserve(rooms.size());
    for (const auto& record : rooms.records())
        rows.push_back(SlidingRoomListItem::fromRecord(record));
    return rows;
}

} // namespace

const platform::state::Provider<std::vector<SlidingRoomListItem>> slidingRoomListProvider([](Ref& ref) {
    const RoomInfoList sorted = ref.watch(roomListProvider);
    if (!ref.watch(slidingSyncRoomListEnabledProvider))
        return plainRows(sorted);
    SlidingRoomListHolder& holder = ref.watch(slidingRoomListControllerProvider);
    SlidingRoomListController* controller = holder.controller();
    if (!controller)
        return plainRows(sorted);
    const SlidingRoomListState& state = controller->state();
    if (state.rows.empty() && !state.loading && !state.failed) {
        // After this build: loading changes the state that this provider watches.
        QTimer::singleShot(0, controller, [target = QPointer<SlidingRoomListController>(controller)] {
            if (target)
                target->loadInitial();
        });
    }
    if (state.failed)
        return plainRows(sorted);
    const ChatRoomSortOptions options = ref.watch(chatRoomSortOptionsProvider).value();
    MatrixSessionAccess* session = ref.watch(matrixServiceProvider);
    const QPointer<MatrixSessionAccess> access(session);
    auto clientHasRoom = [access](const QString& roomId) {
        matrix::Client* client = access ? access->currentClient() : nullptr;
        return client && client->isLogged() && client->room(roomId) != nullptr;
    };
    return controller->mergeSdkRooms(sorted, clientHasRoom, options.mode == ChatRoomSortMode::unreadFirst);
});

} // namespace zv
