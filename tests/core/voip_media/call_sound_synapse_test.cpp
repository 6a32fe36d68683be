// The sound of a voice call between two processes of our client over the local homeserver: this process calls with
// a 440 Hz test tone, the call_peer program answers on a sound server of its own, and what the callee's client
// plays is recorded from that server's null sink: the caller's tone, loud enough and at its pitch.
#include "call_direct_chat.h"
#include "private_sound_server.h"
#include "scoped_environment.h"

#include "tests/support/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr double kCallerTone = 440.0;

TEST(CallSound, TheCalleesSoundServerPlaysTheCallersToneDuringAConnectedVoiceCall)
{
    zv::test::PrivateSoundServer calleeSound;
    ASSERT_TRUE(calleeSound.isRunning()) << calleeSound.log().toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const zv::test::TestUser alice = zv::test::runTask(zv::test::registerUser(u"sound-alice"_s));
    const zv::test::TestUser bob = zv::test::runTask(zv::test::registerUser(u"sound-bob"_s));
    QDir().mkpath(folder.filePath(u"peer"_s));
    QProcessEnvironment calleeEnvironment;
    calleeEnvironment.insert(u"PULSE_SERVER"_s, calleeSound.address());
    zv::test::CallPeerProcess callee(QString::fromUtf8(ZV_CALL_PEER_PATH), folder.filePath(u"peer"_s), bob, {},
        calleeEnvironment);
    // The caller plays the callee's tone where nobody records it: a server that is not there (its client still
    // connects the call, without sound).
    const zv::test::ScopedEnvironment callerSound("PULSE_SERVER", "unix:/nonexistent/zv-caller-sound");
    const zv::test::ScopedEnvironment callerSources("ZV_WEBRTC_TEST_SOURCES", ":440");
    zv::test::CallSide caller(folder.path(), alice.localpart, alice.password, false);
    ASSERT_TRUE(zv::test::waitUntil([&] { return callee.said(u"ready"_s) || callee.finished(); }, 60s));
    ASSERT_TRUE(callee.said(u"ready"_s)) << "call_peer exited with " << callee.exitCode();
    const QString roomId = zv::test::encryptedDirectChat(caller, bob.userId, callee);

    zv::test::runTask(caller.manager->startVoiceCall(roomId, bob.userId), 60s);
    ASSERT_TRUE(zv::test::waitUntil([&] {
        return caller.manager->state == zv::VanuCallState::connected && callee.heard() > 0.05;
    }, 40s)) << "state " << static_cast<int>(caller.manager->state) << ", the callee hears " << callee.heard();
    // Past the jitter buffer's first fill: the tone plays steadily.
    zv::test::waitUntil([] { return false; }, 500ms);

    const std::vector<qint16> played = calleeSound.record(2500ms);
    ASSERT_GT(played.size(), std::size_t(zv::test::PrivateSoundServer::kRate / 2)) << "the recording is too short";
    const double level = zv::test::peakLevel(played);
    EXPECT_GT(level, 0.05) << "the callee's speakers are silent";
    const double frequency = zv::test::toneFrequency(played, zv::test::PrivateSoundServer::kRate);
    EXPECT_NEAR(frequency, kCallerTone, kCallerTone * 0.05) << "level " << level;

    zv::test::runTask(caller.manager->hangUp());
    EXPECT_TRUE(zv::test::waitUntil([&] { return callee.said(u"done"_s); }, 20s)) << "the callee's call ended too";
}

} // namespace
