#pragma once

#include <QString>

namespace matrix::e2ee {

// The version of the Olm library in use, as "major.minor.patch" (for the about and diagnostics rows).
QString olmLibraryVersion();

} // namespace matrix::e2ee
