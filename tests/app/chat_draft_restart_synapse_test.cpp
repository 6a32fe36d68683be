// A composer's draft across a restart of the application: one process signs in to a real account on the local
// homeserver, opens a room, sets a reply and types a draft, and quits; the next process on the same profile (the
// Matrix store's SQLite files, the preferences file, the keyring) starts on the kept session, opens the room and
// shows the draft with its reply and the caret at the end. And a send cut short by the process dying: the next
// start sends the message again once and leaves the composer empty. Each run is a process of its own
// (draft_restart_run).
#include "tests/app/shell_over_account.h"

#include "platform/matrix/api/matrix_api.h"

#include <QProcess>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

struct RestartCase
{
    const char* name;
    // How the first run ends: "wait" lets the 1500 ms save pause pass before the window closes, "quit" closes
    // the window right after the last key, so only what the application does on its way out can keep the draft.
    const char* firstRunEnds;
};

void PrintTo(const RestartCase& row, std::ostream* out)
{
    *out << row.firstRunEnds;
}

// Runs of the application as processes of their own on this test's profile.
class ApplicationRuns : public test::ShellOverAccountFixture
{
protected:
    struct Finished
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };

    // One run of the application as a process of its own, in this test's folders and keyring service.
    static Finished runApplication(const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess run;
        run.start(QStringLiteral(ZV_DRAFT_RESTART_RUN), arguments);
        EXPECT_TRUE(run.waitForStarted(30000));
        if (!input.isEmpty())
            run.write(input);
        run.closeWriteChannel();
        const bool finished = run.waitForFinished(240000);
        EXPECT_TRUE(finished) << "the run did not end";
        if (!finished)
            run.kill();
        return {run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1, run.readAllStandardOutput(),
                run.readAllStandardError()};
    }

    // The bodies of the room's messages as `viewer` reads them on the homeserver, oldest first.
    static QStringList messageBodies(const test::TestUser& viewer, const QString& roomId)
    {
        matrix::Query query;
        query.emplace_back(u"dir"_s, u"b"_s);
        query.emplace_back(u"limit"_s, u"100"_s);
        auto api = apiFor(viewer);
        const nlohmann::json page = test::runTask(
            api->request("GET", matrix::Api::clientPath({u"rooms"_s, roomId, u"messages"_s}), std::move(query)), 60s);
        QStringList bodies;
        for (const nlohmann::json& event : page.value("chunk", nlohmann::json::array())) {
            if (event.value("type", "") == "m.room.message")
                bodies.prepend(QString::fromStdString(event["content"].value("body", "")));
        }
        return bodies;
    }
};

class DraftAcrossRestart : public ApplicationRuns, public ::testing::WithParamInterface<RestartCase>
{
};

