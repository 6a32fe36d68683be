#include "core/media_saver/media_download_result.h"

using namespace Qt::StringLiterals;

namespace zv {

QString MediaDownloadResult::toString() const
{
    return u"MediaDownloadResult(isSuccess: %1, filename: %2, mimeType: %3, path: %4, location: %5, errorKind: %6)"_s.arg(
        isSuccess ? u"true"_s : u"false"_s, filename, mimeType, path.value_or(u"null"_s), location,
        errorKind ? zv::toString(*errorKind) : u"null"_s);
}

bool MediaDownloadResult::operator==(const MediaDownloadResult& other) const
{
    return path == other.path && mimeType == other.mimeType && filename == other.filename && location == other.location
           && isSuccess == other.isSuccess && errorKind == other.errorKind && errorMessage == other.errorMessage;
}

} // namespace zv
