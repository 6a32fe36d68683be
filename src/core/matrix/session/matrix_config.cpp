#include "core/matrix/session/matrix_config.h"

using namespace Qt::StringLiterals;

namespace zv {

QString MatrixConfig::deviceDisplayName()
{
    return u"i-Zentrivo macOS"_s;
}

QString MatrixConfig::deviceDisplayNameFor(const QString& deviceId)
{
    if (deviceId.isEmpty())
        return deviceDisplayName();
    return deviceDisplayName() + u" · "_s + deviceId;
}

} // namespace zv
