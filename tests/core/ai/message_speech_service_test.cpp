// Reading aloud on the real voices, heard on the sound server's null sink: the system voice on each engine
// (speech-dispatcher with espeak-ng's Vietnamese voice, flite's default English one), and the provider's MP3,
// made by the fault server playing the vendor and played from memory by the real audio player. A reading by
// configuration answers once its voice has ended or was stopped; a failed or unplayable AI voice falls back
// to the system voice; a stop while the AI voice is being made leaves nothing to play.
#include "core/ai/http_direct_ai_client.h"
#include "core/ai/system_message_speech_service.h"
#include "features/chat_room/ai_tools/room_ai_tools.h"
#include "platform/audio_player/lazy_audio_player_service.h"
#include "platform/http/http_client.h"
#include "platform/speech/lazy_text_to_speech_service.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/core/ai/ai_test_deployment.h"
#include "tests/support/gst_fixture.h"
#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"
#include "tests/support/sound_streams.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

// speech-dispatcher, which the speech engine starts on first use, is this process's own: its socket lives in a
// runtime folder of the test's, so it plays on the sound server this test names, whatever else runs here. It
// is ended, by its own process id, when the tests are done.
class PrivateSpeechDispatcher final : public ::testing::Environment
{
public:
    static PrivateSpeechDispatcher* instance;

    PrivateSpeechDispatcher() { qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8()); }

    bool isReady() const { return runtime_.isValid(); }

    // The running daemon's process id, or 0 before it has started.
    qint64 processId() const
    {
        QFile file(runtime_.filePath(u"speech-dispatcher/pid/speech-dispatcher.pid"_s));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return file.readAll().trimmed().toLongLong();
    }

    void TearDown() override
    {
        const qint64 daemon = processId();
        if (daemon > 0 && ::kill(static_cast<pid_t>(daemon), SIGTERM) == 0)
            test::waitUntil([daemon] { return !QFileInfo::exists(u"/proc/%1"_s.arg(daemon)); }, 5s);
        runtime_.remove();
    }

private:
    QTemporaryDir runtime_;
};

PrivateSpeechDispatcher* PrivateSpeechDispatcher::instance = static_cast<PrivateSpeechDispatcher*>(
    ::testing::AddGlobalTestEnvironment(new PrivateSpeechDispatcher));

const bool kPrivateSpeechServer = PrivateSpeechDispatcher::instance->isReady();

// The Vietnamese voice's stream: espeak-ng played by this test's speech-dispatcher.
bool ofThisSpeechDispatcher(const test::SoundStream& stream)
{
    return stream.applicationName == u"speech-dispatcher-espeak-ng"_s
        && stream.processId == PrivateSpeechDispatcher::instance->processId();
}

const QString kText = u"Xin chào cả nhóm, cuộc họp bắt đầu lúc chín giờ sáng ở phòng lớn tầng hai."_s;

// A reading started and left to run; its answer once it has one.
struct Reading
{
    std::optional<MessageSpeechResult> result;
    QCoro::Task<void> running;
};

QCoro::Task<void> keepAnswer(QCoro::Task<MessageSpeechResult> task, Reading* reading)
{
    reading->result = co_await std::move(task);
}

std::unique_ptr<Reading> start(QCoro::Task<MessageSpeechResult> task)
{
    auto reading = std::make_unique<Reading>();
    reading->running = keepAnswer(std::move(task), reading.get());
    return reading;
}

bool ofThisProcess(const test::SoundStream& stream)
{
    return stream.processId == QCoreApplication::applicationPid();
}

SystemMessageSpeechService::Sources realVoices(const QString& engineName, DirectAIClient* client = nullptr,
                                               QString speechPlugin = QString::fromLatin1(
                                                   platform::LazyTextToSpeechService::kPluginFile))
{
    SystemMessageSpeechService::Sources sources;
    auto speech = std::make_shared<platform::LazyTextToSpeechService>(std::move(speechPlugin));
    auto audio = std::make_shared<platform::LazyAudioPlayerService>();
    sources.speech = [speech] { return speech; };
    sources.audio = [audio] { return audio; };
    if (client)
        sources.client = [client]() -> DirectAIClient& { return *client; };
    sources.engineName = engineName;
    return sources;
}

