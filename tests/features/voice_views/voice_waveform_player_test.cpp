// The voice player on the real audio player plugin (Qt Multimedia on GStreamer) playing into a PulseAudio null
// sink: AAC fixtures encoded at test time, played to the end, paused by another player, sought, broken, and
// turned into text behind the room's AI consent.
#include "features/voice_views/voice_waveform_player.h"

#include "core/ai/http_direct_ai_client.h"
#include "core/media/audio_player_error_classifier.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "features/chat_media/media_ai_consent_modal.h"
#include "features/voice_views/voice_player_manager.h"
#include "features/voice_views/voice_view_format.h"
#include "platform/audio_player/lazy_audio_player_service.h"
#include "platform/http/http_client.h"
#include "tests/features/chat_media/chat_media_test_support.h"
#include "tests/features/voice_views/voice_fixtures.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"
#include "tests/support/build_paths.h"
#include "tests/support/fault_server.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class VoicePlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        twoSeconds() = encodeVoiceFixture(2);
        fortySeconds() = encodeVoiceFixture(40);
    }
    static QByteArray& twoSeconds()
    {
        static QByteArray bytes;
        return bytes;
    }
    static QByteArray& fortySeconds()
    {
        static QByteArray bytes;
        return bytes;
    }

    VoicePlayerTest()
    {
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        page.setAutoFillBackground(true);
        page.resize(420, 520);
        page.show();
        consentStore = consents.makeStore();
        DirectAIClient::setInstance(transcriber);
    }

    ~VoicePlayerTest() override
    {
        DirectAIClient::setInstance(nullptr);
        page.hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static TimelineMessage voiceMessage(const QString& eventId, std::optional<qint64> durationMs = std::nullopt)
    {
        TimelineMessage message;
        message.eventId = eventId;
        message.type = MessageType::audio;
        message.isVoiceMessage = true;
        message.mediaUrl = u"mxc://hs.example/"_s + eventId.mid(1);
        message.mimetype = u"audio/mp4"_s;
        message.filename = u"voice_1.m4a"_s;
        message.audioDurationMs = durationMs;
        return message;
    }

    VoiceWaveformPlayer* makePlayer(const TimelineMessage& message)
    {
        VoiceWaveformPlayer::Environment environment;
        environment.player = audio;
        environment.consent = consentStore.get();
        auto* player = new VoiceWaveformPlayer(u"!room:hs.example"_s, message, false, room, &page, environment);
        player->setGeometry(20, 20 + 150 * int(page.findChildren<VoiceWaveformPlayer*>().size() - 1), 300, 140);
        player->show();
        return player;
    }

    static void click(VoiceWaveformPlayer* player, QRectF VoicePlayerFace::Geometry::*part, double fraction = 0.5)
    {
        const auto geometry = VoicePlayerFace::layout(player->face(), player->width());
        const QRectF box = geometry.*part;
        QTest::mouseClick(player, Qt::LeftButton, {},
            QPointF(box.left() + box.width() * fraction, box.center().y()).toPoint());
    }

    QWidget page;
    std::shared_ptr<platform::LazyAudioPlayerService> audio = std::make_shared<platform::LazyAudioPlayerService>();
    std::shared_ptr<FixtureRoomMedia> room = std::make_shared<FixtureRoomMedia>();
    std::shared_ptr<ScriptedTranscriber> transcriber = std::make_shared<ScriptedTranscriber>();
    ConsentFixture consents;
    std::unique_ptr<MediaAiConsentStore> consentStore;
};

