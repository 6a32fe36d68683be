#include "core/notifications/push/background_push_worker.h"

#include "core/notifications/background/app_foreground_state.h"
#include "core/notifications/background/push_request_store.h"

#include <QEventLoop>
#include <QMetaObject>

#include <future>
#include <QMutex>
#include <QMutexLocker>

using namespace Qt::StringLiterals;

namespace zv {

// Everything the worker's thread owns: the transport, the stores and the handler.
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
        , transport_(setup.makeTransport())
        , isAppActive_(setup.isAppActive)
        , foregroundPath_(setup.foreground)
    {
        if (transport_) {
            connect(transport_.get(), &platform::PushTransport::messageReceived, this,
                [this](const platform::PushMessage& message) { onPush(message); }, Qt::DirectConnection);
        }
    }

    platform::PushTransport* transport() const { return transport_.get(); }

private:
    void onPush(const platform::PushMessage& message)
    {
        if (isAppActive_ && isAppActive_()) {
            if (foregroundPath_) {
                QMetaObject::invokeMethod(qApp, [path = foregroundPath_, message] { path(message); },
                    Qt::QueuedConnection);
            }
        } else {
            handler_.handle(BackgroundPush{message.data, message.hasNotificationPart()});
        }
        ++worker_.handled_;
        Q_EMIT worker_.pushHandled(message.data.value(u"event_id"_s));
    }

    BackgroundPushWorker& worker_;
    std::shared_ptr<platform::PreferencesService> preferences_;
    PushRequestStore queue_;
    BackgroundPushDigest digest_;
    AppForegroundState foreground_;
    NotificationContextStore contexts_;
    BackgroundPushHandler handler_;
    std::unique_ptr<platform::PushTransport> transport_;
    std::function<bool()> isAppActive_;
    std::function<void(const platform::PushMessage&)> foregroundPath_;
};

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
    if (thread_)
        return;
    std::promise<Context*> ready;
    auto made = ready.get_future();
    thread_.reset(QThread::create([this, &ready] {
        Context context(*this, setup_);
        ready.set_value(&context);
        // QThread::quit() ends every event loop of the thread, this one included.
        QEventLoop loop;
        loop.exec();
    }));
    thread_->setObjectName(u"background-push"_s);
    thread_->start();
    context_ = made.get();
}

void BackgroundPushWorker::stop()
{
    if (!thread_)
        return;
    context_ = nullptr;
    thread_->quit();
    thread_->wait();
    thread_.reset();
}

std::optional<QString> BackgroundPushWorker::tokenFor(const QUrl& homeserver)
{
    std::optional<QString> token;
    if (!context_ || !context_->transport())
        return token;
    Context* context = context_;
    QMetaObject::invokeMethod(context, [context, homeserver, &token] { token = context->transport()->tokenFor(homeserver); },
        Qt::BlockingQueuedConnection);
    return token;
}

std::optional<QUrl> BackgroundPushWorker::notifyUrl()
{
    std::optional<QUrl> url;
    if (!context_ || !context_->transport())
        return url;
    Context* context = context_;
    QMetaObject::invokeMethod(context, [context, &url] { url = context->transport()->notifyUrl(); },
        Qt::BlockingQueuedConnection);
    return url;
}

} // namespace zv
