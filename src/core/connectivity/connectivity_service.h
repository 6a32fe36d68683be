#pragma once

#include "core/connectivity/connection_status.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace matrix {
struct SyncStatusUpdate;
}

namespace zv {

// Whether the server is reachable, judged only by the results of the Matrix sync loop: a sync that works means
// online, two or more failed syncs in a row mean a sync error. The status starts online at every start of the
// process and is never stored. Main thread only; nothing here throws.
class ConnectivityService : public QObject
{
    Q_OBJECT

public:
    // The process-wide service, created on first use. Tests make their own instances.
    static ConnectivityService& instance();

    explicit ConnectivityService(QObject* parent = nullptr);

    // The first call marks the service initialised and recomputes the status; later calls do nothing.
    void initialize();
    bool isInitialized() const { return initialized_; }

    void reportSyncSuccess();
    // A failed sync; its text becomes the status detail (none without one).
    void reportSyncError(const std::optional<QString>& errorText = std::nullopt);
    void reportSyncError(const std::exception_ptr& error);
    // Feeds one status report of the sync loop: a report that carries an error, or an error report, is a
    // failure (with the wrapped exception's text when the error wraps one); processing a received response or
    // finishing a cycle is a success; waiting and cleaning up leave the status alone.
    void reportSyncStatus(const matrix::SyncStatusUpdate& update);

    // The current status; only `online` quality counts as online.
    const ConnectionStatus& status() const { return status_; }

    // The status stream of one listener: `onStatus` receives the status current now, then every later change,
    // always from the event loop (never inside the call that changed it), until `context` is destroyed or the
    // returned connection is disconnected.
    QMetaObject::Connection listen(QObject* context, std::function<void(const ConnectionStatus&)> onStatus);

    // The status rule: online while the last sync succeeded or fewer than two failed in a row, else a sync
    // error with the last error text and the count.
    static ConnectionStatus resolveStatus(int failureCount, const std::optional<QString>& lastError,
        bool lastSyncSucceeded);

    // The text of an error, or of the exception it wraps (std::nested_exception); none for a null error.
    static std::optional<QString> errorText(const std::exception_ptr& error);

signals:
    // Every change of the status, emitted synchronously once it is the current one.
    void statusChanged(const zv::ConnectionStatus& status);

private:
    void recompute();

    ConnectionStatus status_ = ConnectionStatus::online();
    bool initialized_ = false;
    bool lastSyncSucceeded_ = true;
    std::optional<QString> lastError_;
    int failureCount_ = 0;
};

} // namespace zv
