#pragma once

#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/room_service.h"
#include "core/matrix/sync_services.h"

#include <QPointer>

namespace zv {

class MatrixService;

// The session access of the application: the one MatrixService with the services that live inside it, and
// the room service and the sync services' holders once their subsystems attach them.
class MatrixServiceSessionAccess final : public MatrixSessionAccess
{
    Q_OBJECT

public:
    explicit MatrixServiceSessionAccess(MatrixService& service, QObject* parent = nullptr);

    void attachRoomService(MatrixRoomService* service) { roomService_ = service; }
    void setAutoMemberLoaderFactory(AutoMemberLoaderFactory factory) { loaderFactory_ = std::move(factory); }
    void setSlidingRoomListControllerFactory(SlidingRoomListControllerFactory factory)
    {
        slidingFactory_ = std::move(factory);
    }

    MatrixServiceState state() const override;
    matrix::Client* currentClient() const override;
    bool isLoggedIn() const override;
    qint64 sessionGeneration() const override;
    QCoro::Task<void> initialize() override;
    QCoro::Task<bool> loginWithPassword(QString homeserverUrl, QString password, QString username) override;
    QCoro::Task<bool> loginWithToken(QString homeserverUrl, QString loginToken) override;
    QCoro::Task<void> registerAccount(QString homeserverUrl, QString password, QString username) override;
    QCoro::Task<HomeserverInfo> discoverHomeserver(QString address) override;
    QCoro::Task<std::optional<matrix::Profile>> getCurrentProfile() override;
    QCoro::Task<bool> isSsoSession() override;
    MatrixPresenceSession* presenceSession() const override;
    DirectPeerProfileSession* directPeerProfileSession() const override;
    RoomMembersSnapshotStore* roomMembersSnapshots() const override;
    MatrixRoomService* roomService() const override { return roomService_; }
    std::unique_ptr<AutoMemberLoader> createAutoMemberLoader(EnsureFullMembers ensure) const override;
    std::unique_ptr<SlidingRoomListController> createSlidingRoomListController(SlidingSyncFetch fetch) const override;

    // The process-wide access over MatrixService::instance().
    static MatrixServiceSessionAccess& instance();

private:
    MatrixService& service_;
    QPointer<MatrixRoomService> roomService_;
    AutoMemberLoaderFactory loaderFactory_;
    SlidingRoomListControllerFactory slidingFactory_;
};

} // namespace zv
