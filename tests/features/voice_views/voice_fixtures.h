#pragma once

// What the voice view tests share: AAC (.m4a) fixtures encoded by GStreamer at test time, the room service as the
// player sees it, over fixture bytes, and the AI client's transcription as a test scripts it.

#include "core/ai/direct_ai_client.h"
#include "features/voice_views/voice_player_services.h"
#include "tests/support/gst_fixture.h"
#include "tests/support/build_paths.h"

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
    return encodeToneFixture(seconds, QStringLiteral("voaacenc bitrate=64000 ! mp4mux"));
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
