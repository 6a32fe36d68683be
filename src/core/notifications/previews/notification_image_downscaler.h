#pragma once

#include <QByteArray>

#include <optional>

namespace zv {

// Makes a picture small enough for a notification: at most 512 KiB, its longer side at most 512 px.
class NotificationImageDownscaler
{
public:
    NotificationImageDownscaler() = delete;

    static constexpr qsizetype kMaxResultBytes = 512 * 1024;
    static constexpr qsizetype kMaxInputBytes = 3 * 1024 * 1024;
    static constexpr int kMaxSide = 512;
    // Larger pictures are not decoded at all: a small file can declare a huge canvas.
    static constexpr int kMaxDecodedSide = 8192;

    // Up to 512 KiB: the bytes unchanged. Otherwise a JPEG of the picture scaled to a longer side of 512 px
    // (quality 80, else 65, else 50, the first that fits in 512 KiB). None for empty input, more than 3 MiB,
    // something that is not a picture, a picture over 8192 px a side, or no quality that fits.
    static std::optional<QByteArray> shrinkForNotification(const QByteArray& bytes);
};

} // namespace zv
