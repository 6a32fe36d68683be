#pragma once

#include "platform/services/secure_storage_service.h"

#include <QDBusConnection>
#include <QObject>

namespace zv::host {

// Secrets in the desktop's Secret Service (gnome-keyring) through QtKeychain, under one service name.
// QtKeychain reads, writes and deletes; it cannot list, so listing searches the Secret Service over the
// session bus for the items QtKeychain wrote under the service name. Values are stored in QtKeychain's
// binary form, so any bytes survive. Use from the thread that created the service (the main thread).
class KeychainSecureStorage final : public QObject, public platform::SecureStorageService
{
    Q_OBJECT
public:
    explicit KeychainSecureStorage(QString serviceName, QDBusConnection bus = QDBusConnection::sessionBus());

    void read(const QString& key, ReadCallback done) override;
    void write(const QString& key, const QByteArray& value, DoneCallback done) override;
    void remove(const QString& key, DoneCallback done) override;
    void listKeys(const QString& prefix, ListCallback done) override;

private:
    class Listing;

    QString serviceName_;
    QDBusConnection bus_;
};

} // namespace zv::host
