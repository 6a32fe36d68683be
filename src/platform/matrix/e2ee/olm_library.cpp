#include "platform/matrix/e2ee/olm_library.h"

#include <olm/olm.h>

namespace matrix::e2ee {

QString olmLibraryVersion()
{
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint8_t patch = 0;
    olm_get_library_version(&major, &minor, &patch);
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

} // namespace matrix::e2ee