TEST_F(VoicePlayerTest, PlaysToTheEndThenRewindsAndShowsTheDuration)
{
    ASSERT_FALSE(twoSeconds().isEmpty());
    room->bytes.insert(u"$two"_s, twoSeconds());
    VoiceWaveformPlayer* player = makePlayer(voiceMessage(u"$two"_s, 2000));
    EXPECT_EQ(VoicePlayerFace::timeText(player->face()), u"00:02"_s);
    EXPECT_EQ(player->face().waveform.size(), 42u) << "a message without a waveform gets the generated bars";

    click(player, &VoicePlayerFace::Geometry::playButton);
    ASSERT_TRUE(waitUntil([&] { return player->face().playing; }, 15s));
    EXPECT_EQ(VoicePlayerManager::instance().currentEventId(), std::optional<QString>(u"$two"_s));
    ASSERT_TRUE(waitUntil([&] { return player->face().positionMs > 500; }, 10s));
    ASSERT_TRUE(waitUntil([&] { return !player->face().playing; }, 10s));
    EXPECT_EQ(player->face().positionMs, 0);
    // The engine's own duration replaces the message's (the encoder's priming makes it a little shorter).
    EXPECT_NEAR(double(player->face().durationMs), 2000, 150);
    EXPECT_EQ(VoicePlayerFace::timeText(player->face()), formatVoiceClock(player->face().durationMs));
    EXPECT_EQ(VoicePlayerManager::instance().currentEventId(), std::nullopt);
    EXPECT_FALSE(player->error()) << player->error()->toString().toStdString();

    // A second play of the same view plays again without fetching the bytes again.
    click(player, &VoicePlayerFace::Geometry::playButton);
    ASSERT_TRUE(waitUntil([&] { return player->face().playing; }, 10s));
    EXPECT_EQ(room->fetches, 1);
    delete player;
}

TEST_F(VoicePlayerTest, StartingASecondMessagePausesTheFirst)
{
    room->bytes.insert(u"$first"_s, fortySeconds());
    room->bytes.insert(u"$second"_s, fortySeconds());
    VoiceWaveformPlayer* first = makePlayer(voiceMessage(u"$first"_s, 40000));
    VoiceWaveformPlayer* second = makePlayer(voiceMessage(u"$second"_s, 40000));

    click(first, &VoicePlayerFace::Geometry::playButton);
    ASSERT_TRUE(waitUntil([&] { return first->face().playing; }, 15s));
    click(second, &VoicePlayerFace::Geometry::playButton);
    ASSERT_TRUE(waitUntil([&] { return second->face().playing && !first->face().playing; }, 15s));

    click(second, &VoicePlayerFace::Geometry::playButton);
    ASSERT_TRUE(waitUntil([&] { return !second->face().playing; }, 10s));
    QTest::qWait(300);
    EXPECT_FALSE(first->face().playing) << "pausing the second leaves the first paused";
    EXPECT_EQ(VoicePlayerManager::instance().currentEventId(), std::nullopt);
    delete first;
    delete second;
}

TEST_F(VoicePlayerTest, TappingThreeQuartersIntoAFortySecondMessageSeeksToThirtySeconds)
{
    room->bytes.insert(u"$forty"_s, fortySeconds());
    room->bytes.insert(u"$unknown"_s, fortySeconds());
    VoiceWaveformPlayer* unknown = makePlayer(voiceMessage(u"$unknown"_s));
    click(unknown, &VoicePlayerFace::Geometry::waveform, 0.75);
    EXPECT_EQ(unknown->face().positionMs, 0) << "no duration known yet: the tap does nothing";

    VoiceWaveformPlayer* player = makePlayer(voiceMessage(u"$forty"_s, 40000));
    click(player, &VoicePlayerFace::Geometry::playButton);
    ASSERT_TRUE(waitUntil([&] { return player->face().playing; }, 15s));
    click(player, &VoicePlayerFace::Geometry::waveform, 0.75);
    EXPECT_EQ(player->face().positionMs, 30000);
    ASSERT_TRUE(waitUntil([&] { return player->face().positionMs > 30000; }, 10s));
    EXPECT_LT(player->face().positionMs, 36000) << "playback goes on from the sought place";
    EXPECT_EQ(VoicePlayerFace::timeText(player->face()).left(4), u"00:3"_s);

    // The speed label cycles through its three values, also while playing.
    QStringList labels;
    for (int i = 0; i < 3; ++i) {
        click(player, &VoicePlayerFace::Geometry::speed);
        labels.append(VoicePlayerFace::speedLabel(player->face().speed));
    }
    EXPECT_EQ(labels, (QStringList{u"1.5x"_s, u"2.0x"_s, u"1x"_s}));
    delete player;
    delete unknown;
}

