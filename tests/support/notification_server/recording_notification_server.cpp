#include "tests/support/notification_server/recording_notification_server.h"

#include <QDBusMessage>

namespace zv::test {

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

RecordingNotificationServer::RecordingNotificationServer(const QString& service, QStringList capabilities)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, service))
    , capabilities_(std::move(capabilities))
{
    bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
    registered_ = bus_.registerService(service);
}

RecordingNotificationServer::~RecordingNotificationServer()
{
    QDBusConnection::disconnectFromBus(bus_.name());
}

void RecordingNotificationServer::emitSignal(const QString& name, const QVariantList& arguments)
{
    auto message = QDBusMessage::createSignal(kPath, kInterface, name);
    message.setArguments(arguments);
    bus_.send(message);
}

uint RecordingNotificationServer::Notify(const QString&, uint replacesId, const QString&, const QString& summary,
                                         const QString& body, const QStringList& actions, const QVariantMap& hints, int)
{
    const uint id = replacesId != 0 ? replacesId : next_++;
    shown.append({summary, body, actions, hints, replacesId, id});
    return id;
}

void RecordingNotificationServer::CloseNotification(uint id)
{
    closed.append(id);
}

QStringList RecordingNotificationServer::GetCapabilities()
{
    return capabilities_;
}

} // namespace zv::test
