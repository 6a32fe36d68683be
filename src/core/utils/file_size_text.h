#pragma once

#include <QString>

namespace zv {

// A file's size as the send sheet and the timeline show it: bytes below 1 KiB ("25 B"), kibibytes with one
// decimal below 1 MiB ("1.5 KB"), else mebibytes with two decimals ("1.50 MB").
QString formatFileSize(qint64 bytes);

} // namespace zv
