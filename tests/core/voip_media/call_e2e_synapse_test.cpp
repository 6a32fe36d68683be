// A video call of our client between two processes, over the local homeserver in an encrypted direct chat: this
// process calls, the call_peer program answers. Each side shows the other's test pattern and plays its tone; a
// hang-up ends both. Then the same through the TURN relay alone.
#include "call_e2e_side.h"

#include "platform/json/qt_json.h"

#include "tests/support/wait_until.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The call_peer process and what it said.
class Peer
{
public:
    Peer(const QString& folder, const zv::test::TestUser& user, bool relayOnly)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"ZV_WEBRTC_TEST_SOURCES"_s, u"blue:660"_s);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                read(QString::fromUtf8(process_.readLine()).trimmed());
        });
        QStringList arguments {folder, user.localpart, user.password};
        if (relayOnly)
            arguments.append(u"--relay-only"_s);
        process_.start(QString::fromUtf8(ZV_CALL_PEER_PATH), arguments);
    }

    ~Peer()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(2000);
        }
    }

    void send(const QString& line) { process_.write((line + u"\n"_s).toUtf8()); }
    bool said(const QString& line) const { return lines_.contains(line); }
    bool finished() const { return process_.state() == QProcess::NotRunning; }
    int exitCode() const { return process_.exitCode(); }
    const QColor& seen() const { return seen_; }
    double heard() const { return heard_; }

private:
    void read(const QString& line)
    {
        lines_.append(line);
        const QStringList parts = line.split(u' ');
        if (parts.size() == 4 && parts[0] == u"sees"_s)
            seen_ = QColor(parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
        if (parts.size() == 2 && parts[0] == u"hears"_s)
            heard_ = parts[1].toDouble();
    }

    QProcess process_;
    QStringList lines_;
    QColor seen_;
    double heard_ = 0.0;
};

// An encrypted direct chat of `side` with `peer`, once the peer's process has joined it.
QString encryptedDirectChat(zv::test::CallSide& side, const QString& peerUserId, Peer& peer)
{
    json body = json::object();
    body["preset"] = "trusted_private_chat";
    body["is_direct"] = true;
    body["invite"] = json::array({peerUserId.toStdString()});
    body["initial_state"] = json::array({json {{"type", "m.room.encryption"}, {"state_key", ""},
        {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
    const json answer = zv::test::runTask(
        side.client->request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body));
    const QString roomId = zv::platform::json::readString(answer, "room_id");
    EXPECT_TRUE(zv::test::runTask(side.client->waitForRoomJoined(roomId, 20s), 30s));
    peer.send(u"join "_s + roomId);
    EXPECT_TRUE(zv::test::waitUntil([&] { return peer.said(u"joined"_s); }, 30s));
    EXPECT_TRUE(zv::test::waitUntil([&] {
        auto room = side.client->room(roomId);
        return room && room->isEncrypted() && room->joinedMemberCount() == 2;
    }, 30s));
    return roomId;
}

void callAndHangUp(bool relayOnly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const zv::test::TestUser alice = zv::test::runTask(zv::test::registerUser(u"e2e-alice"_s));
    const zv::test::TestUser bob = zv::test::runTask(zv::test::registerUser(u"e2e-bob"_s));
    QDir().mkpath(folder.filePath(u"peer"_s));
    Peer peer(folder.filePath(u"peer"_s), bob, relayOnly);
    qputenv("ZV_WEBRTC_TEST_SOURCES", "red:440");
    zv::test::CallSide side(folder.path(), alice.localpart, alice.password, relayOnly);
    ASSERT_TRUE(zv::test::waitUntil([&] { return peer.said(u"ready"_s) || peer.finished(); }, 60s));
    ASSERT_TRUE(peer.said(u"ready"_s)) << "call_peer exited with " << peer.exitCode();
    const QString roomId = encryptedDirectChat(side, bob.userId, peer);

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
