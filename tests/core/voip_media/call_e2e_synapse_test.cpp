// A video call of our client between two processes, over the local homeserver in an encrypted direct chat: this
// process calls, the call_peer program answers. Each side shows the other's test pattern and plays its tone; a
// hang-up ends both. Then the same through the TURN relay alone.
#include "call_direct_chat.h"

#include "tests/support/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Peer = zv::test::CallPeerProcess;

void callAndHangUp(bool relayOnly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const zv::test::TestUser alice = zv::test::runTask(zv::test::registerUser(u"e2e-alice"_s));
    const zv::test::TestUser bob = zv::test::runTask(zv::test::registerUser(u"e2e-bob"_s));
    QDir().mkpath(folder.filePath(u"peer"_s));
    Peer peer(QString::fromUtf8(ZV_CALL_PEER_PATH), folder.filePath(u"peer"_s), bob,
        relayOnly ? QStringList {u"--relay-only"_s} : QStringList {});
    qputenv("ZV_WEBRTC_TEST_SOURCES", "red:440");
    zv::test::CallSide side(folder.path(), alice.localpart, alice.password, relayOnly);
    ASSERT_TRUE(zv::test::waitUntil([&] { return peer.said(u"ready"_s) || peer.finished(); }, 60s));
    ASSERT_TRUE(peer.said(u"ready"_s)) << "call_peer exited with " << peer.exitCode();
    const QString roomId = zv::test::encryptedDirectChat(side, bob.userId, peer);

    zv::test::runTask(side.manager->startVideoCall(roomId, bob.userId), 60s);
    const bool connected = zv::test::waitUntil([&] {
        return side.manager->state == zv::VanuCallState::connected && zv::test::near(side.seen(), Qt::blue)
            && side.heard() > 0.05 && zv::test::near(peer.seen(), Qt::red) && peer.heard() > 0.05;
    }, 40s);
    EXPECT_TRUE(connected) << "state " << static_cast<int>(side.manager->state) << ", sees "
                           << side.seen().name().toStdString() << ", hears " << side.heard() << "; the peer sees "
                           << peer.seen().name().toStdString() << ", hears " << peer.heard();

    zv::test::runTask(side.manager->hangUp());
    EXPECT_TRUE(zv::test::waitUntil([&] { return peer.said(u"done"_s); }, 20s)) << "the peer's call ended too";
    EXPECT_TRUE(zv::test::waitUntil([&] { return side.manager->state == zv::VanuCallState::idle; }, 10s));
}

TEST(CallEndToEnd, AVideoCallBetweenTwoProcessesShowsAndPlaysEachSideAndHangsUpBoth)
{
    callAndHangUp(false);
}

TEST(CallEndToEnd, ARelayOnlyCallConnectsThroughTheHomeserversRelay)
{
    callAndHangUp(true);
}

} // namespace
