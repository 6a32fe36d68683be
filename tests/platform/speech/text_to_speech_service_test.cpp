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

struct LanguageCase
{
    const char* name;
    const char* tag;
    bool available;
    friend std::ostream& operator<<(std::ostream& out, const LanguageCase& c) { return out << c.name; }
};

class FliteLanguage : public ::testing::TestWithParam<LanguageCase> {};

// flite's one voice is American English: a tag without a region takes any region of its language.
TEST_P(FliteLanguage, IsAvailableForItsLanguageAndRegionOnly)
{
    platform::LazyTextToSpeechService service;
    std::unique_ptr<platform::SpeechEngine> voice = service.create({}, u"flite"_s);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->engineName(), u"flite"_s);
    EXPECT_EQ(voice->isLanguageAvailable(QString::fromLatin1(GetParam().tag)), GetParam().available);
}

INSTANTIATE_TEST_SUITE_P(Table, FliteLanguage, ::testing::Values(
    LanguageCase{"itsRegion", "en-US", true}, LanguageCase{"itsRegionUnderscored", "en_US", true},
    LanguageCase{"itsLanguage", "en", true}, LanguageCase{"anotherRegion", "en-GB", false},
    LanguageCase{"vietnamese", "vi-VN", false}, LanguageCase{"vietnameseAnyRegion", "vi", false},
    LanguageCase{"noTag", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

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
