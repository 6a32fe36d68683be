#include "core/connectivity/connectivity_service.h"

#include "platform/matrix/client/sync_status.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

ConnectivityService& ConnectivityService::instance()
{
    static ConnectivityService service;
    return service;
}

ConnectivityService::ConnectivityService(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<ConnectionStatus>();
}

void ConnectivityService::initialize()
{
    if (initialized_)
        return;
    initialized_ = true;
    recompute();
}

void ConnectivityService::reportSyncSuccess()
{
    if (lastSyncSucceeded_ && failureCount_ == 0)
        return;
    lastSyncSucceeded_ = true;
    lastError_.reset();
    failureCount_ = 0;
    recompute();
}

void ConnectivityService::reportSyncError(const std::optional<QString>& errorText)
{
    lastSyncSucceeded_ = false;
    lastError_ = errorText;
    ++failureCount_;
    recompute();
}

void ConnectivityService::reportSyncError(const std::exception_ptr& error)
{
    reportSyncError(errorText(error));
}

void ConnectivityService::reportSyncStatus(const matrix::SyncStatusUpdate& update)
{
    if (update.error || update.status == matrix::SyncStatus::Error) {
        reportSyncError(update.error);
        return;
    }
    if (update.status == matrix::SyncStatus::Processing || update.status == matrix::SyncStatus::Finished)
        reportSyncSuccess();
}

QMetaObject::Connection ConnectivityService::listen(QObject* context,
    std::function<void(const ConnectionStatus&)> onStatus)
{
    // The first value goes through the event queue like every later one, so the order is kept.
    QMetaObject::invokeMethod(context, [onStatus, status = status_] { onStatus(status); }, Qt::QueuedConnection);
    return connect(this, &ConnectivityService::statusChanged, context, std::move(onStatus), Qt::QueuedConnection);
}

ConnectionStatus ConnectivityService::resolveStatus(int failureCount, const std::optional<QString>& lastError,
    bool lastSyncSucceeded)
{
    if (lastSyncSucceeded || failureCount < 2)
        return ConnectionStatus::online();
    return ConnectionStatus{ConnectionQuality::syncError, lastError, failureCount};
}

std::optional<QString> ConnectivityService::errorText(const std::exception_ptr& error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const std::nested_exception& wrapper) {
        if (wrapper.nested_ptr()) {
            if (auto inner = errorText(wrapper.nested_ptr()))
                return inner;
        }
        if (const auto* outer = dynamic_cast<const std::exception*>(&wrapper))
            return QString::fromUtf8(outer->what());
        return u"unknown error"_s;
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

void ConnectivityService::recompute()
{
    ConnectionStatus next = resolveStatus(failureCount_, lastError_, lastSyncSucceeded_);
    if (next == status_)
        return;
    status_ = std::move(next);
    emit statusChanged(status_);
}

} // namespace zv
