// The text-to-speech service as the host registers it: its engine plugin loads with the first question put to
// it, not before, and is refused with a reason when missing; rate and pitch map onto the engines' scale.
#include "platform/speech/lazy_text_to_speech_service.h"
#include "tests/support/engine_libraries.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

struct ScaleCase
{
    const char* name;
    double (*map)(double);
    double given;
    double engine;
    friend std::ostream& operator<<(std::ostream& out, const ScaleCase& c) { return out << c.name; }
};

class SpeechScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(SpeechScale, NormalIsTheEnginesZeroAndTheEndsStayInItsRange)
{
    EXPECT_DOUBLE_EQ(GetParam().map(GetParam().given), GetParam().engine);
}

INSTANTIATE_TEST_SUITE_P(Table, SpeechScale, ::testing::Values(
    ScaleCase{"normalRate", &platform::engineSpeechRate, 0.5, 0.0},
    ScaleCase{"slowestRate", &platform::engineSpeechRate, 0.0, -1.0},
    ScaleCase{"fastestRate", &platform::engineSpeechRate, 1.0, 1.0},
    ScaleCase{"rateAboveTheScale", &platform::engineSpeechRate, 1.7, 1.0},
    ScaleCase{"quarterRate", &platform::engineSpeechRate, 0.25, -0.5},
    ScaleCase{"normalPitch", &platform::engineSpeechPitch, 1.0, 0.0},
    ScaleCase{"lowPitch", &platform::engineSpeechPitch, 0.5, -0.5},
    ScaleCase{"highestPitch", &platform::engineSpeechPitch, 2.0, 1.0},
    ScaleCase{"pitchBelowTheScale", &platform::engineSpeechPitch, -3.0, -1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LazyTextToSpeechService, LoadsItsEngineOnTheFirstQuestionAndNotBefore)
{
    platform::LazyTextToSpeechService service;
    EXPECT_TRUE(service.isAvailable()) << service.unavailableReason().toStdString();
    EXPECT_FALSE(service.isEngineLoaded());
    EXPECT_TRUE(mappedFilesNamed(u"libQt6TextToSpeech"_s).isEmpty());

    // The speech-dispatcher engine comes first: it has the Vietnamese voice.
    const QStringList engines = service.engines();
    ASSERT_GE(engines.size(), 2) << engines.join(u' ').toStdString();
    EXPECT_EQ(engines.first(), u"speechd"_s);
    EXPECT_TRUE(engines.contains(u"flite"_s));
    EXPECT_TRUE(service.isEngineLoaded());
    EXPECT_EQ(mappedFilesNamed(QString::fromLatin1(platform::LazyTextToSpeechService::kPluginFile)).size(), 1);
    EXPECT_FALSE(mappedFilesNamed(u"libQt6TextToSpeech"_s).isEmpty());
    // An engine the system lacks makes no voice.
    EXPECT_EQ(service.create({}, u"no-such-engine"_s), nullptr);
}

TEST(LazyTextToSpeechService, WithoutItsPluginItIsUnavailableAndMakesNoVoice)
{
    platform::LazyTextToSpeechService service(u"libzv_engine_missing.so"_s);
    EXPECT_FALSE(service.isAvailable());
    const QString reason = service.unavailableReason();
    EXPECT_TRUE(reason.contains(u"libzv_engine_missing.so"_s)) << reason.toStdString();
    EXPECT_EQ(service.create({}), nullptr);
    EXPECT_TRUE(service.engines().isEmpty());
    EXPECT_FALSE(service.isEngineLoaded());
    EXPECT_EQ(service.unavailableReason(), reason);
}

} // namespace
} // namespace zv::test
