#include "app/room_service_setup.h"

#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/room_tool_payload_parsers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/sync/fast_room_list_controller.h"
#include "core/matrix/sync/message_read_evidence.h"
#include "core/matrix/session/matrix_session_hooks.h"
#include "core/notifications/local_notification_delivery.h"
#include "core/sign_in/sign_in_completion.h"

#include <QPointer>

namespace zv {

namespace {

// The session resets the room service when an account signs in, switches or signs out.
class RoomResetSessionHooks final : public MatrixSessionHooks
{
public:
    explicit RoomResetSessionHooks(MatrixRoomServiceImpl& service) : service_(&service) {}

    void resetRoomService(bool rebindListeners) override
    {
        if (service_)
            service_->resetForNewAccount(rebindListeners);
    }

private:
    QPointer<MatrixRoomServiceImpl> service_;
};

// What a completed sign-in resets: the service, then its providers in order.
class CompletedSignInRoomService final : public AccountBoundRoomService
{
public:
    explicit CompletedSignInRoomService(MatrixRoomServiceImpl& service) : service_(&service) {}

    void resetForNewAccount() override
    {
        if (service_)
            service_->resetForNewAccount();
    }

    QList<const platform::state::ProviderBase*> accountBoundProviders() const override
    {
        return {&matrixRoomServiceProvider, &roomListStreamProvider, &roomListProvider};
    }

private:
    QPointer<MatrixRoomServiceImpl> service_;
};

} // namespace

namespace {

// The neighbours this build has: OS notifications through the desktop's notification service, the read
// evidence of receipts and the poll and task payload readers. The banner bus, voice metadata, call entries,
// social rooms, the face directory and session repair come with their own subsystems.
RoomServiceNeighbours neighboursOf(MatrixService& matrix)
{
    RoomServiceNeighbours neighbours;
    neighbours.delivery = std::make_shared<LocalNotificationDelivery>(
        [&matrix] { return matrix.currentUserId().value_or(QString()); });
    neighbours.readEvidence = std::make_shared<MessageReadEvidence>();
    neighbours.parsers = std::make_shared<PayloadRoomToolParsers>();
    return neighbours;
}

} // namespace

RoomServiceSetup::RoomServiceSetup(MatrixService& matrix, MatrixServiceSessionAccess& access)
    : matrix_(matrix), access_(access), service_(std::make_unique<MatrixRoomServiceImpl>(matrix, neighboursOf(matrix)))
{
    access_.attachRoomService(service_.get());
    access_.setSlidingRoomListControllerFactory([](SlidingSyncFetch fetch) {
        return std::make_unique<FastRoomListController>(std::move(fetch));
    });
    SignInCompletion::setRoomService(std::make_shared<CompletedSignInRoomService>(*service_));
    matrix_.setHooks(std::make_shared<RoomResetSessionHooks>(*service_));
}

RoomServiceSetup::~RoomServiceSetup()
{
    matrix_.setHooks(nullptr);
    SignInCompletion::setRoomService(nullptr);
    access_.setSlidingRoomListControllerFactory(nullptr);
    access_.attachRoomService(nullptr);
}

} // namespace zv
