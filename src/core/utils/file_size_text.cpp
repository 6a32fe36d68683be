#include "core/utils/file_size_text.h"

using namespace Qt::StringLiterals;

namespace zv {

QString formatFileSize(qint64 bytes)
{
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = kKiB * kKiB;
    if (bytes < kKiB)
        return QString::number(bytes) + u" B"_s;
    if (bytes < kMiB)
        return QString::number(double(bytes) / double(kKiB), 'f', 1) + u" KB"_s;
    return QString::number(double(bytes) / double(kMiB), 'f', 2) + u" MB"_s;
}

} // namespace zv
