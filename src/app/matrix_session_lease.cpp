#include "app/matrix_session_lease.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <QCoro/QCoroSignal>

#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr auto kLinkScheme = "zidirera";
constexpr auto kLinkHost = "login";

} // namespace

MatrixSessionLease::MatrixSessionLease(QString folder, int retryInterval, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), lockPath_(QDir(folder_).filePath(QString::fromLatin1(kLockFileName)))
{
    retry_ = new QTimer(this);
    retry_->setInterval(retryInterval);
    connect(retry_, &QTimer::timeout, this, &MatrixSessionLease::tryAcquire);
    attempt_.waiting = std::make_shared<platform::state::StateHolder<bool>>(false);
    attempt_.ready = platform::async::SharedTask<void>(awaitSettled(QPointer<MatrixSessionLease>(this)));
}

MatrixSessionLease::~MatrixSessionLease()
{
    if (!held_ && !failure_)
        fail(u"the lease was given up before it was held"_s);
    release();
}

void MatrixSessionLease::start()
{
    if (held_ || failure_ || retry_->isActive())
        return;
    if (!QDir().mkpath(folder_)) {
        fail(u"cannot create the folder of the session lock: "_s + folder_);
        return;
    }
    // A lock is stale only when the process that made it is gone; a live holder keeps it however long.
    lock_ = std::make_unique<QLockFile>(lockPath_);
    lock_->setStaleLockTime(0);
    tryAcquire();
    if (!held_ && !failure_)
        retry_->start();
}

void MatrixSessionLease::release()
{
    retry_->stop();
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    if (lock_ && held_)
        lock_->unlock();
    held_ = false;
}

QString MatrixSessionLease::serverName() const
{
    // The runtime folder belongs to the user alone (mode 0700), so no other user can stand in for the holder
    // and receive a sign-in link.
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(lockPath_).toUtf8(), QCryptographicHash::Sha256);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime).filePath(u"zentrivo-session-"_s + QString::fromLatin1(digest.toHex().left(16)));
}

void MatrixSessionLease::handOver(const QString& link)
{
    if (!isLoginLink(link))
        return;
    if (held_) {
        // A link this process already gave to the window that held the store then is not used twice.
        if (!sentLinks_.contains(link))
            emit linkReceived(link);
        return;
    }
    pendingLink_ = link;
    sendPendingLink();
}

bool MatrixSessionLease::isLoginLink(const QString& text)
{
    return loginLinkLocation(text).has_value();
}

std::optional<QString> MatrixSessionLease::loginLinkLocation(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1StringView(kLinkScheme), Qt::CaseInsensitive) != 0
        || url.host() != QLatin1StringView(kLinkHost) || !url.userInfo().isEmpty() || url.port() != -1)
        return std::nullopt;
    QString location = u"/"_s + QLatin1StringView(kLinkHost) + url.path(QUrl::FullyEncoded);
    // The redirect of a sign-on this application started carries its one-time state: it goes to the callback
    // route, the one place a login token is taken (after the state check), instead of the sign-in page, whose
    // redirect drops every token.
    const QUrlQuery query(url);
    const bool bareLink = url.path().isEmpty() || url.path() == u"/"_s;
    if (bareLink && !query.queryItemValue(u"state"_s).isEmpty())
        location = u"/login/sso-callback"_s;
    if (url.hasQuery())
        location += u"?"_s + url.query(QUrl::FullyEncoded);
    return location;
}

void MatrixSessionLease::tryAcquire()
{
    if (held_ || failure_)
        return;
    if (lock_->tryLock(0)) {
        held_ = true;
        retry_->stop();
        attempt_.waiting->set(false);
        listen();
        if (pendingLink_) {
            const QString link = *std::exchange(pendingLink_, std::nullopt);
            emit linkReceived(link);
        }
        emit settled();
        return;
    }
    if (lock_->error() != QLockFile::LockFailedError) {
        fail(u"cannot write the session lock "_s + lockPath_);
        return;
    }
    attempt_.waiting->set(true);
    sendPendingLink();
}

void MatrixSessionLease::listen()
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName();
    QDir().mkpath(QFileInfo(name).absolutePath());
    // This process holds the lock, so a socket left under the name belongs to a holder that died.
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) {
        qWarning().noquote() << u"⚠️ Sign-in links from other windows cannot be received: "_s + server_->errorString();
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &MatrixSessionLease::acceptConnection);
}

