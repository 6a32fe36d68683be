#include "core/matrix/providers/matrix_service_session_access.h"

#include "core/matrix/profiles/matrix_profile_service.h"
#include "core/matrix/session/matrix_service.h"

#include <memory>

namespace zv {

namespace {

class ServiceProfileSession final : public ProfileSession
{
public:
    explicit ServiceProfileSession(MatrixService& service) : service_(service) {}
    matrix::Client* currentClient() const override { return service_.currentClient(); }

private:
    MatrixService& service_;
};

} // namespace

MatrixServiceSessionAccess::MatrixServiceSessionAccess(MatrixService& service, QObject* parent)
    : MatrixSessionAccess(parent), service_(service)
{
    connect(&service_, &MatrixService::stateAssigned, this, &MatrixSessionAccess::stateAssigned);
}

MatrixServiceSessionAccess& MatrixServiceSessionAccess::instance()
{
    static MatrixServiceSessionAccess access(MatrixService::instance());
    return access;
}

MatrixServiceState MatrixServiceSessionAccess::state() const
{
    return service_.state();
}

matrix::Client* MatrixServiceSessionAccess::currentClient() const
{
    return service_.currentClient();
}

bool MatrixServiceSessionAccess::isLoggedIn() const
{
    return service_.isLoggedIn();
}

qint64 MatrixServiceSessionAccess::sessionGeneration() const
{
    return service_.sessionGeneration();
}

MatrixPresenceSession* MatrixServiceSessionAccess::presenceSession() const
{
    return service_.presenceSession();
}

DirectPeerProfileSession* MatrixServiceSessionAccess::directPeerProfileSession() const
{
    return service_.directPeerProfileSession();
}

RoomMembersSnapshotStore* MatrixServiceSessionAccess::roomMembersSnapshots() const
{
    return service_.roomMembersSnapshots();
}

std::unique_ptr<AutoMemberLoader> MatrixServiceSessionAccess::createAutoMemberLoader(EnsureFullMembers ensure) const
{
    return loaderFactory_ ? loaderFactory_(std::move(ensure)) : nullptr;
}

std::unique_ptr<SlidingRoomListController> MatrixServiceSessionAccess::createSlidingRoomListController(
    SlidingSyncFetch fetch) const
{
    return slidingFactory_ ? slidingFactory_(std::move(fetch)) : nullptr;
}

QCoro::Task<void> MatrixServiceSessionAccess::initialize()
{
    return service_.initialize();
}

QCoro::Task<bool> MatrixServiceSessionAccess::loginWithPassword(QString homeserverUrl, QString password,
    QString username)
{
    return service_.loginWithPassword(std::move(homeserverUrl), std::move(password), std::move(username));
}

QCoro::Task<bool> MatrixServiceSessionAccess::loginWithToken(QString homeserverUrl, QString loginToken)
{
    return service_.loginWithToken(std::move(homeserverUrl), std::move(loginToken));
}

QCoro::Task<void> MatrixServiceSessionAccess::registerAccount(QString homeserverUrl, QString password,
    QString username)
{
    return service_.registerAccount(std::move(homeserverUrl), std::move(password), std::move(username));
}

QCoro::Task<HomeserverInfo> MatrixServiceSessionAccess::discoverHomeserver(QString address)
{
    return service_.discoverHomeserver(std::move(address));
}

QCoro::Task<std::optional<matrix::Profile>> MatrixServiceSessionAccess::getCurrentProfile()
{
    MatrixProfileService::Dependencies dependencies;
    dependencies.session = std::make_shared<ServiceProfileSession>(service_);
    dependencies.defaultHomeserverUrl = QUrl(service_.defaultHomeserverUrl());
    MatrixProfileService profiles(std::move(dependencies));
    auto reading = profiles.getCurrentProfile();
    auto profile = co_await std::move(reading);
    co_return profile;
}

QCoro::Task<bool> MatrixServiceSessionAccess::isSsoSession()
{
    return service_.isSsoSession();
}

} // namespace zv
