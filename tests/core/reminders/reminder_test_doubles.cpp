#include "tests/core/reminders/reminder_test_doubles.h"

#include <QDBusMessage>

using namespace Qt::StringLiterals;

namespace zv::test {

namespace {

const QString kPath = u"/org/freedesktop/Notifications"_s;

} // namespace

void NotificationServer::registerOn(const QString& service)
{
    bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
    registered_ = bus_.registerService(service);
}

void NotificationServer::send(const QString& name, const QVariantList& arguments)
{
    auto message = QDBusMessage::createSignal(kPath, u"org.freedesktop.Notifications"_s, name);
    message.setArguments(arguments);
    bus_.send(message);
}

} // namespace zv::test
