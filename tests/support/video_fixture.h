#pragma once

// Short videos made at test time with GStreamer: an H.264 test pattern in an MP4 container.

#include <gst/gst.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace zv::test {

// A video of `frames` frames at 25 per second, `width` x `height`, as the bytes of an MP4 file, with an AAC
// tone as long when `withSound`; empty when the pipeline could not run (its error is printed).
inline QByteArray makeTestVideo(int width = 320, int height = 180, int frames = 50, bool withSound = false)
{
    gst_init(nullptr, nullptr);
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
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline) {
        qWarning("fixture pipeline: %s", error ? error->message : "unknown");
        if (error)
            g_error_free(error);
        return {};
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* failure = nullptr;
        gst_message_parse_error(message, &failure, nullptr);
        qWarning("fixture pipeline: %s", failure ? failure->message : "unknown");
        if (failure)
            g_error_free(failure);
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!ok)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace zv::test
