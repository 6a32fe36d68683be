#pragma once

#include "tests/support/build_paths.h"

#include <QDir>
#include <QString>

namespace zv::test {

// Where the archive's screenshots go: ZV_SCREENSHOT_DIR when set, else the build tree's screenshot folder.
inline QString mediaGalleryScreenshotPath(const QString& name)
{
    QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    QDir().mkpath(dir);
    return dir + QStringLiteral("/media_gallery_") + name + QStringLiteral(".png");
}

} // namespace zv::test
