#pragma once

#include "core/matrix/devices/alert_session.h"
#include "core/matrix/devices/new_device_login_alert.h"
#include "platform/async/shared_task.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Client;
}

namespace zv {

namespace platform {
class PreferencesService;
}

// Finds devices of the signed-in account that this machine has not seen before and raises one alert for each,
// for the one presenter (the in-app notification overlay) to show. The device ids this machine knows are kept
// per user in the preferences store; the first check of an account on a machine records every existing device
// without an alert. Everything is tied to one session (client object, owner hash, session generation): memory
// is emptied when another session checks, and results of an earlier one are dropped. Main thread only.
class SecurityAlertService : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxStoredPending = 128;

    // How a device deletion answers the server's user-interactive authentication.
    struct KickAuthentication
    {
        // The account password, or none when the user cancels.
        std::function<QCoro::Task<std::optional<QString>>()> askPassword;
        // Lets the user complete a stage on the server's fallback page; true once done.
        std::function<QCoro::Task<bool>(QUrl fallback)> openFallback;
        // The account signed in by single sign-on.
        bool preferSso = false;
    };

    // The process-wide service. The Matrix service hands it its session with setSession.
    static SecurityAlertService& instance();

    // Over the given preferences store; null means the registered one, looked up at each use.
    explicit SecurityAlertService(std::shared_ptr<AlertSession> session = nullptr,
        std::shared_ptr<platform::PreferencesService> preferences = nullptr, QObject* parent = nullptr);
    ~SecurityAlertService() override;

    void setSession(std::shared_ptr<AlertSession> session);

    // Runs a device check for the client, or joins the one running (which then runs once more when it ends).
    // Does nothing for a client without user id, device id or access token. A failure (above all a failed
    // device-list request) ends the pass with a console line and leaves the state as it was; the next call
    // checks again.
    QCoro::Task<void> checkNewDevices(matrix::Client* client);

    // The pending alerts that are current and not being presented, in the order they were raised.
    QList<NewDeviceLoginAlert> pendingAlerts() const;
    bool isCurrentAlert(const NewDeviceLoginAlert& alert) const;
    // True when the alert is current, nothing else is being presented and it is the one pending for its device.
    bool claimPresentation(const NewDeviceLoginAlert& alert);
    void releasePresentation(const NewDeviceLoginAlert& alert);
    // The alert's dialog reached the screen: the device is known from now on and never alerted again.
    QCoro::Task<void> markPresented(NewDeviceLoginAlert alert);
    // Signs the device out of the account; the server's authentication is answered through `auth`. False for
    // a session that is no longer current, when the user cancels, and when the deletion fails.
    QCoro::Task<bool> kickDevice(matrix::Client* client, QString deviceId, KickAuthentication auth);
    // kickDevice with the alert's own client and device.
    QCoro::Task<bool> kickAlertDevice(NewDeviceLoginAlert alert, KickAuthentication auth);

    // "vanu_known_devices_" and the user id with ":" as "_", "@" removed and "/" as "_".
    static QString storageKey(const QString& userId);
    // Lower-case hex SHA-256 of "<homeserver>|<user id>|<device id>".
    static QString ownerHashOf(const matrix::Client& client);

signals:
    // Every pending alert at the end of each check, also those raised by earlier checks and not yet presented.
    void newDeviceAlert(const zv::NewDeviceLoginAlert& alert);

private:
    bool current(const matrix::Client* client, const QString& owner, qint64 generation) const;
    qint64 sessionGeneration() const;
    QCoro::Task<void> runTrailing(QPointer<matrix::Client> client, QString owner, qint64 generation);
    QCoro::Task<void> checkOnce(QPointer<matrix::Client> client, QString owner, qint64 generation);
    QCoro::Task<void> settleCheck(std::shared_ptr<int> token, QCoro::Task<void> check);

    QSet<QString> loadKnownDevices(const QString& userId) const;
    bool saveKnownDevices(const QString& userId, const QSet<QString>& ids) const;
    QSet<QString> loadPending(const QString& owner) const;
    void savePending(const QString& owner) const;
    QStringList pendingIds() const;
    std::optional<NewDeviceLoginAlert> pendingFor(const QString& deviceId) const;
    void dropPending(const QString& deviceId);

    std::shared_ptr<AlertSession> session_;
    std::shared_ptr<platform::PreferencesService> preferences_;

    std::vector<NewDeviceLoginAlert> pending_;
    QSet<QString> presenting_;
    QSet<QString> handled_;
    QSet<QString> known_;
    QPointer<matrix::Client> client_;
    QString ownerHash_;
    qint64 generation_ = -1;
    platform::async::SharedTask<void> inFlight_;
    // Identifies the check in flight, so that a check that ends after a newer one started forgets nothing.
    std::shared_ptr<int> inFlightToken_;
    bool trailing_ = false;
};

} // namespace zv
