// The voice content of audio messages: the keys written when sending, key by key and in order, and what is read
// back from contents of every shape other clients send.
#include "core/matrix/voice/element_voice_metadata_helper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using nlohmann::json;
using nlohmann::ordered_json;

namespace zv::test {
namespace {

TEST(VoiceContent, BuildsTheKeysPerKindOfAudio)
{
    struct Case {
        const char* name;
        std::optional<qint64> durationMs;
        bool isVoice;
        std::optional<std::vector<double>> waveform;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases{
        {"voice message of 65 s", 65'000, true, std::vector<double>{0, 0.5, 1},
            R"j({"org.matrix.msc1767.audio":{"duration":65000,"waveform":[0,512,1024]},"org.matrix.msc3245.voice":{},)j"
            R"j("org.matrix.msc1767.file":{"name":"voice_message.m4a","mimetype":"audio/mp4","size":1000},)j"
            R"j("org.matrix.msc1767.text":"Voice message (01:05)",)j"
            R"j("org.matrix.msc1767.message":[{"body":"Voice message (01:05)","mimetype":"text/plain"}]})j"},
        {"voice message of 0 ms: an empty audio object, no time in the text", 0, true, std::nullopt,
            R"j({"org.matrix.msc1767.audio":{},"org.matrix.msc3245.voice":{},)j"
            R"j("org.matrix.msc1767.file":{"name":"voice_message.m4a","mimetype":"audio/mp4","size":1000},)j"
            R"j("org.matrix.msc1767.text":"Voice message",)j"
            R"j("org.matrix.msc1767.message":[{"body":"Voice message","mimetype":"text/plain"}]})j"},
        {"plain audio without duration or waveform: nothing", std::nullopt, false, std::nullopt, "{}"},
        {"plain audio, an empty waveform counts as none", std::nullopt, false, std::vector<double>{}, "{}"},
        {"plain audio with a zero duration: an empty audio object", 0, false, std::nullopt,
            R"j({"org.matrix.msc1767.audio":{}})j"},
        {"plain audio with a duration: the audio keys only", 9'500, false, std::nullopt,
            R"j({"org.matrix.msc1767.audio":{"duration":9500}})j"},
        {"waveform scaled, rounded half away from zero, clamped; NaN is silence", std::nullopt, false,
            std::vector<double>{0.5 / 1024, 1.7, -0.2, 0.0004, nan, std::numeric_limits<double>::infinity()},
            R"j({"org.matrix.msc1767.audio":{"waveform":[1,1024,0,0,0,1024]}})j"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ordered_json got = ElementVoiceMetadataHelper::buildVoiceExtraContent(c.durationMs,
            u"voice_message.m4a"_s, c.isVoice, u"audio/mp4"_s, 1000, c.waveform);
        EXPECT_EQ(got.dump(), ordered_json::parse(c.expected).dump());
    }
}

TEST(VoiceContent, FormatsDurationsAsMinutesAndSeconds)
{
    const std::vector<std::pair<qint64, const char*>> cases{
        {-5, "00:00"}, {0, "00:00"}, {999, "00:00"}, {9'500, "00:09"}, {65'000, "01:05"}, {3'599'999, "59:59"},
        {6'000'000, "100:00"}};
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(ElementVoiceMetadataHelper::formatDuration(ms), QString::fromUtf8(text)) << ms;
}

TEST(VoiceContent, ReadsTheVoiceMarkerWhereverItStands)
{
    const std::vector<std::pair<const char*, bool>> cases{
        {R"({"org.matrix.msc3245.voice": {}})", true},
        {R"({"org.matrix.msc3245.voice.v2": null})", true},
        {R"({"info": {"org.matrix.msc3245.voice.v2": {}}})", true},
        {R"({"info": {"org.matrix.msc3245.voice": false}})", true},
        {R"({"info": "org.matrix.msc3245.voice"})", false},
        {R"({"org.matrix.msc1767.audio": {"duration": 5}})", false},
        {R"(["org.matrix.msc3245.voice"])", false},
    };
    for (const auto& [content, voice] : cases)
        EXPECT_EQ(ElementVoiceMetadataHelper::isVoiceMessage(json::parse(content)), voice) << content;
}

TEST(VoiceContent, ReadsTheFirstPositiveDuration)
{
    const std::vector<std::pair<const char*, std::optional<qint64>>> cases{
        {R"({"org.matrix.msc1767.audio": {"duration": 0}, "info": {"duration": 4200.7}})", 4200},
        {R"({"org.matrix.msc1767.audio": {"duration": 3000}, "info": {"duration": 4200}})", 3000},
        {R"({"org.matrix.msc1767.audio": {"duration": "3000"}, "org.matrix.msc1767.file": {"duration": 12}})", 12},
        {R"({"org.matrix.msc1767.audio": [1], "info": {"duration": -4}})", std::nullopt},
        {R"({"info": {"duration": 1e300}})", std::nullopt},
        {R"({"body": "a.ogg"})", std::nullopt},
    };
    for (const auto& [content, duration] : cases)
        EXPECT_EQ(ElementVoiceMetadataHelper::parseDurationMs(json::parse(content)), duration) << content;
}

TEST(VoiceContent, ReadsTheFirstWaveformPresent)
{
    using Wave = std::optional<std::vector<double>>;
    const std::vector<std::pair<const char*, Wave>> cases{
        {R"({"org.matrix.msc1767.audio": {"waveform": [0, "512", "x", 2048]}})", std::vector<double>{0.02, 0.5, 1}},
        {R"({"org.matrix.msc1767.audio": {"waveform": null}, "info": {"waveform": [1024]}})", std::vector<double>{1}},
        {R"({"info": {"org.matrix.msc1767.audio": {"waveform": [" 256 ", "768.0"]}}})", std::vector<double>{0.25, 0.75}},
        {R"({"org.matrix.msc3245.voice": {"waveform": [true, 512]}})", std::vector<double>{0.5}},
        // The first waveform present decides, even when nothing of it is usable.
        {R"({"org.matrix.msc1767.audio": {"waveform": ["a", {}]}, "info": {"waveform": [512]}})", std::nullopt},
        {R"({"org.matrix.msc1767.audio": {"waveform": []}, "info": {"waveform": [512]}})", std::nullopt},
        {R"({"org.matrix.msc1767.audio": {"waveform": "512,512"}})", std::nullopt},
        {R"({"info": 3})", std::nullopt},
    };
    for (const auto& [content, wave] : cases)
        EXPECT_EQ(ElementVoiceMetadataHelper::parseWaveform(json::parse(content)), wave) << content;
}

TEST(VoiceContent, AWaveformSentComesBackWithinItsScale)
{
    const std::vector<double> sent{0.05, 0.1, 0.5, 0.95, 1.0};
    const ordered_json extra = ElementVoiceMetadataHelper::buildVoiceExtraContent(4000, u"v.m4a"_s, true,
        u"audio/mp4"_s, 10, sent);
    const auto read = ElementVoiceMetadataHelper::parseWaveform(json::parse(extra.dump()));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_NEAR((*read)[i], sent[i], 0.5 / 1024) << i;
    EXPECT_EQ(ElementVoiceMetadataHelper::parseDurationMs(json::parse(extra.dump())), 4000);
    EXPECT_TRUE(ElementVoiceMetadataHelper::isVoiceMessage(json::parse(extra.dump())));
}

} // namespace
} // namespace zv::test
