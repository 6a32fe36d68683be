#pragma once

#include <QString>

class QWidget;

namespace zv {

namespace platform::state {
class ProviderContainer;
}

// The room settings dialog and the add-member dialog of a room, opened over `context` with the process's room
// service and room administration. Nothing opens while there is no room service or the room is unknown.
void openRoomSettingsDialog(QWidget* context, platform::state::ProviderContainer& providers, const QString& roomId);
void openSmartAddMemberDialog(QWidget* context, platform::state::ProviderContainer& providers, const QString& roomId);

// The domain a user name typed without a server part gets in the add-member dialog: the build setting
// ZV_DEFAULT_HOMESERVER_DOMAIN; empty leaves the signed-in user's server name.
QString defaultHomeserverDomain();

} // namespace zv
