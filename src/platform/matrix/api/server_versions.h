#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace matrix {

// What GET /_matrix/client/versions advertises: protocol versions ("v1.11", "r0.6.1") and unstable features that
// are switched on.
struct ServerVersions {
    QStringList versions;
    QStringList enabledUnstableFeatures;

    // Tolerant: non-string versions are skipped, features count only when their value is the boolean true.
    static ServerVersions fromJson(const nlohmann::json& json);

    // True when a version at least `major.minor` (a "vX.Y" entry) is advertised.
    bool supportsAtLeast(int major, int minor) const;
    bool hasUnstableFeature(const QString& feature) const { return enabledUnstableFeatures.contains(feature); }
    // Authenticated media (/_matrix/client/v1/media) came with v1.11.
    bool supportsAuthenticatedMedia() const { return supportsAtLeast(1, 11); }
    // Threaded read receipts: v1.4 or the unstable org.matrix.msc3771.
    bool supportsThreadedReceipts() const
    {
        return supportsAtLeast(1, 4) || hasUnstableFeature(QStringLiteral("org.matrix.msc3771"));
    }
};

} // namespace matrix
