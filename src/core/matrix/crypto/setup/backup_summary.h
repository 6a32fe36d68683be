#pragma once

#include "platform/matrix/e2ee/backup_manager.h"

#include <QString>

#include <optional>

namespace zv {

// "version=<version> count=<keys>" of a backup version, for log lines ("version=none count=0" without one).
inline QString backupSummary(const std::optional<matrix::e2ee::BackupVersion>& version)
{
    if (!version)
        return QStringLiteral("version=none count=0");
    return QStringLiteral("version=") + version->version + QStringLiteral(" count=") + QString::number(version->count);
}

} // namespace zv
