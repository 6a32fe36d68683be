#include "app/app_startup.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/services/app_log_service.h"
#include "platform/async/timeout.h"

#include <QDebug>
#include <QFuture>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Runs one guarded step: its failure becomes "<prefix><error>" on the console.
QCoro::Task<bool> guarded(StartupSteps::AsyncStep step, QString failurePrefix, std::function<void(const QString&)> print)
{
    try {
        auto work = step();
        co_await work;
    } catch (...) {
        const QString text = startupErrorText(std::current_exception());
        print(failurePrefix + text);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> initializeMatrixStep(StartupSteps::AsyncStep initialize, std::function<void(const QString&)> print)
{
    if (!initialize)
        co_return;
    print(u"🔐 Initializing Matrix service..."_s);
    try {
        auto work = initialize();
        co_await work;
        print(u"✅ Matrix service initialized"_s);
    } catch (...) {
        const QString text = startupErrorText(std::current_exception());
        print(u"⚠️ Matrix init failed: "_s + text + u" - will retry on login"_s);
    }
}

QCoro::Task<void> pushNotificationsStep(StartupSteps steps)
{
    auto work = steps.initializePushNotifications();
    co_await work;
    if (steps.requestPushPermission) {
        auto permission = steps.requestPushPermission();
        co_await permission;
    }
    if (steps.cancelBackgroundSummaryOnResume)
        steps.cancelBackgroundSummaryOnResume();
}

QCoro::Task<void> notificationSettingsStep(StartupSteps::AsyncStep initialize, std::chrono::milliseconds limit)
{
    auto work = platform::async::withTimeout(initialize(), limit);
    co_await work;
}

// The services no pixel of the first frame needs, in their order.
QCoro::Task<void> afterFirstFrameSteps(StartupSteps steps, std::function<void(const QString&)> print)
{
    if (steps.initializePushNotifications) {
        StartupSteps::AsyncStep push = [steps] { return pushNotificationsStep(steps); };
        auto step = guarded(push, u"⚠️ Notification service init error: "_s, print);
        const bool succeeded = co_await step;
        if (succeeded)
            print(u"✅ Push notification service initialized"_s);
    }
    if (steps.initializeCallKit) {
        auto step = guarded(steps.initializeCallKit, u"⚠️ CallKit init error: "_s, print);
        const bool succeeded = co_await step;
        if (succeeded)
            print(u"✅ CallKit service initialized"_s);
    }
    if (steps.startStoreOwnershipKeeper) {
        auto step = guarded(steps.startStoreOwnershipKeeper, u"⚠️ Store ownership lock error: "_s, print);
        co_await step;
    }
    if (steps.purgeNotificationContextIfDue)
        steps.purgeNotificationContextIfDue();
}

} // namespace

QString startupErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MatrixServiceError& failure) {
        return failure.toString();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

void reportZoneError(std::exception_ptr error, const std::function<void(const QString&)>& print)
{
    const QString text = startupErrorText(error);
    // C++ exceptions carry no stack trace; the error's text is all there is to log and print.
    AppLogService::error(u"Uncaught zone error: "_s + text, {.error = text, .stackTrace = std::nullopt, .tag = u"ZONE"_s});
    print(u"🔥 Uncaught error in main: "_s + text);
}

void printConsoleLine(const QString& line)
{
    qInfo().noquote() << line;
}

QCoro::Task<void> runStartup(StartupSteps steps)
{
    std::function<void(const QString&)> print = steps.print;
    if (!print)
        print = printConsoleLine;

    if (steps.registerFontLicenses)
        steps.registerFontLicenses();
    if (steps.installSdkLogBridge)
        steps.installSdkLogBridge();
    if (steps.initializeImageCache)
        steps.initializeImageCache();
    if (steps.initializeConnectivity)
        steps.initializeConnectivity();

    if (steps.initializeNotificationSettings) {
        StartupSteps::AsyncStep bounded = [initialize = steps.initializeNotificationSettings,
                                           limit = steps.notificationSettingsTimeout] {
            return notificationSettingsStep(initialize, limit);
        };
        auto step = guarded(bounded, u"⚠️ Notification settings init error: "_s, print);
        const bool succeeded = co_await step;
        if (succeeded)
            print(u"✅ Notification settings initialized"_s);
    }

    MatrixSessionLeaseAttempt attempt;
    if (steps.acquireLease)
        attempt = steps.acquireLease();
    else
        attempt = acquireMatrixSessionLease();
    StartupSteps::AsyncStep matrixStep = [initialize = steps.initializeMatrix, print] {
        return initializeMatrixStep(initialize, print);
    };
    auto gate = runMatrixSessionGate(matrixStep, attempt, steps.showWaitingApp);
    co_await gate;

    if (steps.readOnboardingFlag) {
        try {
            steps.readOnboardingFlag();
        } catch (...) {
            // The flag then reads as not seen; the first run's onboarding is shown again at worst.
        }
    }
    if (steps.mountRootView)
        steps.mountRootView();

    if (steps.afterFirstFrame) {
        auto shown = std::make_shared<QPromise<void>>();
        shown->start();
        QFuture<void> painted = shown->future();
        // Should the call never come (the view went first: the application is closing), the promise goes with
        // the callback, cancelled, and the services are not started.
        steps.afterFirstFrame([promise = std::move(shown)] { promise->finish(); });
        co_await painted;
        if (painted.isCanceled())
            co_return;
    }
    auto rest = afterFirstFrameSteps(steps, print);
    co_await rest;
}

QCoro::Task<void> startApplication(StartupSteps steps)
{
    std::function<void(const QString&)> print = steps.print;
    if (!print)
        print = printConsoleLine;
    try {
        auto body = runStartup(std::move(steps));
        co_await body;
    } catch (...) {
        reportZoneError(std::current_exception(), print);
    }
}

} // namespace zv
