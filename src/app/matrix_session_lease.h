#pragma once

#include "platform/async/shared_task.h"
#include "platform/state/state_holder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLockFile;
class QTimer;

namespace zv {

// The outcome of asking for the Matrix store of this user: `ready` completes when this process holds the
// store (it fails when the lease cannot be had), `waiting` is true while another process holds it and this
// one waits. Copies share both.
struct MatrixSessionLeaseAttempt {
    platform::async::SharedTask<void> ready;
    std::shared_ptr<platform::state::StateHolder<bool>> waiting;
};

// The lease behind an attempt: a lock file in the application's data folder that one process of the user
// holds at a time. While this process waits it tries again every `retryInterval`; a lock left by a process
// that died is taken over. The holder listens on a local socket that only the same user may reach, so that a
// sign-in link opened in a waiting process ends in the window that holds the store.
class MatrixSessionLease : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRetryIntervalMs = 500;
    // A link longer than this is not a sign-in link; the connection is dropped.
    static constexpr int kMaxLinkBytes = 8192;
    static constexpr const char* kLockFileName = "vanu_matrix_session.lock";

    // `folder`: where the lock file lies (created when missing).
    explicit MatrixSessionLease(QString folder, int retryInterval = kRetryIntervalMs, QObject* parent = nullptr);
    ~MatrixSessionLease() override;

    // Tries once at once; then, while another process holds the lock, again on every interval.
    void start();
    // Gives the lease up: the lock file goes and the local socket closes.
    void release();

    bool isHeld() const { return held_; }
    const QString& lockFilePath() const { return lockPath_; }
    // The local socket's name: derived from the lock file's path, so every process of one data folder
    // finds the same holder.
    QString serverName() const;

    // Hands `link` to the holder as soon as one listens (this process waiting), or reports it here at once
    // (this process holding). Only links of the application's sign-in scheme are passed on.
    void handOver(const QString& link);

    MatrixSessionLeaseAttempt attempt() const { return attempt_; }

    // Whether `text` is a sign-in link of the application ("zidirera://login..."), as given on a command line.
    static bool isLoginLink(const QString& text);
    // The router location a sign-in link stands for: "zidirera://login/sso-callback?x=1" is
    // "/login/sso-callback?x=1". The in-app sign-on's own redirect, "zidirera://login?state=..." (with the
    // login token when the system browser finished the sign-on), is the sign-on callback
    // "/login/sso-callback?state=...", where the token counts only with the one-time state of a waiting
    // sign-on. None for any other text.
    static std::optional<QString> loginLinkLocation(const QString& link);

signals:
    // The holder received a sign-in link from a waiting process (or from handOver while holding).
    void linkReceived(const QString& link);
    // The lease was taken or could not be had; `ready` completes after this.
    void settled();

private:
    void tryAcquire();
    void listen();
    void acceptConnection();
    void sendPendingLink();
    void fail(const QString& reason);
    static QCoro::Task<void> awaitSettled(QPointer<MatrixSessionLease> lease);

    QString folder_;
    QString lockPath_;
    std::unique_ptr<QLockFile> lock_;
    QTimer* retry_ = nullptr;
    QLocalServer* server_ = nullptr;
    bool held_ = false;
    std::optional<QString> failure_;
    std::optional<QString> pendingLink_;
    QStringList sentLinks_;
    bool sending_ = false;
    MatrixSessionLeaseAttempt attempt_;
};

// Asks the platform for the lease: on Linux the lock file "vanu_matrix_session.lock" in the application's
// data folder. The lease lives as long as the process.
MatrixSessionLeaseAttempt requestPlatformMatrixSessionLease();
// The process-wide lease behind requestPlatformMatrixSessionLease (none before the first request).
MatrixSessionLease* platformMatrixSessionLease();
// Asks once per process and returns that same attempt on every later call.
MatrixSessionLeaseAttempt acquireMatrixSessionLease();

// Runs `body` once the lease is held. While the attempt waits, `showWaitingApp` is called (once at most,
// however often the waiting flag changes); after `ready` the flag is no longer watched. A failure of `ready`
// is rethrown and `body` does not run.
QCoro::Task<void> runMatrixSessionGate(std::function<QCoro::Task<void>()> body, MatrixSessionLeaseAttempt attempt,
                                       std::function<void()> showWaitingApp);

} // namespace zv
