#pragma once

#include <QString>

namespace zv {

// How pictures are prepared before upload. Only `original` changes the upload: its pictures go out as they
// were picked, the other two let the transport re-encode camera pictures. Stored by name.
enum class MediaUploadMode {
    autoOptimize, // the default
    alwaysOptimize,
    original,
};

// The stored name ("autoOptimize", "alwaysOptimize", "original").
QString toString(MediaUploadMode mode);
// The mode whose name equals the text exactly; any other text reads as autoOptimize.
MediaUploadMode mediaUploadModeFromStorageValue(const QString& text);

} // namespace zv
