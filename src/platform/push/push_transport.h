#pragma once

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace zv::platform {

// One push as a push service delivers it: its data texts and, when the sender set one, a notification part.
struct PushMessage
{
    QString messageId;
    QHash<QString, QString> data;
    std::optional<QString> notificationTitle;
    std::optional<QString> notificationBody;

    bool hasNotificationPart() const { return notificationTitle.has_value() || notificationBody.has_value(); }
};

// Where pushes come from. This platform has no push messaging service; a transport gives a push token only for
// the homeservers it can reach, and reports the pushes it receives on its own thread (connect with a direct or a
// queued connection as the receiver needs).
class PushTransport : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~PushTransport() override = default;

    // The push key a homeserver's pusher is registered with, and the gateway URL it posts to; none when this
    // transport cannot serve the homeserver.
    virtual std::optional<QString> tokenFor(const QUrl& homeserver) = 0;
    virtual std::optional<QUrl> notifyUrl() const = 0;

Q_SIGNALS:
    void messageReceived(const zv::platform::PushMessage& message);
};

// Whether a homeserver URL names this machine: exactly "localhost", an address in 127.0.0.0/8, or ::1.
bool isLoopbackHomeserver(const QUrl& homeserver);

} // namespace zv::platform

Q_DECLARE_METATYPE(zv::platform::PushMessage)
