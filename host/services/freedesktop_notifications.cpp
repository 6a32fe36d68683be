#include "host/services/freedesktop_notifications.h"

#include "host/services/registrations.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace zv::host {

namespace {

const QString kPath = u"/org/freedesktop/Notifications"_s;
const QString kInterface = u"org.freedesktop.Notifications"_s;
const QString kDefaultAction = u"default"_s;
const QString kInlineReply = u"inline-reply"_s;
// Decoding refuses pictures larger than this a side: a hostile file must not make us allocate gigabytes.
constexpr int kMaxDecodedSide = 8192;

// The "image-data" hint: raw RGBA pixels in the layout the desktop notification protocol gives them, (iiibiiay).
struct ImageData
{
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ImageData& image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
             << image.channels << image.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ImageData& image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample
        >> image.channels >> image.data;
    argument.endStructure();
    return argument;
}

std::optional<ImageData> imageDataOf(const QByteArray& encoded, int maxSide)
{
    if (encoded.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(encoded);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxDecodedSide || size.height() > kMaxDecodedSide)
        return std::nullopt;
    if (size.width() > maxSide || size.height() > maxSide)
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    image = image.convertToFormat(QImage::Format_RGBA8888);
    ImageData data;
    data.width = image.width();
    data.height = image.height();
    data.rowStride = int(image.bytesPerLine());
    data.data = QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    return data;
}

} // namespace

} // namespace zv::host

Q_DECLARE_METATYPE(zv::host::ImageData)

namespace zv::host {

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString service)
    : bus_(std::move(bus))
    , service_(std::move(service))
{
    qDBusRegisterMetaType<ImageData>();
    bus_.connect(service_, kPath, kInterface, u"ActionInvoked"_s, this, SLOT(onActionInvoked(quint32, QString)));
    bus_.connect(service_, kPath, kInterface, u"NotificationReplied"_s, this, SLOT(onReplied(quint32, QString)));
    bus_.connect(service_, kPath, kInterface, u"NotificationClosed"_s, this, SLOT(onClosed(quint32, quint32)));
}

void FreedesktopNotifications::show(const platform::LocalNotification& notification,
                                    std::function<void(quint32, QString)> done)
{
    QString key = platform::NotificationSlots::keyOf(notification.group, notification.appId);
    if (key.isEmpty())
        key = u"once:"_s + QString::number(++anonymous_);
    if (notification.appId != 0)
        queuedKeys_.insert(notification.appId, key);
    Operation operation{notification, notification.appId, {}, {}};
    for (const quint32 merged : notification.mergedAppIds) {
        if (merged == 0 || merged == notification.appId)
            continue;
        queuedKeys_.insert(merged, key);
        operation.mergedAppIds.push_back(merged);
    }
    if (done)
        operation.done.push_back(std::move(done));
    enqueue(key, std::move(operation));
}

void FreedesktopNotifications::withdraw(quint32 appId)
{
    if (appId == 0)
        return;
    QString key = queuedKeys_.value(appId);
    if (key.isEmpty())
        key = slots_.keyOfApp(appId);
    if (key.isEmpty())
        return;
    enqueue(key, {std::nullopt, appId, {}, {}});
}

