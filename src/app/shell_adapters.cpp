#include "app/shell_adapters.h"

#include "app/call_screens_binding.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/rooms/room_list_actions.h"
#include "core/matrix/rooms/room_read_state.h"

#include "app/client_room_feed.h"
#include "core/matrix/room_service.h"
#include "core/matrix/session/matrix_service.h"
#include "core/services/app_log_service.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

ClientWorkspaceServices::ClientWorkspaceServices(ClientRoomFeed& feed, QObject* parent)
    : WorkspaceServices(parent), feed_(feed)
{
    connect(&feed_, &ClientRoomFeed::roomsChanged, this, &WorkspaceServices::roomsChanged);
    connect(&feed_, &ClientRoomFeed::userChanged, this, &WorkspaceServices::currentUserIdChanged);
}

namespace {

// The room list shows joined and invited rooms; spaces live in the rail.
bool listed(const ShellRoom& room)
{
    return !room.isSpace && (room.membership == u"join"_s || room.membership == u"invite"_s);
}

} // namespace

QList<WorkspaceRoom> ClientWorkspaceServices::rooms() const
{
    QList<WorkspaceRoom> rooms;
    for (const ShellRoom& room : feed_.roomsByActivity().value_or(QList<ShellRoom>())) {
        if (listed(room))
            rooms.append({room.id, room.isDirect});
    }
    return rooms;
}

std::optional<WorkspaceRoom> ClientWorkspaceServices::room(const QString& roomId) const
{
    for (const ShellRoom& room : feed_.rooms().value_or(QList<ShellRoom>())) {
        if (room.id == roomId && listed(room))
            return WorkspaceRoom{room.id, room.isDirect};
    }
    return std::nullopt;
}

void ClientWorkspaceServices::presentIncomingCall(QWidget* context)
{
    if (CallScreensBinding* calls = CallScreensBinding::current())
        calls->presentIncomingCall(context);
}

std::optional<QString> ClientWorkspaceServices::currentUserId() const
{
    return feed_.userId();
}

ClientBottomNavSource::ClientBottomNavSource(ClientRoomFeed& feed, FeedBadgeSource& socialFeed, QObject* parent)
    : BottomNavSource(parent), feed_(feed), socialFeed_(socialFeed)
{
    connect(&feed_, &ClientRoomFeed::roomsChanged, this, &BottomNavSource::changed);
    connect(&socialFeed_, &FeedBadgeSource::changed, this, &BottomNavSource::changed);
}

FeedBadgeState ClientBottomNavSource::feed() const
{
    const SocialFeedBadges badges = socialFeed_.state();
    return {badges.unreadNotificationsCount, badges.hasUnreadFeedContent};
}

void ClientBottomNavSource::markFeedAsSeen()
{
    socialFeed_.markFeedAsSeen();
}

std::optional<QList<BottomNavRoom>> ClientBottomNavSource::roomList() const
{
    const auto rooms = feed_.rooms();
    if (!rooms)
        return std::nullopt;
    QList<BottomNavRoom> list;
    for (const ShellRoom& room : *rooms)
        list.append({room.id, room.membership, room.unreadCount, room.isSpace});
    return list;
}

ClientMatrixSessionSource::ClientMatrixSessionSource(ClientRoomFeed& feed, QObject* parent)
    : MatrixSessionSource(parent), feed_(feed)
{
    connect(&feed_, &ClientRoomFeed::sessionStateChanged, this, &MatrixSessionSource::stateChanged);
}

QString ClientMatrixSessionSource::homeserverUrl() const
{
    return feed_.homeserverUrl();
}

QString ClientMatrixSessionSource::userId() const
{
    return feed_.userId().value_or(QString());
}

MatrixSettingsDashboardServices::MatrixSettingsDashboardServices(ClientRoomFeed& feed, AccountSwitcher switcher)
    : feed_(feed), switcher_(std::move(switcher))
{
}

QString MatrixSettingsDashboardServices::signedInUserId() const
{
    return feed_.matrix().currentUserId().value_or(QString());
}

QCoro::Task<bool> MatrixSettingsDashboardServices::hasKeyBackup()
{
    auto asking = feed_.matrix().hasServerKeyBackup();
    co_return co_await std::move(asking);
}

QCoro::Task<void> MatrixSettingsDashboardServices::logout()
{
    auto signingOut = feed_.matrix().logout();
    co_await signingOut;
}

void MatrixSettingsDashboardServices::showAccountSwitcher(QWidget* context)
{
    if (switcher_) {
        switcher_(context);
        return;
    }
    AppLogService::info(u"Account switcher is not available in this build"_s, u"APP"_s);
}

MatrixRoomServiceAccessAdapter::MatrixRoomServiceAccessAdapter(ClientRoomFeed& feed) : feed_(feed) {}

bool MatrixRoomServiceAccessAdapter::isLoggedIn() const
{
    return feed_.matrix().isLoggedIn();
}

QCoro::Task<QString> MatrixRoomServiceAccessAdapter::getOrCreateSelfChatRoom()
{
    auto lookup = feed_.roomService().getOrCreateSelfChatRoom();
    QString roomId = co_await std::move(lookup);
    co_return roomId;
}

MatrixRoomListServices::MatrixRoomListServices(ClientRoomFeed& feed) : feed_(feed) {}

MatrixRoomServiceImpl& MatrixRoomListServices::rooms() const
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&feed_.roomService());
    if (!impl)
        throw std::logic_error("the room list actions need the process's room service");
    return *impl;
}

void MatrixRoomListServices::markAsReadInBackground(const QString& roomId)
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&feed_.roomService());
    if (!impl)
        return;
    MarkAsReadOptions options;
    options.includeAllEvents = true;
    runQuietly(impl->readState().markAsRead(roomId, options));
}

QCoro::Task<void> MatrixRoomListServices::markAsRead(QString roomId)
{
    MarkAsReadOptions options;
    options.force = true;
    options.includeAllEvents = true;
    co_await rooms().readState().markAsRead(std::move(roomId), options);
}

QSet<QString> MatrixRoomListServices::roomIdsInSpace(const QString& spaceId) const
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&feed_.roomService());
    QSet<QString> ids;
    if (!impl)
        return ids;
    for (const RoomInfo& room : impl->creation().getRoomsInSpace(spaceId))
        ids.insert(room.roomId);
    return ids;
}

QCoro::Task<int> MatrixRoomListServices::markAllRoomsAsRead()
{
    co_return co_await rooms().readState().markAllRoomsAsRead();
}

QCoro::Task<void> MatrixRoomListServices::markRoomUnread(QString roomId)
{
    co_await rooms().actions().markRoomUnread(std::move(roomId));
}

QCoro::Task<void> MatrixRoomListServices::toggleFavorite(QString roomId)
{
    co_await rooms().actions().toggleFavorite(std::move(roomId));
}

QCoro::Task<void> MatrixRoomListServices::movePinnedRoomToTop(QString roomId)
{
    co_await rooms().actions().movePinnedRoomToTop(std::move(roomId));
}

QCoro::Task<bool> MatrixRoomListServices::setMuted(QString roomId, bool muted)
{
    co_return co_await rooms().actions().setNotificationLevel(
        std::move(roomId), muted ? matrix::PushRuleState::DontNotify : matrix::PushRuleState::Notify);
}

QCoro::Task<bool> MatrixRoomListServices::leaveRoom(QString roomId)
{
    co_return co_await rooms().actions().leaveRoom(std::move(roomId));
}

void MatrixRoomListServices::startSyncManually()
{
    feed_.matrix().startSyncManually();
}

} // namespace zv
