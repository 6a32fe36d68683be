#pragma once

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace zv {

class MatrixRoomServiceImpl;
class RoomSettingsServices;

namespace platform::state {
class ProviderContainer;
}

// The room settings dialog and the add-member dialog of a room, opened over `context` with the process's room
// service and room administration. Nothing opens while there is no room service or the room is unknown. The
// settings' may-edit flag is the caller's rule when given (the right pane's administration block: a group and a
// level of 50 or more), else the room service's canChangeRoomInfo.
void openRoomSettingsDialog(QWidget* context, platform::state::ProviderContainer& providers, const QString& roomId,
    std::optional<bool> canEdit = std::nullopt);
void openSmartAddMemberDialog(QWidget* context, platform::state::ProviderContainer& providers, const QString& roomId);

// The settings dialog's services over the room service (push rules), the signed-in user's notification settings
// and the media AI consent store.
std::shared_ptr<RoomSettingsServices> makeRoomSettingsServices(MatrixRoomServiceImpl* rooms);

// The domain a user name typed without a server part gets in the add-member dialog: the build setting
// ZV_DEFAULT_HOMESERVER_DOMAIN; empty leaves the signed-in user's server name.
QString defaultHomeserverDomain();

} // namespace zv
