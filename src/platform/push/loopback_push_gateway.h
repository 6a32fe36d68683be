#pragma once

#include "platform/push/push_transport.h"
#include "platform/securestore/secure_store.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>

class QTcpServer;
class QTcpSocket;

namespace zv::platform {

class PreferencesService;

// A push gateway on 127.0.0.1 for a homeserver on this machine: it serves "POST /_matrix/push/v1/notify" for the
// homeserver's HTTP pusher and reports each accepted notification as a push of "room_id" and "event_id".
// The push key is a random token made once per install and kept in the secure store (loadPushKey); a
// notification for any other key comes back in "rejected". A body over 64 KiB or that is not a notification object gets 400, and
// only a syntactically valid room id and event id go on: nothing else of the homeserver's body reaches the app.
// Homeservers elsewhere get no token. Lives on the thread it was created on (or moved to); call start() there.
class LoopbackPushGateway final : public PushTransport
{
    Q_OBJECT

public:
    static constexpr qsizetype kMaxBodyBytes = 64 * 1024;
    static inline const QString kTokenKey = QStringLiteral("vanu_push_gateway_token");
    static inline const QString kNotifyPath = QStringLiteral("/_matrix/push/v1/notify");

    // The install's push key (loadPushKey); an empty one: a key for this gateway's life only.
    explicit LoopbackPushGateway(QString pushKey, QObject* parent = nullptr);
    ~LoopbackPushGateway() override;

    // Listens on 127.0.0.1 (the port given, or any); false when it cannot bind.
    bool start(quint16 port = 0);
    void stop();
    quint16 port() const;

    std::optional<QString> tokenFor(const QUrl& homeserver) override;
    std::optional<QUrl> notifyUrl() const override;
    // The push key this gateway accepts.
    QString pushKey();

    // The install's push key under `key` of the secure store, made there on first use. A key an older version
    // kept in the preferences store moves into the secure store once: it leaves the preferences only after the
    // secure store gave it back. While the secure store fails, the key the preferences still hold, else one for
    // this run only; nothing is written to the preferences.
    static QCoro::Task<QString> loadPushKey(SecureStore secrets, std::shared_ptr<PreferencesService> preferences,
        QString key = kTokenKey);

    // The answer to one request: status, body, and the push to report (none when nothing goes on).
    struct Answer
    {
        int status = 200;
        QByteArray body;
        std::optional<PushMessage> push;
    };
    Answer answer(const QByteArray& method, const QByteArray& path, const QByteArray& body);

    static bool isValidRoomId(const QString& id);
    static bool isValidEventId(const QString& id);

private:
    struct Connection
    {
        QByteArray buffer;
    };
    void onReadyRead(QTcpSocket* socket);
    void reply(QTcpSocket* socket, int status, const QByteArray& body);

    QTcpServer* server_ = nullptr;
    QHash<QTcpSocket*, Connection> connections_;
    QString pushKey_;
    quint64 received_ = 0;
};

} // namespace zv::platform
