#include "features/media_image/chat_media_dimension_policy.h"

#include "core/media/upload_jobs/media_upload_job.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// A pixel count as the job's integer width: anything beyond int is clamped, which keeps its ratio meaning.
std::optional<int> pixels(std::optional<qint64> value)
{
    if (!value)
        return std::nullopt;
    return int(std::clamp<qint64>(*value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

double ChatMediaDimensionPolicy::safeRatioOf(std::optional<qint64> width, std::optional<qint64> height)
{
    // The same rule as a pending upload's bubble, so that a picture keeps its box from sending to sent.
    const MediaUploadJob probe = MediaUploadJob::queued(u"_dimension_probe"_s, u"_"_s, MediaUploadKind::image, u"_"_s,
                                                        u"image/*"_s, 0, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                                                        pixels(width), pixels(height));
    return probe.safeAspectRatio();
}

QSizeF ChatMediaDimensionPolicy::resolve(std::optional<qint64> width, std::optional<qint64> height)
{
    const double ratio = safeRatioOf(width, height);
    if (ratio >= kMaxWidth / kMaxHeight)
        return {kMaxWidth, kMaxWidth / ratio};
    return {kMaxHeight * ratio, kMaxHeight};
}

QSizeF ChatMediaDimensionPolicy::displaySize(std::optional<qint64> width, std::optional<qint64> height,
                                             std::optional<double> maxWidth, std::optional<double> maxHeight)
{
    QSizeF size = resolve(width, height);
    if (maxWidth && size.width() > *maxWidth) {
        size.setHeight(*maxWidth / (size.width() / size.height()));
        size.setWidth(*maxWidth);
    }
    if (maxHeight && size.height() > *maxHeight) {
        size.setWidth(size.width() / size.height() * *maxHeight);
        size.setHeight(*maxHeight);
    }
    return size;
}

int ChatMediaDimensionPolicy::decodeWidth(double displayWidth)
{
    // std::round rounds halves away from zero.
    const double wanted = std::round(2.5 * displayWidth);
    return int(std::clamp(wanted, 360.0, 1080.0));
}

} // namespace zv
