#pragma once

#include <QString>

namespace zv::test {

// A path of the build tree, given relative to it (an absolute one stays as it is). Test targets name their
// asset and screenshot folders relative to the tree, so that their compilations are alike in every clone and
// the compilation cache serves them all.
QString inBuildTree(const QString& path);

} // namespace zv::test
