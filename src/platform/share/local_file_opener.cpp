#include "platform/share/local_file_opener.h"

#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <QDebug>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace zv::platform {

namespace {

bool launchThroughRegistry(const QUrl& url)
{
    try {
        const auto launcher = registry().service<UrlLauncherService>(names::urlLauncher);
        return launcher && launcher->launch(url);
    } catch (const PlatformServiceMissing&) {
        return false; // no registry: nothing to launch with
    }
}

} // namespace

QCoro::Task<bool> LocalFileOpener::open(QString path)
{
    return open(std::move(path), Options());
}

QCoro::Task<bool> LocalFileOpener::open(QString path, Options options)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists())
        co_return false;
    // An absolute path never starts with "-", so the command cannot take it for an option.
    const QString absolute = file.absoluteFilePath();
    // How the command ended: its exit code, or one of these.
    constexpr int kNotStarted = -1;
    constexpr int kStillRunning = -2;
    constexpr int kCrashed = -3;
    auto* process = new QProcess();
    process->setProgram(options.command);
    process->setArguments({absolute});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto promise = std::make_shared<QPromise<int>>();
    QFuture<int> ended = promise->future();
    promise->start();
    const auto settle = [promise](int code) {
        if (promise->future().isFinished())
            return;
        promise->addResult(code);
        promise->finish();
    };
    // The process outlives this call when the command keeps running; it goes once it ends.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, settle](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        settle(kNotStarted);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, settle](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit)
            settle(code);
        else
            settle(kCrashed);
        process->deleteLater();
    });
    QTimer::singleShot(options.patience, process, [settle] { settle(kStillRunning); });
    process->start();
    int code = co_await ended;
    if (code == 0 || code == kStillRunning)
        co_return true; // opened, or still running: the application it started holds the file
    qDebug().noquote() << u"⚠️ [LocalFileOpener] %1 did not open the file (%2); trying the URL launcher"_s
                              .arg(options.command)
                              .arg(code);
    const QUrl url = QUrl::fromLocalFile(absolute);
    if (options.launchUrl)
        co_return options.launchUrl(url);
    co_return launchThroughRegistry(url);
}

} // namespace zv::platform
