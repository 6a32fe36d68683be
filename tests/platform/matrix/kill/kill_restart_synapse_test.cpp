// The client is killed (SIGKILL) again and again while it works, and every restart picks up where it stood.
// Alice's client runs in a process of its own (kill_child_main.cpp) on one folder; the test kills it at named
// points of its work (a sync answer parsed, inside the sync's store transaction, a sync stored but not yet
// announced, a to-device Olm message decrypted but its room key not yet taken, a new Megolm session made, a send
// answered but not yet recorded, a one-time key upload answered, a key backup upload answered) and after random
// delays, and starts it again.
// Bob, in this process, shares an encrypted room with her and sends to it meanwhile. After a last clean run:
// - her store passes SQLite's integrity checks;
// - every message the server holds is in her local timelines exactly once, and every encrypted one decrypts,
//   those sent before the kills included (her Olm account and Megolm sessions came through);
// - the server holds no message twice: a send killed between its request and its answer was repeated under its
//   transaction id, and every send that reached the queue reached the server;
// - bob decrypts everything she sent in the encrypted room.
// The kills are drawn from a seeded generator; ZV_KILL_SEED replays a run (as far as timing allows), and
// ZV_KILL_DUMP prints what every run of the child reported.
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/timeline.h"

#include "tests/platform/matrix/client/client_test_fixture.h"
#include "tests/support/wait_until.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <iostream>
#include <map>
#include <random>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::platform::json::readString;
using zv::test::runTask;
using zv::test::waitUntil;

namespace matrix::test {
namespace {

const QStringList kNamedPoints{u"sync.parsed"_s,    u"sync.store"_s,        u"sync.committed"_s,
                               u"send.answer"_s,    u"keys.upload"_s,       u"backup.upload"_s,
                               u"todevice.decrypted"_s, u"megolm.created"_s};
constexpr int kMinimumKills = 30;
constexpr int kRandomKills = 12;  // besides those at named points
constexpr int kSendsPerRun = 2;

// Where a run is stopped: at the hit-th pass of a named point, or after a delay (drawn when the run starts,
// within the time a whole run takes).
struct KillPlan {
    QString point;
    int hit = 0;
    int delayMs = 0;

    QString describe() const
    {
        return point.isEmpty() ? u"after %1 ms"_s.arg(delayMs) : u"at %1 #%2"_s.arg(point).arg(hit);
    }
};

// What one run of the child did.
struct ChildRun {
    bool killed = false;
    int exitCode = 0;
    QList<QStringList> lines;  // stdout, split at tabs
    QString errors;            // the end of stderr

    QList<QStringList> linesOf(const QString& tag) const
    {
        QList<QStringList> found;
        for (const auto& line : lines) {
            if (line.value(0) == tag)
                found.append(line);
        }
        return found;
    }
    QString describe() const
    {
        QString text;
        for (const auto& line : lines)
            text += line.join(u' ') + u'\n';
        return text + u"--- stderr (end) ---\n"_s + errors;
    }
};

class KillRestart : public ClientSynapse
{
protected:
    void TearDown() override
    {
        laptopCrypto_.reset();
        bobCrypto_.reset();
        ClientSynapse::TearDown();
    }