struct VoiceCase
{
    const char* engine;
    // What the voice reads: flite's English voice gives up on a long first sentence ("Audio streaming error").
    const char* text;
    MessageSpeechResult result;
    bool vietnamese;
    bool (*isItsStream)(const test::SoundStream&);
    friend std::ostream& operator<<(std::ostream& out, const VoiceCase& c) { return out << c.engine; }
};

class SystemVoice : public ::testing::TestWithParam<VoiceCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(kPrivateSpeechServer); }
    test::ScopedAiDeployment deployment_;
};

TEST_P(SystemVoice, ReadsAloudAndTheReadingByConfigurationEndsWithTheVoice)
{
    const VoiceCase& c = GetParam();
    SystemMessageSpeechService speech(realVoices(QString::fromLatin1(c.engine)));
    EXPECT_EQ(runTask(speech.speak(u"  \n "_s)), MessageSpeechResult::failed);
    EXPECT_FALSE(speech.hasEngine()) << "a blank text makes no engine";

    AIConfig config;
    ASSERT_FALSE(config.isAiTts());
    std::unique_ptr<Reading> reading = start(speech.speakWithConfig(config, QString::fromUtf8(c.text)));
    ASSERT_TRUE(test::waitForSoundStream(c.isItsStream, 20s)) << "no voice of " << c.engine << " on the sound server";
    EXPECT_EQ(speech.vietnameseAvailable(), c.vietnamese);
    EXPECT_TRUE(speech.isReading());
    EXPECT_FALSE(reading->result) << "the answer waits for the end of the reading";
    EXPECT_GT(test::loudestOf(c.isItsStream, 5s), 0.02) << "the voice is heard";

    ASSERT_TRUE(test::waitUntil([&] { return reading->result.has_value(); }, 60s));
    EXPECT_EQ(*reading->result, c.result) << toString(*reading->result).toStdString();
    EXPECT_FALSE(speech.isReading());
}

TEST_P(SystemVoice, SpeakAnswersAsTheReadingBeginsAndStopSilencesIt)
{
    const VoiceCase& c = GetParam();
    SystemMessageSpeechService speech(realVoices(QString::fromLatin1(c.engine)));
    EXPECT_EQ(runTask(speech.speak(QString::fromUtf8(c.text))), c.result);
    EXPECT_TRUE(speech.isReading());
    ASSERT_TRUE(test::waitForSoundStream(c.isItsStream, 20s));

    speech.stop();
    EXPECT_FALSE(speech.isReading());
    // The voice goes quiet: its stream ends, or plays only silence.
    EXPECT_TRUE(test::waitUntil([&] {
        for (const test::SoundStream& stream : test::soundStreams())
            if (c.isItsStream(stream) && test::peakLevel(test::recordSoundStream(stream.index, 300ms)) > 0.0)
                return false;
        return true;
    }, 10s));
    // The Vietnamese question was asked once, at the first reading.
    EXPECT_EQ(speech.vietnameseAvailable(), c.vietnamese);
}

TEST_P(SystemVoice, ANewerReadingEndsTheEarlierOneAndKeepsItsOwnUntilItEnds)
{
    const VoiceCase& c = GetParam();
    SystemMessageSpeechService speech(realVoices(QString::fromLatin1(c.engine)));
    const QString text = QString::fromUtf8(c.text);
    std::unique_ptr<Reading> earlier = start(speech.speakWithConfig(AIConfig{}, text));
    ASSERT_TRUE(test::waitForSoundStream(c.isItsStream, 20s));
    std::unique_ptr<Reading> later = start(speech.speakWithConfig(AIConfig{}, text));

    ASSERT_TRUE(test::waitUntil([&] { return earlier->result.has_value(); }, 5s)) << "the earlier reading holds on";
    EXPECT_EQ(*earlier->result, c.result);
    EXPECT_TRUE(speech.isReading());
    EXPECT_FALSE(later->result) << "the end of the earlier reading ended the later one";
    speech.stop();
    ASSERT_TRUE(test::waitUntil([&] { return later->result.has_value(); }, 5s));
    EXPECT_EQ(*later->result, c.result);
}

