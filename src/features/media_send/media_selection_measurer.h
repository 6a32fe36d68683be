#pragma once

#include "features/media_send/media_preview_item.h"

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <optional>

namespace zv {

// Reads the pixel size of the pictures of a selection, so that their messages carry width and height. Never
// fails: a picture that cannot be measured goes on without a size.
class MediaSelectionMeasurer
{
public:
    // Bytes above this are not decoded.
    static constexpr qint64 kMaxProbeBytes = 32LL * 1024 * 1024;

    MediaSelectionMeasurer() = delete;

    // A new list of the same length and order: each picture without a width becomes a copy with the measured
    // width and height (its caption and everything else copied) when a size could be read; every other item is
    // the same shared item. One picture at a time, in list order; the list must not change meanwhile.
    static QCoro::Task<MediaPreviewItems> measureAll(MediaPreviewItems items);
    // The picture's size as it is shown (a camera's orientation applied), from its header when the header
    // tells, else from its first decoded frame, off the UI thread. None for empty bytes, for more than
    // kMaxProbeBytes, for bytes that are not a picture and for a size of 0.
    static QCoro::Task<std::optional<MediaPixelSize>> probeImage(QByteArray bytes);
};

} // namespace zv
