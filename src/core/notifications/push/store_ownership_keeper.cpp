#include "core/notifications/push/store_ownership_keeper.h"

#include <QCoreApplication>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace zv {

StoreOwnershipKeeper::StoreOwnershipKeeper(std::shared_ptr<platform::PreferencesService> preferences,
    std::function<void()> cancelBackgroundSummaryOnResume, NotificationClock clock, QObject* parent)
    : QObject(parent)
    , foreground_(preferences, clock)
    , lock_(preferences, clock)
    , cancelSummary_(std::move(cancelBackgroundSummaryOnResume))
{
    renewal_.setInterval(kRenewalMs);
    connect(&renewal_, &QTimer::timeout, this, &StoreOwnershipKeeper::renewNow);
}

StoreOwnershipKeeper::~StoreOwnershipKeeper()
{
    stop();
}

void StoreOwnershipKeeper::start()
{
    if (started_)
        return;
    started_ = true;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        lifecycle_ = connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            switch (state) {
            case Qt::ApplicationActive:
                didChangeAppLifecycleState(LifecycleState::resumed);
                break;
            case Qt::ApplicationInactive:
                didChangeAppLifecycleState(LifecycleState::inactive);
                break;
            case Qt::ApplicationHidden:
                didChangeAppLifecycleState(LifecycleState::hidden);
                break;
            case Qt::ApplicationSuspended:
                didChangeAppLifecycleState(LifecycleState::paused);
                break;
            }
        });
        connect(app, &QCoreApplication::aboutToQuit, this,
            [this] { didChangeAppLifecycleState(LifecycleState::detached); });
    }
    foreground_.markForeground();
    holdsLease_ = lock_.acquire();
    if (!holdsLease_)
        notificationConsole(u"ℹ️ [StoreLock] Isolate chính chưa giành được khoá, sẽ thử lại"_s);
    renewal_.start();
}

void StoreOwnershipKeeper::renewNow()
{
    if (holdsLease_) {
        if (!lock_.renew()) {
            holdsLease_ = false;
            notificationConsole(u"⚠️ [StoreLock] Isolate chính mất khoá, sẽ giành lại"_s);
        }
    } else {
        holdsLease_ = lock_.acquire();
    }
}

void StoreOwnershipKeeper::stop()
{
    if (!started_)
        return;
    renewal_.stop();
    if (holdsLease_) {
        lock_.release();
        holdsLease_ = false;
    }
    if (auto* app = QCoreApplication::instance())
        disconnect(app, nullptr, this, nullptr);
    lifecycle_ = {};
    started_ = false;
}

void StoreOwnershipKeeper::didChangeAppLifecycleState(LifecycleState state)
{
    switch (state) {
    case LifecycleState::resumed:
        foreground_.markForeground();
        if (cancelSummary_)
            cancelSummary_();
        break;
    case LifecycleState::inactive:
    case LifecycleState::hidden:
    case LifecycleState::paused:
        foreground_.markBackground();
        break;
    case LifecycleState::detached:
        foreground_.markBackground();
        stop();
        break;
    }
}

} // namespace zv
