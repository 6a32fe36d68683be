#pragma once

#include "core/sign_in/sign_on_launcher.h"

#include <QString>

#include <memory>

namespace zv {

// The sign-on launcher of the desktop build: the desktop sign-on page over the screen that asked, with one
// loopback listener per attempt that the system browser's redirect reaches. The page names the organisation's
// sign-on for a base URL in `organisationDomain`.
std::shared_ptr<SignOnLauncher> desktopSignOnLauncher(QString organisationDomain);

} // namespace zv