struct FailureCase {
    const char* name;
    bool corruptBytes;
    const char* mediaUrl;
    AudioPlayerErrorKind kind;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class VoicePlayerFailure : public VoicePlayerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(VoicePlayerFailure, ShowsTheClassifiersTextAndRetriesOnTheNextPress)
{
    const FailureCase& c = GetParam();
    TimelineMessage message = voiceMessage(u"$broken"_s, 3000);
    message.mediaUrl = c.mediaUrl[0] ? std::optional<QString>(QString::fromUtf8(c.mediaUrl)) : std::nullopt;
    if (c.corruptBytes) {
        QByteArray noise;
        for (int i = 0; i < 20000; ++i)
            noise.append(char((i * 7919) % 251));
        room->bytes.insert(message.eventId, noise);
    }
    VoiceWaveformPlayer* player = makePlayer(message);
    click(player, &VoicePlayerFace::Geometry::playButton);
    ASSERT_TRUE(waitUntil([&] { return player->error().has_value(); }, 15s));
    EXPECT_EQ(player->error()->kind, c.kind) << player->error()->toString().toStdString();
    AudioPlayerErrorInfo expected = *player->error();
    EXPECT_EQ(player->face().error, std::optional<QString>(expected.message));
    EXPECT_FALSE(player->face().playing);
    EXPECT_FALSE(player->face().loading);
    EXPECT_EQ(VoicePlayerManager::instance().currentEventId(), std::nullopt);

    // The bytes are good now: the next press loads the source again and plays.
    room->bytes.insert(message.eventId, twoSeconds());
    room->roomServiceExists = true;
    click(player, &VoicePlayerFace::Geometry::playButton);
    ASSERT_TRUE(waitUntil([&] { return player->face().playing; }, 15s));
    EXPECT_FALSE(player->error());
    delete player;
}

INSTANTIATE_TEST_SUITE_P(Table, VoicePlayerFailure, ::testing::Values(
    FailureCase{"corrupt_file", true, "mxc://hs.example/broken", AudioPlayerErrorKind::corruptedFile},
    FailureCase{"no_bytes_no_url", false, "", AudioPlayerErrorKind::corruptedFile},
    FailureCase{"foreign_url", false, "https://elsewhere.example/a.m4a", AudioPlayerErrorKind::corruptedFile},
    FailureCase{"own_media_not_downloadable", false, "mxc://hs.example/gone", AudioPlayerErrorKind::generic}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoicePlayerTest, TranscriptionOfAnEncryptedRoomWaitsForConsent)
{
    room->bytes.insert(u"$said"_s, twoSeconds());
    room->encrypted = true;
    transcriber->answer = u"Xin chào cả nhóm"_s;
    VoiceWaveformPlayer* player = makePlayer(voiceMessage(u"$said"_s, 2000));

    // Refused: nothing leaves the device and no transcript is shown.
    click(player, &VoicePlayerFace::Geometry::link);
    auto* modal = qobject_cast<MediaAiConsentModal*>(waitForWidget<QWidget>(u"media_ai_consent_dialog"_s));
    ASSERT_NE(modal, nullptr);
    auto* cancel = modal->findChild<QAbstractButton*>(u"media_ai_consent_cancel_button"_s);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(waitUntil([&] { return !player->face().transcribing; }, 5s));
    EXPECT_FALSE(player->face().transcript);
    EXPECT_TRUE(transcriber->heard.empty());
    EXPECT_EQ(VoicePlayerFace::linkText(player->face()), u"Chuyển thành chữ"_s);

    // With the room's consent the decrypted audio goes to the AI client once.
    consentStore->recordConsent(MediaAiConsentChoice::alwaysForRoom, u"!room:hs.example"_s);
    click(player, &VoicePlayerFace::Geometry::link);
    click(player, &VoicePlayerFace::Geometry::link);
    ASSERT_TRUE(waitUntil([&] { return player->face().transcript.has_value(); }, 5s));
    ASSERT_EQ(transcriber->heard.size(), 1u) << "two quick presses start one transcription";
    EXPECT_EQ(transcriber->heard[0], twoSeconds());
    EXPECT_EQ(transcriber->mimeTypes[0], u"audio/mp4"_s);
    EXPECT_TRUE(transcriber->primaryOnly[0]) << "an encrypted room's audio goes to the primary provider alone";
    EXPECT_EQ(player->face().transcript, std::optional<QString>(u"Xin chào cả nhóm"_s));
    EXPECT_EQ(VoicePlayerFace::linkText(player->face()), u"Ẩn văn bản"_s);
    click(player, &VoicePlayerFace::Geometry::link);
    EXPECT_EQ(VoicePlayerFace::linkText(player->face()), u"Hiện văn bản"_s);
    delete player;
}

// The configuration the user saved, as the AI configuration service holds it.
class HeldConfig final : public AIConfigService
{
public:
    explicit HeldConfig(AIConfig config) : config_(std::move(config)) {}
    QCoro::Task<AIConfig> loadConfig(std::optional<QString>) override
    {
        AIConfig held = config_;
        co_return held;
    }
    QCoro::Task<void> saveConfig(AIConfig config, std::optional<QString>) override
    {
        config_ = std::move(config);
        co_return;
    }
    AIConfig currentConfig() const override { return config_; }

private:
    AIConfig config_;
};

struct RouteCase
{
    const char* name;
    bool encrypted;
    const char* baseUrl;
    // Whether the audio leaves the device, and then whether to the primary provider alone.
    bool sent;
    bool primaryOnly;
    const char* shown;
    friend std::ostream& operator<<(std::ostream& out, const RouteCase& c) { return out << c.name; }
};

class VoiceTranscriptionRoute : public VoicePlayerTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(VoiceTranscriptionRoute, AnEncryptedRoomsAudioGoesToTheConsentedPrimaryOverASafeLinkOnly)
{
    const RouteCase& c = GetParam();
    AIConfig config;
    config.provider = AIProvider::custom;
    config.apiKey = u"sk-own"_s;
    config.baseUrl = QString::fromUtf8(c.baseUrl);
    AIConfigService::setInstance(std::make_shared<HeldConfig>(config));
    room->encrypted = c.encrypted;
    if (c.encrypted)
        consentStore->recordConsent(MediaAiConsentChoice::alwaysForRoom, u"!room:hs.example"_s);
    room->bytes.insert(u"$route"_s, twoSeconds());
    transcriber->answer = u"Họp lúc 9 giờ"_s;

    VoiceWaveformPlayer* player = makePlayer(voiceMessage(u"$route"_s, 2000));
    click(player, &VoicePlayerFace::Geometry::link);
    ASSERT_TRUE(waitUntil([&] { return player->face().transcript.has_value(); }, 5s));
    EXPECT_EQ(player->face().transcript, std::optional<QString>(QString::fromUtf8(c.shown)));
    ASSERT_EQ(transcriber->heard.size(), c.sent ? 1u : 0u);
    if (c.sent)
        EXPECT_EQ(transcriber->primaryOnly[0], c.primaryOnly);
    delete player;
    AIConfigService::setInstance(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, VoiceTranscriptionRoute, ::testing::Values(
    RouteCase{"openRoomWholeConfiguration", false, "http://ai.example.org/v1", true, false, "Họp lúc 9 giờ"},
    RouteCase{"encryptedRoomOverHttps", true, "https://ai.example.org/v1", true, true, "Họp lúc 9 giờ"},
    RouteCase{"encryptedRoomToThisMachine", true, "http://127.0.0.1:8080/v1", true, true, "Họp lúc 9 giờ"},
    RouteCase{"encryptedRoomInTheClear", true, "http://ai.example.org/v1", false, false,
              "Lỗi chuyển thành văn bản: Máy chủ AI tùy chỉnh phải dùng HTTPS (hoặc chạy trên máy này) để nhận "
              "nội dung phòng mã hóa."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoicePlayerTest, AVoiceMessageGetsItsTranscriptFromTheInstalledClient)
{
    test::FaultServer server;
    server.on("/p/v1/chat/completions", test::FaultReply::body(
        200, R"({"choices":[{"message":{"content":"  Họp lúc 9 giờ. \n"}}]})", "application/json"));
    AIConfig config;
    config.provider = AIProvider::custom;
    config.apiKey = u"sk-own"_s;
    config.baseUrl = server.url(u"/p/v1"_s).toString();
    config.model = u"llama3.2"_s;
    config.audioModel = u"whisperish"_s;
    config.enableAudioAdapter = false;
    AIConfigService::setInstance(std::make_shared<HeldConfig>(config));
    DirectAIClient::setInstance(std::make_shared<HttpDirectAIClient>(std::make_shared<platform::http::HttpClient>()));
    room->bytes.insert(u"$spoken"_s, twoSeconds());

    VoiceWaveformPlayer* player = makePlayer(voiceMessage(u"$spoken"_s, 2000));
    click(player, &VoicePlayerFace::Geometry::link);
    ASSERT_TRUE(waitUntil([&] { return player->face().transcript.has_value(); }, 5s));
    EXPECT_EQ(player->face().transcript, std::optional<QString>(u"Họp lúc 9 giờ."_s));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("authorization"), "Bearer sk-own");
    EXPECT_TRUE(server.requests()[0].body.contains("data:audio/mp4;base64," + twoSeconds().toBase64()));
    delete player;
    AIConfigService::setInstance(nullptr);
}

TEST_F(VoicePlayerTest, TranscriptionFailuresReadAsSentences)
{
    struct Case { const char* name; bool hasBytes; std::optional<QString> answer; QString shown; };
    const std::vector<Case> cases{
        {"no_speech", true, std::nullopt, u"Không nhận diện được giọng nói trong đoạn này."_s},
        {"no_bytes", false, u"unused"_s, u"Lỗi chuyển thành văn bản: Không nạp được tệp âm thanh"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString eventId = u"$t_"_s + QString::fromUtf8(c.name);
        if (c.hasBytes)
            room->bytes.insert(eventId, twoSeconds());
        transcriber->answer = c.answer;
        VoiceWaveformPlayer* player = makePlayer(voiceMessage(eventId, 2000));
        click(player, &VoicePlayerFace::Geometry::link);
        ASSERT_TRUE(waitUntil([&] { return player->face().transcript.has_value(); }, 5s));
        EXPECT_EQ(player->face().transcript, std::optional<QString>(c.shown));
        delete player;
    }
}

TEST_F(VoicePlayerTest, IdlePlayingAndFailedPlayersAreDrawnInBothThemes)
{
    const QPalette original = QApplication::palette();
    room->bytes.insert(u"$shot_play"_s, fortySeconds());
    QByteArray noise(4000, 'x');
    room->bytes.insert(u"$shot_error"_s, noise);
    for (const bool dark : {false, true}) {
        const QString theme = dark ? u"dark"_s : u"light"_s;
        QApplication::setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
        // The palette reaches the widgets through posted change events.
        QCoreApplication::sendPostedEvents();
        TimelineMessage idleMessage = voiceMessage(u"$shot_idle"_s, 12000);
        std::vector<double> wave;
        for (int i = 0; i < 64; ++i)
            wave.push_back(0.15 + 0.8 * std::abs(std::sin(i / 5.0)));
        idleMessage.audioWaveform = wave;
        VoiceWaveformPlayer* idle = makePlayer(idleMessage);
        VoiceWaveformPlayer* playing = makePlayer(voiceMessage(u"$shot_play"_s, 40000));
        VoiceWaveformPlayer* failed = makePlayer(voiceMessage(u"$shot_error"_s, 3000));
        // One plays at a time: the failed one first, then the one that keeps playing.
        click(failed, &VoicePlayerFace::Geometry::playButton);
        ASSERT_TRUE(waitUntil([&] { return failed->error().has_value(); }, 15s));
        click(playing, &VoicePlayerFace::Geometry::playButton);
        ASSERT_TRUE(waitUntil([&] { return playing->face().positionMs > 0; }, 15s));
        click(playing, &VoicePlayerFace::Geometry::waveform, 0.4);
        click(playing, &VoicePlayerFace::Geometry::speed);
        QTest::qWait(300);
        EXPECT_TRUE(playing->face().playing);
        for (auto [player, name] : {std::pair{idle, u"idle"_s}, std::pair{playing, u"playing"_s},
                 std::pair{failed, u"error"_s}})
            EXPECT_TRUE(player->grab().save(voiceScreenshotPath(u"player_"_s + name + u"_"_s + theme)));
        EXPECT_TRUE(page.grab().save(voiceScreenshotPath(u"players_"_s + theme)));
        delete idle;
        delete playing;
        delete failed;
    }
    QApplication::setPalette(original);
}

TEST(VoicePlayerFaceBars, SpanTheWholeWidthWithClampedBars)
{
    const std::vector<double> sixtyFour(64, 0.5);
    const auto bars = VoicePlayerFace::waveformBars(sixtyFour, 200, 0.5);
    ASSERT_EQ(bars.size(), 64u);
    EXPECT_DOUBLE_EQ(bars[0].box.width(), 1.8);
    EXPECT_NEAR(bars[1].box.left() - bars[0].box.right(), (200 - 115.2) / 63, 1e-9);
    EXPECT_NEAR(bars.back().box.right(), 200, 1e-9);
    const auto played = std::count_if(bars.begin(), bars.end(), [](const auto& bar) { return bar.played; });
    EXPECT_EQ(played, 32);
    EXPECT_TRUE(VoicePlayerFace::waveformBars({}, 200, 0).empty());
}

} // namespace
} // namespace zv::test