    ChildRun runChild(const QStringList& arguments, const std::optional<KillPlan>& plan)
    {
        QProcess process;
        process.setProgram(QStringLiteral(ZV_KILL_CHILD));
        QStringList all{u"--folder"_s, aliceFolder_.path(), u"--homeserver"_s, zv::test::homeserverUrl().toString(),
                        u"--user"_s, alice_.localpart, u"--password"_s, alice_.password, u"--plain-room"_s,
                        plainRoom_, u"--secret-room"_s, secretRoom_};
        all += arguments;
        if (plan && !plan->point.isEmpty())
            all += {u"--kill-at"_s, plan->point, u"--kill-hit"_s, QString::number(plan->hit)};
        process.setArguments(all);
        QByteArray out;
        QByteArray err;
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [&] { out += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [&] { err += process.readAllStandardError(); });
        process.start();
        const auto running = [&] { return process.state() != QProcess::NotRunning; };
        EXPECT_TRUE(process.waitForStarted(10000));
        if (plan && plan->point.isEmpty()) {
            waitUntil([&] { return !running(); }, std::chrono::milliseconds(plan->delayMs));
            if (running())
                process.kill();
        }
        if (!waitUntil([&] { return !running(); }, 120s)) {
            ADD_FAILURE() << "a run of the child did not end within two minutes";
            process.kill();
            process.waitForFinished(10000);
        }
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        ChildRun run;
        run.killed = process.exitStatus() == QProcess::CrashExit;
        run.exitCode = process.exitCode();
        for (const QString& line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts))
            run.lines.append(line.split(u'\t'));
        run.errors = QString::fromUtf8(err.right(3000));
        for (const auto& line : run.linesOf(u"session"_s))
            aliceDevice_ = line.value(1);
        for (const auto& line : run.linesOf(u"queued"_s))
            queued_.insert(line.value(1));
        for (const auto& line : run.linesOf(u"sent"_s))
            acknowledged_[line.value(1)] = line.value(2);
        return run;
    }

    // The room's m.room.message and m.room.encrypted events on the server, oldest first, as bob reads them.
    std::vector<json> serverMessages(const QString& roomId)
    {
        std::vector<json> events;
        QString from;
        for (;;) {
            Query query{{u"dir"_s, u"b"_s}, {u"limit"_s, u"100"_s}};
            if (!from.isEmpty())
                query.emplace_back(u"from"_s, from);
            const json page = runTask(bob_->request("GET", Api::clientPath({u"rooms"_s, roomId, u"messages"_s}), query));
            for (const auto& event : page.value("chunk", json::array())) {
                const QString type = readString(event, "type");
                if (type == u"m.room.message"_s || type == u"m.room.encrypted"_s)
                    events.push_back(event);
            }
            const QString end = readString(page, "end");
            if (end.isEmpty() || end == from || page.value("chunk", json::array()).empty())
                break;
            from = end;
        }
        std::reverse(events.begin(), events.end());
        return events;
    }

    // Bob's clear copies of the room's messages, by event id, from his timeline loaded to the room's start.
    std::map<QString, QString> bobsReading(const QString& roomId)
    {
        auto timeline = runTask(bob_->openTimeline(roomId));
        while (timeline->canRequestHistory())
            runTask(timeline->requestHistory(100));
        std::map<QString, QString> bodies;
        for (const Event& event : timeline->events()) {
            if (event.type() == u"m.room.message"_s)
                bodies[event.id()] = readString(event.content(), "body");
        }
        return bodies;
    }

    void bobSays(const QString& body)
    {
        runTask(bob_->sender().sendEvent(secretRoom_, u"m.room.message"_s, content::plain(body)), 60s);
        expectedFromBob_.insert(body);
    }

    // Takes one of alice's one-time keys from the server, so that her client uploads another.
    void claimAliceKey()
    {
        if (aliceDevice_.isEmpty())
            return;
        json body;
        body["one_time_keys"][alice_.userId.toStdString()][aliceDevice_.toStdString()] = "signed_curve25519";
        runTask(bob_->request("POST", Api::clientPath({u"keys"_s, u"claim"_s}), {}, body));
    }

