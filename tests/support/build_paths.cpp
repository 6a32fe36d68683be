#include "tests/support/build_paths.h"

#include <QDir>

namespace zv::test {

QString inBuildTree(const QString& path)
{
    return QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(path);
}

} // namespace zv::test
