#include "app/pending_room_screen.h"

#include "app/screen_registry.h"
#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/room_service.h"
#include "core/matrix/rooms/room_timelines.h"
#include "features/pending_room/pending_room_shell.h"
#include "platform/matrix/client/client.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The shell's view of the Matrix session and the room service the session carries.
class SessionPendingRoomSource final : public PendingRoomSource
{
public:
    explicit SessionPendingRoomSource(MatrixSessionAccess* session) : session_(session) {}

    qint64 sessionGeneration() const override { return session_ ? session_->sessionGeneration() : -1; }
    bool isLoggedIn() const override { return session_ && session_->isLoggedIn(); }

    bool clientHoldsRoom(const QString& roomId) const override
    {
        matrix::Client* client = session_ ? session_->currentClient() : nullptr;
        if (!client)
            throw MatrixServiceError(u"Matrix client not initialized"_s);
        return client->room(roomId) != nullptr;
    }

    QCoro::Task<bool> ensureTimeline(QString roomId) override
    {
        RoomTimelines* timelines = timelinesOf(session_);
        if (!timelines)
            co_return false;
        matrix::Timeline* timeline = co_await timelines->getOrCreateTimeline(roomId);
        co_return timeline != nullptr;
    }

private:
    static RoomTimelines* timelinesOf(MatrixSessionAccess* session)
    {
        MatrixRoomService* rooms = session ? session->roomService() : nullptr;
        return rooms ? rooms->roomTimelines() : nullptr;
    }

    QPointer<MatrixSessionAccess> session_;
};

} // namespace

void registerPendingRoomScreen(ScreenRegistry& screens, std::shared_ptr<RoomServiceClock> clock)
{
    screens.registerScreen(u"PendingRoomShell"_s, [clock](const ScreenContext& context) -> QWidget* {
        QPointer<platform::router::Router> router = context.router;
        const QString page = context.route.pageKey;
        PendingRoomShell::Dependencies dependencies{
            .source = std::make_shared<SessionPendingRoomSource>(context.providers.read(matrixServiceProvider)),
            // Only while the shell is the page in front: another page pushed over it stays where it is.
            .replaceWith = [router, page](const QString& location) {
                if (router && router->state().pageKey == page)
                    router->pushReplacement(location);
            },
            .clock = clock,
        };
        if (router && router->canPop()) {
            dependencies.goBack = [router] {
                if (router)
                    router->pop();
            };
        }
        return new PendingRoomShell(context.arguments.value(u"roomId"_s).toString(), std::move(dependencies));
    });
}

} // namespace zv
