#pragma once

#include "tests/support/build_paths.h"

#include <QDir>
#include <QString>

namespace zv::test {

// Where the viewer's pictures go: ZV_SCREENSHOT_DIR, else the build tree's screenshot folder.
inline QString screenshotPath(const QString& name)
{
    QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    QDir().mkpath(dir);
    return dir + u"/room_media_viewer_"_qs + name + u".png"_qs;
}

} // namespace zv::test