void FreedesktopNotifications::enqueue(const QString& key, Operation operation)
{
    auto& queue = queues_[key];
    // A show waiting behind another show of the same popup only makes it older: the newest takes its place, and
    // its caller learns the id of the one that is sent.
    if (operation.notification && !queue.empty() && queue.back().notification) {
        auto& waiting = queue.back();
        auto callers = std::move(waiting.done);
        for (auto& done : operation.done)
            callers.push_back(std::move(done));
        operation.done = std::move(callers);
        std::vector<quint32> merged = std::move(waiting.mergedAppIds);
        if (waiting.appId != 0 && waiting.appId != operation.appId)
            merged.push_back(waiting.appId);
        merged.insert(merged.end(), operation.mergedAppIds.begin(), operation.mergedAppIds.end());
        operation.mergedAppIds = std::move(merged);
        // The alert of a merged show is not lost to a quiet one (a media refresh) that follows it.
        if (!waiting.notification->silent && operation.notification->silent) {
            operation.notification->silent = false;
            operation.notification->soundFile = waiting.notification->soundFile;
            operation.notification->soundName = waiting.notification->soundName;
        }
        waiting = std::move(operation);
    } else {
        queue.push_back(std::move(operation));
    }
    if (!capabilities_) {
        if (askingCapabilities_)
            return;
        askingCapabilities_ = true;
        // Asked once, before the first notification; a server that cannot tell offers nothing extra.
        auto* watcher = new QDBusPendingCallWatcher(
            bus_.asyncCall(QDBusMessage::createMethodCall(service_, kPath, kInterface, u"GetCapabilities"_s)), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            QDBusPendingReply<QStringList> reply = *call;
            capabilities_ = reply.isError() ? QStringList() : reply.value();
            askingCapabilities_ = false;
            runAll();
        });
        return;
    }
    runNext(key);
}

void FreedesktopNotifications::runAll()
{
    const auto keys = queues_.keys();
    for (const QString& key : keys)
        runNext(key);
}

void FreedesktopNotifications::runNext(const QString& key)
{
    if (!capabilities_ || busy_.contains(key))
        return;
    const auto found = queues_.find(key);
    if (found == queues_.end())
        return;
    if (found->empty()) {
        queues_.erase(found);
        return;
    }
    Operation operation = std::move(found->front());
    found->pop_front();
    if (operation.notification) {
        busy_.insert(key);
        sendNotify(key, std::move(operation));
        return;
    }
    if (const quint32 serverId = slots_.withdraw(operation.appId); serverId != 0)
        cancel(serverId);
    runNext(key);
}

void FreedesktopNotifications::finish(const QString& key)
{
    busy_.remove(key);
    runNext(key);
}

QVariantMap FreedesktopNotifications::hintsFor(const platform::LocalNotification& notification) const
{
    QVariantMap hints{{u"category"_s, u"im.received"_s}, {u"desktop-entry"_s, u"i-zentrivo"_s}};
    if (notification.silent)
        hints.insert(u"suppress-sound"_s, true);
    else if (!notification.soundFile.isEmpty())
        hints.insert(u"sound-file"_s, notification.soundFile);
    else
        hints.insert(u"sound-name"_s,
                     notification.soundName.isEmpty() ? u"message-new-instant"_s : notification.soundName);
    if (const auto image = imageDataOf(notification.image, kMaxImageSide))
        hints.insert(u"image-data"_s, QVariant::fromValue(*image));
    else if (!notification.iconPath.isEmpty())
        hints.insert(u"image-path"_s, notification.iconPath);
    for (const auto& action : notification.actions) {
        if (action.textInput && !action.placeholder.isEmpty() && capabilities_->contains(kInlineReply)) {
            hints.insert(u"x-kde-reply-placeholder-text"_s, action.placeholder);
            break;
        }
    }
    return hints;
}

