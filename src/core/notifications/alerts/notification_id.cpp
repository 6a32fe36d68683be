#include "core/notifications/alerts/notification_id.h"

#include <QCryptographicHash>

namespace zv {

quint32 NotificationId::forSource(const QString& source)
{
    const QByteArray digest = QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256);
    const auto byte = [&](int i) { return quint32(quint8(digest.at(i))); };
    const quint32 value = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
    return 1000000000u + value % 1000000000u;
}

} // namespace zv
