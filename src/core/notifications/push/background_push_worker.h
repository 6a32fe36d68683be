#pragma once

#include "core/notifications/background/background_push_handler.h"
#include "platform/push/push_transport.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

namespace zv {

namespace platform {
class DatabaseFactory;
class PreferencesService;
} // namespace platform

// The background push context of this platform: a thread of its own that runs the background push handler with
// its own stores, database connections and preferences object, sharing no memory with the main context, and
// another that hosts the push transport, so that the homeserver is answered while a push is being handled. Pushes reach it while the application is not the active one; `isAppActive` is read
// on the worker's thread for each push and decides between the handler and `foreground` (queued to the
// main thread).
class BackgroundPushWorker final : public QObject
{
    Q_OBJECT

public:
    struct Setup
    {
        // The documents directory of the two databases.
        QString databaseDirectory;
        std::shared_ptr<platform::DatabaseFactory> databases;
        // Makes the worker's own preferences object on the shared file.
        std::function<std::shared_ptr<platform::PreferencesService>()> openPreferences;
        // Made on the transport's own thread; it lives there until the worker stops.
        std::function<std::unique_ptr<platform::PushTransport>()> makeTransport;
        // Called on the worker's thread; thread-safe.
        std::function<bool()> isAppActive;
        // The handler's presentation; its `show` runs on the worker's thread.
        BackgroundPushPresentation presentation;
        // Pushes for the foreground path, on the main thread.
        std::function<void(const platform::PushMessage&)> foreground;
        NotificationClock clock = systemNowMs;
    };

    explicit BackgroundPushWorker(Setup setup, QObject* parent = nullptr);
    ~BackgroundPushWorker() override;

    // Starts the thread and the transport; blocks until the transport is up.
    void start();
    void stop();

    // Asks the transport for a token and its gateway URL (safe from any thread once started).
    std::optional<QString> tokenFor(const QUrl& homeserver);
    std::optional<QUrl> notifyUrl();

    // How many pushes the handler finished (for waits in tests and benchmarks).
    quint64 handledCount() const { return handled_.load(); }

Q_SIGNALS:
    // On the worker's thread, after the handler finished a push.
    void pushHandled(const QString& eventId);

private:
    class Context;

    Setup setup_;
    std::unique_ptr<QThread> handlerThread_;
    std::unique_ptr<QThread> transportThread_;
    Context* context_ = nullptr;                     // lives on handlerThread_
    platform::PushTransport* transport_ = nullptr;   // lives on transportThread_
    std::atomic<quint64> handled_{0};
};

} // namespace zv
