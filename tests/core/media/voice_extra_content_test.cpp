// The voice keys of audio messages, key by key and in order.
#include "core/media/voice_extra_content.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace zv::test {
namespace {

TEST(VoiceExtraContent, KeysPerKindOfAudio)
{
    struct Case {
        const char* name;
        std::optional<qint64> durationMs;
        bool isVoice;
        std::optional<std::vector<double>> waveform;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"plain audio without duration or waveform: nothing", std::nullopt, false, std::nullopt, "{}"},
        {"plain audio, zero duration: nothing", 0, false, std::vector<double>{}, "{}"},
        {"plain audio with a duration: the audio keys only", 65'000, false, std::nullopt,
            R"j({"org.matrix.msc1767.audio":{"duration":65000}})j"},
        {"plain audio with a waveform: scaled, rounded, clamped", std::nullopt, false,
            std::vector<double>{0.0, 0.5, 1.0, 1.7, -0.2, 0.0004},
            R"j({"org.matrix.msc1767.audio":{"waveform":[0,512,1024,1024,0,0]}})j"},
        {"voice message with duration", 65'400, true, std::vector<double>{0.25},
            R"j({"org.matrix.msc1767.audio":{"duration":65400,"waveform":[256]},"org.matrix.msc3245.voice":{},)j"
            R"j("org.matrix.msc1767.file":{"name":"v.ogg","mimetype":"audio/ogg","size":42},)j"
            R"j("org.matrix.msc1767.text":"Voice message (01:05)",)j"
            R"j("org.matrix.msc1767.message":[{"body":"Voice message (01:05)","mimetype":"text/plain"}]})j"},
        {"voice message without duration", std::nullopt, true, std::nullopt,
            R"j({"org.matrix.msc1767.audio":{},"org.matrix.msc3245.voice":{},)j"
            R"j("org.matrix.msc1767.file":{"name":"v.ogg","mimetype":"audio/ogg","size":42},)j"
            R"j("org.matrix.msc1767.text":"Voice message",)j"
            R"j("org.matrix.msc1767.message":[{"body":"Voice message","mimetype":"text/plain"}]})j"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ordered_json got = buildVoiceExtraContent(c.durationMs, u"v.ogg"_s, c.isVoice, u"audio/ogg"_s, 42, c.waveform);
        EXPECT_EQ(got.dump(), ordered_json::parse(c.expected).dump());
    }
}

} // namespace
} // namespace zv::test
