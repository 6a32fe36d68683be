// call_peer: the other side of the end-to-end call test, in a process of its own. It signs in as the account it
// is given, joins the room the test names on its standard input ("join <room id>"), answers the first incoming
// call, and reports on its standard output what a tester would see: "ready", "joined", "state <n>",
// "sees <r> <g> <b>", "hears <level>" and finally "done" once the call is over. Its picture and tone come from
// ZV_WEBRTC_TEST_SOURCES. For the call benchmark it also says "answered <ns>" as it answers and "frame <ns>" at the
// first remote picture after that (steady-clock times, which every process of the machine shares), and with
// --repeat it stays for the next call instead of leaving after the first.
//
//     call_peer <folder> <localpart> <password> [--relay-only] [--repeat]
#include "call_e2e_side.h"

#include "platform/async/event_wait.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <iostream>

using namespace Qt::StringLiterals;

namespace {

void say(const QString& line)
{
    std::cout << line.toStdString() << std::endl;
}

QString steadyNow()
{
    return QString::number(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::cerr << "usage: call_peer <folder> <localpart> <password> [--relay-only]" << std::endl;
        return 2;
    }
    std::unique_ptr<zv::test::CallSide> side;
    try {
        side = std::make_unique<zv::test::CallSide>(args[1], args[2], args[3], args.contains(u"--relay-only"_s));
    } catch (const std::exception& error) {
        std::cerr << "call_peer: " << error.what() << std::endl;
        return 1;
    }
    say(u"ready"_s);

    const bool repeat = args.contains(u"--repeat"_s);
    bool answered = false;
    bool framed = false;
    bool wasInCall = false;
    QObject::connect(&side->media->remoteRenderer(), &zv::VideoRenderer::frameChanged, &app, [&] {
        if (answered && !framed && side->media->remoteRenderer().hasFrame()) {
            framed = true;
            say(u"frame "_s + steadyNow());
        }
    });
    QObject::connect(side->manager.get(), &zv::CallManager::changed, &app, [&] {
        const zv::VanuCallState state = side->manager->state;
        say(u"state %1"_s.arg(static_cast<int>(state)));
        if (state == zv::VanuCallState::incoming && !answered) {
            answered = true;
            say(u"answered "_s + steadyNow());
            const bool video = side->manager->isVideo;
            side->manager->answerCall(video);
        }
        if (state != zv::VanuCallState::idle)
            wasInCall = true;
        else if (wasInCall) {
            say(u"done"_s);
            if (repeat) {
                answered = false;
                framed = false;
                wasInCall = false;
            } else {
                QTimer::singleShot(0, &app, [&] { app.quit(); });
            }
        }
    });

    QTimer report;
    QObject::connect(&report, &QTimer::timeout, &app, [&] {
        if (side->manager->state != zv::VanuCallState::connected)
            return;
        const QColor seen = side->seen();
        if (seen.isValid())
            say(u"sees %1 %2 %3"_s.arg(seen.red()).arg(seen.green()).arg(seen.blue()));
        say(u"hears %1"_s.arg(side->heard()));
    });
    report.start(100);

    QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        const QString command = QString::fromStdString(line).trimmed();
        if (command.startsWith(u"join "_s)) {
            const QString roomId = command.mid(5);
            [](zv::test::CallSide& side, QString roomId) -> QCoro::Task<void> {
                nlohmann::json body = nlohmann::json::object();
                co_await side.client->request("POST", matrix::Api::clientPath({u"join"_s, roomId}), {}, body);
                const bool joined = co_await side.client->waitForRoomJoined(roomId, std::chrono::seconds(30));
                if (joined)
                    say(u"joined"_s);
                else
                    say(u"not joined"_s);
            }(*side, roomId);
        }
    });

    const int code = app.exec();
    side.reset();
    return code;
}