void MatrixSessionLease::acceptConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxLinkBytes && !socket->canReadLine()) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            const QString link = QString::fromUtf8(socket->readLine(kMaxLinkBytes + 1)).trimmed();
            socket->disconnectFromServer();
            if (isLoginLink(link))
                emit linkReceived(link);
        });
    }
}

void MatrixSessionLease::sendPendingLink()
{
    if (!pendingLink_ || sending_ || held_)
        return;
    sending_ = true;
    auto* socket = new QLocalSocket(this);
    const QByteArray line = pendingLink_->toUtf8() + '\n';
    connect(socket, &QLocalSocket::connected, socket, [socket, line] { socket->write(line); });
    connect(socket, &QLocalSocket::bytesWritten, socket, [this, socket](qint64) {
        if (socket->bytesToWrite() > 0)
            return;
        // Handed over: the holder routes it; this process only waits.
        if (pendingLink_)
            sentLinks_.append(*pendingLink_);
        pendingLink_.reset();
        socket->disconnectFromServer();
    });
    connect(socket, &QLocalSocket::disconnected, socket, [this, socket] {
        sending_ = false;
        socket->deleteLater();
    });
    // No holder listens yet: the next retry tries again.
    connect(socket, &QLocalSocket::errorOccurred, socket, [this, socket](QLocalSocket::LocalSocketError) {
        if (socket->state() == QLocalSocket::ConnectedState)
            return;
        sending_ = false;
        socket->deleteLater();
    });
    socket->connectToServer(serverName());
}

void MatrixSessionLease::fail(const QString& reason)
{
    if (held_ || failure_)
        return;
    failure_ = reason;
    retry_->stop();
    attempt_.waiting->set(false);
    emit settled();
}

QCoro::Task<void> MatrixSessionLease::awaitSettled(QPointer<MatrixSessionLease> lease)
{
    if (lease && !lease->held_ && !lease->failure_) {
        auto settled = qCoro(lease.data(), &MatrixSessionLease::settled);
        co_await settled;
    }
    if (!lease)
        throw std::runtime_error("the Matrix session lease is gone");
    if (lease->failure_) {
        const QString reason = *lease->failure_;
        throw std::runtime_error(reason.toStdString());
    }
}

namespace {

QPointer<MatrixSessionLease>& platformLeaseSlot()
{
    static QPointer<MatrixSessionLease> lease;
    return lease;
}

std::optional<MatrixSessionLeaseAttempt>& attemptSlot()
{
    static std::optional<MatrixSessionLeaseAttempt> attempt;
    return attempt;
}

} // namespace

MatrixSessionLeaseAttempt requestPlatformMatrixSessionLease()
{
    QPointer<MatrixSessionLease>& lease = platformLeaseSlot();
    if (!lease) {
        // Lives as long as the application object: the lock goes when the process ends normally, and a lock
        // left by a crash is found stale because its process is gone.
        lease = new MatrixSessionLease(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                       MatrixSessionLease::kRetryIntervalMs, QCoreApplication::instance());
        lease->start();
    }
    return lease->attempt();
}

MatrixSessionLease* platformMatrixSessionLease()
{
    return platformLeaseSlot();
}

MatrixSessionLeaseAttempt acquireMatrixSessionLease()
{
    auto& attempt = attemptSlot();
    if (!attempt)
        attempt = requestPlatformMatrixSessionLease();
    return *attempt;
}

QCoro::Task<void> runMatrixSessionGate(std::function<QCoro::Task<void>()> body, MatrixSessionLeaseAttempt attempt,
                                       std::function<void()> showWaitingApp)
{
    auto shown = std::make_shared<bool>(false);
    const auto onWaitingChanged = [shown, waiting = attempt.waiting, showWaitingApp] {
        if (*shown || !waiting->value())
            return;
        *shown = true;
        if (showWaitingApp)
            showWaitingApp();
    };
    QMetaObject::Connection listener =
        QObject::connect(attempt.waiting.get(), &platform::state::StateHolderBase::changed, onWaitingChanged);
    onWaitingChanged();
    try {
        co_await attempt.ready;
    } catch (...) {
        QObject::disconnect(listener);
        throw;
    }
    QObject::disconnect(listener);
    auto work = body();
    co_await work;
}

} // namespace zv
