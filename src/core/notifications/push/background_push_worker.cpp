#include "core/notifications/push/background_push_worker.h"

#include "core/notifications/background/app_foreground_state.h"
#include "core/notifications/background/push_request_store.h"

#include <QEventLoop>
#include <QMetaObject>

#include <future>
#include <utility>
#include <QMutex>
#include <QMutexLocker>

using namespace Qt::StringLiterals;

namespace zv {

// What the handler's thread owns: the stores and the handler.
class BackgroundPushWorker::Context final : public QObject
{
public:
    Context(BackgroundPushWorker& worker, const Setup& setup)
        : worker_(worker)
        , preferences_(setup.openPreferences())
        , queue_(setup.databaseDirectory, setup.databases, preferences_, setup.clock)
        , digest_(preferences_, setup.clock)
        , foreground_(preferences_, setup.clock)
        , contexts_(setup.databaseDirectory, setup.databases)
        , handler_(queue_, digest_, foreground_, contexts_, setup.presentation, setup.clock)
        , isAppActive_(setup.isAppActive)
        , foregroundPath_(setup.foreground)
    {
    }

    // Pushes that arrive while the handler works pile up in the thread's queue; the drain queued behind the
    // first of them takes them all at once.
    void onPush(const platform::PushMessage& message)
    {
        pending_.append(message);
        if (drainQueued_)
            return;
        drainQueued_ = true;
        QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
    }

    void drain()
    {
        drainQueued_ = false;
        const QList<platform::PushMessage> messages = std::exchange(pending_, {});
        if (isAppActive_ && isAppActive_()) {
            if (foregroundPath_) {
                for (const platform::PushMessage& message : messages) {
                    QMetaObject::invokeMethod(qApp, [path = foregroundPath_, message] { path(message); },
                        Qt::QueuedConnection);
                }
            }
        } else {
            QList<BackgroundPush> pushes;
            pushes.reserve(messages.size());
            for (const platform::PushMessage& message : messages)
                pushes.append(BackgroundPush{message.data, message.hasNotificationPart()});
            handler_.handleAll(pushes);
        }
        for (const platform::PushMessage& message : messages) {
            ++worker_.handled_;
            Q_EMIT worker_.pushHandled(message.data.value(u"event_id"_s));
        }
    }

private:
    BackgroundPushWorker& worker_;
    std::shared_ptr<platform::PreferencesService> preferences_;
    PushRequestStore queue_;
    BackgroundPushDigest digest_;
    AppForegroundState foreground_;
    NotificationContextStore contexts_;
    BackgroundPushHandler handler_;
    std::function<bool()> isAppActive_;
    std::function<void(const platform::PushMessage&)> foregroundPath_;
    QList<platform::PushMessage> pending_;
    bool drainQueued_ = false;
};

namespace {

// Starts a thread that makes its object with `make`, runs an event loop until quit() and then destroys the
// object there; answers the object once it is made.
template <class T>
T* startOwningThread(std::unique_ptr<QThread>& thread, const QString& name, std::function<std::unique_ptr<T>()> make)
{
    std::promise<T*> ready;
    auto made = ready.get_future();
    thread.reset(QThread::create([&ready, make = std::move(make)] {
        std::unique_ptr<T> object = make();
        ready.set_value(object.get());
        // QThread::quit() ends every event loop of the thread, this one included.
        QEventLoop loop;
        loop.exec();
    }));
    thread->setObjectName(name);
    thread->start();
    return made.get();
}

void stopThread(std::unique_ptr<QThread>& thread)
{
    if (!thread)
        return;
    thread->quit();
    thread->wait();
    thread.reset();
}

} // namespace

BackgroundPushWorker::BackgroundPushWorker(Setup setup, QObject* parent)
    : QObject(parent)
    , setup_(std::move(setup))
{
    qRegisterMetaType<platform::PushMessage>();
}

BackgroundPushWorker::~BackgroundPushWorker()
{
    stop();
}

void BackgroundPushWorker::start()
{
    if (handlerThread_)
        return;
    // The handler's thread first, so that the transport has somewhere to hand its first push.
    context_ = startOwningThread<Context>(handlerThread_, u"background-push"_s,
        [this] { return std::make_unique<Context>(*this, setup_); });
    if (!setup_.makeTransport)
        return;
    Context* context = context_;
    transport_ = startOwningThread<platform::PushTransport>(transportThread_, u"push-transport"_s,
        [this, context] {
            std::unique_ptr<platform::PushTransport> transport = setup_.makeTransport();
            // The transport answers the homeserver at once; the handler works on its own thread meanwhile.
            if (transport) {
                QObject::connect(transport.get(), &platform::PushTransport::messageReceived, context,
                    [context](const platform::PushMessage& message) { context->onPush(message); },
                    Qt::QueuedConnection);
            }
            return transport;
        });
}

void BackgroundPushWorker::stop()
{
    transport_ = nullptr;
    stopThread(transportThread_);
    context_ = nullptr;
    stopThread(handlerThread_);
}

std::optional<QString> BackgroundPushWorker::tokenFor(const QUrl& homeserver)
{
    std::optional<QString> token;
    platform::PushTransport* transport = transport_;
    if (!transport)
        return token;
    QMetaObject::invokeMethod(transport, [transport, homeserver, &token] { token = transport->tokenFor(homeserver); },
        Qt::BlockingQueuedConnection);
    return token;
}

std::optional<QUrl> BackgroundPushWorker::notifyUrl()
{
    std::optional<QUrl> url;
    platform::PushTransport* transport = transport_;
    if (!transport)
        return url;
    QMetaObject::invokeMethod(transport, [transport, &url] { url = transport->notifyUrl(); },
        Qt::BlockingQueuedConnection);
    return url;
}

} // namespace zv
