#include "core/media/upload_jobs/media_upload_mode.h"

using namespace Qt::StringLiterals;

namespace zv {

QString toString(MediaUploadMode mode)
{
    switch (mode) {
    case MediaUploadMode::autoOptimize:
        return u"autoOptimize"_s;
    case MediaUploadMode::alwaysOptimize:
        return u"alwaysOptimize"_s;
    case MediaUploadMode::original:
        return u"original"_s;
    }
    return u"autoOptimize"_s;
}

MediaUploadMode mediaUploadModeFromStorageValue(const QString& text)
{
    for (const auto mode : {MediaUploadMode::autoOptimize, MediaUploadMode::alwaysOptimize, MediaUploadMode::original}) {
        if (toString(mode) == text)
            return mode;
    }
    return MediaUploadMode::autoOptimize;
}

} // namespace zv
