#pragma once

// Short videos made at test time with GStreamer: an H.264 test pattern in an MP4 container.

#include "tests/support/gst_fixture.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace zv::test {

// A video of `frames` frames at 25 per second, `width` x `height`, as the bytes of an MP4 file, with an AAC
// tone as long when `withSound`; empty when the pipeline could not run (its error is printed).
inline QByteArray makeTestVideo(int width = 320, int height = 180, int frames = 50, bool withSound = false)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fixture.mp4"));
    QString description =
        QStringLiteral("mp4mux name=mux ! filesink location=\"%4\" "
                       "videotestsrc num-buffers=%1 pattern=smpte ! video/x-raw,width=%2,height=%3,framerate=25/1 ! "
                       "videoconvert ! openh264enc ! h264parse ! mux.")
            .arg(frames).arg(width).arg(height).arg(path);
    if (withSound)
        description += QStringLiteral(" audiotestsrc num-buffers=%1 samplesperbuffer=1764 wave=sine ! "
                                      "audio/x-raw,rate=44100,channels=1 ! audioconvert ! voaacenc ! mux.")
                           .arg(frames);
    return runFixturePipeline(description, path);
}

} // namespace zv::test
