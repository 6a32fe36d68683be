#include "features/video_view/video_view_rules.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zv::VideoViewRules {

namespace {

QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, u'0');
}

QString clock(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return twoDigits((seconds / 60) % 60) + u':' + twoDigits(seconds % 60);
}

} // namespace

QString title(const TimelineMessage& message)
{
    if (message.filename && !message.filename->isEmpty())
        return *message.filename;
    return u"Video"_s;
}

QString fileNameOrDefault(const TimelineMessage& message)
{
    if (message.filename && !message.filename->isEmpty())
        return *message.filename;
    return u"video.mp4"_s;
}

QString sizeText(std::optional<qint64> bytes)
{
    if (!bytes)
        return {};
    return QString::number(double(*bytes) / 1048576.0, 'f', 1) + u" MB"_s;
}

double frameAspectRatio(std::optional<double> playerRatio)
{
    double ratio = kIdleAspectRatio;
    if (playerRatio && std::isfinite(*playerRatio) && *playerRatio > 0)
        ratio = *playerRatio;
    return std::clamp(ratio, kMinAspectRatio, kMaxAspectRatio);
}

int frameWidth(int available)
{
    return std::clamp(available, kMinFrameWidth, kMaxFrameWidth);
}

double seekValue(qint64 positionMs, qint64 durationMs)
{
    if (durationMs < 1)
        return 0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

qint64 seekTarget(double value, qint64 durationMs)
{
    return qint64(std::llround(std::clamp(value, 0.0, 1.0) * double(std::max<qint64>(0, durationMs))));
}

QString timeText(qint64 positionMs, qint64 durationMs)
{
    return clock(positionMs) + u" / "_s + clock(durationMs);
}

double nextSpeed(double speed)
{
    if (speed == 1.0)
        return 1.5;
    if (speed == 1.5)
        return 2.0;
    return 1.0;
}

QString speedLabel(double speed)
{
    if (speed == 1.0)
        return u"1x"_s;
    return QString::number(speed, 'f', 1) + u'x';
}

} // namespace zv::VideoViewRules
