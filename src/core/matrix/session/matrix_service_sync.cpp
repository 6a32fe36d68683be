// Sync start and stop: what the rest of the system learns from the client's sync loop, and the check of
// this device's name and of new devices once per start.
#include "core/matrix/session/matrix_service.h"

#include "core/matrix/server/local_http_interceptor.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/session/matrix_service_internal.h"
#include "core/matrix/session/matrix_session_hooks.h"
#include "core/services/app_log_service.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room_list.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace zv {

using namespace session_detail;

namespace {

constexpr qint64 kSlowPhaseMs = 999;

const QStringList kGenericDeviceNames{u"Vanu Dev"_s, u"Vanu"_s, u"i-Zentrivo macOS"_s};

std::exception_ptr underlying(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::nested_exception& nested) {
        if (nested.nested_ptr())
            return nested.nested_ptr();
    } catch (...) {
    }
    return error;
}

} // namespace

// The client one _startSync call bound, with the stopwatches of the sync phases it times.
struct MatrixService::SyncWatch
{
    QPointer<matrix::Client> client;
    std::optional<QElapsedTimer> processing;
    std::optional<QElapsedTimer> cleanup;
};

QCoro::Task<void> MatrixService::startSync()
{
    if (!client_ || !client_->isLogged())
        co_return;
    matrix::Client* client = client_.get();
    setState(MatrixServiceState::syncing);

    QObject::disconnect(syncStatusConnection_);
    auto watch = std::make_shared<SyncWatch>();
    watch->client = client;
    syncStatusConnection_ = connect(client, &matrix::Client::syncStatusChanged, this,
        [this, watch](const matrix::SyncStatusUpdate& update) { onSyncStatus(watch, update); });

    client->setSyncPresence(u"online"_s);
    bindSessionServices(client);
    AppLogService::matrix(u"✅ Tiến trình Matrix Sync đã kích hoạt với lazy loading"_s);

    QObject::disconnect(syncUpdateConnection_);
    syncUpdateConnection_ = connect(client, &matrix::Client::syncUpdate, this,
        [this, watch](const nlohmann::json& response) { onSyncUpdate(watch, response); });

    client->startSync();
    detach(hooks_->registerMatrixPusher(client), u"⚠️ Matrix pusher registration skipped: "_s);
    QTimer::singleShot(0, this, [this, watch] {
        detach(runDeviceCheck(watch), u"Device check: "_s);
    });
}

void MatrixService::onSyncStatus(const std::shared_ptr<SyncWatch>& watch, const matrix::SyncStatusUpdate& update)
{
    using matrix::SyncStatus;
    matrix::Client* client = watch->client.data();
    if (!client || client != client_.get())
        return;
    const SyncStatus status = update.status;
    const bool failed = update.error != nullptr || status == SyncStatus::Error;
    const int rooms = client->isLogged() ? client->rooms().size() : 0;

    if (failed || status == SyncStatus::WaitingForResponse)
        watch->processing.reset();
    if (status == SyncStatus::Processing) {
        watch->processing.emplace();
        watch->processing->start();
    }
    if (status == SyncStatus::CleaningUp) {
        auto stopwatch = std::exchange(watch->processing, std::nullopt);
        if (stopwatch && stopwatch->elapsed() > kSlowPhaseMs)
            AppLogService::warn(u"Giai đoạn sync processing mất "_s + QString::number(stopwatch->elapsed()) + u"ms ("_s
                    + QString::number(rooms) + u" phòng)"_s,
                {.details = std::nullopt, .tag = u"PERF-SYNC"_s});
    }
    if (failed || status == SyncStatus::WaitingForResponse || status == SyncStatus::Processing)
        watch->cleanup.reset();

    if (!update.error) {
        if (status == SyncStatus::CleaningUp) {
            watch->cleanup.emplace();
            watch->cleanup->start();
        } else if (status == SyncStatus::Finished) {
            auto stopwatch = std::exchange(watch->cleanup, std::nullopt);
            if (stopwatch && stopwatch->elapsed() > kSlowPhaseMs)
                AppLogService::warn(u"Giai đoạn sync cleaningUp mất "_s + QString::number(stopwatch->elapsed())
                        + u"ms (wall-time, gồm scheduling; chưa xác định tác vụ gây chậm)"_s,
                    {.details = std::nullopt, .tag = u"PERF-SYNC"_s});
            AppLogService::reportNetworkRecovered();
            AppLogService::matrix(u"Matrix Sync cập nhật thành công (Số phòng: "_s + QString::number(rooms) + u")"_s);
            hooks_->autoSyncMyPublicWall();
        }
        if (status == SyncStatus::Processing || status == SyncStatus::Finished)
            hooks_->reportSyncSuccess();
        return;
    }

    const std::exception_ptr error = underlying(update.error);
    const QString text = describe(error);
    if (LocalHttpInterceptor::isTransientNetworkFailure(error))
        AppLogService::reportNetworkFailure(text, u"MATRIX"_s);
    else
        AppLogService::error(u"Matrix Sync Lỗi: "_s + text, {.error = std::nullopt, .stackTrace = std::nullopt, .tag = u"MATRIX"_s});
    hooks_->reportSyncError(error);
}

