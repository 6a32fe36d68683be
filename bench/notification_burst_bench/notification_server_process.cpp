#include "notification_server_process.h"

#include "tests/support/notification_server/recording_notification_server.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace zv::bench {

namespace {

constexpr const char* kServerOption = "--notification-server=";

} // namespace

NotificationServerProcess::NotificationServerProcess(const QString& service) : process_(new QProcess)
{
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kServerOption) + service});
    if (!process_->waitForStarted(10'000))
        return;
    // Up once its name is on the bus.
    QElapsedTimer waited;
    waited.start();
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    while (waited.elapsed() < 10'000 && process_->state() == QProcess::Running) {
        if (bus && bus->isServiceRegistered(service))
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        usleep(5'000);
    }
    running_ = bus && bus->isServiceRegistered(service);
}

NotificationServerProcess::~NotificationServerProcess()
{
    process_->closeWriteChannel();
    if (!process_->waitForFinished(5'000))
        process_->kill();
    process_->waitForFinished(1'000);
    delete process_;
}

bool NotificationServerProcess::running() const
{
    return running_ && process_->state() == QProcess::Running;
}

std::optional<NotificationServerCounts> NotificationServerProcess::report()
{
    if (!running())
        return std::nullopt;
    process_->write("report\n");
    process_->waitForBytesWritten(5'000);
    QElapsedTimer waited;
    waited.start();
    while (!process_->canReadLine() && waited.elapsed() < 10'000)
        process_->waitForReadyRead(100);
    const QList<QByteArray> fields = process_->readLine().trimmed().split(' ');
    if (fields.size() != 2)
        return std::nullopt;
    return NotificationServerCounts{fields[0].toInt(), fields[1].toInt()};
}

std::optional<int> runNotificationServerMode(int argc, char** argv)
{
    QString service;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith(kServerOption))
            service = QString::fromUtf8(argument.mid(int(qstrlen(kServerOption))));
    }
    if (service.isEmpty())
        return std::nullopt;
    QCoreApplication application(argc, argv);
    test::RecordingNotificationServer server(service);
    if (!server.registered())
        return 1;
    // One command a line on standard input: "report" answers "<notifies> <popups>" and starts the counts afresh.
    // The end of the input ends the server.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[256];
        const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (read <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, int(read));
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command != "report")
                continue;
            const auto popups = std::count_if(server.shown.begin(), server.shown.end(),
                [](const test::RecordingNotificationServer::Shown& shown) { return shown.replacesId == 0; });
            std::printf("%d %d\n", int(server.shown.size()), int(popups));
            std::fflush(stdout);
            server.shown.clear();
        }
    });
    return application.exec();
}

} // namespace zv::bench
