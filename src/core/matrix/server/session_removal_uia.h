#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zv {

// Runs the user-interactive authentication of a device deletion: the deletion is tried without auth, and
// each 401 challenge is answered with the password or a fallback page until the server accepts, the user
// declines, or the session the run belongs to stops being current. One run at a time per instance; main thread
// only.
class SessionRemovalUia
{
public:
    static constexpr int kMaxAttempts = 16;

    // Deletes the devices with the given auth dict (none on the first attempt); yields the deletion's result.
    using DeleteDevices = std::function<QCoro::Task<int>(QStringList deviceIds, std::optional<nlohmann::json> auth)>;

    struct Request {
        // Asks the user to confirm; true goes on. Unset: the user already confirmed (e.g. in an alert dialog).
        std::function<QCoro::Task<bool>()> confirm;
        // Lets the user complete a stage on the server's fallback page; true once the user says it is done.
        std::function<QCoro::Task<bool>(QUrl fallback)> openFallback;
        QUrl homeserver;
        // True while the run still belongs to the caller's current snapshot and session.
        std::function<bool()> isCurrent;
        // The account password, or none when the user cancels.
        std::function<QCoro::Task<std::optional<QString>>()> askPassword;
        // The account signed in by single sign-on: its stage is preferred when offered.
        bool preferSso = false;
        DeleteDevices deleteDevices;
        QStringList deviceIds;
        QString userId;
    };

    SessionRemovalUia();
    SessionRemovalUia(const SessionRemovalUia&) = delete;
    SessionRemovalUia& operator=(const SessionRemovalUia&) = delete;

    // The deletion's result; none when declined, cancelled, no longer current, or a run is already busy.
    // Failures other than a matching authentication challenge (a 401 with flows and the run's session) are
    // passed on; a server still asking after 16 attempts fails with std::runtime_error "UIA did not complete".
    QCoro::Task<std::optional<int>> run(Request request);

    bool isBusy() const { return *busy_; }

    // Deletes devices through POST /delete_devices on this session; yields the number of ids deleted.
    static DeleteDevices deleteDevicesWith(std::shared_ptr<matrix::Api> api);

    // The stages the client may do next: for each flow at least as long as what was completed whose first
    // stages hold every completed stage, the following stage; in flow order, without repeats.
    static QStringList nextStages(const std::vector<QStringList>& flows, const QStringList& completed);

private:
    std::shared_ptr<bool> busy_;
};

} // namespace zv