// The room's "Đọc to" reads through the installed service on the real voice and says so under the screen.
TEST_P(SystemVoice, TheRoomsReadAloudSpeaksThroughTheInstalledService)
{
    const VoiceCase& c = GetParam();
    MessageSpeechService::setInstance(
        std::make_shared<SystemMessageSpeechService>(realVoices(QString::fromLatin1(c.engine))));
    QWidget page;
    page.resize(820, 720);
    page.show();
    RoomAiTools::Context context;
    context.screen = &page;
    context.roomId = [] { return u"!ke-hoach:example.org"_s; };
    context.isEncrypted = [] { return false; };
    context.chatName = [] { return u"Kế hoạch"_s; };
    context.userId = [] { return u"@me:example.org"_s; };
    context.messages = [] { return std::vector<TimelineMessage>{}; };
    context.composerText = [] { return QString(); };
    context.setComposerText = [](const QString&) {};
    context.pushRoute = [](const QString&) {};
    context.ensureConsent = [](QWidget*, bool, QString) -> QCoro::Task<bool> { co_return true; };
    context.config = [] { return AIConfig{}; };
    auto tools = std::make_unique<RoomAiTools>(std::move(context));

    TimelineMessage message;
    message.body = QString::fromUtf8(c.text);
    tools->speakMessage(message);
    const auto snack = [&page] {
        SnackBarOverlay* overlay = SnackBarOverlay::current(&page);
        return overlay ? overlay->text() : QString();
    };
    ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }, 20s));
    EXPECT_EQ(snack(), (c.vietnamese ? u"🔊 Đang đọc tiếng Việt: \""_s : u"🔊 Đang đọc (thiết bị chưa có giọng tiếng Việt): \""_s)
                           + QString::fromUtf8(c.text) + u"\""_s);
    EXPECT_TRUE(test::waitForSoundStream(c.isItsStream, 20s));
    MessageSpeechService::instance().stop();
    tools.reset();
    MessageSpeechService::setInstance(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, SystemVoice, ::testing::Values(
    VoiceCase{"speechd", "Xin chào cả nhóm, cuộc họp bắt đầu lúc chín giờ sáng ở phòng lớn tầng hai.",
              MessageSpeechResult::speakingVietnamese, true,
              &ofThisSpeechDispatcher},
    VoiceCase{"flite", "Hello team. Good morning to you all. See you at nine. Thank you.",
              MessageSpeechResult::speakingDefaultVoice, false, &ofThisProcess}),
    [](const auto& info) { return std::string(info.param.engine); });

TEST(MessageSpeech, WithoutASpeechEngineReadingFailsAndStopMakesNothing)
{
    test::ScopedAiDeployment deployment;
    SystemMessageSpeechService speech(realVoices({}, nullptr, u"libzv_engine_missing.so"_s));
    speech.stop();
    EXPECT_FALSE(speech.hasEngine());
    EXPECT_FALSE(speech.hasPlayer());
    EXPECT_EQ(runTask(speech.speak(kText)), MessageSpeechResult::failed);
    EXPECT_EQ(runTask(speech.speakWithConfig(AIConfig{}, kText)), MessageSpeechResult::failed);
    EXPECT_FALSE(speech.isReading());
    EXPECT_EQ(toString(MessageSpeechResult::speakingVietnamese), u"MessageSpeechResult.speakingVietnamese"_s);
}

// The AI voice: the fault server plays the provider's speech endpoint.
class AiVoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kPrivateSpeechServer);
        ASSERT_TRUE(temp_.isValid());
        // Whatever the service would write to the temporary folder lands in this empty one.
        previousTemp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp_.path().toUtf8());
    }
    void TearDown() override { qputenv("TMPDIR", previousTemp_); }

    AIConfig aiVoice() const
    {
        AIConfig config;
        config.provider = AIProvider::custom;
        config.apiKey = u"sk-speech"_s;
        config.baseUrl = server_.url(u"/p/v1"_s).toString();
        config.ttsEngine = u"ai_generative"_s;
        config.ttsModel = u"tts-1"_s;
        return config;
    }

    QStringList leftInTemp() const { return QDir(temp_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }

    QTemporaryDir temp_;
    QByteArray previousTemp_;
    test::FaultServer server_;
    test::ScopedAiDeployment deployment_{server_.url(u"/builtin/v1"_s).toString()};
    HttpDirectAIClient client_{std::make_shared<platform::http::HttpClient>()};
    SystemMessageSpeechService speech_{realVoices(u"flite"_s, &client_)};
};

