#pragma once

#include "core/matrix/accounts/matrix_profile.h"
#include "core/matrix/rooms/room_info.h"
#include "features/social/widgets/feed_pictures.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace zv {

class MatrixSocialService;

namespace platform::state {
class ProviderContainer;
}

// What the walls, the strips and the directory need of the application besides the feed's state holder.
struct SocialWallServices
{
    platform::state::ProviderContainer* providers = nullptr;
    // null: MatrixSocialService::instance()
    MatrixSocialService* social = nullptr;
    // The room list's rows (every room); empty: none.
    std::function<std::vector<RoomInfo>()> rooms;
    // A room's "mxc://" avatar as a download address; empty: kept as it is.
    std::function<std::optional<QString>(const std::optional<QString>& mxc)> mxcToHttp;
    // The server's people search (at least two characters); empty: none.
    std::function<QCoro::Task<QList<MatrixProfile>>(QString query)> searchUsers;
    // The bytes of a post's picture; empty: placeholders.
    FeedPictures::Fetch fetchPicture;
    // Milliseconds since the epoch the cards count to; empty: the wall clock.
    std::function<qint64()> nowMs;
    // Whether the application holds a screen of that name (a control whose screen is missing is hidden).
    std::function<bool(const QString& screen)> canOpen;
    // Shows a screen as a page over `context` (profile, composer, a wall, the notification settings).
    std::function<void(QWidget* context, const QString& screen, const QVariantMap& arguments)> openScreen;
    // Goes to a router location ("/posts/<id>", "/chats/<id>").
    std::function<void(const QString& location)> push;
    // Closes the page that shows `screen` (the wall's way back to its chat room).
    std::function<void(QWidget* screen)> closePage;
    // The bell: the activity popover under `anchor` on wide windows, else the full screen.
    std::function<void(QWidget* context, QWidget* anchor)> openNotifications;

    MatrixSocialService& service() const;
    bool can(const QString& screen) const { return canOpen && openScreen && canOpen(screen); }
    void openProfile(QWidget* context, const QString& userId) const;
    // Pushes the wall of a room as a page (not opened from its chat).
    void openWall(QWidget* context, const QString& roomId, const QString& name,
        const std::optional<QString>& avatarUrl) const;
};

} // namespace zv
