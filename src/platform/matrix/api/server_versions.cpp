#include "platform/matrix/api/server_versions.h"

#include "platform/json/qt_json.h"

#include <QRegularExpression>

namespace matrix {

ServerVersions ServerVersions::fromJson(const nlohmann::json& json)
{
    namespace pj = zv::platform::json;
    ServerVersions result;
    if (const auto* versions = pj::findMember(json, "versions"))
        result.versions = pj::toQStringList(*versions);
    if (const auto* features = pj::findMember(json, "unstable_features"); features && features->is_object()) {
        for (const auto& [name, enabled] : features->items()) {
            if (enabled.is_boolean() && enabled.get<bool>())
                result.enabledUnstableFeatures.append(QString::fromStdString(name));
        }
    }
    return result;
}

bool ServerVersions::supportsAtLeast(int major, int minor) const
{
    static const QRegularExpression pattern(QStringLiteral("^v(\\d{1,4})\\.(\\d{1,4})$"));
    for (const QString& version : versions) {
        const auto match = pattern.match(version);
        if (!match.hasMatch())
            continue;
        const int foundMajor = match.captured(1).toInt();
        const int foundMinor = match.captured(2).toInt();
        if (foundMajor > major || (foundMajor == major && foundMinor >= minor))
            return true;
    }
    return false;
}

} // namespace matrix
