#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace matrix {
class Client;
}

namespace zv {

// A member of a call's room as the call screens name it.
struct CallPeerProfile
{
    QString displayName;
    QString avatarUrl;
};

// What the call signalling needs of the signed-in Matrix account: its user and device, its joined rooms,
// sending a room event (the client encrypts it in an encrypted room) and the two event feeds: every new
// timeline event (decrypted where it could be) and every sync response as received.
class CallSignallingChannel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QString userId() const = 0;
    virtual QString deviceId() const = 0;
    virtual bool hasRoom(const QString& roomId) const = 0;
    // A member of the room; a bare entry when the room does not hold one; none when the room is unknown.
    virtual std::optional<CallPeerProfile> member(const QString& roomId, const QString& userId) const = 0;
    // Sends an event into the room; throws what the client threw.
    virtual QCoro::Task<void> sendRoomEvent(QString roomId, QString type, nlohmann::ordered_json content) = 0;

signals:
    void timelineEvent(const QString& roomId, const nlohmann::json& event);
    void syncResponse(const nlohmann::json& response);
};

// The channel over the Matrix client library's client. A client that is gone (the session ended) has no user,
// no rooms, and refuses sends.
class ClientCallChannel final : public CallSignallingChannel
{
    Q_OBJECT

public:
    explicit ClientCallChannel(matrix::Client& client, QObject* parent = nullptr);

    QString userId() const override;
    QString deviceId() const override;
    bool hasRoom(const QString& roomId) const override;
    std::optional<CallPeerProfile> member(const QString& roomId, const QString& userId) const override;
    QCoro::Task<void> sendRoomEvent(QString roomId, QString type, nlohmann::ordered_json content) override;

private:
    // Logged in and still there.
    matrix::Client* session() const;

    QPointer<matrix::Client> client_;
};

} // namespace zv