void FreedesktopNotifications::sendNotify(const QString& key, Operation operation)
{
    const auto& notification = *operation.notification;
    const bool kept = !platform::NotificationSlots::keyOf(notification.group, notification.appId).isEmpty();
    const quint32 replaces = kept ? slots_.serverIdFor(key) : 0;
    const bool inlineReply = capabilities_->contains(kInlineReply);
    // A click on the notification itself comes back as the "default" action.
    QStringList actions{kDefaultAction, QString()};
    QString replyAction;
    for (const auto& action : notification.actions) {
        if (action.textInput && inlineReply && replyAction.isEmpty()) {
            replyAction = action.key;
            actions << kInlineReply << action.label;
            continue;
        }
        actions << action.key << action.label;
    }
    QString body = notification.conversationLines.isEmpty() ? notification.body
                                                            : notification.conversationLines.join(u'\n');
    if (capabilities_->contains(u"body-markup"_s))
        body = platform::escapeBodyMarkup(body);

    auto message = QDBusMessage::createMethodCall(service_, kPath, kInterface, u"Notify"_s);
    message << u"Zentrivo"_s << replaces << QString() << notification.title << body << actions
            << hintsFor(notification) << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key, kept, replyAction, appId = notification.appId, payload = notification.payload,
             merged = std::move(operation.mergedAppIds), done = std::move(operation.done)](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // From here a withdrawal finds the app ids through the slots (or finds nothing shown).
                for (quint32 shownId : merged) {
                    if (queuedKeys_.value(shownId) == key)
                        queuedKeys_.remove(shownId);
                }
                if (appId != 0 && queuedKeys_.value(appId) == key)
                    queuedKeys_.remove(appId);
                QDBusPendingReply<quint32> reply = *call;
                // The callers hear last: one of them may let go of this object.
                if (reply.isError()) {
                    finish(key);
                    for (const auto& callback : done)
                        callback(0, reply.error().message());
                    return;
                }
                const quint32 serverId = reply.value();
                if (kept) {
                    for (quint32 mergedId : merged)
                        slots_.recordShown(key, mergedId, serverId, payload);
                    slots_.recordShown(key, appId, serverId, payload);
                } else {
                    payloads_.insert(serverId, payload);
                }
                if (replyAction.isEmpty())
                    replyActions_.remove(serverId);
                else
                    replyActions_.insert(serverId, replyAction);
                finish(key);
                for (const auto& callback : done)
                    callback(serverId, QString());
            });
}

void FreedesktopNotifications::cancel(quint32 id)
{
    bus_.asyncCall(QDBusMessage::createMethodCall(service_, kPath, kInterface, u"CloseNotification"_s) << id);
    payloads_.remove(id);
    replyActions_.remove(id);
    slots_.closedByServer(id);
}

void FreedesktopNotifications::cancelAll()
{
    auto ids = payloads_.keys();
    ids += slots_.serverIds();
    for (quint32 id : std::as_const(ids))
        cancel(id);
}

void FreedesktopNotifications::setBadgeCount(int count)
{
    auto signal = QDBusMessage::createSignal(u"/com/zentrivo/LauncherEntry"_s, u"com.canonical.Unity.LauncherEntry"_s,
                                             u"Update"_s);
    const QVariantMap properties{{u"count"_s, qint64(qMax(0, count))}, {u"count-visible"_s, count > 0}};
    signal << u"application://i-zentrivo.desktop"_s << properties;
    bus_.send(signal);
}

void FreedesktopNotifications::setActivationHandler(std::function<void(const platform::NotificationActivation&)> handler)
{
    handler_ = std::move(handler);
}

void FreedesktopNotifications::activate(quint32 id, const QString& actionKey, const QString& text)
{
    // The server broadcasts actions of every application's notifications: answer only ours.
    if (!handler_)
        return;
    if (const auto found = payloads_.constFind(id); found != payloads_.constEnd()) {
        handler_({id, actionKey, *found, text, 0});
        return;
    }
    if (const auto shown = slots_.byServerId(id))
        handler_({id, actionKey, shown->payload, text, shown->latestAppId});
}

void FreedesktopNotifications::onActionInvoked(quint32 id, const QString& actionKey)
{
    // The reply arrives through NotificationReplied with its text; the bare action carries none.
    if (actionKey == kInlineReply)
        return;
    activate(id, actionKey == kDefaultAction ? QString() : actionKey, QString());
}

void FreedesktopNotifications::onReplied(quint32 id, const QString& text)
{
    const QString action = replyActions_.value(id);
    if (!action.isEmpty())
        activate(id, action, text);
}

void FreedesktopNotifications::onClosed(quint32 id, quint32)
{
    payloads_.remove(id);
    replyActions_.remove(id);
    slots_.closedByServer(id);
}

void registerLocalNotifications(const Registrar& registrar)
{
    registrar.provide(std::make_shared<FreedesktopNotifications>());
}

} // namespace zv::host
