#pragma once

// Media fixtures made at test time with GStreamer: a pipeline that ends in a file, and what it wrote.

#include <gst/gst.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace zv::test {

// Runs `description` (a gst-launch pipeline whose sink writes the file at `path`) to its end, and gives the
// file's bytes; empty when the pipeline could not run (its error is printed).
inline QByteArray runFixturePipeline(const QString& description, const QString& path)
{
    gst_init(nullptr, nullptr);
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

// A sine tone of `seconds` at 330 Hz, mono 44.1 kHz, through `encoder` (a pipeline tail such as
// "voaacenc bitrate=64000 ! mp4mux" or "lamemp3enc").
inline QByteArray encodeToneFixture(int seconds, const QString& encoder)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fixture"));
    // 4410 samples a buffer at 44.1 kHz: ten buffers a second.
    return runFixturePipeline(QStringLiteral("audiotestsrc num-buffers=%1 samplesperbuffer=4410 wave=sine freq=330 "
                                             "volume=0.2 ! audio/x-raw,rate=44100,channels=1 ! audioconvert ! %2 ! "
                                             "filesink location=\"%3\"")
                                  .arg(seconds * 10)
                                  .arg(encoder, path),
                              path);
}

} // namespace zv::test