TEST_F(AiVoice, TheProvidersMp3PlaysOutFromMemoryAndTheAnswerComesAtItsEnd)
{
    const QByteArray mp3 = test::encodeToneFixture(2, u"lamemp3enc"_s);
    ASSERT_GT(mp3.size(), 256);
    server_.on("/p/v1/audio/speech", test::FaultReply::body(200, mp3, "audio/mpeg"));

    std::unique_ptr<Reading> reading = start(speech_.speakWithConfig(aiVoice(), kText));
    ASSERT_TRUE(test::waitForSoundStream(&ofThisProcess, 20s)) << "the AI voice is not on the sound server";
    EXPECT_FALSE(reading->result);
    EXPECT_GT(test::loudestOf(&ofThisProcess, 5s), 0.02) << "the tone is heard";
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();

    ASSERT_TRUE(test::waitUntil([&] { return reading->result.has_value(); }, 30s));
    EXPECT_EQ(*reading->result, MessageSpeechResult::speakingVietnamese);
    EXPECT_FALSE(speech_.hasEngine()) << "the system voice was never needed";
    ASSERT_EQ(server_.requests().size(), 1);
    EXPECT_EQ(server_.requests()[0].target, "/p/v1/audio/speech");
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();
}

TEST_F(AiVoice, StopEndsTheAiVoiceAndItsReadingAtOnce)
{
    server_.on("/p/v1/audio/speech", test::FaultReply::body(200, test::encodeToneFixture(20, u"lamemp3enc"_s), "audio/mpeg"));
    std::unique_ptr<Reading> reading = start(speech_.speakWithConfig(aiVoice(), kText));
    ASSERT_TRUE(test::waitForSoundStream(&ofThisProcess, 20s));
    ASSERT_FALSE(reading->result);

    speech_.stop();
    ASSERT_TRUE(test::waitUntil([&] { return reading->result.has_value(); }, 5s)) << "a 20 s voice still holds the reading";
    EXPECT_EQ(*reading->result, MessageSpeechResult::speakingVietnamese);
    EXPECT_FALSE(speech_.isReading());
}

TEST_F(AiVoice, AStopWhileTheVoiceIsMadeLeavesNothingToPlay)
{
    test::FaultReply late = test::FaultReply::body(200, test::encodeToneFixture(2, u"lamemp3enc"_s), "audio/mpeg");
    late.headerDelay = 1500ms;
    server_.on("/p/v1/audio/speech", late);
    std::unique_ptr<Reading> reading = start(speech_.speakWithConfig(aiVoice(), kText));
    ASSERT_TRUE(test::waitUntil([&] { return server_.requests().size() == 1; }, 10s));
    speech_.stop();

    ASSERT_TRUE(test::waitUntil([&] { return reading->result.has_value(); }, 20s));
    EXPECT_EQ(*reading->result, MessageSpeechResult::failed);
    EXPECT_FALSE(speech_.hasPlayer()) << "the late voice was played";
    EXPECT_FALSE(speech_.hasEngine()) << "the system voice stood in for a stopped reading";
}

struct FallbackCase
{
    const char* name;
    int status;
    QByteArray body;
    friend std::ostream& operator<<(std::ostream& out, const FallbackCase& c) { return out << c.name; }
};

class AiVoiceFallback : public AiVoice, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(AiVoiceFallback, TheSystemVoiceReadsInstead)
{
    server_.on("/p/v1/audio/speech", test::FaultReply::body(GetParam().status, GetParam().body, "audio/mpeg"));
    std::unique_ptr<Reading> reading = start(speech_.speakWithConfig(aiVoice(), u"Xin chào"_s));
    ASSERT_TRUE(test::waitUntil([&] { return reading->result.has_value(); }, 60s));
    EXPECT_EQ(*reading->result, MessageSpeechResult::speakingDefaultVoice) << "flite's default voice read it";
    EXPECT_TRUE(speech_.hasEngine());
    EXPECT_EQ(server_.requests().size(), 1);
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, AiVoiceFallback, ::testing::Values(
    FallbackCase{"serverError", 500, R"({"error":"overloaded"})"},
    FallbackCase{"noLongerThan256Bytes", 200, QByteArray(256, 'm')},
    FallbackCase{"notAudio", 200, QByteArray(8000, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