TEST_P(DraftAcrossRestart, TheNextRunShowsTheDraftWithItsReplyAndTheCaretAtTheEnd)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"restart-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"restart-bob"_s), 60s);
    setDisplayName(bob, u"Bảo Nguyễn"_s);
    const QString room = createRoomAs(bob, {{"name", "Bản nháp qua lần mở lại"}, {"preset", "private_chat"},
                                            {"invite", nlohmann::json::array({alice.userId.toStdString()})}});
    join(alice, room);
    const QString question = platform::json::readString(
        call(bob, "PUT", {u"rooms"_s, room, u"send"_s, u"m.room.message"_s, u"q-1"_s},
             nlohmann::json{{"msgtype", "m.text"}, {"body", "Mấy giờ họp?"}}),
        "event_id");
    const QString draft = u"Họp lúc 9 giờ, mình mang bản in :)"_s;
    const QString homeserver = test::homeserverUrl().toString();

    const Finished first = runApplication({u"type"_s, homeserver, alice.localpart, room, question, serviceName_,
                                              draft, QString::fromLatin1(GetParam().firstRunEnds)},
        alice.password.toUtf8() + '\n');
    ASSERT_EQ(first.exitCode, 0) << first.err.right(4000).toStdString();

    const Finished second = runApplication({u"reopen"_s, homeserver, alice.localpart, room, serviceName_});
    ASSERT_EQ(second.exitCode, 0) << second.err.right(4000).toStdString();
    const QList<QByteArray> lines = second.out.trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    const nlohmann::json shown = nlohmann::json::parse(lines.back().toStdString(), nullptr, false);
    ASSERT_TRUE(shown.is_object()) << second.out.toStdString();

    // The typed text as it was, the emoticon not yet converted (that happens at send), the caret at its end.
    EXPECT_EQ(shown.value("text", ""), draft.toStdString());
    EXPECT_EQ(shown.value("field", ""), draft.toStdString());
    EXPECT_EQ(shown.value("selectionBase", -1), draft.size());
    EXPECT_EQ(shown.value("selectionExtent", -1), draft.size());
    // The reply came back with it: the composer's target and its banner over the field.
    EXPECT_EQ(shown.value("replyEventId", nlohmann::json()), nlohmann::json(question.toStdString()));
    const nlohmann::json labels = shown.value("labels", nlohmann::json::array());
    const auto hasLabel = [&labels](const char* text) {
        return std::find(labels.begin(), labels.end(), nlohmann::json(text)) != labels.end();
    };
    EXPECT_TRUE(hasLabel("Trả lời Bảo Nguyễn")) << labels.dump();
    EXPECT_TRUE(hasLabel("Mấy giờ họp?")) << labels.dump();
}

INSTANTIATE_TEST_SUITE_P(FirstRun, DraftAcrossRestart,
    ::testing::Values(RestartCase{"QuitsAfterTheSavePause", "wait"}, RestartCase{"QuitsRightAfterTyping", "quit"}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

using DraftAfterACrash = ApplicationRuns;

// The process dies after the homeserver took a message and before the client recorded the answer. The next start
// sends it again from the client's outbound queue (the homeserver knows the transaction and keeps one message),
// and the composer does not offer the message once more: it was the queue's from the moment its echo showed.
TEST_F(DraftAfterACrash, AMessageTheQueueSendsAgainIsNotLeftInTheComposer)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"crash-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"crash-bob"_s), 60s);
    const QString room = createRoomAs(bob, {{"name", "Gửi dở khi tắt máy"}, {"preset", "private_chat"},
                                            {"invite", nlohmann::json::array({alice.userId.toStdString()})}});
    join(alice, room);
    const QString text = u"Chiều nay 3 giờ họp nhé"_s;
    const QString homeserver = test::homeserverUrl().toString();

    const Finished crashed = runApplication({u"send"_s, homeserver, alice.localpart, room, serviceName_, text},
        alice.password.toUtf8() + '\n');
    ASSERT_EQ(crashed.exitCode, -1) << "the first run was to die at the send's answer\n"
                                    << crashed.err.right(4000).toStdString();
    ASSERT_TRUE(crashed.err.contains("killed after the answer")) << crashed.err.right(4000).toStdString();

    const Finished resumed = runApplication({u"resume"_s, homeserver, alice.localpart, room, serviceName_});
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err.right(4000).toStdString();
    const QList<QByteArray> lines = resumed.out.trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    const nlohmann::json shown = nlohmann::json::parse(lines.back().toStdString(), nullptr, false);
    ASSERT_TRUE(shown.is_object()) << resumed.out.toStdString();
    EXPECT_EQ(shown.value("queuedAtStart", -1), 1) << "the crash left the send in the outbound queue";
    EXPECT_EQ(shown.value("queuedAtEnd", -1), 0);
    EXPECT_EQ(shown.value("text", "?"), "");
    EXPECT_EQ(shown.value("field", "?"), "");

    EXPECT_EQ(messageBodies(bob, room).count(text), 1) << messageBodies(bob, room).join(u" | "_s).toStdString();
}

} // namespace
} // namespace zv
