#pragma once

#include "app/matrix_session_lease.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>

namespace zv {

// The steps of bringing the application up, in the order they run. The plain steps must succeed: a failure
// ends start-up in the top-level error handler and nothing is mounted. The guarded steps print their failure
// to the console and start-up goes on. A step left empty belongs to a service this build does not have and is
// skipped without a line.
//
// No pixel of the first frame needs push, the call bridge, the store-owner keeper or the notification context
// purge: they start after the root view is mounted and its first frame is out (afterFirstFrame), in this order.
struct StartupSteps {
    using Step = std::function<void()>;
    using AsyncStep = std::function<QCoro::Task<void>()>;

    Step registerFontLicenses;
    Step installSdkLogBridge;
    Step initializeImageCache;
    Step initializeConnectivity;

    // Guarded, under notificationSettingsTimeout; the work is not cancelled when the limit passes. Before the
    // Matrix service: restoring the session makes its user's settings the current ones, which this must not undo.
    AsyncStep initializeNotificationSettings;

    std::function<MatrixSessionLeaseAttempt()> acquireLease;
    // Runs once the lease is held; a failure is printed and start-up goes on signed out.
    AsyncStep initializeMatrix;
    // Fills the cached onboarding flag the sign-in redirect reads; a failure is ignored.
    Step readOnboardingFlag;

    // Puts the waiting screen up while another window holds the Matrix store.
    Step showWaitingApp;
    // Mounts the root view in place of whatever is shown.
    Step mountRootView;
    // Calls its argument once the mounted root view's first frame has been painted; empty: at once.
    std::function<void(std::function<void()>)> afterFirstFrame;

    // After the first frame.
    // Guarded as one: initialise, ask for permission (the answer is not used), then start dropping the
    // background summary without waiting for it. A failure skips the calls after it.
    AsyncStep initializePushNotifications;
    AsyncStep requestPushPermission;
    Step cancelBackgroundSummaryOnResume;
    // Guarded.
    AsyncStep initializeCallKit;
    // Guarded; prints nothing on success.
    AsyncStep startStoreOwnershipKeeper;
    // Started and not waited for; it guards itself.
    Step purgeNotificationContextIfDue;

    // One developer console line.
    std::function<void(const QString&)> print;
    std::chrono::milliseconds notificationSettingsTimeout{3000};
};

// The text of a failure as the console and the log show it.
QString startupErrorText(std::exception_ptr error);

// The top-level error handler: logs "Uncaught zone error: <error>" under "ZONE" and prints
// "🔥 Uncaught error in main: <error>". The process goes on.
void reportZoneError(std::exception_ptr error, const std::function<void(const QString&)>& print);

// The start-up body: every step in order. A failure of a plain step, or of the lease, escapes (and the steps
// after the first frame do not run).
QCoro::Task<void> runStartup(StartupSteps steps);

// Starts the body inside the top-level error handler and returns at once; the task completes when start-up
// has ended, successfully or in the handler.
QCoro::Task<void> startApplication(StartupSteps steps);

// Prints a developer console line (stderr through Qt's message handler).
void printConsoleLine(const QString& line);

} // namespace zv