void MatrixService::onSyncUpdate(const std::shared_ptr<SyncWatch>& watch, const nlohmann::json& response)
{
    matrix::Client* client = watch->client.data();
    if (!client || client != client_.get())
        return;
    const auto lists = response.find("device_lists");
    if (lists == response.end() || !lists->is_object())
        return;
    const auto changed = lists->find("changed");
    if (changed == lists->end() || !changed->is_array())
        return;
    const std::string own = platform::json::toStdString(client->userId());
    for (const auto& id : *changed) {
        if (id.is_string() && id.get<std::string>() == own) {
            detach(hooks_->checkNewDevices(client), u"Security alert re-check error: "_s);
            return;
        }
    }
}

QCoro::Task<void> MatrixService::runDeviceCheck(std::shared_ptr<SyncWatch> watch)
{
    const QPointer<matrix::Client> client = watch->client;
    // The service may go (the process ends) while a request of the check is under way.
    const QPointer<MatrixService> self(this);
    auto isCurrent = [self, client] { return self && client && client.data() == self->client_.get(); };
    if (!isCurrent())
        co_return;
    const QString deviceId = client->deviceId();
    if (!deviceId.isEmpty()) {
        try {
            auto listing = crypto_->getDevicesDeduped(client.data());
            const auto devices = co_await std::move(listing);
            if (!isCurrent())
                co_return;
            const matrix::Device* own = nullptr;
            if (devices) {
                for (const auto& device : *devices) {
                    if (device.deviceId == deviceId) {
                        own = &device;
                        break;
                    }
                }
            }
            const bool generic = !own || own->displayName.trimmed().isEmpty()
                || kGenericDeviceNames.contains(own->displayName);
            if (generic) {
                const QString name = MatrixConfig::deviceDisplayNameFor(deviceId);
                auto renaming = crypto_->updateDeviceDisplayName(client.data(), deviceId, name);
                co_await std::move(renaming);
                if (isCurrent())
                    AppLogService::matrix(u"✅ Tự động cập nhật tên thiết bị thành: "_s + name);
            }
        } catch (...) {
            consoleWarning(u"Device rename check: "_s + describe(std::current_exception()));
        }
    }
    if (!isCurrent())
        co_return;
    try {
        auto checking = hooks_->checkNewDevices(client.data());
        co_await std::move(checking);
    } catch (...) {
        consoleWarning(u"Security alert check error: "_s + describe(std::current_exception()));
    }
}

QCoro::Task<void> MatrixService::stopSync()
{
    QObject::disconnect(syncStatusConnection_);
    QObject::disconnect(syncUpdateConnection_);
    syncStatusConnection_ = {};
    syncUpdateConnection_ = {};
    if (client_) {
        QPointer<matrix::Client> client(client_.get());
        co_await client->stopSync();
    }
}

void MatrixService::startSyncManually()
{
    consoleInfo(u"ℹ️ [MatrixService] Kết nối lại sync theo yêu cầu"_s);
    detach(startSync(), u"⚠️ [MatrixService] Sync: "_s);
}

} // namespace zv