    zv::test::TestUser alice_;
    QTemporaryDir aliceFolder_;
    QString aliceDevice_;
    Client* bob_ = nullptr;
    std::unique_ptr<e2ee::ClientEncryption> bobCrypto_;
    std::unique_ptr<e2ee::ClientEncryption> laptopCrypto_;
    QString plainRoom_;
    QString secretRoom_;
    QSet<QString> queued_;                    // bodies whose send reached the outbound queue
    std::map<QString, QString> acknowledged_; // body -> event id the server answered
    QSet<QString> expectedFromBob_;
};

TEST_F(KillRestart, EveryKillLeavesAStoreThatCatchesUpWithEachMessageOnceAndDecrypts)
{
    const quint64 seed = qEnvironmentVariableIsSet("ZV_KILL_SEED") ? qEnvironmentVariable("ZV_KILL_SEED").toULongLong()
                                                                   : quint64(std::random_device{}());
    std::cout << "[kill] seed " << seed << " (ZV_KILL_SEED=" << seed << " replays these kills)" << std::endl;
    std::mt19937_64 random(seed);
    const auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

    ASSERT_TRUE(aliceFolder_.isValid());
    alice_ = runTask(zv::test::registerUser(u"kill-alice"_s));
    zv::test::TestUser bobUser;
    bob_ = &loggedInClient(u"bob"_s, &bobUser);
    bobCrypto_ = std::make_unique<e2ee::ClientEncryption>(*bob_, zv::platform::crypto::randomBytes(32));
    runTask(bobCrypto_->start());

    json plain{{"name", "Plain"}, {"preset", "private_chat"}, {"invite", {alice_.userId.toStdString()}}};
    plainRoom_ = createRoom(*bob_, plain);
    json secret = plain;
    secret["name"] = "Secret";
    secret["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
                                                {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
    secretRoom_ = createRoom(*bob_, secret);
    // Alice joins through the session her registration opened; her client signs in on its own.
    Api aliceApi(std::make_shared<zv::platform::http::HttpClient>(), zv::test::homeserverUrl(), alice_.accessToken);
    for (const QString& roomId : {plainRoom_, secretRoom_})
        runTask(aliceApi.request("POST", Api::clientPath({u"join"_s, roomId}), {}, json::object()));

    std::map<QString, int> killsAt;  // by named point; "" for the random delays
    int kills = 0;
    int runs = 0;
    bool bobTalks = false;
    qint64 typicalRunMs = 400;  // how long a run that is not killed takes, on average
    const auto runPlanned = [&](KillPlan plan) {
        if (plan.point.isEmpty())
            plan.delayMs = between(10, int(typicalRunMs));
        if (plan.point == u"keys.upload"_s)
            claimAliceKey();
        // The sync a restart begins with brings a new room key from bob, through an Olm message.
        if ((plan.point.startsWith(u"sync."_s) || plan.point == u"todevice.decrypted"_s) && bobTalks) {
            bobCrypto_->machine().discardOutboundSession(secretRoom_);
            bobSays(u"bob-before-k%1"_s.arg(runs + 1));
        }
        const QString label = u"k%1"_s.arg(++runs);
        QElapsedTimer clock;
        clock.start();
        const ChildRun run = runChild({u"--label"_s, label, u"--sends"_s, QString::number(kSendsPerRun)}, plan);
        QString outcome;
        if (run.killed) {
            const auto named = run.linesOf(u"killing"_s);
            const QString point = named.isEmpty() ? QString() : named.first().value(1);
            ++killsAt[point];
            ++kills;
            outcome = point.isEmpty() ? u"killed"_s : u"killed at "_s + point;
        } else {
            // The run finished before the kill came: it must have finished well.
            EXPECT_EQ(run.exitCode, 0) << "run " << label.toStdString() << " failed:\n" << run.describe().toStdString();
            outcome = u"finished"_s;
            typicalRunMs = (3 * typicalRunMs + clock.elapsed()) / 4;
        }
        std::cout << "[kill] run " << label.toStdString() << " " << plan.describe().toStdString() << ": "
                  << outcome.toStdString() << " (" << clock.elapsed() << " ms)" << std::endl;
        if (qEnvironmentVariableIsSet("ZV_KILL_DUMP"))
            std::cout << run.describe().toStdString() << std::endl;
        return !run.killed && run.exitCode != 0;
    };

    // The first runs start from an empty folder and die once the first one-time keys are on the server, then in
    // the initial sync.
    for (const KillPlan& plan : {KillPlan{u"keys.upload"_s, 1}, KillPlan{u"sync.parsed"_s, 1},
                                 KillPlan{u"sync.store"_s, 1}, KillPlan{}}) {
        if (runPlanned(plan))
            return;
    }

    // A clean run: messages in both rooms, and bob's message in the encrypted one, before the other kills.
    const ChildRun before = runChild({u"--label"_s, u"pre"_s, u"--sends"_s, QString::number(kSendsPerRun)}, std::nullopt);
    ASSERT_EQ(before.exitCode, 0) << before.describe().toStdString();
    ASSERT_FALSE(before.killed) << before.describe().toStdString();
    bobSays(u"bob-pre"_s);
    bobTalks = true;

    // Each named point three times at a pass drawn at random, and kills at random times, in a random order.
    const std::map<QString, int> lastHit{{u"sync.parsed"_s, 3}, {u"sync.store"_s, 3}, {u"sync.committed"_s, 4},
                                         {u"send.answer"_s, 4},
                                         {u"keys.upload"_s, 1}, {u"backup.upload"_s, 2},
                                         {u"todevice.decrypted"_s, 1}, {u"megolm.created"_s, 1}};
    std::vector<KillPlan> plans;
    for (const QString& point : kNamedPoints) {
        for (int i = 0; i < 3; ++i)
            plans.push_back({point, between(1, lastHit.at(point)), 0});
    }
    for (int i = 0; i < kRandomKills || int(plans.size()) < kMinimumKills; ++i)
        plans.push_back({});
    std::shuffle(plans.begin(), plans.end(), random);
    const auto killedEveryPoint = [&] {
        return std::all_of(kNamedPoints.begin(), kNamedPoints.end(),
                           [&](const QString& point) { return killsAt[point] > 0; });
    };
    // Plans that did not end in a kill (the run finished first) are followed by more, up to a bound.
    for (std::size_t i = 0; (i < plans.size() || kills < kMinimumKills || !killedEveryPoint()) && i < 3 * plans.size();
         ++i) {
        KillPlan plan = i < plans.size() ? plans[i] : KillPlan{};
        if (i >= plans.size() && !killedEveryPoint()) {
            for (const QString& point : kNamedPoints) {
                if (killsAt[point] == 0)
                    plan = {point, 1, 0};
            }
        }
        if (i % 4 == 3)
            bobSays(u"bob-%1"_s.arg(i));
        if (runPlanned(plan))
            return;
    }
    std::cout << "[kill] " << kills << " kills survived in " << runs << " runs:";
    for (const auto& [point, count] : killsAt)
        std::cout << " " << (point.isEmpty() ? std::string("random") : point.toStdString()) << "=" << count;
    std::cout << std::endl;
    EXPECT_GE(kills, kMinimumKills);
    for (const QString& point : kNamedPoints)
        EXPECT_GT(killsAt[point], 0) << "never killed at " << point.toStdString();

    // A device alice's client has never met takes one of her one-time keys for an Olm session: her account
    // must hold the key the server handed out, whatever key upload a kill cut short.
    Client& laptop = makeClient(u"bob-laptop"_s);
    runTask(laptop.loginWithPassword(zv::test::homeserverUrl(), bobUser.localpart, bobUser.password));
    laptopCrypto_ = std::make_unique<e2ee::ClientEncryption>(laptop, zv::platform::crypto::randomBytes(32));
    runTask(laptopCrypto_->start());
    ASSERT_TRUE(runTask(laptop.waitForRoomJoined(secretRoom_, 20s), 30s));
    ASSERT_TRUE(waitUntil([&] { return laptop.room(secretRoom_) && laptop.room(secretRoom_)->isEncrypted(); }, 20s));
    runTask(laptop.sender().sendEvent(secretRoom_, u"m.room.message"_s, content::plain(u"laptop-final"_s)), 60s);
    expectedFromBob_.insert(u"laptop-final"_s);

    // The last run catches up and lists what it holds.
    const ChildRun last = runChild({u"--label"_s, u"final"_s, u"--final"_s}, std::nullopt);
    ASSERT_EQ(last.exitCode, 0) << last.describe().toStdString();
    ASSERT_FALSE(last.linesOf(u"done"_s).isEmpty()) << last.describe().toStdString();
    EXPECT_TRUE(last.linesOf(u"left"_s).isEmpty()) << "sends still queued:\n" << last.describe().toStdString();

    // The store is sound.
    {
        auto db = zv::platform::db::Database::open(aliceFolder_.filePath(u"store.db"_s));
        for (const QString& check : {u"PRAGMA integrity_check"_s, u"PRAGMA quick_check"_s}) {
            auto statement = db.prepare(check);
            ASSERT_TRUE(statement.step());
            EXPECT_EQ(statement.columnText(0), u"ok"_s) << check.toStdString();
        }
    }

    // What the server holds, with bob's reading of the encrypted room.
    const std::map<QString, QString> bobClear = bobsReading(secretRoom_);
    std::map<QString, QString> serverBody;  // event id -> body (clear, or bob's reading)
    std::map<QString, QString> roomOf;      // event id -> "plain" / "secret"
    std::map<QString, int> bodyCount;
    for (const auto& [roomId, tag] : {std::pair{plainRoom_, u"plain"_s}, std::pair{secretRoom_, u"secret"_s}}) {
        for (const json& event : serverMessages(roomId)) {
            const QString id = readString(event, "event_id");
            QString body = readString(event["content"], "body");
            if (readString(event, "type") == u"m.room.encrypted"_s) {
                const auto clear = bobClear.find(id);
                EXPECT_NE(clear, bobClear.end()) << "bob cannot decrypt " << id.toStdString();
                body = clear == bobClear.end() ? u"?"_s : clear->second;
            }
            serverBody[id] = body;
            roomOf[id] = tag;
            ++bodyCount[body];
        }
    }
    for (const auto& [body, count] : bodyCount)
        EXPECT_EQ(count, 1) << "the server holds \"" << body.toStdString() << "\" " << count << " times";
    for (const QString& body : std::as_const(queued_))
        EXPECT_EQ(bodyCount[body], 1) << "queued \"" << body.toStdString() << "\" is on the server "
                                      << bodyCount[body] << " times";
    for (const auto& [body, eventId] : acknowledged_)
        EXPECT_EQ(serverBody[eventId], body) << "the server's answer to \"" << body.toStdString() << "\"";
    for (const QString& body : std::as_const(expectedFromBob_))
        EXPECT_EQ(bodyCount[body], 1) << body.toStdString();

    // Alice's timelines hold each of them once, decrypted.
    std::map<QString, int> localCount;
    for (const auto& line : last.linesOf(u"event"_s)) {
        const QString id = line.value(2);
        ++localCount[id];
        const auto onServer = serverBody.find(id);
        if (onServer == serverBody.end()) {
            ADD_FAILURE() << "alice's timeline holds " << id.toStdString() << " (" << line.value(3).toStdString()
                          << "), which the server does not";
            continue;
        }
        EXPECT_EQ(line.value(1), roomOf[id]) << id.toStdString();
        EXPECT_EQ(line.value(3), onServer->second) << "alice reads " << id.toStdString() << " differently";
    }
    for (const auto& [id, body] : serverBody)
        EXPECT_EQ(localCount[id], 1) << "\"" << body.toStdString() << "\" (" << id.toStdString() << ") is in alice's "
                                     << "timeline " << localCount[id] << " times";
    std::cout << "[kill] the server holds " << serverBody.size() << " messages; " << queued_.size()
              << " sends were queued, " << acknowledged_.size() << " acknowledged; alice's timelines list "
              << last.linesOf(u"event"_s).size() << std::endl;
    EXPECT_GE(serverBody.size(), std::size_t(4 * kSendsPerRun)) << "too few messages made it to the server";
}

} // namespace
} // namespace matrix::test
