#pragma once

// What the voice view tests share: AAC (.m4a) fixtures encoded by GStreamer at test time, the room service as the
// player sees it, over fixture bytes, and the AI client's transcription as a test scripts it.

#include "core/ai/direct_ai_client.h"
#include "features/voice_views/voice_player_services.h"
#include "tests/support/build_paths.h"

#include <gst/gst.h>

#include <QByteArray>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace zv::test {

// A sine tone of `seconds` encoded as AAC in an MP4 container, as a voice message is sent.
inline QByteArray encodeVoiceFixture(int seconds)
{
    gst_init(nullptr, nullptr);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fixture.m4a"));
    // 4410 samples a buffer at 44.1 kHz: ten buffers a second.
    const QString description = QStringLiteral(
        "audiotestsrc num-buffers=%1 samplesperbuffer=4410 wave=sine freq=330 volume=0.2 ! "
        "audio/x-raw,rate=44100,channels=1 ! audioconvert ! voaacenc bitrate=64000 ! mp4mux ! filesink location=%2")
                                    .arg(seconds * 10)
                                    .arg(path);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline) {
        if (error)
            g_error_free(error);
        return {};
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
        GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The room service as the player reaches it, over bytes the test hands it per event.
class FixtureRoomMedia final : public VoicePlayerServices
{
public:
    bool hasRoomService() const override { return roomServiceExists; }
    QCoro::Task<std::optional<QByteArray>> mediaBytes(QString, TimelineMessage message) override
    {
        ++fetches;
        if (bytes.contains(message.eventId))
            co_return bytes.value(message.eventId);
        co_return std::nullopt;
    }
    bool isHomeserverMedia(const QString& address) const override
    {
        return address.startsWith(QStringLiteral("mxc://hs.example/"));
    }
    bool isRoomEncrypted(const QString&) const override { return encrypted; }

    bool roomServiceExists = true;
    bool encrypted = false;
    QHash<QString, QByteArray> bytes;
    int fetches = 0;
};

// The AI client's transcription as the test scripts it; chat requests are not part of these tests.
class ScriptedTranscriber final : public DirectAIClient
{
public:
    AiTextStreamPtr chatStream(const AIConfig&, const std::vector<DirectAIMessage>&) override
    {
        return std::make_shared<AiTextStream>();
    }
    QCoro::Task<std::optional<QString>> transcribeAudio(QByteArray bytes, AIConfig config, QString mimeType) override
    {
        heard.push_back(bytes);
        primaryOnly.push_back(config.primaryOnly);
        mimeTypes.push_back(mimeType);
        // A reply comes from the network, on a later turn of the event loop.
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return answer;
    }

    std::optional<QString> answer;
    std::vector<QByteArray> heard;
    std::vector<QString> mimeTypes;
    // Whether each request was limited to the primary provider.
    std::vector<bool> primaryOnly;
};

} // namespace zv::test

#include <QDir>

namespace zv::test {

// Where the pictures of the voice views go: ZV_SCREENSHOT_DIR when set, else the build's screenshot folder.
inline QString voiceScreenshotPath(const QString& name)
{
    QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    QDir().mkpath(dir);
    return dir + QStringLiteral("/voice_") + name + QStringLiteral(".png");
}

} // namespace zv::test
