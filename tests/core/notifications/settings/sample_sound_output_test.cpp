// The settings page's sample sound on the real audio player: with an audio output the synthesized tone plays;
// without one (a machine without sound, as CI runs) the system alert sound is heard instead of nothing. The same
// source runs in two test programs, one beside a PulseAudio null sink and one where no sound server answers.
#include "core/notifications/settings/notification_settings_service.h"
#include "host/services/settings_preferences.h"
#include "platform/audio_player/lazy_audio_player_service.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

struct SampleRun
{
    bool hasOutput = false;
    int beeps = 0;
    bool playerLoaded = false;
};

SampleRun playWaterDrop()
{
    QTemporaryDir folder;
    auto preferences = std::make_shared<host::SettingsPreferences>(folder.filePath(u"preferences.ini"_s));
    auto audio = std::make_shared<platform::LazyAudioPlayerService>();
    SampleRun run;
    NotificationSettingsService service(preferences, audio);
    service.setAlertSound([&run] { ++run.beeps; });
    test::runTask(service.playSampleSound(NotificationSoundPreset::waterDrop));
    // A player that fails reports it through the event loop; the tone is 0.3 s long.
    test::waitUntil([] { return false; }, 600ms);
    run.hasOutput = audio->hasOutputDevice();
    run.playerLoaded = audio->isEngineLoaded();
    return run;
}

#ifdef ZV_TEST_WITH_AUDIO_OUTPUT
TEST(SampleSoundWithAnAudioOutput, PlaysTheToneAndNoAlertSound)
{
    const SampleRun run = playWaterDrop();
    ASSERT_TRUE(run.hasOutput) << "the PulseAudio null sink is an output";
    EXPECT_EQ(run.beeps, 0);
}
#else
TEST(SampleSoundWithoutAnAudioOutput, IsTheSystemAlertSound)
{
    // No sound server answers this process.
    qputenv("PULSE_SERVER", "unix:/nonexistent/zentrivo-no-sound");
    const SampleRun run = playWaterDrop();
    if (run.hasOutput)
        GTEST_SKIP() << "this machine has a sound card of its own";
    EXPECT_TRUE(run.playerLoaded);
    EXPECT_EQ(run.beeps, 1);
}
#endif

} // namespace
} // namespace zv
