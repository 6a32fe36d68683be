#pragma once

#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/session_services.h"

#include <QPointer>

namespace zv {

class MatrixService;

// The session access of the application: the one MatrixService, with the presence session and member
// snapshot store of the sync services once they are attached.
class MatrixServiceSessionAccess final : public MatrixSessionAccess
{
    Q_OBJECT

public:
    explicit MatrixServiceSessionAccess(MatrixService& service, QObject* parent = nullptr);

    void attachPresenceSession(MatrixPresenceSession* session) { presence_ = session; }
    void attachRoomMembersSnapshots(RoomMembersSnapshotStore* store) { snapshots_ = store; }

    MatrixServiceState state() const override;
    matrix::Client* currentClient() const override;
    bool isLoggedIn() const override;
    QCoro::Task<void> initialize() override;
    QCoro::Task<bool> loginWithPassword(QString homeserverUrl, QString password, QString username) override;
    QCoro::Task<bool> loginWithToken(QString homeserverUrl, QString loginToken) override;
    QCoro::Task<void> registerAccount(QString homeserverUrl, QString password, QString username) override;
    QCoro::Task<HomeserverInfo> discoverHomeserver(QString address) override;
    QCoro::Task<std::optional<matrix::Profile>> getCurrentProfile() override;
    MatrixPresenceSession* presenceSession() const override { return presence_; }
    RoomMembersSnapshotStore* roomMembersSnapshots() const override { return snapshots_; }

    // The process-wide access over MatrixService::instance().
    static MatrixServiceSessionAccess& instance();

private:
    MatrixService& service_;
    QPointer<MatrixPresenceSession> presence_;
    QPointer<RoomMembersSnapshotStore> snapshots_;
};

} // namespace zv
